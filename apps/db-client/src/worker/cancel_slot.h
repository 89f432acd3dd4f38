#pragma once
// Shared between the UI thread and the worker: the cancel handle of the statement that
// is running right now. The lock is held only for a store, a compare-and-clear or a take.
#include <mutex>
#include <optional>

#include "worker/engine.h"
#include "model/query_identity.h"

namespace dbc {

struct CancelRecord {
    CancelHandle handle;
    QueryIdentity identity;
};

class CancelSlot {
public:
    void store(CancelRecord record);
    // Empties the slot only when it still holds this identity.
    void clear_if(const QueryIdentity& identity);
    // Takes the record out when it holds this identity.
    std::optional<CancelRecord> take_if(const QueryIdentity& identity);

private:
    std::mutex mutex_;
    std::optional<CancelRecord> record_;
};

}  // namespace dbc
