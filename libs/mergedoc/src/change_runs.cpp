#include "change_runs.h"

#include <algorithm>
#include <cstring>

namespace mergedoc::detail {
namespace {

constexpr std::uint8_t kVersion = 1;
constexpr std::size_t kMaxExpansion = 256;
enum Flag : std::uint8_t { SameActors = 1, NextSeq = 2, NextStart = 4, DepsOnPrevious = 8, Raw = 0x80 };

using Prev = RunsCursor;

}  // namespace

void encode_run_entry(ByteWriter& out, std::span<const std::uint8_t> change, const ChangeHash& hash, RunsCursor& prev,
                      const ChangeHeader* parsed) {
    if (!parsed && parse_change_into(change, prev.parsed)) parsed = &prev.parsed;
    bool canonical = false;
    if (parsed) {
        const ChangeHeader& h = *parsed;
        prev.canonical.bytes().clear();
        write_change(prev.canonical, h.actors, h.seq, h.start_op, h.time, h.message, h.deps, h.n_ops, h.body);
        canonical = std::ranges::equal(prev.canonical.bytes(), change);
    }
    if (!canonical) {
        out.u8(Raw);
        out.uvar(change.size());
        out.raw(change.data(), change.size());
        prev.forget();
        return;
    }
    const ChangeHeader& h = *parsed;
    std::uint8_t flags = 0;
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
    out.svar(static_cast<std::int64_t>(static_cast<std::uint64_t>(h.time) - static_cast<std::uint64_t>(prev.time)));
    out.str(h.message);
    if (!(flags & DepsOnPrevious)) {
        out.uvar(h.deps.size());
        for (const auto& d : h.deps) out.raw(d.bytes.data(), d.bytes.size());
    }
    out.uvar(h.n_ops);
    out.uvar(h.body.size());
    out.raw(h.body.data(), h.body.size());
    prev.actors = h.actors;
    prev.seq = h.seq, prev.start_op = h.start_op, prev.n_ops = h.n_ops, prev.time = h.time;
    prev.hash = hash;
    prev.any = true;
}

Result<DecodedBatch> decode_run_entries(ByteReader& in, std::size_t n, std::span<const ChangeHash> known) {
    DecodedBatch out;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    std::vector<ChangeHash> deps;
    ByteWriter rebuilt;
    Prev prev;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t flags = in.u8();
        const std::size_t at = out.storage.size();
        if (flags == Raw) {
            auto raw = in.raw(in.count(1));
            if (!in.ok()) return Error{"truncated change " + std::to_string(i + 1)};
            out.storage.insert(out.storage.end(), raw.begin(), raw.end());
            prev.forget();
        } else {
            if ((flags & ~std::uint8_t{15}) || (flags && !prev.any)) return Error{"bad change flags"};
            if (!(flags & SameActors)) {
                prev.actors.resize(in.count(16));
                for (auto& a : prev.actors) {
                    auto raw = in.raw(16);
                    if (!in.ok()) break;
                    std::copy(raw.begin(), raw.end(), a.bytes.begin());
                }
            }
            const std::uint64_t seq = flags & NextSeq ? prev.seq + 1 : in.uvar();
            const std::uint64_t start_op = flags & NextStart ? prev.start_op + prev.n_ops : in.uvar();
            const auto time = static_cast<std::int64_t>(static_cast<std::uint64_t>(prev.time) +
                                                        static_cast<std::uint64_t>(in.svar()));
            const std::string_view message = in.str();
            if (flags & DepsOnPrevious) {
                deps.assign(1, prev.hash);
            } else {
                deps.resize(in.count(32));
                for (auto& d : deps) {
                    auto raw = in.raw(32);
                    if (!in.ok()) break;
                    std::copy(raw.begin(), raw.end(), d.bytes.begin());
                }
            }
            const std::uint64_t n_ops = in.uvar();
            const auto body = in.raw(in.count(1));
            if (!in.ok()) return Error{"truncated change " + std::to_string(i + 1)};
            rebuilt.bytes().clear();
            write_change(rebuilt, prev.actors, seq, start_op, time, message, deps, n_ops, body);
            out.storage.insert(out.storage.end(), rebuilt.bytes().begin(), rebuilt.bytes().end());
            prev.seq = seq, prev.start_op = start_op, prev.n_ops = n_ops, prev.time = time, prev.any = true;
        }
        // Shared headers make each entry smaller than its change, but never by this much:
        // a bound keeps a crafted file from unfolding into gigabytes.
        if (out.storage.size() > kMaxExpansion * in.size() + (1u << 20)) return Error{"compact batch expands too far"};
        ranges.emplace_back(at, out.storage.size() - at);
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
    for (const auto& c : changes) encode_run_entry(out, c, hash_change(c), prev);
    return std::move(out.bytes());
}

Result<DecodedBatch> decode_batch(std::span<const std::uint8_t> bytes) {
    ByteReader in(bytes);
    auto magic = in.raw(4);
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

// Notes one change's author and number; a run of one author's changes is noted once.
class AuthorNotes {
public:
    explicit AuthorNotes(std::map<ActorId, std::uint64_t>& clock) : clock_(clock) {}
    ~AuthorNotes() { flush(); }
    void note(const ActorId& author, std::uint64_t seq) {
        if (!any_ || author != author_) flush(), author_ = author, any_ = true;
        last_ = std::max(last_, seq);
    }

private:
    void flush() {
        if (!any_) return;
        auto& seq = clock_[author_];
        seq = std::max(seq, last_);
        last_ = 0;
    }
    std::map<ActorId, std::uint64_t>& clock_;
    ActorId author_;
    std::uint64_t last_ = 0;
    bool any_ = false;
};

Status note_change(std::span<const std::uint8_t> change, ChangeHeader& header, AuthorNotes& notes) {
    if (auto st = parse_change_into(change, header); !st) return st;
    notes.note(header.actors[0], header.seq);
    return Ok{};
}

Status note_run_entries(ByteReader& in, AuthorNotes& notes) {
    const std::size_t n = in.count(2);
    ChangeHeader header;
    std::vector<ActorId> actors;
    std::uint64_t seq = 0;
    bool any = false;
    for (std::size_t i = 0; i < n && in.ok(); ++i) {
        const std::uint8_t flags = in.u8();
        if (flags == Raw) {
            if (auto st = note_change(in.raw(in.count(1)), header, notes); !st) return st;
            any = false;
            continue;
        }
        if ((flags & ~std::uint8_t{15}) || (flags && !any)) return Error{"bad change flags"};
        if (!(flags & SameActors)) {
            actors.resize(in.count(16));
            for (auto& a : actors) {
                auto raw = in.raw(16);
                if (!in.ok()) break;
                std::copy(raw.begin(), raw.end(), a.bytes.begin());
            }
        }
        seq = flags & NextSeq ? seq + 1 : in.uvar();
        if (!(flags & NextStart)) in.uvar();
        in.svar();
        in.str();
        if (!(flags & DepsOnPrevious)) in.raw(32 * in.count(32));
        in.uvar();
        in.raw(in.count(1));
        if (!in.ok() || actors.empty()) return Error{"truncated change " + std::to_string(i + 1)};
        notes.note(actors[0], seq);
        any = true;
    }
    if (!in.ok()) return Error{"truncated batch"};
    if (!in.done()) return Error{"trailing bytes after the last change"};
    return Ok{};
}

}  // namespace

Status note_authors(std::span<const std::uint8_t> bytes, std::map<ActorId, std::uint64_t>& clock) {
    AuthorNotes notes(clock);
    ByteReader in(bytes);
    auto magic = in.raw(4);
    if (in.ok() && std::equal(magic.begin(), magic.end(), kRunsMagic)) {
        if (in.u8() != kVersion) return Error{"unsupported mergedoc format version"};
        return note_run_entries(in, notes);
    }
    auto plain = parse_batch(bytes);
    if (!plain) return plain.error();
    ChangeHeader header;
    for (const auto& c : plain.value())
        if (auto st = note_change(c, header, notes); !st) return st;
    return Ok{};
}

}  // namespace mergedoc::detail
