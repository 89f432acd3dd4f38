#pragma once
// A small strict JSON reader for action payloads. It keeps what the payload decoder
// needs and the generic libraries hide: member order, repeated member names, the exact
// number token and the position of every value for error messages.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "model/expected.h"

namespace dbc::json {

struct Node {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;                       // the number token as written, or the decoded string
    std::vector<Node> items;                // array elements, or object member values
    std::vector<std::string> member_names;  // object member names, parallel to items
    std::size_t end = 0;                    // byte offset just past the value
};

// Nesting deeper than this is refused, so hostile input cannot exhaust the stack.
inline constexpr int kMaxDepth = 128;

// Parses exactly one JSON value surrounded by optional white space.
Expected<Node> parse(std::string_view text);

// " at line L column C" for a byte offset, as appended to every error message.
std::string position_suffix(std::string_view text, std::size_t offset);

// Describes a value the way type errors name it: "integer `5`", "string \"x\"", "map", ...
std::string describe(const Node& node);

bool is_integer_token(std::string_view number);

}  // namespace dbc::json
