/*
 * Turns NUMERIC's binary form into exact decimal text. The header and every digit group are
 * checked before anything is written. Special signs and all-zero values return at once. Otherwise
 * the text is sized once from the weight and display scale, filled with '0', and written left to
 * right by write_group, which reads each group's digits from the pair table.
 */
#include "engines/postgres/pg_numeric.h"

#include "engines/postgres/pg_digits.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace dbc {

namespace {

constexpr std::uint16_t kPositive = 0x0000, kNegative = 0x4000, kNaN = 0xC000, kPlusInfinity = 0xD000,
                        kMinusInfinity = 0xF000;

std::uint16_t read_u16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1]));
}

// Decimal digits of a base-10000 group written without leading zeros (0 is written as "0").
std::size_t unpadded_width(std::uint16_t group) { return group >= 1000 ? 4 : group >= 100 ? 3 : group >= 10 ? 2 : 1; }

// Writes digits [first, last) of the group's four decimal digits.
char* write_group(char* out, std::uint16_t group, std::size_t first = 0, std::size_t last = 4) {
    // A group below 10000 splits into two values from 0 to 99, each copied as two characters from
    // the table, so group 705 is written from the values 7 and 5.
    char digits[4];
    std::memcpy(digits, &kPgDigitPairs[2 * (group / 100)], 2);
    std::memcpy(digits + 2, &kPgDigitPairs[2 * (group % 100)], 2);
    for (std::size_t i = first; i < last; ++i) *out++ = digits[i];
    return out;
}

}  // namespace

Expected<std::string> decode_pg_numeric(std::string_view bytes) {
    if (bytes.size() < 8) return fail("invalid PostgreSQL numeric");
    // The count is read signed, so a word with the top bit set is refused rather than taken as a
    // huge count; the exact length check after it keeps every later group read in range.
    auto count = static_cast<std::int16_t>(read_u16(bytes, 0));
    if (count < 0) return fail("negative numeric digit count");
    if (bytes.size() != 8 + 2 * static_cast<std::size_t>(count)) return fail("invalid PostgreSQL numeric length");
    const std::int64_t weight = static_cast<std::int16_t>(read_u16(bytes, 2));
    std::uint16_t sign = read_u16(bytes, 4);
    if (sign == kNaN) return std::string("NaN");
    if (sign == kPlusInfinity) return std::string("Infinity");
    if (sign == kMinusInfinity) return std::string("-Infinity");
    if (sign != kPositive && sign != kNegative) return fail("invalid PostgreSQL numeric sign");
    const std::size_t scale = read_u16(bytes, 6);

    bool all_zero = true;
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        std::uint16_t group = read_u16(bytes, 8 + 2 * i);
        if (group >= 10000) return fail("invalid PostgreSQL numeric digit");
        if (group != 0) all_zero = false;
    }
    // The sign is not written here, so a negative zero prints as zero; scale 2 gives 0.00.
    if (all_zero) return scale == 0 ? std::string("0") : "0." + std::string(scale, '0');

    auto group_at = [&](std::int64_t position) -> std::uint16_t {
        return position < 0 || position >= count ? 0 : read_u16(bytes, 8 + 2 * static_cast<std::size_t>(position));
    };

    // The length is known up front, so the text is sized once and filled in place; it starts
    // as all zeros, which is what every group past the last stored one reads as.
    const bool negative = sign == kNegative;
    // Groups 12 and 3400 with weight 1 and scale 2 give 2 + 4 integer digits and the text
    // 123400.00, where the two fraction zeros are left from the fill.
    const std::size_t integer_digits = weight < 0 ? 1 : unpadded_width(group_at(0)) + 4 * static_cast<std::size_t>(weight);
    std::string out((negative ? 1 : 0) + integer_digits + (scale > 0 ? 1 + scale : 0), '0');
    char* cursor = out.data();
    if (negative) *cursor++ = '-';
    if (weight < 0) {
        ++cursor;  // the single "0"
    } else {
        cursor = write_group(cursor, group_at(0), 4 - unpadded_width(group_at(0)));
        for (std::int64_t position = 1; position <= weight; ++position) cursor = write_group(cursor, group_at(position));
    }
    if (scale > 0) {
        *cursor++ = '.';
        const char* fraction_end = cursor + scale;
        // Groups 1 and 5000 with weight 0 and scale 1 write 1, then only the first digit of 5000,
        // giving 1.5.
        for (std::int64_t position = weight + 1; position < count && cursor < fraction_end; ++position)
            cursor = write_group(cursor, group_at(position), 0,
                                 std::min<std::size_t>(4, static_cast<std::size_t>(fraction_end - cursor)));
    }
    return out;
}

}  // namespace dbc
