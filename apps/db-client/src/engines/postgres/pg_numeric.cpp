#include "engines/postgres/pg_numeric.h"

#include <cstdint>

namespace dbc {

namespace {

constexpr std::uint16_t kPositive = 0x0000, kNegative = 0x4000, kNaN = 0xC000, kPlusInfinity = 0xD000,
                        kMinusInfinity = 0xF000;

std::uint16_t read_u16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(bytes[at]) << 8) | static_cast<unsigned char>(bytes[at + 1]));
}

void append_group(std::string& out, std::uint16_t group, bool pad) {
    char digits[4] = {char('0' + group / 1000), char('0' + group / 100 % 10), char('0' + group / 10 % 10),
                      char('0' + group % 10)};
    int first = 0;
    if (!pad)
        while (first < 3 && digits[first] == '0') ++first;
    out.append(digits + first, digits + 4);
}

}  // namespace

Expected<std::string> decode_pg_numeric(std::string_view bytes) {
    if (bytes.size() < 8) return fail("invalid PostgreSQL numeric");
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
    if (all_zero) return scale == 0 ? std::string("0") : "0." + std::string(scale, '0');

    auto group_at = [&](std::int64_t position) -> std::uint16_t {
        return position < 0 || position >= count ? 0 : read_u16(bytes, 8 + 2 * static_cast<std::size_t>(position));
    };

    std::string out;
    if (sign == kNegative) out.push_back('-');
    if (weight < 0) {
        out.push_back('0');
    } else {
        for (std::int64_t position = 0; position <= weight; ++position) append_group(out, group_at(position), position > 0);
    }
    if (scale > 0) {
        out.push_back('.');
        std::size_t fraction_start = out.size();
        for (std::int64_t position = weight + 1; out.size() - fraction_start < scale; ++position)
            append_group(out, group_at(position), true);
        out.resize(fraction_start + scale);
    }
    return out;
}

}  // namespace dbc
