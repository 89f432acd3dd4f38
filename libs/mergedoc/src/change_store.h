#pragma once
// The bytes of every applied change, held compactly. Only logs, saves and peers read
// them; merging needs the hashes and dependencies, which the document keeps apart. So
// every change is folded, as it arrives, into a chunk of the compact batch form (a run of
// one author's keystrokes shares nearly its whole header), and a chunk is unfolded only
// when its changes are read. The newest changes are also kept as they are, so handing a
// fresh commit to the log never unfolds anything.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "change_runs.h"

namespace mergedoc::detail {

class ChangeStore {
public:
    static constexpr std::size_t kChunk = 128;

    std::size_t size() const { return first_open_ + open_at_.size(); }

    // Appends change number size(), whose hash is `hash`; `parsed`, when the caller has
    // it, is the change parsed, which spares parsing it again.
    void add(std::span<const std::uint8_t> bytes, const ChangeHash& hash, const ChangeHeader* parsed) {
        open_at_.push_back(open_.size());
        open_.insert(open_.end(), bytes.begin(), bytes.end());
        encode_run_entry(filling_, bytes, hash, cursor_, parsed);
        if (++filled_ == kChunk) seal();
        if (open_at_.size() == 2 * kChunk) drop_oldest_open();
    }

    // Calls `f(i, bytes)` for each i of `ascending` (sorted, each < size()); the bytes
    // stay valid only during the call.
    template <class HashAt, class F>
    void for_each(std::span<const std::size_t> ascending, const HashAt& hash_at, F&& f) const {
        const std::size_t first_open = first_open_;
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

    void seal() {
        filling_.bytes().shrink_to_fit();
        sealed_.push_back(std::move(filling_.bytes()));
        filling_ = ByteWriter{};
        cursor_.forget();
        filled_ = 0;
    }

    // The oldest kChunk of the open changes are in a sealed chunk by now.
    void drop_oldest_open() {
        const std::size_t cut = open_at_[kChunk];
        open_.erase(open_.begin(), open_.begin() + static_cast<std::ptrdiff_t>(cut));
        open_at_.erase(open_at_.begin(), open_at_.begin() + kChunk);
        for (auto& at : open_at_) at -= cut;
        first_open_ += kChunk;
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
    ByteWriter filling_;                             // the chunk after them, so far
    RunsCursor cursor_;                              // what its next entry is written against
    std::size_t filled_ = 0;
    std::vector<std::uint8_t> open_;                 // the newest changes, as they are
    std::vector<std::size_t> open_at_;               // where each starts in open_
    std::size_t first_open_ = 0;                     // the change open_ starts with
};

}  // namespace mergedoc::detail
