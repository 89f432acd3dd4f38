#pragma once
// The binary form of a change and of a batch of changes.
//
// change  := 'C' 1 | actors | seq | start_op | time | message | deps | n_ops | body
// body    := groups; a group is one operation, or a run of operations that the typing
//            and deleting of text produce (consecutive characters typed one after the
//            other, consecutive elements removed), so a long edit costs about a byte
//            per character.
// batch   := "MDOC" 1 | count | (length change)*  (also the saved form of a document)

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bytes.h"
#include "op.h"

namespace mergedoc::detail {

inline constexpr std::uint64_t kMaxCounter = std::uint64_t{1} << 62;

struct ChangeHeader {
    std::vector<ActorId> actors;  // [0] is the author
    std::uint64_t seq = 0;
    std::uint64_t start_op = 0;
    std::int64_t time = 0;
    std::string message;
    std::vector<ChangeHash> deps;
    std::uint64_t n_ops = 0;
    std::span<const std::uint8_t> body;
};

Result<ChangeHeader> parse_change(std::span<const std::uint8_t> bytes);
// The same, into a header whose vectors and strings are reused from call to call.
Status parse_change_into(std::span<const std::uint8_t> bytes, ChangeHeader& header);
ChangeHash hash_change(std::span<const std::uint8_t> bytes);

enum class GroupType : std::uint8_t { Put = 1, Delete, InsertValue, InsertText, Set, Remove };

// One group of operations; ops are numbered from `first_counter` by the change's author.
struct Group {
    GroupType type = GroupType::Put;
    std::uint64_t first_counter = 0;
    std::uint64_t n = 1;       // operations in the group
    OpId obj;
    std::string key;
    OpId ref;                  // Insert*: element followed; Set: target; Remove: first target
    OpValue value;
    std::vector<OpId> pred;
    std::int64_t step = 0;     // Remove: counter step between targets
    std::string_view text;     // InsertText: n scalars of UTF-8
};

// Reads the groups of a change body; actor numbers are mapped into the document's table.
class GroupReader {
public:
    GroupReader(const ChangeHeader& header, std::span<const std::uint32_t> actor_map);
    // false at the end or on error (see error()).
    bool next(Group& group);
    const std::string& error() const { return error_; }
    // Call after the last group: checks that the body held exactly the declared ops.
    bool finished_cleanly();

private:
    bool fail(std::string message);
    bool read_ref(OpId& out, std::uint64_t cur, bool allow_head);
    bool read_value(OpValue& out);
    bool read_pred(std::vector<OpId>& out, std::uint64_t cur);

    ByteReader in_;
    std::span<const std::uint32_t> actor_map_;
    std::uint64_t next_counter_;
    std::uint64_t end_counter_;
    OpId last_obj_;
    std::string error_;
};

// Collects the operations of an open transaction into a change body, joining runs.
class ChangeEncoder {
public:
    ChangeEncoder(std::uint32_t author, std::uint64_t start_op);
    void add(const Op& op);
    std::uint64_t n_ops() const { return n_ops_; }
    std::uint64_t start_op() const { return start_op_; }
    std::vector<std::uint8_t> finish(const std::vector<ActorId>& doc_actors, std::uint64_t seq, std::int64_t time,
                                     std::string_view message, const std::vector<ChangeHash>& deps);

private:
    enum class Run : std::uint8_t { None, Text, Remove };
    void flush();
    void begin_group(GroupType type, const OpId& obj);
    void write_ref(const OpId& ref, std::uint64_t cur);
    void write_value(const OpValue& v);
    std::uint32_t local_actor(std::uint32_t global);

    std::uint32_t author_;
    std::uint64_t start_op_;
    std::uint64_t n_ops_ = 0;
    ByteWriter body_;
    std::vector<std::uint32_t> actors_;  // local number -> document number
    std::unordered_map<std::uint32_t, std::uint32_t> local_of_;
    OpId last_obj_;
    Run run_ = Run::None;
    OpId run_obj_;
    OpId run_ref_;
    std::uint64_t run_first_ = 0;
    std::uint64_t run_n_ = 0;
    std::int64_t run_step_ = 0;
    std::string run_text_;
};

inline constexpr std::uint8_t kBatchMagic[4] = {'M', 'D', 'O', 'C'};
std::vector<std::uint8_t> encode_batch(const std::vector<std::span<const std::uint8_t>>& changes);
// The changes of a batch, as views into `bytes`.
Result<std::vector<std::span<const std::uint8_t>>> parse_batch(std::span<const std::uint8_t> bytes);

}  // namespace mergedoc::detail
