#pragma once
// "00" to "99" in one table, so that decimal text is written two digits at a time.
#include <array>
#include <cstddef>

namespace dbc {

inline constexpr std::array<char, 200> kPgDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (std::size_t i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

}  // namespace dbc
