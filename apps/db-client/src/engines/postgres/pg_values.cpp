/*
 * Decodes PostgreSQL binary values into C++ values or display text. Fixed-width numbers and
 * booleans come from the pg_wire readers, which fixed_width turns into Expected results. Uuid,
 * date, time and timestamp values go through char* writers that fill a stack buffer inside
 * written_text, and a null return from a writer becomes an error message. JSON is parsed and
 * written out again in compact form, and floats are printed as their shortest round-trip digits in
 * plain notation.
 */
#include "engines/postgres/pg_values.h"

#include "engines/postgres/pg_digits.h"
#include "engines/postgres/pg_wire.h"

#include "model/utf8.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <nlohmann/json.hpp>

namespace dbc {

namespace {

constexpr std::int64_t kMicrosPerSecond = 1000000;
// 86,400,000,000 microseconds.
constexpr std::int64_t kMicrosPerDay = 86400 * kMicrosPerSecond;
// 2000-01-01, PostgreSQL's epoch, counted in days from 1970-01-01.
constexpr std::int64_t kPostgresEpochDays = 10957;

// The one message used for every value whose byte length is wrong.
Failure invalid_size() { return fail(std::string(kPgInvalidBufferSize)); }

// Proleptic Gregorian calendar date of a day count from 1970-01-01 (H. Hinnant's civil_from_days).
struct CivilDate {
    // year is signed because dates before year 0 give negative years; month runs from 1 to 12 and
    // day from 1 to 31.
    std::int64_t year;
    unsigned month, day;
};

// Shifts the origin to 0000-03-01 (719468 days before 1970-01-01) and splits the count into
// 400-year eras of 146097 days. Example, days 0: 719468 gives era 4, day_of_era 135080,
// year_of_era 369, day_of_year 306, mp 10, day 1, month 1, year 369 + 1600 + 1 = 1970.
CivilDate civil_from_days(std::int64_t days) {
    days += 719468;
    // Floors the division for negative counts, since integer division in C++ truncates toward
    // zero.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto day_of_era = static_cast<std::uint64_t>(days - era * 146097);
    const std::uint64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::uint64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    // Months are counted from March, so that February, with its leap day, comes last in the year.
    const std::uint64_t mp = (5 * day_of_year + 2) / 153;
    const auto day = static_cast<unsigned>(day_of_year - (153 * mp + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
    // January and February fall at the end of a March-based year, so they belong to the next
    // calendar year.
    const std::int64_t year = static_cast<std::int64_t>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

// Writes `value` as exactly `width` decimal digits.
char* put_digits(char* out, std::uint64_t value, int width) {
    // Fills from the right two digits at a time using the pair table; an odd width ends with one
    // leading digit. For width 4 and value 1970, "70" goes at offset 2 and "19" at offset 0.
    // Digits beyond the width are dropped.
    int position = width;
    for (; position >= 2; position -= 2) {
        std::memcpy(out + position - 2, &kPgDigitPairs[2 * (value % 100)], 2);
        value /= 100;
    }
    if (position == 1) out[0] = static_cast<char>('0' + value % 10);
    return out + width;
}

// ISO 8601: four digits for years 0000 to 9999, otherwise a sign and at least four digits.
char* write_date(char* out, std::int64_t days_since_unix_epoch) {
    CivilDate date = civil_from_days(days_since_unix_epoch);
    // Year 12000 is written as "+12000" and year -5 as "-0005".
    if (date.year >= 0 && date.year <= 9999) out = put_digits(out, static_cast<std::uint64_t>(date.year), 4);
    else out = fmt::format_to(out, "{}{:04}", date.year < 0 ? '-' : '+', date.year < 0 ? -date.year : date.year);
    *out++ = '-';
    out = put_digits(out, date.month, 2);
    *out++ = '-';
    return put_digits(out, date.day, 2);
}

// HH:MM:SS, then nothing, 3, 6 or 9 fraction digits: the fewest that hold the sub-second part.
char* write_time_of_day(char* out, std::int64_t micros) {
    // Callers pass a value between 0 and kMicrosPerDay inclusive, so the casts keep it intact, and
    // 86,400,000,000 is written as 24:00:00.
    const auto seconds = static_cast<std::uint64_t>(micros / kMicrosPerSecond);
    const auto nanos = static_cast<std::uint64_t>(micros % kMicrosPerSecond * 1000);
    out = put_digits(out, seconds / 3600, 2);
    *out++ = ':';
    out = put_digits(out, seconds / 60 % 60, 2);
    *out++ = ':';
    out = put_digits(out, seconds % 60, 2);
    if (nanos != 0) {
        *out++ = '.';
        // For 1,500,000 micros, nanos is 500,000,000, which is a multiple of 1,000,000, so the
        // output is "00:00:01.500".
        if (nanos % 1000000 == 0) out = put_digits(out, nanos / 1000000, 3);
        else if (nanos % 1000 == 0) out = put_digits(out, nanos / 1000, 6);
        else out = put_digits(out, nanos, 9);
    }
    return out;
}

char* write_literal(char* out, std::string_view text) { return std::copy(text.begin(), text.end(), out); }

// PostgreSQL stores +/-infinity as the extreme values of the day or microsecond count.
template <class T>
char* write_infinity(char* out, T value) {
    // T is int32 for dates and int64 for timestamps, so each type uses its own extremes; nullptr
    // means the value is a finite one.
    if (value == std::numeric_limits<T>::max()) return write_literal(out, "infinity");
    if (value == std::numeric_limits<T>::min()) return write_literal(out, "-infinity");
    return nullptr;
}

char* write_timestamp(std::string_view bytes, char* out, char separator, std::string_view suffix) {
    if (bytes.size() != 8) return nullptr;
    auto micros = static_cast<std::int64_t>(read_pg_be(bytes));
    if (char* end = write_infinity(out, micros)) return end;
    // Division truncates toward zero, so a negative remainder borrows a day. For -1 micros the
    // result is day -1 at 86,399,999,999, which is 1999-12-31 23:59:59.999999.
    std::int64_t days = micros / kMicrosPerDay;
    std::int64_t time_of_day = micros % kMicrosPerDay;
    if (time_of_day < 0) {
        time_of_day += kMicrosPerDay;
        --days;
    }
    // Adding the epoch offset turns PostgreSQL's day count into the Unix day count that write_date
    // expects.
    out = write_date(out, days + kPostgresEpochDays);
    *out++ = separator;
    out = write_time_of_day(out, time_of_day);
    return write_literal(out, suffix);
}

// Runs a writer into a stack buffer; `invalid` gives the message when it refuses the bytes.
template <class Writer, class Invalid>
Expected<std::string> written_text(std::string_view bytes, Writer write, Invalid invalid) {
    // The writers put at most kPgValueTextCapacity bytes into this buffer, and the string copies
    // only the part they wrote.
    char text[kPgValueTextCapacity];
    if (char* end = write(bytes, text)) return std::string(text, end);
    return invalid();
}

// Plain notation of the shortest round-trip digits. Fixed-format to_chars cannot be used
// directly: when two plain texts are equally short it picks the exact binary expansion
// (1e23 would print as 99999999999999991611392), so the digits come from the scientific
// form and are placed around the decimal point here.
template <class T>
std::string shortest_text(T value) {
    // These are handled before to_chars, whose texts for these cases differ from the ones promised
    // here.
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    // Scientific format without a precision gives the shortest digits that read back to the same
    // value, for example "1e+23" or "1.25e-03".
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    // The buffer is far larger than any float's scientific text needs, so this fallback is not
    // expected to run.
    if (ec != std::errc{}) return fmt::format("{}", value);
    std::string_view scientific(buffer, static_cast<std::size_t>(end - buffer));
    std::string text;
    if (scientific.front() == '-') {
        text.push_back('-');
        scientific.remove_prefix(1);
    }
    const std::size_t e = scientific.find('e');
    std::string digits;
    for (char c : scientific.substr(0, e))
        if (c != '.') digits.push_back(c);
    int exponent = 0;
    std::string_view exponent_text = scientific.substr(e + 1);
    // from_chars does not accept a leading '+', so it is removed before parsing.
    if (exponent_text.front() == '+') exponent_text.remove_prefix(1);
    std::from_chars(exponent_text.data(), exponent_text.data() + exponent_text.size(), exponent);
    // The first digit stands at 10^exponent; `point` digits come before the decimal point.
    const int point = exponent + 1;
    const int count = static_cast<int>(digits.size());
    // For 0.00125, digits "125" and exponent -3 give point -2, so the text is "0." then two zeros
    // then "125".
    if (point <= 0) {
        text += "0.";
        text.append(static_cast<std::size_t>(-point), '0');
        text += digits;
    } else if (point >= count) {
        text += digits;
        text.append(static_cast<std::size_t>(point - count), '0');
    } else {
        // For 1.5, digits "15" and point 1 give "1.5".
        text.append(digits, 0, static_cast<std::size_t>(point));
        text.push_back('.');
        text.append(digits, static_cast<std::size_t>(point));
    }
    return text;
}

}  // namespace

namespace {

// The Expected form of a fixed-width read.
template <class T>
Expected<T> fixed_width(std::optional<T> value) {
    // An absent value always means the byte length did not match, so the size message is the only
    // one needed here.
    if (!value) return invalid_size();
    return *value;
}

}  // namespace

Expected<bool> decode_pg_bool(std::string_view bytes) { return fixed_width(read_pg_bool(bytes)); }

Expected<std::int64_t> decode_pg_int(std::string_view bytes, std::size_t width) {
    return fixed_width(read_pg_int(bytes, width));
}

Expected<double> decode_pg_float8(std::string_view bytes) { return fixed_width(read_pg_float8(bytes)); }

Expected<float> decode_pg_float4(std::string_view bytes) { return fixed_width(read_pg_float4(bytes)); }

Expected<std::string_view> decode_pg_text(std::string_view bytes) {
    std::size_t valid = valid_utf8_prefix(bytes);
    // The result is a view into the input bytes, so the caller must keep those bytes alive. The
    // index is the first byte that is not part of valid UTF-8.
    if (valid != bytes.size()) return fail(fmt::format("invalid utf-8 sequence from index {}", valid));
    return bytes;
}

char* write_pg_uuid(std::string_view bytes, char* out) {
    if (bytes.size() != 16) return nullptr;
    // Built at compile time: two lowercase hex characters for each of the 256 byte values, indexed
    // by twice the byte.
    static constexpr std::array<char, 512> kHexPairs = [] {
        constexpr char kHex[] = "0123456789abcdef";
        std::array<char, 512> pairs{};
        for (std::size_t i = 0; i < 256; ++i) {
            pairs[2 * i] = kHex[i >> 4];
            pairs[2 * i + 1] = kHex[i & 15];
        }
        return pairs;
    }();
    // 8-4-4-4-12 hex digits: dashes go before bytes 4, 6, 8 and 10.
    for (std::size_t i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) *out++ = '-';
        // The cast to unsigned char keeps bytes 0x80 and above from giving a negative index where
        // char is signed; the result is always 36 characters.
        std::memcpy(out, &kHexPairs[2 * static_cast<unsigned char>(bytes[i])], 2);
        out += 2;
    }
    return out;
}

char* write_pg_date(std::string_view bytes, char* out) {
    if (bytes.size() != 4) return nullptr;
    // The unsigned read is narrowed to int32 so that dates before 2000 come out negative.
    auto days = static_cast<std::int32_t>(read_pg_be(bytes));
    if (char* end = write_infinity(out, days)) return end;
    // Widening before the addition keeps large finite day counts from overflowing int32.
    return write_date(out, static_cast<std::int64_t>(days) + kPostgresEpochDays);
}

char* write_pg_time(std::string_view bytes, char* out) {
    if (bytes.size() != 8) return nullptr;
    auto micros = static_cast<std::int64_t>(read_pg_be(bytes));
    // 24:00:00 is a valid time of day in PostgreSQL.
    if (micros < 0 || micros > kMicrosPerDay) return nullptr;
    return write_time_of_day(out, micros);
}

// timestamp without time zone uses a space and no offset; timestamptz holds UTC microseconds and
// is written with 'T' and "+00:00".
char* write_pg_timestamp(std::string_view bytes, char* out) { return write_timestamp(bytes, out, ' ', ""); }

char* write_pg_timestamptz(std::string_view bytes, char* out) { return write_timestamp(bytes, out, 'T', "+00:00"); }

Expected<std::string> decode_pg_uuid(std::string_view bytes) {
    return written_text(bytes, write_pg_uuid, [&] {
        return fail(fmt::format("invalid UUID length: expected 16 bytes, found {}", bytes.size()));
    });
}

Expected<std::string> decode_pg_date(std::string_view bytes) { return written_text(bytes, write_pg_date, invalid_size); }

Expected<std::string> decode_pg_time(std::string_view bytes) {
    // A wrong size and an out-of-range count give separate messages, matching the two ways
    // write_pg_time refuses.
    return written_text(bytes, write_pg_time, [&]() -> Failure {
        if (bytes.size() != 8) return invalid_size();
        return fail("time value out of range");
    });
}

Expected<std::string> decode_pg_timestamp(std::string_view bytes) {
    return written_text(bytes, write_pg_timestamp, invalid_size);
}

Expected<std::string> decode_pg_timestamptz(std::string_view bytes) {
    return written_text(bytes, write_pg_timestamptz, invalid_size);
}

Expected<std::string> decode_pg_json(std::string_view bytes, bool jsonb) {
    if (jsonb) {
        if (bytes.empty()) return invalid_size();
        // The version byte is cast so that it prints as a number rather than as a character.
        if (bytes[0] != 1) return fail(fmt::format("unsupported JSONB encoding version {}", static_cast<unsigned char>(bytes[0])));
        bytes.remove_prefix(1);
    }
    // The parser reports malformed input by exception; it stays inside this function.
    try {
        // ordered_json keeps object members in the order they arrived, and dump() with no indent
        // produces compact text.
        return nlohmann::ordered_json::parse(bytes.begin(), bytes.end()).dump();
    } catch (const nlohmann::json::exception& error) {
        // The parser's own message, which describes the problem it found, is passed on as the
        // failure.
        return fail(error.what());
    }
}

std::string pg_float_text(double value) { return shortest_text(value); }
// The float overload formats with float's own shortest digits, so 0.1f prints as "0.1" and not as
// the longer digits of its double value.
std::string pg_float_text(float value) { return shortest_text(value); }


}  // namespace dbc
