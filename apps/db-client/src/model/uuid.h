#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dbc {

// A 128-bit UUID. Text form: 36-character lowercase hyphenated.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    static Uuid random_v4();
    // Accepts the hyphenated form, 32 plain hex digits, the braced form and "urn:uuid:";
    // hex digits in either letter case.
    static std::optional<Uuid> parse(std::string_view text);
    std::string to_string() const;
    bool is_nil() const;
    auto operator<=>(const Uuid&) const = default;
};

}  // namespace dbc
