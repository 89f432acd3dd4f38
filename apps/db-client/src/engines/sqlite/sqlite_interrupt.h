#pragma once
// The one piece of a SQLite connection another thread may touch: a cancel request for
// the statement that is running.
#include <atomic>
#include <mutex>

struct sqlite3;

namespace dbc {

struct SqliteInterrupt {
    std::mutex mutex;
    sqlite3* db = nullptr;  // null once the connection has closed
    bool armed = false;     // a user statement is between its cancel handle and its end
    // Polled by the connection's progress handler as well: sqlite3_interrupt alone is
    // forgotten when it lands before the statement's first step.
    std::atomic<bool> requested{false};
};

// Safe from any thread. Does nothing once the connection has closed or when no user
// statement is running, so a late cancel never hits the next statement.
void interrupt_sqlite(SqliteInterrupt& handle);
void arm_sqlite_interrupt(SqliteInterrupt& handle);
void disarm_sqlite_interrupt(SqliteInterrupt& handle);

}  // namespace dbc
