/*
 * Reads and writes the binary form of single changes and of batches of changes. parse_change_into
 * checks a change's header and leaves its body as a view into the input. GroupReader walks that
 * body group by group, numbering operations consecutively from start_op and mapping the change's
 * actor numbers through a table the caller supplies; finished_cleanly must be called afterwards to
 * confirm the declared count. ChangeEncoder does the reverse: add merges runs of typed characters
 * and of removals into single groups, and finish writes the last run and wraps the body in a
 * header. A batch is a count followed by length-prefixed encoded changes.
 */
#include "change_codec.h"

#include "change_runs.h"
#include "sha256.h"
#include "utf8.h"
#include "value_codec.h"

namespace mergedoc::detail {
namespace {

constexpr std::uint8_t kChangeMagic = 'C';
constexpr std::uint8_t kVersion = 1;
constexpr std::uint8_t kSameObj = 0x80;

}  // namespace

ChangeHash hash_change(std::span<const std::uint8_t> bytes) {
    ChangeHash h;
    // The digest covers every byte of the encoding, header included.
    h.bytes = sha256(bytes);
    return h;
}

Status parse_change_into(std::span<const std::uint8_t> bytes, ChangeHeader& h) {
    ByteReader in(bytes);
    if (in.u8() != kChangeMagic || in.u8() != kVersion) return Error{"not a change (bad magic or version)"};
    // Each actor id is 16 bytes; zero actors is refused because actors[0] is the author.
    std::size_t n_actors = in.count(16);
    if (!in.ok() || n_actors == 0) return Error{"change has no author"};
    h.actors.resize(n_actors);
    for (auto& a : h.actors) {
        auto raw = in.raw(16);
        // A truncated id stops the loop; the ok() check below reports it as a truncated header.
        if (!in.ok()) break;
        std::copy(raw.begin(), raw.end(), a.bytes.begin());
    }
    h.seq = in.uvar();
    h.start_op = in.uvar();
    h.time = in.svar();
    h.message.assign(in.str());
    // Dependencies are 32-byte hashes, so count(32) bounds the vector before it is resized.
    std::size_t n_deps = in.count(32);
    h.deps.resize(n_deps);
    for (auto& d : h.deps) {
        auto raw = in.raw(32);
        if (!in.ok()) break;
        std::copy(raw.begin(), raw.end(), d.bytes.begin());
    }
    h.n_ops = in.uvar();
    std::uint64_t body_len = in.uvar();
    if (!in.ok()) return Error{"truncated change header"};
    // The body must end exactly at the end of the input; a spare or a missing byte rejects the
    // change.
    if (body_len != in.remaining()) return Error{"change body length does not match"};
    h.body = in.raw(static_cast<std::size_t>(body_len));
    if (h.seq == 0 || h.start_op == 0 || h.n_ops == 0) return Error{"change has a zero sequence, start or op count"};
    // Written as a subtraction, so start_op + n_ops is never formed here and cannot wrap; passing
    // it guarantees that GroupReader's end counter stays below kMaxCounter.
    if (h.start_op >= kMaxCounter || h.n_ops >= kMaxCounter - h.start_op) return Error{"change op counters out of range"};
    return Ok{};
}

Result<ChangeHeader> parse_change(std::span<const std::uint8_t> bytes) {
    ChangeHeader h;
    if (auto st = parse_change_into(bytes, h); !st) return st.error();
    return h;
}

// ---- reading groups ----

GroupReader::GroupReader(const ChangeHeader& header, std::span<const std::uint32_t> actor_map)
    : in_(header.body),
      actor_map_(actor_map),
      next_counter_(header.start_op),
      end_counter_(header.start_op + header.n_ops) {}

bool GroupReader::fail(std::string message) {
    // Only the first message is kept, and failing the reader makes every later next() return
    // false.
    if (error_.empty()) error_ = std::move(message);
    in_.fail();
    return false;
}

// A reference is the change-local actor number plus one, where 0 means the head, followed by a
// signed delta back from the current counter: at counter 10 a delta of 3 names counter 7.
bool GroupReader::read_ref(OpId& out, std::uint64_t cur, bool allow_head) {
    std::uint64_t a = in_.uvar();
    if (!in_.ok()) return fail("truncated reference");
    if (a == 0) {
        if (!allow_head) return fail("reference to nothing where an element is needed");
        out = OpId{};
        return true;
    }
    if (a > actor_map_.size()) return fail("reference to an unknown actor");
    std::int64_t delta = in_.svar();
    // 128-bit arithmetic, so a delta near the int64 limits cannot overflow before the range check.
    __int128 counter = static_cast<__int128>(cur) - delta;
    if (!in_.ok() || counter < 1 || counter >= static_cast<__int128>(kMaxCounter)) return fail("reference counter out of range");
    // Actor numbers start at 1 in the stream but at 0 in actor_map_.
    out = OpId{static_cast<std::uint64_t>(counter), actor_map_[a - 1]};
    return true;
}

bool GroupReader::read_value(OpValue& out) {
    if (detail::read_value(in_, out)) return true;
    // read_value leaves the reader ok when it stopped at an unrecognised type, and failed when it
    // ran out of bytes.
    return fail(in_.ok() ? "unknown value type" : "truncated value");
}

bool GroupReader::read_pred(std::vector<OpId>& out, std::uint64_t cur) {
    // Head references are refused here, so each predecessor takes at least two bytes, an actor
    // number and a delta.
    std::size_t n = in_.count(2);
    if (!in_.ok()) return fail("bad predecessor count");
    out.resize(n);
    for (auto& p : out)
        if (!read_ref(p, cur, false)) return false;
    return true;
}

bool GroupReader::next(Group& g) {
    if (!in_.ok() || in_.done()) return false;
    std::uint8_t tag = in_.u8();
    // The high bit says the group acts on the same object as the previous group, so no object
    // reference follows.
    bool same_obj = tag & kSameObj;
    tag &= static_cast<std::uint8_t>(~kSameObj);
    if (tag < 1 || tag > 6) return fail("unknown operation group");
    // Counted against the declared n_ops, so a body cannot number operations past the change's
    // range.
    if (next_counter_ >= end_counter_) return fail("more operations than the change declares");
    g.type = static_cast<GroupType>(tag);
    g.first_counter = next_counter_;
    g.n = 1;
    // Every reference in the group is relative to the group's first counter, the same base the
    // encoder uses.
    const std::uint64_t cur = next_counter_;
    if (same_obj) {
        g.obj = last_obj_;
    } else if (!read_ref(g.obj, cur, true)) {
        return false;
    }
    last_obj_ = g.obj;
    // Operations left in the declared range; a run may not be longer.
    const std::uint64_t left = end_counter_ - next_counter_;
    switch (g.type) {
        case GroupType::Put:
        case GroupType::Delete:
            g.key = std::string(in_.str());
            if (g.type == GroupType::Put && !read_value(g.value)) return false;
            if (!read_pred(g.pred, cur)) return false;
            break;
        case GroupType::InsertValue:
            if (!read_ref(g.ref, cur, true) || !read_value(g.value)) return false;
            break;
        case GroupType::Set:
            if (!read_ref(g.ref, cur, false) || !read_value(g.value) || !read_pred(g.pred, cur)) return false;
            break;
        case GroupType::InsertText: {
            if (!read_ref(g.ref, cur, true)) return false;
            // Each character takes at least one byte, so count(1) caps the run at the bytes left.
            g.n = in_.count(1);
            if (!in_.ok() || g.n == 0 || g.n > left) return fail("bad text run length");
            std::string_view rest = in_.peek_rest();
            std::size_t pos = 0;
            // The run length counts Unicode scalars, not bytes, so the byte length comes from
            // walking n scalars; text then views the body directly.
            for (std::uint64_t i = 0; i < g.n; ++i)
                if (!utf8_next(rest, pos)) return fail("text run is not valid UTF-8");
            g.text = rest.substr(0, pos);
            in_.raw(pos);
            break;
        }
        case GroupType::Remove: {
            if (!read_ref(g.ref, cur, false)) return false;
            g.n = in_.uvar();
            g.step = in_.svar();
            if (!in_.ok() || g.n == 0 || g.n > left) return fail("bad removal run length");
            // With a step of 0, every target would be the same element.
            if (g.n > 1 && g.step == 0) return fail("removal run repeats one element");
            // The targets are ref, ref+step, up to ref+step*(n-1): removing 10, 9, 8 gives ref 10,
            // step -1, n 3 and last 8, which must lie in 1..kMaxCounter-1.
            __int128 last = static_cast<__int128>(g.ref.counter) + static_cast<__int128>(g.step) * static_cast<__int128>(g.n - 1);
            if (last < 1 || last >= static_cast<__int128>(kMaxCounter)) return fail("removal run out of range");
            break;
        }
    }
    // A group of n operations takes counters first_counter through first_counter+n-1.
    next_counter_ += g.n;
    return true;
}

bool GroupReader::finished_cleanly() {
    if (!error_.empty()) return false;
    // A body that holds fewer operations than declared is also rejected.
    if (next_counter_ != end_counter_) return fail("change declares more operations than it holds");
    return true;
}

}  // namespace mergedoc::detail

namespace mergedoc::detail {

// ---- writing ----

ChangeEncoder::ChangeEncoder(std::uint32_t author, std::uint64_t start_op) : author_(author), start_op_(start_op) {
    // Registering the author first makes it local actor 0, matching the rule that actors[0] is the
    // author.
    local_actor(author);
    last_obj_.counter = ~std::uint64_t{0};  // matches no object, so the first group names its object
}

std::uint32_t ChangeEncoder::local_actor(std::uint32_t global) {
    // Local numbers are given in order of first use, so only actors the change refers to appear in
    // its header.
    auto [it, inserted] = local_of_.try_emplace(global, static_cast<std::uint32_t>(actors_.size()));
    if (inserted) actors_.push_back(global);
    return it->second;
}

void ChangeEncoder::write_ref(const OpId& ref, std::uint64_t cur) {
    if (ref.is_head()) {
        body_.uvar(0);
        return;
    }
    // Plus one because 0 is kept for the head; the delta is the inverse of the reader's cur -
    // delta.
    body_.uvar(std::uint64_t{local_actor(ref.actor)} + 1);
    body_.svar(static_cast<std::int64_t>(cur) - static_cast<std::int64_t>(ref.counter));
}

void ChangeEncoder::write_value(const OpValue& v) { detail::write_value(body_, v); }

void ChangeEncoder::begin_group(GroupType type, const OpId& obj) {
    std::uint8_t tag = static_cast<std::uint8_t>(type);
    // Consecutive groups on one object set the high bit instead of repeating the reference.
    if (obj == last_obj_) {
        body_.u8(tag | kSameObj);
    } else {
        body_.u8(tag);
        // run_first_ holds the group's first counter, which is the base the reader uses for this
        // reference.
        write_ref(obj, run_first_);
    }
    last_obj_ = obj;
}

// Writes the open run, if any, as one group whose references are relative to the run's first
// counter.
void ChangeEncoder::flush() {
    if (run_ == Run::Text) {
        begin_group(GroupType::InsertText, run_obj_);
        write_ref(run_ref_, run_first_);
        body_.uvar(run_n_);
        body_.raw(run_text_.data(), run_text_.size());
        run_text_.clear();
    } else if (run_ == Run::Remove) {
        begin_group(GroupType::Remove, run_obj_);
        write_ref(run_ref_, run_first_);
        body_.uvar(run_n_);
        body_.svar(run_step_);
    }
    run_ = Run::None;
}

void ChangeEncoder::add(const Op& op) {
    const std::uint64_t cur = op.id.counter;
    const bool is_char = op.action == Action::Insert && op.value.kind == OpValue::Kind::Char;
    // Extend the open run when this op continues it.
    if (run_ == Run::Text && is_char && op.obj == run_obj_ && op.elem == OpId{cur - 1, author_}) {
        utf8_append(run_text_, op.value.ch);
        ++run_n_, ++n_ops_;
        return;
    }
    if (run_ == Run::Remove && op.action == Action::Remove && op.obj == run_obj_ && op.elem.actor == run_ref_.actor) {
        // A removal run keeps a constant counter step. The second removal fixes the step, and each
        // later one must lie run_n_ steps from the first: after 10 then 9 (step -1), only 8
        // extends the run.
        std::int64_t step = static_cast<std::int64_t>(op.elem.counter) - static_cast<std::int64_t>(run_ref_.counter);
        if (run_n_ == 1 && step != 0) run_step_ = step;
        if (step == run_step_ * static_cast<std::int64_t>(run_n_) && run_step_ != 0) {
            ++run_n_, ++n_ops_;
            return;
        }
    }
    // Any op that does not extend the open run closes it before this op is handled.
    flush();
    run_first_ = cur;
    ++n_ops_;
    // Characters and removals always open a run, even one of a single op, so only flush writes
    // them.
    if (is_char || op.action == Action::Remove) {
        run_ = is_char ? Run::Text : Run::Remove;
        run_obj_ = op.obj;
        run_ref_ = op.elem;
        run_n_ = 1;
        // A provisional step that a second removal replaces.
        run_step_ = 1;
        if (is_char) utf8_append(run_text_, op.value.ch);
        return;
    }
    switch (op.action) {
        case Action::Put:
        case Action::Delete:
            begin_group(op.action == Action::Put ? GroupType::Put : GroupType::Delete, op.obj);
            body_.str(op.key);
            if (op.action == Action::Put) write_value(op.value);
            body_.uvar(op.pred.size());
            for (const auto& p : op.pred) write_ref(p, cur);
            break;
        case Action::Insert:
            begin_group(GroupType::InsertValue, op.obj);
            write_ref(op.elem, cur);
            write_value(op.value);
            break;
        case Action::Set:
            begin_group(GroupType::Set, op.obj);
            write_ref(op.elem, cur);
            write_value(op.value);
            body_.uvar(op.pred.size());
            for (const auto& p : op.pred) write_ref(p, cur);
            break;
        case Action::Remove: break;  // handled as a run above
    }
}

std::vector<std::uint8_t> ChangeEncoder::finish(const std::vector<ActorId>& doc_actors, std::uint64_t seq,
                                                std::int64_t time, std::string_view message,
                                                const std::vector<ChangeHash>& deps) {
    flush();
    std::vector<ActorId> actors;
    actors.reserve(actors_.size());
    // Maps change-local actor numbers back to their ids through the document's table.
    for (auto a : actors_) actors.push_back(doc_actors[a]);
    ByteWriter out;
    write_change(out, actors, seq, start_op_, time, message, deps, n_ops_, body_.bytes());
    return std::move(out.bytes());
}

// ---- batches ----

std::vector<std::uint8_t> encode_batch(const std::vector<std::span<const std::uint8_t>>& changes) {
    ByteWriter out;
    // Magic, version and count, then each change preceded by its length.
    out.raw(kBatchMagic, 4);
    out.u8(kVersion);
    out.uvar(changes.size());
    for (const auto& c : changes) {
        out.uvar(c.size());
        out.raw(c.data(), c.size());
    }
    return std::move(out.bytes());
}

// The returned spans point into bytes, so that buffer must outlive them.
Result<std::vector<std::span<const std::uint8_t>>> parse_batch(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    auto magic = in.raw(4);
    if (!in.ok() || !std::equal(magic.begin(), magic.end(), kBatchMagic)) return Error{"not a mergedoc document or change batch"};
    if (in.u8() != kVersion) return Error{"unsupported mergedoc format version"};
    // A count larger than half the remaining bytes is refused before anything is reserved.
    std::size_t n = in.count(2);
    if (!in.ok()) return Error{"bad change count"};
    std::vector<std::span<const std::uint8_t>> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t len = in.count(1);
        auto c = in.raw(len);
        // The message numbers changes from 1.
        if (!in.ok()) return Error{"truncated change " + std::to_string(i + 1) + " of " + std::to_string(n)};
        out.push_back(c);
    }
    // Any bytes after the last declared change make the whole batch invalid.
    if (!in.done()) return Error{"trailing bytes after the last change"};
    return out;
}

}  // namespace mergedoc::detail
