/*
 * Quotes each field, doubling any inner double quote, and joins fields with commas into an
 * LF-ended record; an apostrophe goes first when the first visible character could start a
 * formula.
 */
#include "actions/csv_encode.h"

namespace dbc {

namespace {

bool starts_formula(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        // Stops at the first byte above space other than DEL, so bytes of 0x80 and up count as
        // visible.
        if (c > 0x20 && c != 0x7F) break;
        ++i;
    }
    if (i == text.size()) return false;
    char c = text[i];
    return c == '=' || c == '+' || c == '-' || c == '@';
}

}  // namespace

std::string encode_csv_field(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 3);
    out.push_back('"');
    if (starts_formula(text)) out.push_back('\'');
    for (char c : text) {
        if (c == '"') out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

std::string encode_csv_record(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line.push_back(',');
        line += encode_csv_field(fields[i]);
    }
    line.push_back('\n');
    return line;
}

}  // namespace dbc
