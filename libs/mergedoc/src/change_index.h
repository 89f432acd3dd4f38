#pragma once
// Open-addressing map from a change's hash to its position in the document's list of
// changes. The hashes themselves stay in that list; a slot holds only a 32-bit position,
// so a long history costs a few bytes a change here instead of a node each.

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "mergedoc/document.h"

namespace mergedoc::detail {

// Word-wise: the library's memcmp call costs more than the compare for 32 bytes.
inline bool same_hash(const ChangeHash& a, const ChangeHash& b) {
    std::uint64_t x[4], y[4];
    std::memcpy(x, a.bytes.data(), 32);
    std::memcpy(y, b.bytes.data(), 32);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1]) | (x[2] ^ y[2]) | (x[3] ^ y[3])) == 0;
}

class ChangeIndex {
public:
    // `hash_at(i)` is the hash of change i.
    template <class HashAt>
    std::optional<std::size_t> find(const ChangeHash& h, const HashAt& hash_at) const {
        if (slots_.empty()) return std::nullopt;
        for (std::size_t i = slot_of(h);; i = (i + 1) & mask_) {
            const std::uint32_t s = slots_[i];
            if (s == 0) return std::nullopt;
            if (same_hash(hash_at(s - 1), h)) return s - 1;
        }
    }
    // Room for `n` changes without growing on the way.
    template <class HashAt>
    void reserve(std::size_t n, const HashAt& hash_at) {
        while (n * 2 > slots_.size()) grow(hash_at);
    }
    // `position` is new (changes are only ever added, never removed).
    template <class HashAt>
    void insert(const ChangeHash& h, std::size_t position, const HashAt& hash_at) {
        if ((size_ + 1) * 2 > slots_.size()) grow(hash_at);
        place(h, static_cast<std::uint32_t>(position + 1));
        ++size_;
    }

private:
    std::size_t slot_of(const ChangeHash& h) const {
        std::uint64_t v;
        std::memcpy(&v, h.bytes.data(), sizeof v);  // a hash is already uniformly spread
        return static_cast<std::size_t>(v) & mask_;
    }
    void place(const ChangeHash& h, std::uint32_t slot_value) {
        std::size_t i = slot_of(h);
        while (slots_[i] != 0) i = (i + 1) & mask_;
        slots_[i] = slot_value;
    }
    template <class HashAt>
    void grow(const HashAt& hash_at) {
        std::vector<std::uint32_t> old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, 0);
        mask_ = slots_.size() - 1;
        for (std::uint32_t s : old)
            if (s != 0) place(hash_at(s - 1), s);
    }

    std::vector<std::uint32_t> slots_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};

}  // namespace mergedoc::detail
