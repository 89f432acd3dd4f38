/*
 * Turns MySQL values into cells. mysql_text_cell takes a received value's bytes and column type
 * code and gives a NullCell for a null pointer, a ByteCount for bytes that are neither ASCII nor
 * valid UTF-8, a number when an integer or float column's text parses whole, and otherwise text,
 * passed through truncate_text when longer than kMaxTextBytes. The parse and type-test helpers
 * serve that path; the typed and MYSQL_TIME helpers format values the library has already decoded.
 */
#include "engines/mysql/mysql_values.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fmt/format.h>

namespace dbc {

bool is_mysql_integer_type(unsigned type_code) {
    switch (type_code) {
        case MYSQL_TYPE_TINY:
        case MYSQL_TYPE_SHORT:
        case MYSQL_TYPE_LONG:
        case MYSQL_TYPE_LONGLONG:
        case MYSQL_TYPE_INT24:
        case MYSQL_TYPE_YEAR: return true;
        default: return false;
    }
}

bool is_mysql_float_type(unsigned type_code) { return type_code == MYSQL_TYPE_FLOAT || type_code == MYSQL_TYPE_DOUBLE; }

// from_chars refuses leading white space, so " 5" fails, and a value past the int64 range such as
// "9223372036854775808" fails as out of range; "+12" reaches from_chars as "12".
bool parse_mysql_integer(std::string_view text, std::int64_t& out) {
    // from_chars takes a "-" but not a "+"; a "+" must still be followed by a digit.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() < '0' || text.front() > '9') return false;
    }
    if (text.empty()) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, 10);
    return error == std::errc() && end == text.data() + text.size();
}

bool parse_mysql_float(std::string_view text, double& out) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        // A second sign after "+" is refused because from_chars accepts "-" and would read "+-1"
        // as -1; letters pass, so "+inf" is still read.
        if (text.empty() || text.front() == '-' || text.front() == '+') return false;
    }
    if (text.empty()) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, std::chars_format::general);
    if (end != text.data() + text.size()) return false;
    if (error == std::errc()) return true;
    if (error != std::errc::result_out_of_range) return false;
    // A well-formed number beyond the range still is a float: infinity or a value near zero.
    std::string copy(text);
    out = std::strtod(copy.c_str(), nullptr);
    return true;
}

namespace {

// Most received values are ASCII: checked eight bytes at a time before the full UTF-8 check.
bool is_ascii(std::string_view bytes) {
    // A word is nonzero under this mask exactly when one of its eight bytes has the top bit set;
    // memcpy avoids an unaligned load.
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        if (word & kHighBits) return false;
    }
    // The last 0 to 7 bytes that do not fill a word.
    for (; i < bytes.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) & 0x80) return false;
    return true;
}

}  // namespace

CellValue mysql_text_cell(const char* data, std::size_t length, unsigned type_code) {
    if (data == nullptr) return NullCell{};
    std::string_view bytes(data, length);
    if (!is_ascii(bytes) && !is_valid_utf8(bytes)) return ByteCount{length};
    if (is_mysql_integer_type(type_code)) {
        std::int64_t value = 0;
        // Text that does not parse, such as "abc" in an INT column, falls through and is kept as
        // text instead of failing.
        if (parse_mysql_integer(bytes, value)) return value;
    } else if (is_mysql_float_type(type_code)) {
        double value = 0;
        if (parse_mysql_float(bytes, value)) return value;
    }
    if (length > kMaxTextBytes) return truncate_text(std::string(bytes));
    return CellValue(std::in_place_type<std::string>, bytes);
}

CellValue mysql_signed_cell(std::int64_t value) { return value; }

CellValue mysql_unsigned_cell(std::uint64_t value) {
    // 9223372036854775807 stays an integer; 9223372036854775808 becomes the text
    // "9223372036854775808".
    if (value <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(value);
    return std::to_string(value);
}

CellValue mysql_float_cell(float value) { return static_cast<double>(value); }

CellValue mysql_double_cell(double value) { return value; }

std::string mysql_datetime_text(const MYSQL_TIME& value) {
    std::string text = fmt::format("{:04}-{:02}-{:02}", value.year, value.month, value.day);
    // An all-zero time leaves only the date, e.g. year 5, month 3, day 1 gives "0005-03-01".
    if (value.hour == 0 && value.minute == 0 && value.second == 0 && value.second_part == 0) return text;
    text += fmt::format(" {:02}:{:02}:{:02}", value.hour, value.minute, value.second);
    // second_part is padded to six digits: 500 gives ".000500".
    if (value.second_part != 0) text += fmt::format(".{:06}", value.second_part);
    return text;
}

std::string mysql_time_interval_text(const MYSQL_TIME& value) {
    // Days fold into hours in 64 bits: day 2, hour 3 gives "51:mm:ss".
    std::uint64_t hours = static_cast<std::uint64_t>(value.day) * 24 + value.hour;
    std::string text = fmt::format("{}{:02}:{:02}:{:02}", value.neg ? "-" : "", hours, value.minute, value.second);
    if (value.second_part != 0) text += fmt::format(".{:06}", value.second_part);
    return text;
}

}  // namespace dbc
