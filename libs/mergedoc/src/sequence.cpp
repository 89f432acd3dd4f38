/*
 * A chunked RGA sequence. A Fenwick tree over the chunks' visible counts turns an index into a
 * place. An id-to-chunk index, plus a hint at the last place touched, turns an id into a place.
 * insert_at is where every new element is stored, and it splits overfull chunks. Remove only
 * tombstones elements, so chunks never shrink.
 */
#include "sequence.h"

#include <algorithm>

namespace mergedoc::detail {

void Sequence::fenwick_add(std::size_t chunk, std::int64_t delta) {
    // i & (~i + 1) is the lowest set bit of i. Chunk c lives at node c + 1.
    for (std::size_t i = chunk + 1; i < fenwick_.size(); i += i & (~i + 1)) fenwick_[i] += delta;
}

// The build is linear: each node adds its finished sum into its parent.
void Sequence::fenwick_rebuild() {
    fenwick_.assign(chunks_.size() + 1, 0);
    for (std::size_t i = 1; i < fenwick_.size(); ++i) {
        fenwick_[i] += static_cast<std::int64_t>(chunks_[i - 1]->visible);
        std::size_t parent = i + (i & (~i + 1));
        if (parent < fenwick_.size()) fenwick_[parent] += fenwick_[i];
    }
}

// Example: chunks with 3 and 2 visible elements give fenwick [0, 3, 5]. For index 4, step 2
// rejects 5; step 1 takes 3, so pos is 1 and rest is 1. The answer is element 1 of chunk 1.
Sequence::Loc Sequence::find_visible(std::size_t index) const {
    // Descend the Fenwick tree to the chunk holding the index-th visible element.
    std::size_t pos = 0;
    std::int64_t rest = static_cast<std::int64_t>(index);
    std::size_t step = 1;
    while (step * 2 < fenwick_.size()) step *= 2;
    for (; step > 0; step /= 2) {
        if (pos + step < fenwick_.size() && fenwick_[pos + step] <= rest) {
            pos += step;
            rest -= fenwick_[pos];
        }
    }
    const Chunk& c = *chunks_[pos];
    if (c.visible == c.elems.size()) return Loc{pos, static_cast<std::size_t>(rest)};  // no tombstones here
    for (std::size_t i = 0; i < c.elems.size(); ++i) {
        rest -= c.elems[i].deleted ? 0 : 1;
        if (rest < 0) return Loc{pos, i};
    }
    return Loc{pos, c.elems.size()};  // unreachable while index < visible()
}

std::optional<Sequence::Loc> Sequence::find(const OpId& id) const {
    auto matches = [&](const Elem& e) { return e.counter == id.counter && e.actor == id.actor; };
    // First scans a window of five elements around the hint, from pos-2 to pos+2, before using the
    // hash index.
    if (hint_.chunk < chunks_.size()) {
        const auto& elems = chunks_[hint_.chunk]->elems;
        std::size_t from = hint_.pos >= 2 ? hint_.pos - 2 : 0;
        std::size_t to = std::min(elems.size(), hint_.pos + 3);
        for (std::size_t i = from; i < to; ++i)
            if (matches(elems[i])) return hint_ = Loc{hint_.chunk, i};
    }
    // Chunk serials never change, but chunk positions shift when a chunk splits. So the index
    // stores serials, and c.index gives the chunk's current position.
    const std::uint32_t* serial = where_.find(id);
    if (!serial) return std::nullopt;
    const Chunk& c = *by_serial_[*serial];
    for (std::size_t i = 0; i < c.elems.size(); ++i)
        if (matches(c.elems[i])) return hint_ = Loc{c.index, i};
    return std::nullopt;
}

bool Sequence::integrate(const OpId& after, const Elem& elem, const Less& less) {
    Loc loc{0, 0};
    if (!after.is_head()) {
        auto found = find(after);
        // When the predecessor is missing, the call returns false without changing the sequence.
        if (!found) return false;
        loc = Loc{found->chunk, found->pos + 1};
    }
    // Skip the elements with greater ids: they were inserted concurrently at the same
    // place (or descend from such), and greater ids come first.
    const OpId id = elem.id();
    while (loc.chunk < chunks_.size()) {
        const Chunk& c = *chunks_[loc.chunk];
        if (loc.pos >= c.elems.size()) {
            // At the end of the last chunk, the walk stops there, so the element is appended.
            if (loc.chunk + 1 == chunks_.size()) break;
            loc = Loc{loc.chunk + 1, 0};
            continue;
        }
        if (!less(id, c.elems[loc.pos].id())) break;
        ++loc.pos;
    }
    insert_at(loc, elem);
    return true;
}

// No elements are skipped here, because the new id is greater than every id already present.
Sequence::Loc Sequence::insert_newest(std::optional<Loc> after, const Elem& elem) {
    return insert_at(after ? Loc{after->chunk, after->pos + 1} : Loc{0, 0}, elem);
}

Sequence::Loc Sequence::insert_at(Loc loc, const Elem& elem) {
    if (chunks_.empty()) {
        chunks_.push_back(std::make_unique<Chunk>());
        chunks_.back()->elems.reserve(kMaxChunk + 1);
        chunks_.back()->serial = static_cast<std::uint32_t>(by_serial_.size());
        by_serial_.push_back(chunks_.back().get());
        fenwick_rebuild();
        // The first insert creates the only chunk, and any loc passed in is replaced by (0, 0).
        loc = Loc{0, 0};
    }
    Chunk& c = *chunks_[loc.chunk];
    c.elems.insert(c.elems.begin() + static_cast<std::ptrdiff_t>(loc.pos), elem);
    where_.set(elem.id(), c.serial);
    hint_ = loc;
    ++total_;
    if (!elem.deleted) {
        ++c.visible;
        ++visible_;
        fenwick_add(loc.chunk, 1);
    }
    // With kMaxChunk at 128, a chunk that reaches 129 elements splits into 64 and 65.
    if (c.elems.size() > kMaxChunk) split(loc.chunk);
    return hint_;
}

void Sequence::split(std::size_t chunk) {
    Chunk& c = *chunks_[chunk];
    auto fresh = std::make_unique<Chunk>();
    fresh->elems.reserve(kMaxChunk + 1);  // chunks never reallocate
    fresh->serial = static_cast<std::uint32_t>(by_serial_.size());
    by_serial_.push_back(fresh.get());
    std::size_t half = c.elems.size() / 2;
    fresh->elems.assign(c.elems.begin() + static_cast<std::ptrdiff_t>(half), c.elems.end());
    c.elems.resize(half);
    for (const auto& e : fresh->elems) {
        where_.set(e.id(), fresh->serial);
        if (!e.deleted) ++fresh->visible;
    }
    c.visible -= fresh->visible;
    // Moves the hint so it still points at the same element after the split.
    if (hint_.chunk > chunk) ++hint_.chunk;
    else if (hint_.chunk == chunk && hint_.pos >= half) hint_ = Loc{chunk + 1, hint_.pos - half};
    chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(chunk) + 1, std::move(fresh));
    // Every chunk after the split point shifts by one, so its index is renumbered.
    for (std::size_t i = chunk; i < chunks_.size(); ++i) chunks_[i]->index = i;
    fenwick_rebuild();
}

bool Sequence::remove(Loc loc) {
    Chunk& c = *chunks_[loc.chunk];
    Elem& e = c.elems[loc.pos];
    // Removing an element twice does nothing the second time. total_ is not changed, because the
    // tombstone stays in place.
    if (e.deleted) return false;
    e.deleted = 1;
    --c.visible;
    --visible_;
    fenwick_add(loc.chunk, -1);
    return true;
}

}  // namespace mergedoc::detail
