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
#include <map>
#include <span>
#include <vector>

#include "change_codec.h"

namespace mergedoc::detail {

inline constexpr std::uint8_t kRunsMagic[4] = {'M', 'D', 'R', 'N'};

// The canonical bytes of a change; ChangeEncoder and the runs reader both write through it.
void write_change(ByteWriter& out, std::span<const ActorId> actors, std::uint64_t seq, std::uint64_t start_op,
                  std::int64_t time, std::string_view message, std::span<const ChangeHash> deps, std::uint64_t n_ops,
                  std::span<const std::uint8_t> body);

// What the next entry is written or read against: the change before it in the batch.
struct RunsCursor {
    std::vector<ActorId> actors;
    std::uint64_t seq = 0, start_op = 0, n_ops = 0;
    std::int64_t time = 0;
    ChangeHash hash;
    bool any = false;
    // After a raw entry the next one is written against nothing.
    void forget() {
        actors.clear();
        seq = start_op = n_ops = 0;
        time = 0;
        hash = ChangeHash{};
        any = false;
    }
    // Buffers the encoder reuses from entry to entry.
    ChangeHeader parsed;
    ByteWriter canonical;
};

// One entry of the compact form (no batch header); `hash` is the change's hash, and
// `parsed` the change already parsed (or null).
void encode_run_entry(ByteWriter& out, std::span<const std::uint8_t> change, const ChangeHash& hash, RunsCursor& prev,
                      const ChangeHeader* parsed = nullptr);

std::vector<std::uint8_t> encode_runs(const std::vector<std::span<const std::uint8_t>>& changes);

// The changes of a batch in either form, with their hashes.
struct DecodedBatch {
    std::vector<std::uint8_t> storage;  // rebuilt changes of the compact form
    std::vector<std::span<const std::uint8_t>> changes;
    std::vector<ChangeHash> hashes;
};
Result<DecodedBatch> decode_batch(std::span<const std::uint8_t> bytes);

// Raises `clock` to each author's highest sequence number among the changes of a batch
// (either form). Reads their headers alone: nothing is rebuilt or hashed.
Status note_authors(std::span<const std::uint8_t> bytes, std::map<ActorId, std::uint64_t>& clock);

// Reads `n` entries of the compact form. When the caller already holds the hashes of the
// changes (one per entry in `known`), they are taken instead of computed.
Result<DecodedBatch> decode_run_entries(ByteReader& in, std::size_t n, std::span<const ChangeHash> known);

}  // namespace mergedoc::detail
