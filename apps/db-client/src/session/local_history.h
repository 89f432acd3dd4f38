#pragma once
// The local query history: the last successful statements, in memory only, never shared.
#include <cstdint>
#include <string>
#include <vector>

#include "model/uuid.h"

namespace dbc {

inline constexpr std::size_t kMaxHistoryEntries = 20;

struct HistoryEntry {
    std::string sql;
    std::string summary;
    Uuid connection_id;
    std::uint64_t generation = 0;  // the result generation the run produced
    bool operator==(const HistoryEntry&) const = default;
};

class LocalHistory {
public:
    // Appends at the end; the oldest entry leaves once the list would pass 20.
    void append(HistoryEntry entry);
    // The first entry, oldest first, for that connection and result generation.
    const HistoryEntry* find(const Uuid& connection_id, std::uint64_t generation) const;
    // Oldest first.
    const std::vector<HistoryEntry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

private:
    std::vector<HistoryEntry> entries_;
};

}  // namespace dbc
