/*
 * Trims Unicode white space from both ends of a statement without copying, using its own strict
 * UTF-8 decoder. The front scan decodes forward one character at a time. The back scan steps back
 * over at most three continuation bytes to find a character's start. Either scan stops at the
 * first non-space or at malformed bytes, so such bytes are kept.
 */
#include "engines/sqlite/sqlite_statement_text.h"

#include <cstdint>

namespace dbc {

namespace {

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Decodes the well-formed character starting at `i`; 0 length when it is not one.
struct Decoded {
    char32_t code = 0;
    std::size_t length = 0;
};

Decoded decode_at(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    if (c < 0x80) return {c, 1};
    // The lead byte gives the length, and a lone continuation byte (0x80 to 0xBF) gives 0. For
    // example, U+00A0 is C2 A0: 0xC2 gives 2, then 0xC2 & 0x1F = 2, and 2 << 6 | 0x20 = 0xA0.
    std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
    if (len == 0 || i + len > s.size()) return {};
    char32_t code = c & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return {};
        code = code << 6 | (b(i + k) & 0x3F);
    }
    constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[len]) return {};  // overlong form
    return {code, len};
}

// Start of the character that ends just before `end`.
std::size_t previous_start(std::string_view s, std::size_t end) {
    std::size_t i = end - 1;
    while (i > 0 && end - i < 4 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

}  // namespace

std::string_view trim_sqlite_statement(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        Decoded d = decode_at(text, begin);
        if (d.length == 0 || !is_unicode_space(d.code)) break;
        begin += d.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t start = previous_start(text, end);
        Decoded d = decode_at(text, start);
        // A step back counts only when the decoded character ends exactly at `end`. This keeps a
        // stray continuation byte from being taken as part of a space.
        if (d.length != end - start || !is_unicode_space(d.code)) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace dbc
