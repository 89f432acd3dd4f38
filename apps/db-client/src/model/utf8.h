#pragma once
// The app's one home for text basics: strict UTF-8 decoding, checks and repairs, Unicode
// white space, and JSON string quoting. Everything above the model uses these.
#include <cstddef>
#include <string>
#include <string_view>

namespace dbc {

// One decoded character; `length` is 0 when the bytes there are not well-formed UTF-8.
struct DecodedScalar {
    char32_t code_point = 0;
    std::size_t length = 0;
};

// Decodes the sequence starting at `text[i]` strictly: overlong forms, surrogates and
// values past U+10FFFF are not well formed, nor is a sequence cut short by the end.
DecodedScalar decode_utf8_at(std::string_view text, std::size_t i);
// Length of the well-formed UTF-8 sequence starting at `text[i]`, or 0 when it is not one.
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
// The longest prefix of at most `max_bytes` that does not end inside a character.
std::size_t utf8_prefix_within(std::string_view text, std::size_t max_bytes);

// The Unicode White_Space property.
bool is_unicode_white_space(char32_t code_point);
// `text` without leading and trailing white space. Bytes that are not well-formed UTF-8
// (an overlong space such as C0 A0 included) are not white space.
std::string_view trim_white_space(std::string_view text);

// Appends `text` (valid UTF-8) as a JSON string literal, escaping only the quotation mark,
// the backslash and U+0000 to U+001F (\b \t \n \f \r, else \u00XX); everything else verbatim.
void append_json_string(std::string& out, std::string_view text);

}  // namespace dbc
