#pragma once
// The JSON form of the payloads: one object whose only member is named after the variant
// and holds the fields. Written compact by hand (only quote, backslash and control
// characters are escaped); read strictly.
#include <string>
#include <string_view>

#include "state/payloads.h"
#include "model/expected.h"

namespace dbc {

std::string operation_to_json(const DbClientOperation& operation);
std::string action_to_json(const DbAction& action);

// On failure the message is the reader's: unknown variant, duplicate or missing field,
// invalid length, invalid type or value, or a syntax error, each with its position.
Expected<DbClientOperation> operation_from_json(std::string_view text);
Expected<DbAction> action_from_json(std::string_view text);

// "AddConnection", "RunQuery", ...
std::string_view variant_name(const DbClientOperation& operation);
std::string_view variant_name(const DbAction& action);

// Appends `text` as a JSON string. Invalid UTF-8 is replaced by U+FFFD first, so that
// whatever is written can be read back.
void append_payload_string(std::string& out, std::string_view text);

}  // namespace dbc
