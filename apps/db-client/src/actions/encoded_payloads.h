#pragma once
// Payloads paired with their action types, as the action framework carries them.
#include <string>

#include "state/payloads.h"
#include "model/expected.h"
#include "kesu_actions/action_definition.h"
#include "kesu_actions/registry.h"
#include "mergedoc/document.h"

namespace dbc {

kesu_actions::EncodedAction encode_operation(const DbClientOperation& operation);
kesu_actions::EncodedAction encode_action(const DbAction& action);

Expected<DbClientOperation> decode_operation(const kesu_actions::EncodedAction& encoded);

// "Add connection", "Remove query", ...: the variant name made readable.
std::string action_label(const DbAction& action);

// A decoded document action; applying it edits the shared document's layout.
struct DocumentEdit {
    DbAction action;
    mergedoc::Status apply(mergedoc::Document& document) const;
};

// Registers the decoder for "db_client.action" (start-up setup).
void register_action_decoder(kesu_actions::ActionRegistry& registry);

}  // namespace dbc
