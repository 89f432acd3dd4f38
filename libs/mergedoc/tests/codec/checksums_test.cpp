// Change hashes are what peers compare, and record checksums what every reader checks:
// the fast paths must agree with the plain definitions on every length.

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>
#include <vector>

#include "../../src/sha256.h"
#include "mergedoc/change_log.h"

namespace {

std::array<std::uint8_t, 32> reference(const std::vector<std::uint8_t>& bytes) {
    std::array<std::uint8_t, 32> out{};
    EVP_Digest(bytes.data(), bytes.size(), out.data(), nullptr, EVP_sha256(), nullptr);
    return out;
}

// CRC-32C one bit at a time, straight from its definition.
std::uint32_t crc32c_bitwise(const std::vector<std::uint8_t>& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (auto b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

}  // namespace

TEST(Sha256, AgreesWithOpenSslOnEveryLengthAndAKnownVector) {
    const std::vector<std::uint8_t> abc{'a', 'b', 'c'};
    const auto h = mergedoc::detail::sha256(abc);
    EXPECT_EQ(h[0], 0xba);
    EXPECT_EQ(h[31], 0xad);
    std::mt19937 rng(7);
    std::vector<std::uint8_t> bytes;
    for (std::size_t n = 0; n <= 300; ++n) {
        EXPECT_EQ(mergedoc::detail::sha256(bytes), reference(bytes)) << n << " bytes";
        bytes.push_back(static_cast<std::uint8_t>(rng()));
    }
    bytes.resize(1 << 20);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
    EXPECT_EQ(mergedoc::detail::sha256(bytes), reference(bytes));
}

TEST(Crc32c, AgreesWithItsDefinitionOnEveryLength) {
    const std::vector<std::uint8_t> digits{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(mergedoc::log::crc32c(digits), 0xE3069283u);
    std::mt19937 rng(11);
    std::vector<std::uint8_t> bytes;
    for (std::size_t n = 0; n <= 70; ++n) {
        EXPECT_EQ(mergedoc::log::crc32c(bytes), crc32c_bitwise(bytes)) << n << " bytes";
        bytes.push_back(static_cast<std::uint8_t>(rng()));
    }
}
