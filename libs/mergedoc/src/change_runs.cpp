/*
 * Converts batches of changes between the plain form and the compact form, and reads author clocks
 * from either form. encode_run_entry re-encodes a parsed change through write_change. When that
 * matches the input byte for byte, it stores only the fields that differ from the RunsCursor of
 * the entry before; otherwise it stores the bytes raw and clears the cursor. read_run_entry moves
 * the same cursor forward, and decode_run_entries rebuilds each change through write_change and
 * hashes it, so the next entry can depend on it. Writer and reader must move their cursors
 * identically, or every later entry of a batch misreads.
 */
#include "change_runs.h"

#include <algorithm>
#include <cstring>

namespace mergedoc::detail {
namespace {

constexpr std::uint8_t kVersion = 1;
// Example: an input whose size is 4096 may unfold to at most 256 × 4096 + 1 MiB, that is 2,097,152
// bytes, before decode_run_entries fails.
constexpr std::size_t kMaxExpansion = 256;
enum Flag : std::uint8_t { SameActors = 1, NextSeq = 2, NextStart = 4, DepsOnPrevious = 8, Raw = 0x80 };

using Prev = RunsCursor;

}  // namespace

void encode_run_entry(ByteWriter& out, std::span<const std::uint8_t> change, const ChangeHash& hash, RunsCursor& prev,
                      const ChangeHeader* parsed) {
    // Without a header from the caller, the change is parsed into the cursor's reused buffer; a
    // change that fails to parse is stored raw.
    if (!parsed && parse_change_into(change, prev.parsed)) parsed = &prev.parsed;
    bool canonical = false;
    if (parsed) {
        const ChangeHeader& h = *parsed;
        prev.canonical.bytes().clear();
        write_change(prev.canonical, h.actors, h.seq, h.start_op, h.time, h.message, h.deps, h.n_ops, h.body);
        // Only a change whose bytes equal their own re-encoding can be rebuilt exactly, and so
        // keep its hash; anything else must go raw.
        canonical = std::ranges::equal(prev.canonical.bytes(), change);
    }
    if (!canonical) {
        out.u8(Raw);
        out.uvar(change.size());
        out.raw(change.data(), change.size());
        // Clearing the cursor keeps the encoder in step with read_run_entry, which also forgets
        // after a raw entry.
        prev.forget();
        return;
    }
    const ChangeHeader& h = *parsed;
    std::uint8_t flags = 0;
    // Each flag needs a previous entry, so the first entry of a batch, or the first after a raw
    // one, writes every field. Example: previous seq 7, start_op 100, n_ops 3; a change with seq 8
    // and start_op 103 sets NextSeq and NextStart and writes neither.
    if (prev.any && h.actors == prev.actors) flags |= SameActors;
    if (prev.any && h.seq == prev.seq + 1) flags |= NextSeq;
    if (prev.any && h.start_op == prev.start_op + prev.n_ops) flags |= NextStart;
    if (prev.any && h.deps.size() == 1 && h.deps[0] == prev.hash) flags |= DepsOnPrevious;
    out.u8(flags);
    if (!(flags & SameActors)) {
        out.uvar(h.actors.size());
        for (const auto& a : h.actors) out.raw(a.bytes.data(), a.bytes.size());
    }
    if (!(flags & NextSeq)) out.uvar(h.seq);
    if (!(flags & NextStart)) out.uvar(h.start_op);
    // The delta is taken in unsigned arithmetic so a wrap is defined, and the reader adds it back
    // the same way; after a forget it is the full time, since prev.time is 0.
    out.svar(static_cast<std::int64_t>(static_cast<std::uint64_t>(h.time) - static_cast<std::uint64_t>(prev.time)));
    out.str(h.message);
    if (!(flags & DepsOnPrevious)) {
        out.uvar(h.deps.size());
        for (const auto& d : h.deps) out.raw(d.bytes.data(), d.bytes.size());
    }
    out.uvar(h.n_ops);
    out.uvar(h.body.size());
    out.raw(h.body.data(), h.body.size());
    // The cursor keeps only what the next entry's flags compare against; the hash is the one the
    // caller passed.
    prev.actors = h.actors;
    prev.seq = h.seq, prev.start_op = h.start_op, prev.n_ops = h.n_ops, prev.time = h.time;
    prev.hash = hash;
    prev.any = true;
}

namespace {

// One entry of the compact form as read, before its change is rebuilt.
struct RunEntry {
    bool raw = false;
    std::span<const std::uint8_t> change;  // a raw entry: the change's bytes
    std::uint64_t seq = 0, start_op = 0, n_ops = 0;
    std::int64_t time = 0;
    std::string_view message;
    bool deps_on_previous = false;
    std::span<const std::uint8_t> deps;  // 32 bytes each, unless deps_on_previous
    std::span<const std::uint8_t> body;
};

// Reads entry `index` of the compact form, written against `prev`, and moves `prev` on to
// it: everything but its hash, which only the rebuilt change gives.
Status read_run_entry(ByteReader& in, std::size_t index, Prev& prev, RunEntry& e) {
    const std::uint8_t flags = in.u8();
    // Raw must be the whole flag byte; combined with other bits, it fails the check below.
    e.raw = flags == Raw;
    if (e.raw) {
        e.change = in.raw(in.count(1));
        if (!in.ok()) return Error{"truncated change " + std::to_string(index + 1)};
        prev.forget();
        return Ok{};
    }
    // Any bit beyond the low four is refused, and so is any flag on an entry that has no previous
    // one to be relative to.
    if ((flags & ~std::uint8_t{15}) || (flags && !prev.any)) return Error{"bad change flags"};
    if (!(flags & SameActors)) {
        prev.actors.resize(in.count(16));
        // The actors live in the cursor, not the entry, so a later SameActors entry reuses them;
        // on a short read the loop stops and the check below reports truncation.
        for (auto& a : prev.actors) {
            auto raw = in.raw(16);
            if (!in.ok()) break;
            std::copy(raw.begin(), raw.end(), a.bytes.begin());
        }
    }
    e.seq = flags & NextSeq ? prev.seq + 1 : in.uvar();
    e.start_op = flags & NextStart ? prev.start_op + prev.n_ops : in.uvar();
    e.time = static_cast<std::int64_t>(static_cast<std::uint64_t>(prev.time) + static_cast<std::uint64_t>(in.svar()));
    e.message = in.str();
    e.deps_on_previous = flags & DepsOnPrevious;
    // Dependencies stay here as 32-byte slices of the input; decode_run_entries copies them into
    // hashes.
    e.deps = e.deps_on_previous ? std::span<const std::uint8_t>{} : in.raw(32 * in.count(32));
    e.n_ops = in.uvar();
    e.body = in.raw(in.count(1));
    if (!in.ok()) return Error{"truncated change " + std::to_string(index + 1)};
    // prev.hash is left for the caller to set once the change is rebuilt.
    prev.seq = e.seq, prev.start_op = e.start_op, prev.n_ops = e.n_ops, prev.time = e.time, prev.any = true;
    return Ok{};
}

}  // namespace

Result<DecodedBatch> decode_run_entries(ByteReader& in, std::size_t n, std::span<const ChangeHash> known) {
    DecodedBatch out;
    // Positions rather than spans, because storage reallocates as it grows; spans are taken only
    // after the last change is in place.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::vector<ChangeHash> deps;
    ByteWriter rebuilt;
    Prev prev;
    RunEntry e;
    for (std::size_t i = 0; i < n; ++i) {
        if (auto st = read_run_entry(in, i, prev, e); !st) return st.error();
        const std::size_t at = out.storage.size();
        if (e.raw) {
            out.storage.insert(out.storage.end(), e.change.begin(), e.change.end());
        } else {
            if (e.deps_on_previous) {
                // This is the hash stored on prev at the end of the previous iteration.
                deps.assign(1, prev.hash);
            } else {
                deps.resize(e.deps.size() / 32);
                for (std::size_t d = 0; d < deps.size(); ++d)
                    std::copy_n(e.deps.data() + 32 * d, 32, deps[d].bytes.begin());
            }
            rebuilt.bytes().clear();
            write_change(rebuilt, prev.actors, e.seq, e.start_op, e.time, e.message, deps, e.n_ops, e.body);
            out.storage.insert(out.storage.end(), rebuilt.bytes().begin(), rebuilt.bytes().end());
        }
        // Shared headers make each entry smaller than its change, but never by this much:
        // a bound keeps a crafted file from unfolding into gigabytes.
        if (out.storage.size() > kMaxExpansion * in.size() + (1u << 20)) return Error{"compact batch expands too far"};
        ranges.emplace_back(at, out.storage.size() - at);
        // The first known.size() entries take the caller's hashes; the rest are hashed from their
        // rebuilt bytes, which equal the original change.
        out.hashes.push_back(i < known.size() ? known[i] : hash_change(std::span(out.storage).subspan(at)));
        prev.hash = out.hashes.back();
    }
    for (const auto& [at, len] : ranges) out.changes.push_back(std::span(out.storage).subspan(at, len));
    return out;
}

namespace {

Result<DecodedBatch> decode_runs(ByteReader& in) {
    std::size_t n = in.count(2);
    if (!in.ok()) return Error{"bad change count"};
    auto out = decode_run_entries(in, n, {});
    if (out && !in.done()) return Error{"trailing bytes after the last change"};
    return out;
}

}  // namespace

void write_change(ByteWriter& out, std::span<const ActorId> actors, std::uint64_t seq, std::uint64_t start_op,
                  std::int64_t time, std::string_view message, std::span<const ChangeHash> deps, std::uint64_t n_ops,
                  std::span<const std::uint8_t> body) {
    // This field order fixes the canonical bytes that encode_run_entry compares with and
    // decode_run_entries rebuilds; changing it changes every rebuilt hash.
    out.u8('C');
    out.u8(1);
    out.uvar(actors.size());
    for (const auto& a : actors) out.raw(a.bytes.data(), a.bytes.size());
    out.uvar(seq);
    out.uvar(start_op);
    out.svar(time);
    out.str(message);
    out.uvar(deps.size());
    for (const auto& d : deps) out.raw(d.bytes.data(), d.bytes.size());
    out.uvar(n_ops);
    out.uvar(body.size());
    out.raw(body.data(), body.size());
}

std::vector<std::uint8_t> encode_runs(const std::vector<std::span<const std::uint8_t>>& changes) {
    ByteWriter out;
    out.raw(kRunsMagic, 4);
    out.u8(kVersion);
    out.uvar(changes.size());
    Prev prev;
    // Each change is hashed so that the entry after it can be matched for DepsOnPrevious.
    for (const auto& c : changes) encode_run_entry(out, c, hash_change(c), prev);
    return std::move(out.bytes());
}

Result<DecodedBatch> decode_batch(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    auto magic = in.raw(4);
    // Input that does not start with the magic is read as the plain form.
    if (in.ok() && std::equal(magic.begin(), magic.end(), kRunsMagic)) {
        if (in.u8() != kVersion) return Error{"unsupported mergedoc format version"};
        return decode_runs(in);
    }
    auto plain = parse_batch(bytes);
    if (!plain) return plain.error();
    DecodedBatch out;
    out.changes = std::move(plain.value());
    out.hashes.reserve(out.changes.size());
    for (const auto& c : out.changes) out.hashes.push_back(hash_change(c));
    return out;
}

namespace {

void note(std::map<ActorId, std::uint64_t>& clock, const ActorId& author, std::uint64_t seq) {
    auto& last = clock[author];
    // operator[] inserts zero for a new author, so that author's first note sets its seq.
    last = std::max(last, seq);
}

Status note_change(std::span<const std::uint8_t> change, ChangeHeader& header,
                   std::map<ActorId, std::uint64_t>& clock) {
    if (auto st = parse_change_into(change, header); !st) return st;
    // The first actor in a change's header is counted as its author.
    note(clock, header.actors[0], header.seq);
    return Ok{};
}

Status note_run_entries(ByteReader& in, std::map<ActorId, std::uint64_t>& clock) {
    const std::size_t n = in.count(2);
    if (!in.ok()) return Error{"bad change count"};
    ChangeHeader header;
    Prev prev;
    RunEntry e;
    for (std::size_t i = 0; i < n; ++i) {
        if (auto st = read_run_entry(in, i, prev, e); !st) return st;
        if (e.raw) {
            if (auto st = note_change(e.change, header, clock); !st) return st;
            continue;
        }
        // A compact entry names no author of its own: it is the first of the actors carried in the
        // cursor.
        if (prev.actors.empty()) return Error{"change has no author"};
        note(clock, prev.actors[0], e.seq);
    }
    if (!in.done()) return Error{"trailing bytes after the last change"};
    return Ok{};
}

}  // namespace

Status note_authors(std::span<const std::uint8_t> bytes, std::map<ActorId, std::uint64_t>& clock) {
    ByteReader in(bytes);
    auto magic = in.raw(4);
    if (in.ok() && std::equal(magic.begin(), magic.end(), kRunsMagic)) {
        if (in.u8() != kVersion) return Error{"unsupported mergedoc format version"};
        return note_run_entries(in, clock);
    }
    auto plain = parse_batch(bytes);
    if (!plain) return plain.error();
    ChangeHeader header;
    for (const auto& c : plain.value())
        if (auto st = note_change(c, header, clock); !st) return st;
    return Ok{};
}

}  // namespace mergedoc::detail
