/*
 * Pairs operation and document-action payloads with their action type strings as JSON, and decodes
 * operations. It registers a decoder that turns a document-action payload into a boxed
 * DocumentEdit, which applies the action to the shared document. Labels come from the variant name
 * made readable.
 */
#include "actions/encoded_payloads.h"

#include "actions/payload_json.h"
#include "state/shared_document.h"

namespace dbc {

kesu_actions::EncodedAction encode_operation(const DbClientOperation& operation) {
    return {std::string(kOperationActionType), operation_to_json(operation)};
}

kesu_actions::EncodedAction encode_action(const DbAction& action) {
    return {std::string(kDocumentActionType), action_to_json(action)};
}

Expected<DbClientOperation> decode_operation(const kesu_actions::EncodedAction& encoded) {
    return operation_from_json(encoded.payload);
}

std::string action_label(const DbAction& action) { return kesu_actions::humanize_identifier(variant_name(action)); }

mergedoc::Status DocumentEdit::apply(mergedoc::Document& document) const { return dbc::apply(document, action); }

void register_action_decoder(kesu_actions::ActionRegistry& registry) {
    registry.register_decoder(std::string(kDocumentActionType),
                              [](const kesu_actions::EncodedAction& encoded) -> kesu_actions::DecodeResult {
                                  auto action = action_from_json(encoded.payload);
                                  // A payload that fails to parse becomes a DecodeError carrying
                                  // the action type and the parser's message.
                                  if (!action) return kesu_actions::DecodeError{encoded.action_type, action.error()};
                                  return kesu_actions::box_action(DocumentEdit{std::move(action.value())});
                              });
}

}  // namespace dbc
