#include "sha256.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstring>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace mergedoc::detail {
namespace {

std::array<std::uint8_t, 32> sha256_openssl(std::span<const std::uint8_t> bytes) {
    // The digest is fetched once: the one-shot SHA256() fetches it under a lock per call.
    static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    std::array<std::uint8_t, 32> out{};
    if (!md || !EVP_Digest(bytes.data(), bytes.size(), out.data(), nullptr, md, nullptr))
        SHA256(bytes.data(), bytes.size(), out.data());
    return out;
}

#if defined(__x86_64__)

alignas(16) constexpr std::uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

bool has_sha_extensions() {
    unsigned a, b, c, d;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d) || !(b & (1u << 29))) return false;  // SHA
    if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
    return (c & (1u << 19)) && (c & (1u << 9));  // SSE4.1, SSSE3
}

// The state is kept the way the round instruction wants it: (A,B,E,F) and (C,D,G,H).
struct ShaState {
    __m128i abef, cdgh;
};

__attribute__((target("sha,sse4.1,ssse3"))) void compress(ShaState& s, const std::uint8_t* block) {
    const __m128i big_endian = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i w[16];
    for (int t = 0; t < 4; ++t)
        w[t] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * t)), big_endian);
    // W[j..j+3] = W[j-16] + s0(W[j-15]) + W[j-7] + s1(W[j-2]), four words at a time.
    for (int t = 4; t < 16; ++t) {
        __m128i m = _mm_sha256msg1_epu32(w[t - 4], w[t - 3]);
        m = _mm_add_epi32(m, _mm_alignr_epi8(w[t - 1], w[t - 2], 4));
        w[t] = _mm_sha256msg2_epu32(m, w[t - 1]);
    }
    const ShaState saved = s;
    for (int t = 0; t < 16; ++t) {
        __m128i wk = _mm_add_epi32(w[t], _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * t)));
        s.cdgh = _mm_sha256rnds2_epu32(s.cdgh, s.abef, wk);  // two rounds; the result is the new ABEF
        wk = _mm_shuffle_epi32(wk, 0x0E);
        s.abef = _mm_sha256rnds2_epu32(s.abef, s.cdgh, wk);  // and the old ABEF is now CDGH
    }
    s.abef = _mm_add_epi32(s.abef, saved.abef);
    s.cdgh = _mm_add_epi32(s.cdgh, saved.cdgh);
}

__attribute__((target("sha,sse4.1,ssse3"))) std::array<std::uint8_t, 32> sha256_extensions(
    std::span<const std::uint8_t> bytes) {
    // The initial hash value, A..H, arranged as (A,B,E,F) and (C,D,G,H) with A highest.
    ShaState s;
    s.abef = _mm_set_epi32(0x6a09e667, static_cast<int>(0xbb67ae85), 0x510e527f, static_cast<int>(0x9b05688c));
    s.cdgh = _mm_set_epi32(0x3c6ef372, static_cast<int>(0xa54ff53a), 0x1f83d9ab, 0x5be0cd19);
    const std::size_t whole = bytes.size() / 64 * 64;
    for (std::size_t at = 0; at < whole; at += 64) compress(s, bytes.data() + at);
    // The tail, the 0x80 marker and the bit length fill one or two more blocks.
    std::uint8_t tail[128] = {};
    const std::size_t rest = bytes.size() - whole;
    if (rest) std::memcpy(tail, bytes.data() + whole, rest);
    tail[rest] = 0x80;
    const std::size_t tail_len = rest < 56 ? 64 : 128;
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes.size()) * 8;
    for (int i = 0; i < 8; ++i) tail[tail_len - 1 - i] = static_cast<std::uint8_t>(bits >> (8 * i));
    for (std::size_t at = 0; at < tail_len; at += 64) compress(s, tail + at);
    // Back to A..H, big-endian.
    alignas(16) std::uint32_t abef[4], cdgh[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(abef), s.abef);  // F, E, B, A
    _mm_store_si128(reinterpret_cast<__m128i*>(cdgh), s.cdgh);  // H, G, D, C
    const std::uint32_t h[8] = {abef[3], abef[2], cdgh[3], cdgh[2], abef[1], abef[0], cdgh[1], cdgh[0]};
    std::array<std::uint8_t, 32> out;
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 4; ++k) out[4 * i + k] = static_cast<std::uint8_t>(h[i] >> (24 - 8 * k));
    return out;
}

#endif

}  // namespace

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes) {
#if defined(__x86_64__)
    static const bool extensions = has_sha_extensions();
    if (extensions) return sha256_extensions(bytes);
#endif
    return sha256_openssl(bytes);
}

}  // namespace mergedoc::detail
