#pragma once
// The worker's open connection: one variant per engine, chosen by matching, never by
// a class hierarchy.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "model/catalog.h"
#include "model/connection_profile.h"
#include "model/engine_kind.h"
#include "model/expected.h"
#include "model/query_result.h"
#include "engines/mysql/mysql_engine.h"
#include "engines/postgres/pg_engine.h"
#include "engines/sqlite/sqlite_engine.h"

namespace dbc {

using Engine = std::variant<PgEngine, SqliteEngine, MysqlEngine>;

// How to stop the statement about to run on an engine.
using CancelHandle = std::variant<std::shared_ptr<SqliteInterrupt>, PgCancelHandle, MysqlCancelHandle>;

// The sample flag wins over the engine kind: the built-in sample opens whatever the engine.
Expected<Engine> open_engine(const ConnectRequest& request);
Expected<Catalog> load_catalog(Engine& engine);
Expected<QueryResult> execute(Engine& engine, std::string_view sql);
CancelHandle cancel_handle(Engine& engine);
// The connection's socket, or -1 (SQLite has none).
int engine_socket(Engine& engine);
// The library's text when the connection broke, otherwise nothing.
std::optional<std::string> engine_connection_lost(Engine& engine);
EngineKind engine_kind(const Engine& engine);

// "SELECT * FROM <schema>.<table> LIMIT n OFFSET m" with the engine's identifier quoting.
std::string page_statement(EngineKind kind, std::string_view schema, std::string_view table, std::uint64_t limit,
                           std::uint64_t offset);

}  // namespace dbc
