// Views: the contents reads show, saved without the history behind them, and loading a
// history on a second thread while a view answers reads.
//
//   view     := "MDVW" 1 | n_heads | head* | n_actors | actor* | n_clock | (actor seq)* | n_objects | object*
//   object   := id | type (u8) | map: n_keys (key register)* | list: n_elems register*
//               | text: n_scalars UTF-8
//   register := n_entries (id value)*
//   id       := counter | actor (an index into the view's actors; the root is counter 0)
//
// Numbers are unsigned varints, heads 32 bytes, actors 16. List and text elements keep no
// ids and no tombstones: a view only answers reads, and every other call waits for the
// history, which has them.

#include <system_error>
#include <utility>

#include "document_impl.h"
#include "value_codec.h"

namespace mergedoc {
namespace {

// Every view starts with these four magic bytes and then the version byte. is_view checks only the
// magic. read_header checks both.
constexpr std::uint8_t kViewMagic[4] = {'M', 'D', 'V', 'W'};
constexpr std::uint8_t kViewVersion = 1;

// The root (counter 0) is always written with actor 0, so the reader can recognise the pair (0,
// 0). Any other id writes the document's actor number, which the reader looks up in the actor
// table saved before the objects.
void write_id(detail::ByteWriter& out, const OpId& id) {
    out.uvar(id.counter);
    out.uvar(id.is_head() ? 0 : id.actor);
}

// Each entry is one write that is still live for the key or element: its op id, then its value.
// When concurrent writes conflict, the register has several entries and all of them are written.
void write_register(detail::ByteWriter& out, const Register& r) {
    out.uvar(r.entries.size());
    for (const auto& [id, value] : r.entries) {
        write_id(out, id);
        detail::write_value(out, value);
    }
}

// Only what reads need is written. For a map, each key and its register. For a list, one register
// per visible element, in order. For text, the scalar count, then the characters as one UTF-8
// string. For example, "hé" writes 2 and then a 3-byte string.
void write_object(detail::ByteWriter& out, const OpId& id, const Object& o) {
    write_id(out, id);
    out.u8(static_cast<std::uint8_t>(o.type));
    switch (o.type) {
        case ObjType::Map:
            out.uvar(o.map.size());
            for (const auto& [key, r] : o.map) {
                out.str(key);
                write_register(out, r);
            }
            return;
        case ObjType::List:
            // The count and the callback both go over visible elements only, so the count matches
            // the number of registers written and tombstones are left out.
            out.uvar(o.seq->visible());
            o.seq->for_each_visible([&](const Elem& e) { write_register(out, o.regs[e.payload]); });
            return;
        case ObjType::Text: {
            std::string text;
            // For text, an element's payload is its scalar value, and utf8_append encodes it into
            // the string.
            o.seq->for_each_visible([&](const Elem& e) { detail::utf8_append(text, e.payload); });
            out.uvar(o.seq->visible());
            out.str(text);
            return;
        }
    }
}

// Reads a view's header: heads, actors and clock. Untrusted bytes: every count is checked
// against what is left, and every actor number against the table.
Status read_header(detail::ByteReader& in, Document::ViewInfo& info, std::vector<ActorId>& actors) {
    auto magic = in.raw(sizeof kViewMagic);
    // The version byte is read only when the magic matched, because || stops at the first true
    // operand.
    if (!in.ok() || !std::equal(magic.begin(), magic.end(), kViewMagic) || in.u8() != kViewVersion)
        return Error{"not a mergedoc view"};
    // The argument is the size of one head, so the count read here is bounded by the bytes that
    // are left.
    info.heads.resize(in.count(32));
    for (auto& h : info.heads) {
        auto raw = in.raw(32);
        // A short read only stops the loop. The failure is reported by the in.ok() check after the
        // clock.
        if (!in.ok()) break;
        std::copy(raw.begin(), raw.end(), h.bytes.begin());
    }
    actors.resize(in.count(16));
    for (auto& a : actors) {
        auto raw = in.raw(16);
        if (!in.ok()) break;
        std::copy(raw.begin(), raw.end(), a.bytes.begin());
    }
    // Each clock entry is an index into the actor table just read, then a seq. An actor that
    // appears twice is rejected because emplace reports it was not inserted.
    const std::size_t n_clock = in.count(2);
    for (std::size_t i = 0; i < n_clock && in.ok(); ++i) {
        const std::uint64_t actor = in.uvar(), seq = in.uvar();
        if (actor >= actors.size() || !info.clock.emplace(actors[actor], seq).second)
            return Error{"malformed view clock"};
    }
    // This one check catches truncation in any of the loops above, because reads after a failure
    // leave the reader not ok.
    if (!in.ok()) return Error{"truncated view header"};
    return Ok{};
}

// Reads the objects that follow the header into a fresh document's state, checked as the
// header is. (A template only because the document's state is private to Document.)
template <class State>
class ViewReader {
public:
    // actor_map_[i] is the new document's number for the view's i-th actor. Ids read later are
    // translated through it, so they use the document's own numbering.
    ViewReader(detail::ByteReader& in, State& doc, std::span<const ActorId> actors) : in_(in), doc_(doc) {
        for (const auto& a : actors) actor_map_.push_back(doc_.intern(a));
    }

    // Reading stops at the first error. Once all objects are read, a reader that is still ok must
    // also be at the end, so any trailing bytes fail the load.
    Status contents() {
        const std::size_t n_objects = in_.count(3);
        for (std::size_t i = 0; i < n_objects && in_.ok() && error_.empty(); ++i) object();
        // A message set earlier by fail wins over these general ones, because each is set only
        // while error_ is empty.
        if (error_.empty() && !in_.ok()) error_ = "truncated view";
        if (error_.empty() && !in_.done()) error_ = "bytes after the end of the view";
        if (!error_.empty()) return Error{error_};
        return Ok{};
    }

private:
    // Only the first message is kept. The reader is also marked failed, so every loop that tests
    // in_.ok() stops early.
    void fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
        in_.fail();
    }

    // Only objects pass allow_root, so register entries can never use counter 0. For an object,
    // the pair (0, 0) gives the root OpId{}. The pair (0, 1) fails as out of range.
    bool id(OpId& out, bool allow_root) {
        const std::uint64_t counter = in_.uvar();
        const std::uint64_t actor = in_.uvar();
        if (!in_.ok()) return fail("truncated id"), false;
        if (counter == 0 && allow_root && actor == 0) return out = OpId{}, true;
        if (counter == 0 || counter >= detail::kMaxCounter) return fail("id counter out of range"), false;
        if (actor >= actor_map_.size()) return fail("id names an unknown actor"), false;
        out = OpId{counter, actor_map_[actor]};
        return true;
    }

    bool read_register(Register& r) {
        r.entries.resize(in_.count(3));
        // This check runs only when the count itself was read. If the count was truncated, entries
        // stay empty, in_ is not ok, and contents reports truncation instead.
        if (in_.ok() && r.entries.empty()) return fail("a value with no writes"), false;
        for (auto& [op, value] : r.entries)
            if (!id(op, false) || !detail::read_value(in_, value)) return fail("malformed value"), false;
        return in_.ok();
    }

    // The root may appear once and only as a map. The root can already be present in the new
    // document's objects, so try_emplace's fresh flag is checked only for other objects. A
    // repeated root is caught by root_seen_.
    void object() {
        OpId oid;
        if (!id(oid, true)) return;
        const std::uint8_t type = in_.u8();
        if (type > static_cast<std::uint8_t>(ObjType::Text)) return fail("unknown object type");
        const bool is_root = oid.is_head();
        if (is_root && (root_seen_ || type != static_cast<std::uint8_t>(ObjType::Map)))
            return fail("the root is repeated or not a map");
        root_seen_ |= is_root;
        auto [it, fresh] = doc_.objects.try_emplace(oid);
        if (!fresh && !is_root) return fail("object repeated");
        Object& o = it->second;
        o.type = static_cast<ObjType>(type);
        if (o.type == ObjType::Map) return map(o);
        // Lists and texts get a sequence. Maps keep their keys in o.map instead.
        o.seq = std::make_unique<Sequence>();
        if (o.type == ObjType::List) return list(o);
        text(o);
    }

    // A repeated key fails the load rather than merging two registers.
    void map(Object& o) {
        const std::size_t n = in_.count(2);
        for (std::size_t i = 0; i < n && in_.ok(); ++i) {
            std::string key(in_.str());
            Register r;
            if (!read_register(r)) return;
            if (!o.map.emplace(std::move(key), std::move(r)).second) return fail("map key repeated");
        }
    }

    // Each register goes into regs, and the element's payload is its index there. `at` chains the
    // inserts so element i lands right after element i-1. For example, three registers get
    // payloads 0, 1 and 2, inserted at the head, after 0, and after 1.
    void list(Object& o) {
        const std::size_t n = in_.count(4);
        std::optional<Sequence::Loc> at;
        for (std::size_t i = 0; i < n && in_.ok(); ++i) {
            Register r;
            if (!read_register(r)) return;
            o.regs.push_back(std::move(r));
            at = o.seq->insert_newest(at, element(i, static_cast<std::uint32_t>(o.regs.size() - 1)));
        }
    }

    // n counts scalars, not bytes, and decoding must use exactly n scalars and every byte. For
    // "hé", a count of 2 ends at pos 3, which equals the size. A count of 1 stops at pos 1 and
    // fails.
    void text(Object& o) {
        const std::size_t n = in_.count(1);
        const std::string_view utf8 = in_.str();
        // A truncated string is never decoded.
        if (!in_.ok()) return;
        std::size_t pos = 0;
        std::optional<Sequence::Loc> at;
        for (std::size_t i = 0; i < n; ++i) {
            auto cp = detail::utf8_next(utf8, pos);
            if (!cp) return fail("text is not valid UTF-8");
            at = o.seq->insert_newest(at, element(i, *cp));
        }
        if (pos != utf8.size()) fail("text longer than its count");
    }

    // Elements need ids only to be found by edits, which a view never takes.
    Elem element(std::size_t index, std::uint32_t payload) const {
        // Counters 1 to n, all with the document's own actor, are distinct within the sequence, so
        // the id index gets one slot for each element.
        Elem e;
        e.counter = index + 1;
        e.actor = doc_.self;
        e.payload = payload;
        return e;
    }

    detail::ByteReader& in_;
    State& doc_;
    std::vector<std::uint32_t> actor_map_;
    bool root_seen_ = false;
    std::string error_;
};

}  // namespace

// Waits for any background history load through loaded(), then commits the open transaction before
// the heads, clock and objects are read.
std::vector<std::uint8_t> Document::save_view() {
    Impl& d = loaded();
    d.commit({}, std::nullopt);
    detail::ByteWriter out;
    out.raw(kViewMagic, sizeof kViewMagic);
    out.u8(kViewVersion);
    out.uvar(d.heads.size());
    for (const auto& h : d.heads) out.raw(h.bytes.data(), h.bytes.size());
    out.uvar(d.actors.size());
    for (const auto& a : d.actors) out.raw(a.bytes.data(), a.bytes.size());
    // Clock entries use the document's actor numbers. The actor table is written in that same
    // numbering, so the reader can look each actor up in it.
    std::vector<std::pair<std::uint32_t, std::uint64_t>> clock;
    for (const auto& [actor, mine] : d.by_actor)
        if (!mine.empty()) clock.emplace_back(actor, d.seq_of(mine.back()));  // an author's changes apply in order
    out.uvar(clock.size());
    for (const auto& [actor, seq] : clock) out.uvar(actor), out.uvar(seq);
    out.uvar(d.objects.size());
    for (const auto& [id, o] : d.objects) write_object(out, id, o);
    return std::move(out.bytes());
}

// Checks only the magic bytes, not the version. This is enough to choose a loader without parsing
// anything.
bool Document::is_view(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= sizeof kViewMagic && std::equal(kViewMagic, kViewMagic + sizeof kViewMagic, bytes.begin());
}

// Reads only the header. Objects are not parsed, so trouble in the objects goes unnoticed here.
Result<Document::ViewInfo> Document::view_info(std::span<const std::uint8_t> bytes) {
    detail::ByteReader in(bytes);
    ViewInfo info;
    std::vector<ActorId> actors;
    if (auto st = read_header(in, info, actors); !st) return st.error();
    return info;
}

// Gathers the authors of all batches into one clock. The first batch that fails ends the call with
// its error.
Result<Document::Clock> Document::clock_of(std::span<const std::span<const std::uint8_t>> batches) {
    Clock clock;
    for (const auto& b : batches)
        if (auto st = detail::note_authors(b, clock); !st) return st.error();
    return clock;
}

// The view is read into the new document at once, so reads can answer right away. The history is
// applied into a separate Impl on another thread, and loaded() swaps it in later. A bad view fails
// before any thread starts. Problems in the history show up only in the load report.
Result<Document> Document::load_behind_view(std::span<const std::uint8_t> view,
                                            std::vector<std::vector<std::uint8_t>>&& batches,
                                            std::optional<ActorId> actor) {
    Document doc(actor.value_or(ActorId::random()));
    detail::ByteReader in(view);
    ViewInfo info;
    std::vector<ActorId> actors;
    auto st = read_header(in, info, actors);
    if (st) st = ViewReader(in, *doc.impl_, actors).contents();
    if (!st) return Error{"cannot read view: " + st.error().message};
    // The history is taken by value so the loading code owns the bytes. The spans built over it
    // stay valid while apply_batches runs.
    auto load_history = [](ActorId self, std::vector<std::vector<std::uint8_t>> history) {
        Impl::Loaded out;
        out.impl = std::make_unique<Impl>(self);
        std::vector<std::span<const std::uint8_t>> spans(history.begin(), history.end());
        out.report = out.impl->apply_batches(spans);
        return out;
    };
    try {
        // When std::async cannot start a thread, it throws std::system_error, which is caught
        // below.
        doc.impl_->loading = std::async(std::launch::async, load_history, doc.actor(), std::move(batches));
    } catch (const std::system_error&) {
        // No thread to spare: load here and now.
        Impl::Loaded now = load_history(doc.actor(), std::move(batches));
        // Does the same with the finished load that loaded() does with a background one.
        now.impl->load_report = std::move(now.report);
        doc.impl_ = std::move(now.impl);
    }
    return doc;
}

// The first call after a background load blocks in get() until the history is applied. It then
// replaces the view's state with the loaded one and drops the view. get() passes on any exception
// thrown while loading. Later calls return at once, because the new Impl has no pending future.
Document::Impl& Document::loaded() const {
    if (!impl_->loading.valid()) return *impl_;
    Impl::Loaded done = impl_->loading.get();
    done.impl->load_report = std::move(done.report);
    impl_ = std::move(done.impl);
    return *impl_;
}

// Stays true even once loading has finished, until loaded() takes the result.
bool Document::history_pending() const { return impl_->loading.valid(); }

// Never blocks: a zero-second wait only asks whether the load is done.
bool Document::history_ready() const {
    return !impl_->loading.valid() || impl_->loading.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// Waits for the history if needed. It returns the load report once, and nullopt on every later
// call.
std::optional<Document::BatchesApplied> Document::take_load_report() {
    return std::exchange(loaded().load_report, std::nullopt);
}

}  // namespace mergedoc
