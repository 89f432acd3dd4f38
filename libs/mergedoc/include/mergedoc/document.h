#pragma once
// mergedoc: a JSON-like mergeable document (CRDT).
//
// A document is a tree of maps, lists and text objects under one root map, with scalar
// leaves. Every write becomes an operation with a unique id (counter, actor); writes are
// collected in an automatically opened transaction that `commit` turns into a change.
// Changes are exchanged as bytes; replicas that have seen the same changes hold the same
// contents and the same heads, whatever order the changes arrived in.
//
// Merge rules: ids order by (counter, actor bytes), counters being Lamport clocks.
// Concurrent writes to one map key (or one list element) all stay recorded and the
// greatest id is the value read; a delete removes only the writes it has seen, so a
// concurrent write survives it. Inserts into lists and texts follow RGA: an element goes
// right after the one it was typed after, past any concurrent insert there with a
// greater id, so each replica's run of typing stays together. Removed list and text
// elements stay as tombstones (a concurrent overwrite does not bring one back).

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>
#include <memory>

namespace mergedoc {

// 128-bit random actor id; one per writing replica.
struct ActorId {
    std::array<std::uint8_t, 16> bytes{};
    static ActorId random();
    std::string to_hex() const;
    static std::optional<ActorId> from_hex(std::string_view hex);
    auto operator<=>(const ActorId&) const = default;
};

// SHA-256 of an encoded change.
struct ChangeHash {
    std::array<std::uint8_t, 32> bytes{};
    std::string to_hex() const;
    auto operator<=>(const ChangeHash&) const = default;
};

// Identifies an object (map, list or text). The root map has its own fixed id.
struct ObjId {
    std::uint64_t counter = 0;   // 0 for the root
    ActorId actor{};             // zero for the root
    bool is_root() const { return counter == 0; }
    std::string to_string() const;
    auto operator<=>(const ObjId&) const = default;
};

enum class ObjType : std::uint8_t { Map, List, Text };

struct Null {
    auto operator<=>(const Null&) const = default;
};
// Scalar leaf values: null, bool, signed and unsigned 64-bit integers, 64-bit float, string.
using Scalar = std::variant<Null, bool, std::int64_t, std::uint64_t, double, std::string>;

// What sits under a key or at an index: a scalar or an object.
struct ObjectRef {
    ObjId id;
    ObjType type;
};
using Value = std::variant<Scalar, ObjectRef>;

enum class ValueKind : std::uint8_t { Null, Bool, Int, Uint, F64, Str, Map, List, Text };
ValueKind kind_of(const Value& value);

struct Error {
    std::string message;
};

// Minimal expected-like result: a value or an Error.
template <class T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}
    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const Error& error() const { return std::get<1>(state_); }

private:
    std::variant<T, Error> state_;
};

struct Ok {};
using Status = Result<Ok>;

class Document {
public:
    Document();                      // fresh random actor
    explicit Document(ActorId actor);
    ~Document();
    Document(Document&&) noexcept;
    Document& operator=(Document&&) noexcept;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // A deep copy with a new actor id (or the given one), holding the same history
    // (changes still waiting for their dependencies included).
    Document fork(std::optional<ActorId> actor = std::nullopt) const;

    static ObjId root() { return ObjId{}; }
    const ActorId& actor() const;

    // ---- reads; they see the open transaction ----
    std::optional<Value> get(const ObjId& map, std::string_view key) const;
    // Every value a key holds after concurrent writes (its conflict set): the value `get`
    // reads first, then the others by descending operation id, so every replica that has
    // seen the same changes lists them in the same order. Empty when the key is missing.
    std::vector<Value> get_all(const ObjId& map, std::string_view key) const;
    std::optional<Value> get(const ObjId& list, std::size_t index) const;
    std::vector<std::string> keys(const ObjId& map) const;  // sorted by key
    std::size_t length(const ObjId& obj) const;              // entries, elements, or text scalars
    std::optional<ObjType> object_type(const ObjId& obj) const;  // nullopt when unknown
    Result<std::string> text(const ObjId& text) const;        // UTF-8

    // ---- writes; they go into the open transaction ----
    Status put(const ObjId& map, std::string_view key, Scalar value);
    Result<ObjId> put_object(const ObjId& map, std::string_view key, ObjType type);
    Status set(const ObjId& list, std::size_t index, Scalar value);  // overwrite an element
    Result<ObjId> set_object(const ObjId& list, std::size_t index, ObjType type);
    Status insert(const ObjId& list, std::size_t index, Scalar value);
    Result<ObjId> insert_object(const ObjId& list, std::size_t index, ObjType type);
    Status delete_key(const ObjId& map, std::string_view key);
    Status delete_index(const ObjId& list, std::size_t index);
    // Positions and counts are in Unicode scalar values.
    Status splice_text(const ObjId& text, std::size_t pos, std::size_t deleted, std::string_view inserted);

    // ---- transactions and history ----
    std::size_t pending_ops() const;
    // Closes the open transaction as a change; nullopt when it held no operation.
    std::optional<ChangeHash> commit(std::string message = {}, std::optional<std::int64_t> time_ms = std::nullopt);
    void rollback();                        // drops the open transaction
    std::vector<ChangeHash> heads() const;  // sorted; committed changes only

    // Whole history in a compact binary form (commits the open transaction first).
    // Runs of typed characters and of deletions cost about a byte per character. Changes
    // still waiting for their dependencies are kept too; `load` refuses such bytes, while
    // `apply_changes` takes them and lets those changes wait again.
    std::vector<std::uint8_t> save();
    // The same changes as `save`, in the compact form (see `pack`), cut into batches of
    // about `part_bytes` each (for stores that checksum their records one by one, so
    // damage costs one part, not all).
    std::vector<std::vector<std::uint8_t>> save_parts(std::size_t part_bytes);
    static Result<Document> load(std::span<const std::uint8_t> bytes, std::optional<ActorId> actor = std::nullopt);

    // Encoded changes the holder of `have` lacks (commits the open transaction first).
    std::vector<std::uint8_t> changes_since(const std::vector<ChangeHash>& have);
    // Applies encoded changes (from changes_since, encode_changes or save): idempotent;
    // changes whose dependencies are missing wait until they arrive. Commits the open
    // transaction first. Returns how many changes became applied; a malformed change is
    // an error (the valid changes of the same batch are still applied).
    Result<std::size_t> apply_changes(std::span<const std::uint8_t> bytes);
    // Applies several batches as one, in dependency order across them, so that reading
    // stores whose files depend on each other costs the same in any file order. `errors`
    // holds each batch's first error (nullopt when it had none); as with apply_changes, the
    // valid changes of a batch with an error are still applied.
    struct BatchesApplied {
        std::size_t applied = 0;
        std::vector<std::optional<Error>> errors;
    };
    BatchesApplied apply_batches(std::span<const std::span<const std::uint8_t>> batches);
    Status merge(Document& other);

    // ---- history introspection (for stores that persist changes one by one) ----
    // Encoded changes, in the form apply_changes takes, for the given hashes (unknown ones skipped).
    std::vector<std::uint8_t> encode_changes(const std::vector<ChangeHash>& hashes) const;
    // Hashes of the committed changes written by `actor` with a sequence number above `after_seq`.
    std::vector<ChangeHash> changes_by(const ActorId& actor, std::uint64_t after_seq = 0) const;
    bool has_change(const ChangeHash& hash) const;
    std::size_t change_count() const;
    // Changes received whose dependencies have not arrived yet.
    std::size_t waiting_changes() const;
    bool is_waiting(const ChangeHash& hash) const;
    // Distinct changes that waiting changes depend on and that this document does not hold.
    std::size_t missing_changes() const;
    // The changes of several batches as one batch in the compact form, which shares what
    // runs of small changes by one actor repeat (actors, sequence numbers, start ops, a
    // dependency on the change before). apply_changes and hashes_in read both forms.
    static Result<std::vector<std::uint8_t>> pack(const std::vector<std::span<const std::uint8_t>>& batches);
    // Hashes of every change in a batch of encoded changes (or a saved document).
    static Result<std::vector<ChangeHash>> hashes_in(std::span<const std::uint8_t> bytes);

    // ---- views: what reads show, without the history behind it ----
    // Replaying a long history takes time; a view lets a store show the document at once
    // while its history loads on a second thread (load_behind_view).
    // The contents reads show now, with the heads and clock they stem from (commits the
    // open transaction first).
    std::vector<std::uint8_t> save_view();
    // Each author's last change number: with well-formed histories, two sets of changes
    // with the same clock are the same set.
    using Clock = std::map<ActorId, std::uint64_t>;
    struct ViewInfo {
        std::vector<ChangeHash> heads;
        Clock clock;
    };
    static bool is_view(std::span<const std::uint8_t> bytes);
    static Result<ViewInfo> view_info(std::span<const std::uint8_t> bytes);
    // The clock of the changes in some batches, read from their headers alone (nothing is
    // rebuilt or hashed), to tell cheaply whether a view shows all of them.
    static Result<Clock> clock_of(std::span<const std::span<const std::uint8_t>> batches);
    // A document whose history is `batches` (applied as apply_batches does), loaded on a
    // second thread. Until then reads answer from `view`; any other call (a write, a
    // commit, a history question) first waits for the load and then sees the loaded
    // document. An error, and nothing started, when the view cannot be read; `batches`
    // is taken only when the view reads.
    static Result<Document> load_behind_view(std::span<const std::uint8_t> view,
                                             std::vector<std::vector<std::uint8_t>>&& batches,
                                             std::optional<ActorId> actor = std::nullopt);
    // True while a history loads behind a view and nothing has waited for it yet.
    bool history_pending() const;
    // True when no call would wait: no history loads, or it has finished.
    bool history_ready() const;
    // What applying a history loaded behind a view reported, once (waiting for it when
    // it still loads); nullopt when there was none or it was taken.
    std::optional<BatchesApplied> take_load_report();

private:
    struct Impl;
    // Reads use impl_ as it is; every other call goes through loaded(), which swaps in
    // the document a background load produced.
    Impl& loaded() const;
    mutable std::unique_ptr<Impl> impl_;
};

}  // namespace mergedoc
