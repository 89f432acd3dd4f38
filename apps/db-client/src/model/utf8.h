#pragma once
// UTF-8 checks and repairs, and JSON string quoting, shared by the engines and the payloads.
#include <cstddef>
#include <string>
#include <string_view>

namespace dbc {

// Length of the well-formed UTF-8 sequence starting at `text[i]`, or 0 when it is not one
// (overlong forms, surrogates and values past U+10FFFF are not well formed).
std::size_t utf8_sequence_length(std::string_view text, std::size_t i);
// Length of the longest well-formed prefix; ASCII runs are skipped eight bytes at a time.
std::size_t valid_utf8_prefix(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string sanitize_utf8(std::string_view bytes);
void append_utf8(std::string& out, char32_t code_point);
// The first `count` characters (Unicode scalar values) of `text`, or all of it. A character
// starts at every byte that is not a continuation byte, so a cut never splits one.
std::string_view utf8_prefix(std::string_view text, std::size_t count);
// True for the characters of the Unicode White_Space property.
bool is_unicode_white_space(char32_t code_point);
// `text` without the Unicode white space at either end; invalid bytes count as content.
std::string_view trim_white_space(std::string_view text);
// Appends `text` (valid UTF-8) as a JSON string literal, escaping only the quotation mark,
// the backslash and U+0000 to U+001F (\b \t \n \f \r, else \u00XX); everything else verbatim.
void append_json_string(std::string& out, std::string_view text);

}  // namespace dbc
