// Transactions, changes, heads, saving, loading and merging.

#include "document_impl.h"

namespace mergedoc {

// Zero when no transaction is open.
std::size_t Document::pending_ops() const { return impl_->tx ? impl_->tx->n_ops() : 0; }

std::optional<ChangeHash> Document::commit(std::string message, std::optional<std::int64_t> time_ms) {
    return loaded().commit(message, time_ms);
}

void Document::rollback() {
    Impl& d = loaded();
    if (!d.tx) return;
    bool had_ops = d.tx->n_ops() > 0;
    d.tx.reset();
    // The state is rebuilt only when the dropped transaction held ops.
    if (had_ops) d.rebuild();
}

std::vector<ChangeHash> Document::heads() const { return loaded().sorted_heads(); }

std::vector<std::uint8_t> Document::save() {
    Impl& d = loaded();
    // Committing first puts the ops of any open transaction into the saved bytes; waiting changes
    // are saved too, so a reload can still apply them.
    d.commit({}, std::nullopt);
    return d.batch_with_waiting();
}

std::vector<std::vector<std::uint8_t>> Document::save_parts(std::size_t part_bytes) {
    Impl& d = loaded();
    d.commit({}, std::nullopt);
    // Each part is encoded as soon as it fills, so only one part's bytes are unfolded at a time.
    std::vector<std::vector<std::uint8_t>> out;
    std::vector<std::uint8_t> storage;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    auto finish_part = [&] {
        std::vector<std::span<const std::uint8_t>> part;
        for (const auto& [at, len] : ranges) part.push_back(std::span<const std::uint8_t>(storage).subspan(at, len));
        out.push_back(detail::encode_runs(part));
        ranges.clear();
        storage.clear();
    };
    auto add = [&](std::span<const std::uint8_t> c) {
        // A part is closed before a change that would push it past part_bytes, unless the part is
        // empty, so one oversized change gets a part of its own. Example: part_bytes 100 and
        // changes of 60, 50 and 30 bytes give parts [60] and [50, 30].
        if (!ranges.empty() && storage.size() + c.size() > part_bytes) finish_part();
        ranges.emplace_back(storage.size(), c.size());
        storage.insert(storage.end(), c.begin(), c.end());
    };
    d.visit_all_bytes([&](std::size_t, std::span<const std::uint8_t> c) { add(c); });
    // Waiting changes come last, after every applied change.
    for (const auto& [hash, w] : d.waiting) add(w.bytes);
    if (!ranges.empty()) finish_part();
    return out;
}

Result<Document> Document::load(std::span<const std::uint8_t> bytes, std::optional<ActorId> actor) {
    Document doc(actor.value_or(ActorId::random()));
    auto r = doc.loaded().apply_changes(bytes);
    if (!r) return Error{"cannot load document: " + r.error().message};
    // A document whose changes still wait on absent dependencies is refused rather than returned
    // partly applied.
    if (!doc.loaded().waiting.empty()) return Error{"cannot load document: it refers to changes it does not hold"};
    return doc;
}

std::vector<std::uint8_t> Document::changes_since(const std::vector<ChangeHash>& have) {
    Impl& d = loaded();
    d.commit({}, std::nullopt);
    // Everything reachable from the given heads through dependencies is marked; hashes this
    // document lacks are ignored, and whatever stays unmarked is returned in index order.
    std::vector<char> known(d.changes.size(), 0);
    std::vector<std::size_t> stack;
    for (const auto& h : have)
        if (auto i = d.find_change(h)) stack.push_back(*i);
    while (!stack.empty()) {
        std::size_t i = stack.back();
        stack.pop_back();
        if (known[i]) continue;
        known[i] = 1;
        for (auto dep : d.deps_of(i)) stack.push_back(dep);
    }
    std::vector<std::size_t> missing;
    for (std::size_t i = 0; i < known.size(); ++i)
        if (!known[i]) missing.push_back(i);
    return d.batch_of(missing);
}

Result<std::size_t> Document::apply_changes(std::span<const std::uint8_t> bytes) {
    return loaded().apply_changes(bytes);
}

Document::BatchesApplied Document::apply_batches(std::span<const std::span<const std::uint8_t>> batches) {
    return loaded().apply_batches(batches);
}

Status Document::merge(Document& other) {
    // A merge with itself returns at once, without committing through changes_since.
    if (&other == this) return Ok{};
    auto r = loaded().apply_changes(other.changes_since(heads()));
    if (!r) return r.error();
    return Ok{};
}

std::vector<std::uint8_t> Document::encode_changes(const std::vector<ChangeHash>& hashes) const {
    Impl& d = loaded();
    // Hashes this document does not hold are skipped without an error.
    std::vector<std::size_t> indexes;
    for (const auto& h : hashes)
        if (auto i = d.find_change(h)) indexes.push_back(*i);
    return d.batch_of(indexes);
}

std::vector<ChangeHash> Document::changes_by(const ActorId& actor, std::uint64_t after_seq) const {
    Impl& d = loaded();
    std::vector<ChangeHash> out;
    auto a = d.actor_index.find(actor);
    if (a == d.actor_index.end()) return out;
    auto it = d.by_actor.find(a->second);
    if (it == d.by_actor.end()) return out;
    // An author's changes depend on each other in turn, so they apply in sequence order:
    // walk back from the newest (cheap when called after every commit).
    const auto& mine = it->second;
    // Example: seqs 1 to 5 and after_seq 3: the walk stops before seq 3 and returns the hashes of
    // seqs 4 and 5.
    std::size_t first = mine.size();
    while (first > 0 && d.seq_of(mine[first - 1]) > after_seq) --first;
    for (std::size_t k = first; k < mine.size(); ++k) out.push_back(d.changes[mine[k]].hash);
    return out;
}

bool Document::has_change(const ChangeHash& hash) const { return loaded().knows(hash); }
std::size_t Document::change_count() const { return loaded().changes.size(); }
std::size_t Document::waiting_changes() const { return loaded().waiting.size(); }
bool Document::is_waiting(const ChangeHash& hash) const { return loaded().waiting.count(hash) > 0; }

std::size_t Document::missing_changes() const {
    Impl& d = loaded();
    std::size_t n = 0;
    // Counts the hashes that changes are blocked on and that are not themselves waiting, so they
    // are held in no form.
    for (const auto& [hash, waiters] : d.blocked_on) n += d.waiting.count(hash) ? 0 : 1;
    return n;
}

Result<std::vector<std::uint8_t>> Document::pack(const std::vector<std::span<const std::uint8_t>>& batches) {
    std::vector<detail::DecodedBatch> decoded;
    std::vector<std::span<const std::uint8_t>> changes;
    // The spans in changes point into each decoded batch or into the inputs, so decoded must stay
    // alive until encode_runs has run.
    decoded.reserve(batches.size());
    for (const auto& b : batches) {
        auto d = detail::decode_batch(b);
        if (!d) return d.error();
        decoded.push_back(std::move(d.value()));
        changes.insert(changes.end(), decoded.back().changes.begin(), decoded.back().changes.end());
    }
    return detail::encode_runs(changes);
}

Result<std::vector<ChangeHash>> Document::hashes_in(std::span<const std::uint8_t> bytes) {
    auto batch = detail::decode_batch(bytes);
    if (!batch) return batch.error();
    // The hashes come from a full decode, so compact entries are rebuilt before they are hashed.
    return std::move(batch.value().hashes);
}

}  // namespace mergedoc
