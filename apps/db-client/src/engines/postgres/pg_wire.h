#pragma once
// PostgreSQL's binary fields are big-endian; the fixed widths are read with one load each.
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace dbc {

// The unsigned value of up to eight bytes.
inline std::uint64_t read_pg_be(std::string_view bytes) {
    switch (bytes.size()) {
        case 8: {
            std::uint64_t value;
            std::memcpy(&value, bytes.data(), 8);
            return __builtin_bswap64(value);
        }
        case 4: {
            std::uint32_t value;
            std::memcpy(&value, bytes.data(), 4);
            return __builtin_bswap32(value);
        }
        case 2: {
            std::uint16_t value;
            std::memcpy(&value, bytes.data(), 2);
            return __builtin_bswap16(value);
        }
        default: {
            std::uint64_t value = 0;
            for (char c : bytes) value = (value << 8) | static_cast<unsigned char>(c);
            return value;
        }
    }
}

// The fixed-width values; each is absent when the size is not the type's own.
inline constexpr std::string_view kPgInvalidBufferSize = "invalid buffer size";

inline std::optional<bool> read_pg_bool(std::string_view bytes) {
    if (bytes.size() != 1) return std::nullopt;
    return bytes[0] != 0;
}

// width 2, 4 or 8: big-endian two's complement.
inline std::optional<std::int64_t> read_pg_int(std::string_view bytes, std::size_t width) {
    if (bytes.size() != width) return std::nullopt;
    const std::uint64_t raw = read_pg_be(bytes);
    switch (width) {
        case 2: return static_cast<std::int64_t>(static_cast<std::int16_t>(raw));
        case 4: return static_cast<std::int64_t>(static_cast<std::int32_t>(raw));
        default: return static_cast<std::int64_t>(raw);
    }
}

inline std::optional<double> read_pg_float8(std::string_view bytes) {
    if (bytes.size() != 8) return std::nullopt;
    return std::bit_cast<double>(read_pg_be(bytes));
}

inline std::optional<float> read_pg_float4(std::string_view bytes) {
    if (bytes.size() != 4) return std::nullopt;
    return std::bit_cast<float>(static_cast<std::uint32_t>(read_pg_be(bytes)));
}

}  // namespace dbc
