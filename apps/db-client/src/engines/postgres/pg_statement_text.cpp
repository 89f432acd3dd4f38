#include "engines/postgres/pg_statement_text.h"

#include <cstdint>

#include "model/catalog.h"

namespace dbc {

namespace {

bool is_white_space(std::uint32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point of the well-formed sequence at `at` of `length` bytes, or none.
bool decode_at(std::string_view text, std::size_t at, std::size_t length, std::uint32_t& code_point) {
    if (at + length > text.size()) return false;
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    if (length == 1) {
        if (byte(0) >= 0x80) return false;
        code_point = byte(0);
        return true;
    }
    static constexpr unsigned char kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
    static constexpr unsigned char kLeadTag[] = {0, 0, 0xC0, 0xE0, 0xF0};
    if ((byte(0) & ~kLeadMask[length]) != kLeadTag[length]) return false;
    code_point = byte(0) & kLeadMask[length];
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return false;
        code_point = (code_point << 6) | (byte(k) & 0x3F);
    }
    return true;
}

// Length of the white-space character starting at `at`, or 0.
std::size_t white_space_at(std::string_view text, std::size_t at) {
    for (std::size_t length = 1; length <= 3; ++length) {  // no white space needs four bytes
        std::uint32_t c;
        if (decode_at(text, at, length, c)) return is_white_space(c) ? length : 0;
    }
    return 0;
}

// Length of the white-space character ending just before `end`, or 0.
std::size_t white_space_before(std::string_view text, std::size_t end) {
    for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
        std::uint32_t c;
        if (decode_at(text, end - length, length, c)) return is_white_space(c) ? length : 0;
    }
    return 0;
}

}  // namespace

std::string_view trim_pg_statement(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end) {
        std::size_t length = white_space_at(text, begin);
        if (length == 0) break;
        begin += length;
    }
    while (end > begin) {
        std::size_t length = white_space_before(text, end);
        if (length == 0) break;
        end -= length;
    }
    return text.substr(begin, end - begin);
}

std::string_view pg_first_keyword(std::string_view statement) {
    std::size_t i = 0;
    while (i < statement.size()) {
        char c = statement[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '(') {
            ++i;
        } else if (statement.substr(i, 2) == "--") {
            std::size_t end = statement.find('\n', i);
            i = end == std::string_view::npos ? statement.size() : end + 1;
        } else if (statement.substr(i, 2) == "/*") {
            std::size_t end = statement.find("*/", i + 2);
            if (end == std::string_view::npos) return {};
            i = end + 2;
        } else {
            break;
        }
    }
    std::size_t word_end = i;
    while (word_end < statement.size() && ((statement[word_end] | 0x20) >= 'a' && (statement[word_end] | 0x20) <= 'z'))
        ++word_end;
    return statement.substr(i, word_end - i);
}

bool pg_statement_is_plain_read(std::string_view statement) {
    std::string_view word = pg_first_keyword(statement);
    return equals_ignore_ascii_case(word, "select") || equals_ignore_ascii_case(word, "values") ||
           equals_ignore_ascii_case(word, "table");
}

}  // namespace dbc
