/*
 * Holds the cross-thread cancel steps. Arming opens a statement's cancel window and clears any old
 * request, interrupting acts only while armed and open, and disarming closes the window; all three
 * take the mutex.
 */
#include "engines/sqlite/sqlite_interrupt.h"

#include <sqlite3.h>

namespace dbc {

void interrupt_sqlite(SqliteInterrupt& handle) {
    std::lock_guard lock(handle.mutex);
    if (!handle.db || !handle.armed) return;
    handle.requested.store(true, std::memory_order_relaxed);
    sqlite3_interrupt(handle.db);
}

void arm_sqlite_interrupt(SqliteInterrupt& handle) {
    std::lock_guard lock(handle.mutex);
    handle.armed = true;
    handle.requested.store(false, std::memory_order_relaxed);
}

void disarm_sqlite_interrupt(SqliteInterrupt& handle) {
    std::lock_guard lock(handle.mutex);
    handle.armed = false;
    handle.requested.store(false, std::memory_order_relaxed);
}

}  // namespace dbc
