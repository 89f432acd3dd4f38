#pragma once
// PostgreSQL's binary fields are big-endian; the fixed widths are read with one load each.
#include <cstdint>
#include <cstring>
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

}  // namespace dbc
