/*
 * Implements the strict UTF-8 primitives. decode_utf8_at is the single decoder, and validation,
 * sanitizing, white-space trimming and sequence lengths all build on it. Prefix cutting and the
 * continuation-byte test work on raw bytes without decoding. Malformed input shows up as a zero
 * length from the decoder, which each caller turns into a stop, a replacement or "not white
 * space".
 */
#include "model/utf8.h"

#include <cstdint>
#include <cstring>

namespace dbc {

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Maximal prefix of a broken sequence at `i` (at least one byte), so that a truncated
// character becomes a single replacement character.
std::size_t broken_sequence_length(std::string_view s, std::size_t i) {
    auto lead = static_cast<unsigned char>(s[i]);
    // The expected length comes from the lead byte alone; leads below C2, stray continuation bytes
    // included, count as one byte.
    std::size_t want = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 1;
    std::size_t n = 1;
    while (n < want && i + n < s.size() && is_continuation(static_cast<unsigned char>(s[i + n]))) ++n;
    return n;
}

}  // namespace

DecodedScalar decode_utf8_at(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = byte(i);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t cp = 0;
    // Leads C0 and C1 are excluded up front because every two-byte form they start is overlong.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, cp = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, cp = lead & 0x07;
    } else {
        return {};
    }
    if (i + length > s.size()) return {};
    for (std::size_t k = 1; k < length; ++k) {
        if (!is_continuation(byte(i + k))) return {};
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong example: E0 80 80 decodes to 0, which is below 0x800, so it is rejected.
    bool overlong = (length == 3 && cp < 0x800) || (length == 4 && cp < 0x10000);
    bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
    if (overlong || surrogate || cp > 0x10FFFF) return {};
    return {cp, length};
}

std::size_t utf8_sequence_length(std::string_view s, std::size_t i) { return decode_utf8_at(s, i).length; }

std::size_t valid_utf8_prefix(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (static_cast<unsigned char>(bytes[i]) < 0x80) {
            // Most text is ASCII: skip it eight bytes at a time.
            std::uint64_t word = 0;
            while (bytes.size() - i >= sizeof word) {
                std::memcpy(&word, bytes.data() + i, sizeof word);
                // A set high bit in any of the eight bytes means a non-ASCII byte; the byte loop
                // below then finds it.
                if (word & 0x8080808080808080u) break;
                i += sizeof word;
            }
            while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
            continue;
        }
        std::size_t length = utf8_sequence_length(bytes, i);
        // The offset of the first malformed sequence is the valid prefix length.
        if (length == 0) return i;
        i += length;
    }
    return i;
}

bool is_valid_utf8(std::string_view bytes) { return valid_utf8_prefix(bytes) == bytes.size(); }

std::string sanitize_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Alternates a valid run with one replacement: "a", FF, "b" becomes "a", U+FFFD, "b".
        std::size_t valid = valid_utf8_prefix(bytes.substr(i));
        out.append(bytes.substr(i, valid));
        i += valid;
        if (i < bytes.size()) {
            out.append("\xEF\xBF\xBD");
            // broken_sequence_length returns at least one, so the loop always advances.
            i += broken_sequence_length(bytes, i);
        }
    }
    return out;
}

void append_utf8(std::string& out, char32_t cp) {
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

std::string_view utf8_prefix(std::string_view text, std::size_t count) {
    std::size_t starts = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (is_continuation(static_cast<unsigned char>(text[i]))) continue;
        // Returns at the start of character number count+1. With "héllo" and count 2, the cut
        // falls before the first "l", giving "hé".
        if (starts == count) return text.substr(0, i);
        ++starts;
    }
    return text;
}

std::size_t utf8_prefix_within(std::string_view text, std::size_t max_bytes) {
    if (max_bytes >= text.size()) return text.size();
    std::size_t cut = max_bytes;
    while (cut > 0 && is_continuation(static_cast<unsigned char>(text[cut]))) --cut;
    return cut;
}

bool is_unicode_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

// Length of the white-space character starting at `i`, or 0.
std::size_t white_space_at(std::string_view text, std::size_t i) {
    DecodedScalar scalar = decode_utf8_at(text, i);
    return scalar.length != 0 && is_unicode_white_space(scalar.code_point) ? scalar.length : 0;
}

// Length of the white-space character ending just before `end`, or 0. A character is at
// most four bytes, so its start is at most three continuation bytes back.
std::size_t white_space_before(std::string_view text, std::size_t end) {
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    std::size_t length = white_space_at(text, start);
    // Only a character that ends exactly at end counts. A space followed by a stray 80 decodes one
    // byte where two were expected, so nothing is trimmed.
    return length == end - start ? length : 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end) {
        std::size_t length = white_space_at(text, begin);
        if (length == 0) break;
        begin += length;
    }
    // end > begin keeps the backward scan from re-reading what the forward scan removed; text that
    // is all white space ends empty.
    while (end > begin) {
        std::size_t length = white_space_before(text, end);
        if (length == 0) break;
        end -= length;
    }
    return text.substr(begin, end - begin);
}

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        // Bytes of 0x80 and above are copied as they are, so multibyte UTF-8 passes through
        // unchanged.
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out.push_back(hex[byte >> 4]);
                    out.push_back(hex[byte & 0xF]);
                } else {
                    out.push_back(c);
                }
        }
    }
    out.push_back('"');
}

}  // namespace dbc
