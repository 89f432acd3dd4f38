#pragma once
// Operations as the document applies them. Actor numbers are indexes into the owning
// document's actor table; order between ids compares actor bytes, never these numbers.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "mergedoc/document.h"

namespace mergedoc::detail {

struct OpId {
    std::uint64_t counter = 0;  // 0: the root object, or the head of a sequence
    std::uint32_t actor = 0;
    bool is_head() const { return counter == 0; }
    bool operator==(const OpId&) const = default;
};

struct OpIdHash {
    std::size_t operator()(const OpId& id) const {
        std::uint64_t h = id.counter * 0x9E3779B97F4A7C15ull ^ (std::uint64_t{id.actor} << 32 | id.actor);
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

enum class Action : std::uint8_t {
    Put,     // map key := value (overwrites pred)
    Delete,  // map key removed (pred)
    Insert,  // new sequence element after `elem`
    Set,     // sequence element := value (overwrites pred)
    Remove,  // sequence element tombstoned
};

// A value written by an operation: a scalar, a new object, or one text character.
struct OpValue {
    enum class Kind : std::uint8_t { Scalar, Make, Char } kind = Kind::Scalar;
    Scalar scalar;
    ObjType make = ObjType::Map;
    std::uint32_t ch = 0;
};

struct Op {
    OpId id;
    Action action = Action::Put;
    OpId obj;
    std::string key;      // Put, Delete
    OpId elem;            // Insert: the element it follows (head when counter 0); Set, Remove: target
    OpValue value;        // Put, Insert, Set
    std::vector<OpId> pred;  // Put, Delete, Set
};

}  // namespace mergedoc::detail
