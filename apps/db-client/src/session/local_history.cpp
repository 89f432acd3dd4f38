/*
 * Keeps a bounded, oldest-first list of history entries and finds them by linear scan.
 */
#include "session/local_history.h"

namespace dbc {

void LocalHistory::append(HistoryEntry entry) {
    // Dropping the front keeps the entries in run order.
    if (entries_.size() >= kMaxHistoryEntries) entries_.erase(entries_.begin());
    entries_.push_back(std::move(entry));
}

const HistoryEntry* LocalHistory::find(const Uuid& connection_id, std::uint64_t generation) const {
    for (const auto& entry : entries_)
        if (entry.connection_id == connection_id && entry.generation == generation) return &entry;
    return nullptr;
}

}  // namespace dbc
