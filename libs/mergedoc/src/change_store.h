#pragma once
// The bytes of every applied change, held compactly. Only logs, saves and peers read
// them; merging needs the hashes and dependencies, which the document keeps apart. So
// all but the newest changes are folded into chunks of the compact batch form (a run of
// one author's keystrokes shares nearly its whole header), and a chunk is unfolded only
// when its changes are read. The newest changes stay as they are, so handing a fresh
// commit to the log never unfolds anything.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "change_runs.h"

namespace mergedoc::detail {

class ChangeStore {
public:
    static constexpr std::size_t kChunk = 128;

    std::size_t size() const { return sealed_.size() * kChunk + open_at_.size(); }

    // Appends change number size(). `hash_at(i)` is the hash of change i.
    template <class HashAt>
    void add(std::span<const std::uint8_t> bytes, const HashAt& hash_at) {
        open_at_.push_back(open_.size());
        open_.insert(open_.end(), bytes.begin(), bytes.end());
        if (open_at_.size() == 2 * kChunk) seal_oldest(hash_at);
    }

    // Calls `f(i, bytes)` for each i of `ascending` (sorted, each < size()); the bytes
    // stay valid only during the call.
    template <class HashAt, class F>
    void for_each(std::span<const std::size_t> ascending, const HashAt& hash_at, F&& f) const {
        const std::size_t first_open = sealed_.size() * kChunk;
        std::size_t unfolded = SIZE_MAX;
        DecodedBatch chunk;
        for (std::size_t i : ascending) {
            if (i >= first_open) {
                f(i, open_change(i - first_open));
                continue;
            }
            if (i / kChunk != unfolded) {
                unfolded = i / kChunk;
                chunk = unfold(unfolded, hash_at);
            }
            f(i, chunk.changes[i % kChunk]);
        }
    }

    template <class HashAt, class F>
    void for_all(const HashAt& hash_at, F&& f) const {
        std::vector<std::size_t> all(size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
        for_each(all, hash_at, f);
    }

private:
    std::span<const std::uint8_t> open_change(std::size_t k) const {
        const std::size_t end = k + 1 < open_at_.size() ? open_at_[k + 1] : open_.size();
        return std::span(open_).subspan(open_at_[k], end - open_at_[k]);
    }

    template <class HashAt>
    void seal_oldest(const HashAt& hash_at) {
        const std::size_t base = sealed_.size() * kChunk;
        ByteWriter out;
        RunsCursor prev;
        for (std::size_t k = 0; k < kChunk; ++k) encode_run_entry(out, open_change(k), hash_at(base + k), prev);
        out.bytes().shrink_to_fit();
        sealed_.push_back(std::move(out.bytes()));
        const std::size_t cut = open_at_[kChunk];
        open_.erase(open_.begin(), open_.begin() + static_cast<std::ptrdiff_t>(cut));
        open_at_.erase(open_at_.begin(), open_at_.begin() + kChunk);
        for (auto& at : open_at_) at -= cut;
    }

    template <class HashAt>
    DecodedBatch unfold(std::size_t chunk, const HashAt& hash_at) const {
        std::vector<ChangeHash> known(kChunk);
        for (std::size_t k = 0; k < kChunk; ++k) known[k] = hash_at(chunk * kChunk + k);
        ByteReader in(sealed_[chunk]);
        auto decoded = decode_run_entries(in, kChunk, known);
        // Written by seal_oldest from changes already validated: it always reads back.
        if (!decoded || decoded.value().changes.size() != kChunk) std::abort();
        return std::move(decoded.value());
    }

    std::vector<std::vector<std::uint8_t>> sealed_;  // chunk c: changes c*kChunk ... +kChunk-1
    std::vector<std::uint8_t> open_;                 // the newest changes, as they are
    std::vector<std::size_t> open_at_;               // where each starts in open_
};

}  // namespace mergedoc::detail
