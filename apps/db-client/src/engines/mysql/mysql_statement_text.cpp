#include "engines/mysql/mysql_statement_text.h"

#include <cstdint>

namespace dbc {

namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point of the well-formed sequence of `length` bytes at the start of `s`.
char32_t decode(std::string_view s, std::size_t length) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    if (length == 1) return byte(0);
    char32_t c = byte(0) & (0xFF >> (length + 1));
    for (std::size_t i = 1; i < length; ++i) c = (c << 6) | (byte(i) & 0x3F);
    return c;
}

std::size_t sequence_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the white-space character at the front, or 0.
std::size_t leading_space(std::string_view s) {
    std::size_t length = sequence_length(static_cast<unsigned char>(s.front()));
    if (length == 0 || length > s.size()) return 0;
    for (std::size_t i = 1; i < length; ++i)
        if (!is_continuation(static_cast<unsigned char>(s[i]))) return 0;
    char32_t c = decode(s, length);
    // An over-long form is not a character, so it is not white space either.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    return c >= kSmallest[length] && is_white_space(c) ? length : 0;
}

// Length of the white-space character at the back, or 0.
std::size_t trailing_space(std::string_view s) {
    std::size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && is_continuation(static_cast<unsigned char>(s[start]))) --start;
    std::string_view tail = s.substr(start);
    std::size_t length = leading_space(tail);
    return length == tail.size() ? length : 0;
}

}  // namespace

std::string_view trim_mysql_statement(std::string_view sql) {
    while (!sql.empty()) {
        std::size_t n = leading_space(sql);
        if (n == 0) break;
        sql.remove_prefix(n);
    }
    while (!sql.empty()) {
        std::size_t n = trailing_space(sql);
        if (n == 0) break;
        sql.remove_suffix(n);
    }
    return sql;
}

}  // namespace dbc
