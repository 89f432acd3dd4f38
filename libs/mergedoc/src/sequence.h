#pragma once
// The elements of a list or text object in document order, tombstones included.
//
// Elements live in chunks of at most kMaxChunk; a Fenwick tree over the chunks' visible
// counts finds the n-th visible element in O(log chunks + chunk), and a hash index finds
// the chunk of an element id, so neither local nor remote edits scan the sequence.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "id_index.h"
#include "op.h"

namespace mergedoc::detail {

struct Elem {
    std::uint64_t counter = 0;
    std::uint32_t actor : 31 = 0;
    std::uint32_t deleted : 1 = 0;
    std::uint32_t payload = 0;  // text: the scalar value; list: index of its value register
    OpId id() const { return OpId{counter, actor}; }
};

class Sequence {
public:
    struct Loc {
        std::size_t chunk = 0;
        std::size_t pos = 0;
    };
    // Strict order of ids; supplied by the document (it compares actor bytes).
    using Less = std::function<bool(const OpId&, const OpId&)>;

    std::size_t visible() const { return visible_; }
    std::size_t total() const { return total_; }

    // The element shown at `index` (< visible()).
    Loc find_visible(std::size_t index) const;
    std::optional<Loc> find(const OpId& id) const;
    const Elem& at(Loc loc) const { return chunks_[loc.chunk]->elems[loc.pos]; }

    // Places a new element after `after` (head when its counter is 0), past any element
    // with a greater id (RGA). False when `after` is not in the sequence.
    bool integrate(const OpId& after, const Elem& elem, const Less& less);
    // Places an element whose id is greater than every id in the sequence (a local
    // insert): RGA puts it right after `after` (the head when nullopt). Returns its place.
    Loc insert_newest(std::optional<Loc> after, const Elem& elem);
    // Tombstones an element; false when it already was one.
    bool remove(Loc loc);

    template <class F>
    void for_each_visible(F&& f) const {
        for (const auto& c : chunks_)
            if (c->visible)
                for (const auto& e : c->elems)
                    if (!e.deleted) f(e);
    }

private:
    static constexpr std::size_t kMaxChunk = 128;
    struct Chunk {
        std::vector<Elem> elems;
        std::size_t visible = 0;
        std::size_t index = 0;
        std::uint32_t serial = 0;  // its place in by_serial_, fixed for life
    };
    Loc insert_at(Loc loc, const Elem& elem);
    void split(std::size_t chunk);
    void fenwick_add(std::size_t chunk, std::int64_t delta);
    void fenwick_rebuild();

    std::vector<std::unique_ptr<Chunk>> chunks_;
    std::vector<std::int64_t> fenwick_;  // 1-based over chunks' visible counts
    // Element id -> serial of its chunk: 16 bytes a slot, where a pointer would make 24.
    IdIndex<std::uint32_t> where_;
    std::vector<Chunk*> by_serial_;
    // Where the last element was found or placed: edits are local, so the next lookup
    // is usually at or next to it.
    mutable Loc hint_;
    std::size_t visible_ = 0;
    std::size_t total_ = 0;
};

}  // namespace mergedoc::detail
