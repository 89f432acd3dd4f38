#pragma once
// The state behind mergedoc::Document, shared by the files that implement its parts
// (reads, writes, history). Private to the library.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <future>
#include <map>
#include <set>
#include <unordered_map>

#include "batch_order.h"
#include "change_codec.h"
#include "change_index.h"
#include "change_runs.h"
#include "change_store.h"
#include "mergedoc/document.h"
#include "sequence.h"
#include "utf8.h"

namespace mergedoc {
namespace detail {

struct HashOfHash {
    std::size_t operator()(const ChangeHash& h) const {
        std::size_t v;
        std::memcpy(&v, h.bytes.data(), sizeof v);
        return v;
    }
};

// The live values under one map key or in one list element: several after concurrent
// writes; the greatest id wins reads.
struct Register {
    std::vector<std::pair<OpId, OpValue>> entries;
};

struct Object {
    ObjType type = ObjType::Map;
    std::map<std::string, Register, std::less<>> map;
    std::unique_ptr<Sequence> seq;
    std::vector<Register> regs;  // list element values, by Elem::payload
};

// One applied change, 44 bytes. Its dependencies live in a pool shared by all changes
// (Impl::dep_pool) and its bytes in Impl::stored, so a long history holds no allocation
// per change.
struct ChangeRec {
    static constexpr std::uint32_t kLongSeq = 0xFFFFFFFF;  // the sequence number is in Impl::long_seqs

    ChangeHash hash;
    std::uint32_t seq = 0;
    std::uint32_t actor = 0;
    std::uint32_t deps_at = 0;  // its dependencies' positions run from here to the next change's deps_at
};

inline std::int64_t now_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct Waiting {
    std::vector<std::uint8_t> bytes;
    std::size_t missing = 0;  // dependencies not yet applied
};

enum class ApplyOutcome { Applied, Duplicate, Waiting };

inline Error unknown(const ObjId& id) { return Error{"unknown object " + id.to_string()}; }
inline Error wrong_type(const ObjId& id, const char* want) { return Error{"object " + id.to_string() + " is not a " + want}; }
inline Error out_of_range(std::size_t index, std::size_t length) {
    return Error{"index " + std::to_string(index) + " out of range (length " + std::to_string(length) + ")"};
}

inline OpValue scalar_value(Scalar s) {
    OpValue v;
    v.scalar = std::move(s);
    return v;
}
inline OpValue make_value(ObjType t) {
    OpValue v;
    v.kind = OpValue::Kind::Make;
    v.make = t;
    return v;
}

}  // namespace detail

using namespace detail;

struct Document::Impl {
    std::vector<ActorId> actors;
    std::map<ActorId, std::uint32_t> actor_index;
    std::uint32_t self = 0;

    std::unordered_map<OpId, Object, OpIdHash> objects;
    std::uint64_t max_op = 0;

    std::vector<ChangeRec> changes;
    detail::ChangeStore stored;  // change i's bytes are stored's change i
    std::vector<std::uint32_t> dep_pool;
    std::unordered_map<std::uint32_t, std::uint64_t> long_seqs;  // by change position
    detail::ChangeIndex by_hash;
    std::vector<ChangeHash> heads;  // sorted; a handful at most, so a vector beats a node per change
    std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> by_actor;
    std::unordered_map<std::uint32_t, std::uint64_t> actor_max_op;
    // Changes whose dependencies have not all arrived, and for each missing hash the
    // changes that wait for it.
    std::unordered_map<ChangeHash, Waiting, HashOfHash> waiting;
    std::unordered_map<ChangeHash, std::vector<ChangeHash>, HashOfHash> blocked_on;

    std::optional<detail::ChangeEncoder> tx;

    // A document shown from a view while its history loads holds the load here; the
    // loaded document keeps what applying the history reported until it is taken.
    struct Loaded {
        std::unique_ptr<Impl> impl;
        Document::BatchesApplied report;
    };
    std::future<Loaded> loading;
    std::optional<Document::BatchesApplied> load_report;

    Sequence::Less less = [this](const OpId& a, const OpId& b) { return id_less(a, b); };

    explicit Impl(const ActorId& actor) {
        self = intern(actor);
        reset_state();
    }

    void reset_state() {
        objects.clear();
        objects[OpId{}].type = ObjType::Map;
    }

    std::uint32_t intern(const ActorId& a) {
        // Sequence elements keep actor numbers in 31 bits; far beyond any real document.
        if (actors.size() >= (1u << 31) - 1) std::abort();
        auto [it, inserted] = actor_index.try_emplace(a, static_cast<std::uint32_t>(actors.size()));
        if (inserted) actors.push_back(a);
        return it->second;
    }

    bool id_less(const OpId& a, const OpId& b) const {
        if (a.counter != b.counter) return a.counter < b.counter;
        return actors[a.actor] < actors[b.actor];
    }

    // ---- objects and values ----

    std::optional<OpId> internal(const ObjId& id) const {
        if (id.is_root()) return OpId{};
        auto it = actor_index.find(id.actor);
        if (it == actor_index.end()) return std::nullopt;
        return OpId{id.counter, it->second};
    }
    ObjId external(const OpId& id) const {
        if (id.is_head()) return ObjId{};
        return ObjId{id.counter, actors[id.actor]};
    }
    Object* object(const ObjId& id) {
        auto in = internal(id);
        if (!in) return nullptr;
        auto it = objects.find(*in);
        return it == objects.end() ? nullptr : &it->second;
    }
    const Object* object(const ObjId& id) const { return const_cast<Impl*>(this)->object(id); }

    const std::pair<OpId, OpValue>* winner(const Register& r) const {
        const std::pair<OpId, OpValue>* best = nullptr;
        for (const auto& e : r.entries)
            if (!best || id_less(best->first, e.first)) best = &e;
        return best;
    }

    Value to_value(const OpId& id, const OpValue& v) const {
        switch (v.kind) {
            case OpValue::Kind::Make: return ObjectRef{external(id), v.make};
            case OpValue::Kind::Char: {
                std::string s;
                detail::utf8_append(s, v.ch);
                return Scalar{std::move(s)};
            }
            case OpValue::Kind::Scalar: break;
        }
        return v.scalar;
    }

    static void overwrite(Register& r, const Op& op, bool add) {
        auto& e = r.entries;
        e.erase(std::remove_if(e.begin(), e.end(),
                               [&](const auto& entry) {
                                   return std::find(op.pred.begin(), op.pred.end(), entry.first) != op.pred.end();
                               }),
                e.end());
        if (add) e.emplace_back(op.id, op.value);
    }

    void make_object(const Op& op) {
        if (op.value.kind != OpValue::Kind::Make) return;
        auto [it, fresh] = objects.try_emplace(op.id);
        if (!fresh) return;  // ids are unique; only malformed input could repeat one
        Object& o = it->second;
        o.type = op.value.make;
        if (o.type != ObjType::Map) o.seq = std::make_unique<Sequence>();
    }

    // Applies one operation to the state. Operations that name something this replica
    // does not hold (only possible with malformed input) are ignored.
    void apply_op(const Op& op) {
        auto it = objects.find(op.obj);
        if (it == objects.end()) return;
        Object& o = it->second;
        switch (op.action) {
            case Action::Put:
            case Action::Delete: {
                if (o.type != ObjType::Map) return;
                auto kit = o.map.find(op.key);
                if (kit == o.map.end()) {
                    if (op.action == Action::Delete) return;
                    kit = o.map.emplace(op.key, Register{}).first;
                }
                overwrite(kit->second, op, op.action == Action::Put);
                if (kit->second.entries.empty()) o.map.erase(kit);
                if (op.action == Action::Put) make_object(op);
                return;
            }
            case Action::Insert: {
                // No id check: the author's op ids only grow (apply_parsed), so it is new.
                if (o.type == ObjType::Map) return;
                Elem e;
                e.counter = op.id.counter;
                e.actor = op.id.actor;
                if (o.type == ObjType::Text) {
                    e.payload = text_scalar(op.value);
                } else {
                    e.payload = static_cast<std::uint32_t>(o.regs.size());
                    o.regs.push_back(Register{{{op.id, op.value}}});
                }
                if (!o.seq->integrate(op.elem, e, less)) {
                    if (o.type != ObjType::Text) o.regs.pop_back();
                    return;
                }
                if (o.type == ObjType::List) make_object(op);
                return;
            }
            case Action::Set: {
                if (o.type != ObjType::List) return;
                auto loc = o.seq->find(op.elem);
                if (!loc) return;
                overwrite(o.regs[o.seq->at(*loc).payload], op, true);
                make_object(op);
                return;
            }
            case Action::Remove: {
                if (o.type == ObjType::Map) return;
                if (auto loc = o.seq->find(op.elem)) o.seq->remove(*loc);
                return;
            }
        }
    }

    static std::uint32_t text_scalar(const OpValue& v) {
        if (v.kind == OpValue::Kind::Char) return v.ch;
        if (const auto* s = std::get_if<std::string>(&v.scalar)) {
            std::size_t pos = 0;
            if (auto cp = detail::utf8_next(*s, pos)) return *cp;
        }
        return 0xFFFD;  // a non-character value in a text: shown as the replacement character
    }

    // Applies every operation of a validated group written by `author`.
    void apply_group(detail::Group& g, std::uint32_t author, Op& op) {
        op.obj = g.obj;
        op.id = OpId{g.first_counter, author};
        op.pred = std::move(g.pred);
        switch (g.type) {
            case detail::GroupType::Put:
            case detail::GroupType::Delete:
                op.action = g.type == detail::GroupType::Put ? Action::Put : Action::Delete;
                op.key = std::move(g.key);
                op.value = std::move(g.value);
                apply_op(op);
                break;
            case detail::GroupType::InsertValue:
            case detail::GroupType::Set:
                op.action = g.type == detail::GroupType::Set ? Action::Set : Action::Insert;
                op.elem = g.ref;
                op.value = std::move(g.value);
                apply_op(op);
                break;
            case detail::GroupType::InsertText: {
                op.action = Action::Insert;
                op.elem = g.ref;
                op.value.kind = OpValue::Kind::Char;
                std::size_t pos = 0;
                for (std::uint64_t i = 0; i < g.n; ++i) {
                    op.value.ch = detail::utf8_next(g.text, pos).value_or(0xFFFD);
                    apply_op(op);
                    op.elem = op.id;
                    ++op.id.counter;
                }
                break;
            }
            case detail::GroupType::Remove: {
                op.action = Action::Remove;
                auto it = objects.find(g.obj);
                if (it == objects.end() || !it->second.seq) break;
                Sequence& seq = *it->second.seq;
                for (std::uint64_t i = 0; i < g.n; ++i) {
                    OpId target{g.ref.counter + static_cast<std::uint64_t>(g.step * static_cast<std::int64_t>(i)), g.ref.actor};
                    auto loc = seq.find(target);
                    if (!loc) break;  // a well-formed run only names existing elements
                    seq.remove(*loc);
                }
                break;
            }
        }
    }

    // ---- local writes ----

    OpId next_id() {
        if (!tx) tx.emplace(self, max_op + 1);
        return OpId{++max_op, self};
    }

    void record(const Op& op) {
        apply_op(op);
        tx->add(op);
    }

    // ---- history ----

    std::vector<ChangeHash> sorted_heads() const { return heads; }

    // Calls `f(i, bytes)` for each change i of `ascending`; the bytes live only during the call.
    template <class F>
    void visit_bytes(std::span<const std::size_t> ascending, F&& f) const {
        stored.for_each(ascending, [this](std::size_t i) -> const ChangeHash& { return hash_at(i); }, f);
    }
    template <class F>
    void visit_all_bytes(F&& f) const {
        stored.for_all([this](std::size_t i) -> const ChangeHash& { return hash_at(i); }, f);
    }
    std::span<const std::uint32_t> deps_of(std::size_t i) const {
        const std::size_t end = i + 1 < changes.size() ? changes[i + 1].deps_at : dep_pool.size();
        return std::span(dep_pool).subspan(changes[i].deps_at, end - changes[i].deps_at);
    }
    std::uint64_t seq_of(std::size_t i) const {
        return changes[i].seq == ChangeRec::kLongSeq ? long_seqs.at(static_cast<std::uint32_t>(i)) : changes[i].seq;
    }
    const ChangeHash& hash_at(std::size_t i) const { return changes[i].hash; }
    std::optional<std::size_t> find_change(const ChangeHash& h) const {
        // Most changes depend on the one applied just before them.
        if (!changes.empty() && detail::same_hash(changes.back().hash, h)) return changes.size() - 1;
        return by_hash.find(h, [this](std::size_t i) -> const ChangeHash& { return hash_at(i); });
    }
    bool knows(const ChangeHash& h) const { return find_change(h).has_value(); }

    // Every dependency is applied (callers check) and `bytes` are the change's encoding;
    // `parsed`, when the caller has it, is that encoding parsed.
    void add_change(ChangeRec rec, std::uint64_t seq, std::span<const std::uint8_t> bytes, std::uint64_t start_op,
                    std::uint64_t n_ops, const std::vector<ChangeHash>& deps, const detail::ChangeHeader* parsed) {
        // Positions are 32-bit; four billion changes is far beyond any real document.
        if (changes.size() >= ChangeRec::kLongSeq || dep_pool.size() + deps.size() >= ChangeRec::kLongSeq) std::abort();
        std::size_t index = changes.size();
        rec.seq = static_cast<std::uint32_t>(std::min<std::uint64_t>(seq, ChangeRec::kLongSeq));
        if (rec.seq == ChangeRec::kLongSeq) long_seqs[static_cast<std::uint32_t>(index)] = seq;
        rec.deps_at = static_cast<std::uint32_t>(dep_pool.size());
        for (const auto& d : deps) {
            dep_pool.push_back(static_cast<std::uint32_t>(*find_change(d)));
            if (auto it = std::lower_bound(heads.begin(), heads.end(), d); it != heads.end() && *it == d) heads.erase(it);
        }
        heads.insert(std::lower_bound(heads.begin(), heads.end(), rec.hash), rec.hash);
        by_actor[rec.actor].push_back(static_cast<std::uint32_t>(index));
        auto& amax = actor_max_op[rec.actor];
        amax = std::max(amax, start_op + n_ops - 1);
        max_op = std::max(max_op, start_op + n_ops - 1);
        changes.push_back(std::move(rec));
        const auto hash_of = [this](std::size_t i) -> const ChangeHash& { return hash_at(i); };
        by_hash.insert(changes.back().hash, index, hash_of);
        stored.add(bytes, changes.back().hash, parsed);
    }

    std::optional<ChangeHash> commit(std::string_view message, std::optional<std::int64_t> time) {
        if (!tx) return std::nullopt;
        if (tx->n_ops() == 0) {
            tx.reset();
            return std::nullopt;
        }
        auto deps = sorted_heads();
        std::uint64_t seq = by_actor[self].empty() ? 1 : seq_of(by_actor[self].back()) + 1;
        ChangeRec rec;
        const std::vector<std::uint8_t> bytes = tx->finish(actors, seq, time.value_or(now_ms()), message, deps);
        rec.hash = detail::hash_change(bytes);
        rec.actor = self;
        std::uint64_t start = tx->start_op(), n = tx->n_ops();
        tx.reset();
        add_change(std::move(rec), seq, bytes, start, n, deps, nullptr);
        return changes.back().hash;
    }

    // Reused by every received change, so applying a long history allocates nothing per change.
    struct ReceiveScratch {
        detail::ChangeHeader header;
        std::vector<detail::Group> groups;
        std::vector<ActorId> actors;  // the actor list `actor_map` was made for
        std::vector<std::uint32_t> actor_map;
        Op op;
        std::vector<ChangeHash> ready;  // woken changes whose own dependants are still to wake
    } scratch;

    // The document's numbers for a change's actors; a run of one author's changes names
    // the same actors, so the lookup is made once a run.
    std::span<const std::uint32_t> map_actors(const std::vector<ActorId>& change_actors) {
        if (scratch.actors != change_actors) {
            scratch.actor_map.clear();
            for (const auto& a : change_actors) scratch.actor_map.push_back(intern(a));
            scratch.actors = change_actors;
        }
        return scratch.actor_map;
    }

    // Runs the operations of a parsed change against the state (after validation).
    void replay(const detail::ChangeHeader& h) {
        std::vector<std::uint32_t> actor_map;
        for (const auto& a : h.actors) actor_map.push_back(intern(a));
        detail::GroupReader reader(h, actor_map);
        detail::Group g;
        Op op;
        while (reader.next(g)) apply_group(g, actor_map[0], op);
    }

    // Applies one change whose dependencies are all applied; validates every group before
    // touching the state, then applies the groups it read.
    Result<ApplyOutcome> apply_parsed(std::span<const std::uint8_t> bytes, const ChangeHash& hash,
                                      const detail::ChangeHeader& h) {
        if (actors.size() + h.actors.size() >= (1u << 31) - 1) return Error{"too many actors"};
        const auto actor_map = map_actors(h.actors);
        const std::uint32_t author = actor_map[0];
        if (auto it = actor_max_op.find(author); it != actor_max_op.end() && h.start_op <= it->second)
            return Error{"change reuses operation ids of its author"};
        auto& groups = scratch.groups;
        std::size_t n = 0;
        detail::GroupReader check(h, actor_map);
        for (;; ++n) {
            if (n == groups.size()) groups.emplace_back();
            if (!check.next(groups[n])) break;
        }
        if (!check.finished_cleanly()) return Error{"malformed change: " + check.error()};
        for (std::size_t i = 0; i < n; ++i) apply_group(groups[i], author, scratch.op);
        ChangeRec rec;
        rec.hash = hash;
        rec.actor = author;
        add_change(std::move(rec), h.seq, bytes, h.start_op, h.n_ops, h.deps, &h);
        return ApplyOutcome::Applied;
    }

    // Whether the change may already be here. An author's changes apply in sequence order,
    // so one numbered past its author's last applied change cannot be: that spares a
    // lookup in the hash index, which misses the cache on a long history.
    bool may_know(const detail::ChangeHeader& h) const {
        auto a = actor_index.find(h.actors[0]);
        if (a == actor_index.end()) return false;
        auto mine = by_actor.find(a->second);
        return mine != by_actor.end() && !mine->second.empty() && h.seq <= seq_of(mine->second.back());
    }

    // Takes one received change: applies it, or parks it under the dependencies it lacks.
    // A parked change keeps its bytes and its missing count, and is parsed again when it wakes.
    Result<ApplyOutcome> receive(std::span<const std::uint8_t> bytes, const ChangeHash& hash) {
        detail::ChangeHeader& h = scratch.header;
        // A change already held parsed when it came, so bytes that do not parse are new.
        if (auto st = detail::parse_change_into(bytes, h); !st) return st.error();
        if ((may_know(h) && knows(hash)) || waiting.count(hash)) return ApplyOutcome::Duplicate;
        std::vector<ChangeHash> missing;
        for (const auto& d : h.deps)
            if (!knows(d) && std::find(missing.begin(), missing.end(), d) == missing.end()) missing.push_back(d);
        if (missing.empty()) return apply_parsed(bytes, hash, h);
        Waiting& w = waiting[hash];
        w.bytes.assign(bytes.begin(), bytes.end());
        w.missing = missing.size();
        for (const auto& d : missing) blocked_on[d].push_back(hash);
        return ApplyOutcome::Waiting;
    }

    // After `hash` was applied: applies every parked change that waited only for it, and
    // on from there. Each arrival touches only its own dependants.
    void wake(const ChangeHash& hash, std::size_t& applied, std::optional<Error>& first_error) {
        if (blocked_on.empty() || !blocked_on.count(hash)) return;
        std::vector<ChangeHash>& ready = scratch.ready;
        ready.assign(1, hash);
        while (!ready.empty()) {
            ChangeHash h = ready.back();
            ready.pop_back();
            auto b = blocked_on.find(h);
            if (b == blocked_on.end()) continue;
            std::vector<ChangeHash> dependants = std::move(b->second);
            blocked_on.erase(b);
            for (const auto& d : dependants) {
                auto w = waiting.find(d);
                if (w == waiting.end() || --w->second.missing > 0) continue;
                Waiting parked = std::move(w->second);
                waiting.erase(w);
                auto st = detail::parse_change_into(parked.bytes, scratch.header);
                auto r = st ? apply_parsed(parked.bytes, d, scratch.header) : Result<ApplyOutcome>(st.error());
                if (!r) {
                    if (!first_error) first_error = r.error();
                    continue;
                }
                ++applied;
                ready.push_back(d);
            }
        }
    }

    // Applies several batches as one. Batches nearly always come in dependency order;
    // from the first change that has to wait, the rest of every batch is put in that
    // order once, so that nothing else waits for a change another batch brings (the
    // change that waited is taken again in its place, as a duplicate, by then applied).
    Document::BatchesApplied apply_batches(std::span<const std::span<const std::uint8_t>> batches) {
        commit({}, std::nullopt);
        Document::BatchesApplied out;
        out.errors.resize(batches.size());
        std::vector<detail::DecodedBatch> kept;  // the batches `rest` points into
        detail::DecodedBatch rest;               // from the change that waited on
        std::vector<std::uint32_t> owner;        // the batch of each change of `rest`
        for (std::size_t b = 0; b < batches.size(); ++b) {
            auto batch = detail::decode_batch(batches[b]);
            if (!batch) {
                out.errors[b] = batch.error();
                continue;
            }
            detail::DecodedBatch& decoded = batch.value();
            const std::size_t from = rest.changes.empty() ? take_until_waiting(decoded, out, out.errors[b]) : 0;
            if (from == decoded.changes.size()) continue;
            const auto at = static_cast<std::ptrdiff_t>(from);
            rest.changes.insert(rest.changes.end(), decoded.changes.begin() + at, decoded.changes.end());
            rest.hashes.insert(rest.hashes.end(), decoded.hashes.begin() + at, decoded.hashes.end());
            owner.insert(owner.end(), decoded.changes.size() - from, static_cast<std::uint32_t>(b));
            kept.push_back(std::move(decoded));  // moving keeps the buffers `rest` points into
        }
        if (rest.changes.empty()) return out;
        reserve_hashes(rest.changes.size());
        for (std::uint32_t k : detail::dependency_order(rest))
            take(rest.changes[k], rest.hashes[k], out, out.errors[owner[k]]);
        return out;
    }

    // Takes the changes of a batch in the order they came; returns the position of the
    // first that had to wait (the batch's size when none did).
    std::size_t take_until_waiting(const detail::DecodedBatch& batch, Document::BatchesApplied& out,
                                   std::optional<Error>& error) {
        reserve_hashes(batch.changes.size());
        std::size_t i = 0;
        while (i < batch.changes.size() && take(batch.changes[i], batch.hashes[i], out, error) != ApplyOutcome::Waiting)
            ++i;
        return i;
    }

    // Receives one change and wakes what waited for it; an error is kept as the batch's
    // first and counts as a duplicate.
    ApplyOutcome take(std::span<const std::uint8_t> change, const ChangeHash& hash, Document::BatchesApplied& out,
                      std::optional<Error>& error) {
        auto r = receive(change, hash);
        if (!r) {
            if (!error) error = r.error();
            return ApplyOutcome::Duplicate;
        }
        if (r.value() == ApplyOutcome::Applied) {
            ++out.applied;
            wake(hash, out.applied, error);
        }
        return r.value();
    }

    void reserve_hashes(std::size_t more) {
        by_hash.reserve(changes.size() + more, [this](std::size_t i) -> const ChangeHash& { return hash_at(i); });
    }

    Result<std::size_t> apply_changes(std::span<const std::uint8_t> bytes) {
        const std::span<const std::uint8_t> one[] = {bytes};
        auto r = apply_batches(one);
        if (r.errors[0]) return *r.errors[0];
        return r.applied;
    }

    // Every change held, applied ones first, then the parked ones (so nothing is lost
    // when a document that waits for changes is saved or copied).
    std::vector<std::uint8_t> batch_with_waiting() const {
        Gathered all = gather(all_indexes());
        for (const auto& [hash, w] : waiting) all.parts.emplace_back(w.bytes);
        return detail::encode_batch(all.parts);
    }

    // Copies of the bytes of some changes, in the order asked for.
    struct Gathered {
        std::vector<std::uint8_t> storage;
        std::vector<std::span<const std::uint8_t>> parts;
    };
    Gathered gather(const std::vector<std::size_t>& indexes) const {
        std::vector<std::size_t> ascending = indexes;
        std::sort(ascending.begin(), ascending.end());
        ascending.erase(std::unique(ascending.begin(), ascending.end()), ascending.end());
        std::vector<std::pair<std::size_t, std::size_t>> range_of(ascending.size());  // by rank in ascending
        Gathered g;
        std::size_t rank = 0;
        visit_bytes(ascending, [&](std::size_t, std::span<const std::uint8_t> b) {
            range_of[rank++] = {g.storage.size(), b.size()};
            g.storage.insert(g.storage.end(), b.begin(), b.end());
        });
        g.parts.reserve(indexes.size());
        for (auto i : indexes) {
            auto r = range_of[static_cast<std::size_t>(std::lower_bound(ascending.begin(), ascending.end(), i) - ascending.begin())];
            g.parts.push_back(std::span<const std::uint8_t>(g.storage).subspan(r.first, r.second));
        }
        return g;
    }

    void rebuild() {
        reset_state();
        max_op = 0;
        visit_all_bytes([&](std::size_t, std::span<const std::uint8_t> bytes) {
            auto parsed = detail::parse_change(bytes);
            if (!parsed) return;  // validated when it arrived
            replay(parsed.value());
            max_op = std::max(max_op, parsed.value().start_op + parsed.value().n_ops - 1);
        });
    }

    std::vector<std::uint8_t> batch_of(const std::vector<std::size_t>& indexes) const {
        return detail::encode_batch(gather(indexes).parts);
    }

    std::vector<std::size_t> all_indexes() const {
        std::vector<std::size_t> all(changes.size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
        return all;
    }

    // ---- writes shared by the scalar and object forms ----
    Result<OpId> put_value(const ObjId& map, std::string_view key, OpValue value) {
        Object* o = object(map);
        if (!o) return unknown(map);
        if (o->type != ObjType::Map) return wrong_type(map, "map");
        Op op;
        op.action = Action::Put;
        op.obj = *internal(map);
        op.key = std::string(key);
        if (auto it = o->map.find(key); it != o->map.end())
            for (const auto& e : it->second.entries) op.pred.push_back(e.first);
        op.value = std::move(value);
        op.id = next_id();
        record(op);
        return op.id;
    }

    Result<OpId> set_value(const ObjId& list, std::size_t index, OpValue value) {
        Object* o = object(list);
        if (!o) return unknown(list);
        if (o->type != ObjType::List) return wrong_type(list, "list");
        if (index >= o->seq->visible()) return out_of_range(index, o->seq->visible());
        const Elem& e = o->seq->at(o->seq->find_visible(index));
        Op op;
        op.action = Action::Set;
        op.obj = *internal(list);
        op.elem = e.id();
        for (const auto& entry : o->regs[e.payload].entries) op.pred.push_back(entry.first);
        op.value = std::move(value);
        op.id = next_id();
        record(op);
        return op.id;
    }

    Result<OpId> insert_value(const ObjId& list, std::size_t index, OpValue value) {
        Object* o = object(list);
        if (!o) return unknown(list);
        if (o->type != ObjType::List) return wrong_type(list, "list");
        if (index > o->seq->visible()) return out_of_range(index, o->seq->visible());
        Op op;
        op.action = Action::Insert;
        op.obj = *internal(list);
        if (index > 0) op.elem = o->seq->at(o->seq->find_visible(index - 1)).id();
        op.value = std::move(value);
        op.id = next_id();
        record(op);
        return op.id;
    }
};

}  // namespace mergedoc
