#pragma once
// Open-addressing map from element id to the chunk holding it. Elements are never
// forgotten, so there is no erase; no allocation per entry keeps big sequences cheap.

#include <cstdint>
#include <vector>

#include "op.h"

namespace mergedoc::detail {

template <class V>
class IdIndex {
public:
    const V* find(const OpId& id) const {
        if (slots_.empty()) return nullptr;
        for (std::size_t i = slot_of(id);; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (s.counter == 0) return nullptr;
            if (s.counter == id.counter && s.actor == id.actor) return &s.value;
        }
    }
    // Ids have a non-zero counter (0 marks a free slot).
    void set(const OpId& id, V value) {
        if ((size_ + 1) * 4 > slots_.size() * 3) grow();
        for (std::size_t i = slot_of(id);; i = (i + 1) & mask_) {
            Slot& s = slots_[i];
            if (s.counter == 0) {
                s = Slot{id.counter, id.actor, value};
                ++size_;
                return;
            }
            if (s.counter == id.counter && s.actor == id.actor) {
                s.value = value;
                return;
            }
        }
    }

private:
    struct Slot {
        std::uint64_t counter = 0;
        std::uint32_t actor = 0;
        V value{};
    };
    std::size_t slot_of(const OpId& id) const { return OpIdHash{}(id) & mask_; }
    void grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : old.size() * 2, Slot{});
        mask_ = slots_.size() - 1;
        size_ = 0;
        for (const Slot& s : old)
            if (s.counter != 0) set(OpId{s.counter, s.actor}, s.value);
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    std::size_t size_ = 0;
};

}  // namespace mergedoc::detail
