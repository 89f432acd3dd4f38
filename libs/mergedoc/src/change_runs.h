#pragma once
// The compact form of a batch of changes, for logs and snapshots. Runs of small changes
// from one actor repeat nearly everything in their headers: the same actors, the next
// sequence number, the next start op, and a single dependency on the change before. A
// change that follows that pattern stores only its time delta, message, op count and
// body; the reader rebuilds the exact bytes (and so the hash) of every change.
//
// runs   := "MDRN" 1 | count | entry*
// entry  := flags | [actors] | [seq] | [start_op] | time delta | message | [deps] | n_ops | body
//           or flags = kRaw | length | the change's bytes (a change not in canonical form)

#include <cstdint>
#include <span>
#include <vector>

#include "change_codec.h"

namespace mergedoc::detail {

inline constexpr std::uint8_t kRunsMagic[4] = {'M', 'D', 'R', 'N'};

// The canonical bytes of a change; ChangeEncoder and the runs reader both write through it.
void write_change(ByteWriter& out, std::span<const ActorId> actors, std::uint64_t seq, std::uint64_t start_op,
                  std::int64_t time, std::string_view message, std::span<const ChangeHash> deps, std::uint64_t n_ops,
                  std::span<const std::uint8_t> body);

std::vector<std::uint8_t> encode_runs(const std::vector<std::span<const std::uint8_t>>& changes);

// The changes of a batch in either form, with their hashes.
struct DecodedBatch {
    std::vector<std::uint8_t> storage;  // rebuilt changes of the compact form
    std::vector<std::span<const std::uint8_t>> changes;
    std::vector<ChangeHash> hashes;
};
Result<DecodedBatch> decode_batch(std::span<const std::uint8_t> bytes);

}  // namespace mergedoc::detail
