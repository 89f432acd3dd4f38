#pragma once
// SQLite engine: local database files and in-memory databases.
#include <memory>
#include <string_view>

#include "model/catalog.h"
#include "model/connection_profile.h"
#include "model/expected.h"
#include "model/query_result.h"
#include "engines/sqlite/sqlite_interrupt.h"

struct sqlite3;

namespace dbc {

// Detaches the interrupt handle before the connection closes, so a late cancel from
// another thread finds nothing to interrupt.
struct SqliteCloser {
    std::shared_ptr<SqliteInterrupt> interrupt;
    void operator()(sqlite3* db) const;
};

struct SqliteEngine {
    std::unique_ptr<sqlite3, SqliteCloser> db;
    std::shared_ptr<SqliteInterrupt> interrupt;
};

Expected<SqliteEngine> open_sqlite(const ConnectRequest& request);
// Opens `path` with the engine's flags; the sample database uses it for ":memory:".
Expected<SqliteEngine> open_sqlite_path(const std::string& path);
Expected<Catalog> load_sqlite_catalog(SqliteEngine& engine);
Expected<QueryResult> execute_sqlite(SqliteEngine& engine, std::string_view sql);
// Runs a script of several statements (the sample database's scripts).
Status run_sqlite_script(SqliteEngine& engine, const char* script);
// Arms the interrupt for the statement about to run (execute disarms it) and hands it out.
std::shared_ptr<SqliteInterrupt> sqlite_cancel_handle(SqliteEngine& engine);

}  // namespace dbc
