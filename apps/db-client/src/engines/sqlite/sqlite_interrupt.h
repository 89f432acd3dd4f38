#pragma once
// The one piece of a SQLite connection another thread may touch: a cancel request.
#include <atomic>
#include <mutex>

struct sqlite3;

namespace dbc {

struct SqliteInterrupt {
    std::mutex mutex;
    sqlite3* db = nullptr;  // null once the connection has closed
    // Also polled by the connection's progress handler: sqlite3_interrupt alone is
    // forgotten when it lands before the statement's first step.
    std::atomic<bool> requested{false};
};

// Safe from any thread; does nothing once the connection has closed.
void interrupt_sqlite(SqliteInterrupt& handle);

}  // namespace dbc
