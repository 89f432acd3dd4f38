/*
 * Decodes and encodes UTF-8 one Unicode scalar at a time. utf8_next reads one sequence at a cursor
 * and advances the cursor only when the sequence is valid. utf8_decode runs utf8_next across a
 * whole string and stops at the first bad sequence, so its result is all or nothing. utf8_append
 * writes the inverse encoding, choosing the byte count from the scalar's size.
 */
#include "utf8.h"

namespace mergedoc::detail {

std::optional<std::uint32_t> utf8_next(std::string_view s, std::size_t& pos) {
    if (pos >= s.size()) return std::nullopt;
    auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    std::uint8_t b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    std::size_t len;
    std::uint32_t cp, min;
    // The lead byte's high bits give the length, and its low bits start the value. min is the
    // smallest value that needs this many bytes, so C0 80 decodes to 0, which is below 0x80, and
    // is refused as overlong.
    if ((b0 & 0xE0) == 0xC0) len = 2, cp = b0 & 0x1F, min = 0x80;
    else if ((b0 & 0xF0) == 0xE0) len = 3, cp = b0 & 0x0F, min = 0x800;
    else if ((b0 & 0xF8) == 0xF0) len = 4, cp = b0 & 0x07, min = 0x10000;
    else return std::nullopt;
    // The remaining length is checked before any continuation byte is read, so a sequence cut off
    // at the end is refused instead of read past the view.
    if (s.size() - pos < len) return std::nullopt;
    for (std::size_t i = 1; i < len; ++i) {
        std::uint8_t b = byte(pos + i);
        if ((b & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b & 0x3F);
    }
    // F4 90 80 80 decodes to 0x110000 and is refused; surrogates are refused too. On every failure
    // path pos is left where it was.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    pos += len;
    return cp;
}

std::optional<std::vector<std::uint32_t>> utf8_decode(std::string_view s) {
    std::vector<std::uint32_t> out;
    // Each scalar takes at least one byte, so reserving s.size() means the vector never has to
    // grow.
    out.reserve(s.size());
    std::size_t pos = 0;
    while (pos < s.size()) {
        auto cp = utf8_next(s, pos);
        if (!cp) return std::nullopt;
        out.push_back(*cp);
    }
    return out;
}

void utf8_append(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace mergedoc::detail
