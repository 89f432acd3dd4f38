#pragma once
// SHA-256 of a change's bytes. A long history is hashed change by change on every
// reopen, and a change is only a block or two, so the per-call cost matters more than
// throughput: on processors with the SHA extensions the blocks are compressed here
// directly; elsewhere OpenSSL does it.

#include <array>
#include <cstdint>
#include <span>

namespace mergedoc::detail {

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> bytes);

}  // namespace mergedoc::detail
