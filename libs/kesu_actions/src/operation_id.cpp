/*
 * Makes and prints 16-byte operation ids. random fills them from a per-thread generator, to_hex
 * writes 32 lowercase hex digits, and from_hex reads them back.
 */
#include <random>

#include <fmt/format.h>

#include "kesu_actions/operation.h"

namespace kesu_actions {

OperationId OperationId::random() {
    // Identifiers only need to be unique within one process's operations; random_device is
    // the kernel source, and mt19937_64 seeded from it keeps each draw cheap.
    thread_local std::mt19937_64 engine{(static_cast<std::uint64_t>(std::random_device{}()) << 32) ^
                                        std::random_device{}()};
    OperationId id;
    // Two 64-bit draws fill the 16 bytes, with each word's lowest byte stored first.
    for (std::size_t i = 0; i < id.bytes.size(); i += 8) {
        std::uint64_t word = engine();
        for (std::size_t b = 0; b < 8; ++b) id.bytes[i + b] = static_cast<std::uint8_t>(word >> (8 * b));
    }
    return id;
}

std::string OperationId::to_hex() const {
    std::string out;
    out.reserve(32);
    for (auto b : bytes) out += fmt::format("{:02x}", b);
    return out;
}

std::optional<OperationId> OperationId::from_hex(std::string_view hex) {
    // Needs exactly 32 digits, two per byte; either letter case is accepted, so from_hex reads
    // what to_hex writes.
    if (hex.size() != 32) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    OperationId id;
    for (std::size_t i = 0; i < 16; ++i) {
        int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // For "0a", hi is 0 and lo is 10, which gives the byte 10.
        id.bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return id;
}

}  // namespace kesu_actions
