// Opening a SQLite database, and interrupting the statement it runs.
#include "engines/sqlite/sqlite_engine.h"

#include <sqlite3.h>

#include <chrono>
#include <string>

#include <fmt/format.h>

#include "engines/sqlite/sqlite_interrupt.h"
#include "engines/sqlite/sqlite_statement.h"

namespace dbc {

namespace {

// How many virtual-machine steps pass between two looks at a pending cancel.
constexpr int kProgressInterval = 1000;

// Progress handler: a nonzero return makes SQLite stop the running statement as interrupted. The
// flag is read relaxed because only its own value matters here.
int cancel_requested(void* context) {
    auto* interrupt = static_cast<SqliteInterrupt*>(context);
    return interrupt->requested.load(std::memory_order_relaxed) ? 1 : 0;
}

}  // namespace

// The pointer is cleared under the same mutex that interrupt_sqlite holds, so a cancel either
// finishes its sqlite3_interrupt before the close or finds null.
void SqliteCloser::operator()(sqlite3* db) const {
    if (interrupt) {
        std::lock_guard lock(interrupt->mutex);
        interrupt->db = nullptr;
    }
    sqlite3_close_v2(db);
}

Expected<SqliteEngine> open_sqlite_path(const std::string& path) {
    sqlite3* raw = nullptr;
    // URI names are accepted, and NOMUTEX leaves the connection unserialised; only the interrupt
    // handle is meant to cross threads.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &raw, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still return a handle whose message is more precise than the code's
        // generic text. The handle is closed either way, and closing null does nothing.
        std::string message = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
        sqlite3_close_v2(raw);
        return fail(std::move(message));
    }
    auto interrupt = std::make_shared<SqliteInterrupt>();
    interrupt->db = raw;
    // The handler gets a raw pointer, which stays valid because the engine and its closer both
    // share the handle for as long as the connection lives.
    sqlite3_progress_handler(raw, kProgressInterval, cancel_requested, interrupt.get());
    SqliteEngine engine{std::unique_ptr<sqlite3, SqliteCloser>(raw, SqliteCloser{interrupt}), interrupt};
    return engine;
}

Expected<SqliteEngine> open_sqlite(const ConnectRequest& request) {
    // An empty path is refused here; SQLite would otherwise open a private temporary database for
    // it.
    if (request.file_path.empty()) return fail("SQLite connection has no file path");
    return open_sqlite_path(request.file_path);
}

Status run_sqlite_script(SqliteEngine& engine, const char* script) {
    char* error = nullptr;
    // sqlite3_exec runs the script's statements in order and stops at the first error. Its message
    // is preferred, falls back to the connection's last error, and is released with sqlite3_free.
    if (sqlite3_exec(engine.db.get(), script, nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : sqlite3_errmsg(engine.db.get());
        sqlite3_free(error);
        return fail(std::move(message));
    }
    return Done{};
}

std::shared_ptr<SqliteInterrupt> sqlite_cancel_handle(SqliteEngine& engine) {
    // Arming must happen before the statement starts. The reset of `requested` drops any flag left
    // from an earlier statement.
    arm_sqlite_interrupt(*engine.interrupt);
    return engine.interrupt;
}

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
