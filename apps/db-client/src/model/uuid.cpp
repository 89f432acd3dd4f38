/*
 * Creates, parses and prints UUIDs. Random values come from libuuid. Parsing peels off the urn
 * prefix or the braces by length, checks where the hyphens sit, then decodes 32 hex digits into
 * the 16 bytes; any stray character gives nullopt.
 */
#include "model/uuid.h"

#include <uuid/uuid.h>

namespace dbc {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<Uuid> parse_plain_hex(std::string_view hex) {
    if (hex.size() != 32) return std::nullopt;
    Uuid id;
    for (std::size_t i = 0; i < 16; ++i) {
        int hi = hex_value(hex[2 * i]);
        int lo = hex_value(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        id.bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    return id;
}

std::optional<Uuid> parse_hyphenated(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    std::string hex;
    for (std::size_t i = 0; i < 36; ++i) {
        // Hyphens must sit at exactly 8, 13, 18 and 23, the 8-4-4-4-12 grouping; a hyphen
        // elsewhere or a digit in one of those places rejects.
        bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen_place != (text[i] == '-')) return std::nullopt;
        if (!hyphen_place) hex.push_back(text[i]);
    }
    return parse_plain_hex(hex);
}

}  // namespace

Uuid Uuid::random_v4() {
    Uuid id;
    uuid_generate_random(id.bytes.data());
    return id;
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    constexpr std::string_view urn = "urn:uuid:";
    // 45 is the nine-character urn prefix plus 36; 38 is 36 plus two braces.
    if (text.size() == 45 && text.substr(0, urn.size()) == urn) return parse_hyphenated(text.substr(urn.size()));
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') return parse_hyphenated(text.substr(1, 36));
    if (text.size() == 36) return parse_hyphenated(text);
    // Any other length reaches the plain-hex parser, which accepts only 32 digits.
    return parse_plain_hex(text);
}

std::string Uuid::to_string() const {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give the 36-character lowercase form.
        if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0xF]);
    }
    return out;
}

bool Uuid::is_nil() const {
    for (auto b : bytes)
        if (b != 0) return false;
    return true;
}

}  // namespace dbc
