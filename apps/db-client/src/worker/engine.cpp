/*
 * Dispatches each worker operation to the engine-specific function by visiting the `Engine`
 * variant with one lambda per alternative: opening, catalog loading, execution, the cancel handle,
 * the socket, the lost-connection check and the kind. The lambdas take concrete types rather than
 * `auto`, so a visit that lacks an alternative fails to compile. `page_statement` builds the
 * paging query for the Data tab from an engine kind alone.
 */
#include "worker/engine.h"

#include <fmt/format.h>

#include "model/overloaded.h"
#include "engines/sqlite/sample_database.h"

namespace dbc {

namespace {

template <class EngineType>
Expected<Engine> widen(Expected<EngineType> opened) {
    // The engine-specific error is passed through unchanged; on success the opened engine is moved
    // into the variant.
    if (!opened) return fail(opened.error());
    return Engine{std::move(opened).value()};
}

}  // namespace

Expected<Engine> open_engine(const ConnectRequest& request) {
    // A sample request never reaches the switch, so its engine kind is ignored.
    if (request.sample) return widen(open_sample_database());
    switch (request.engine) {
        case EngineKind::SQLite: return widen(open_sqlite(request));
        case EngineKind::PostgreSQL: return widen(open_postgres(request));
        case EngineKind::MySQL: return widen(open_mysql(request));
    }
    // Reached only for an engine kind outside the three listed, since the switch has no default.
    return fail("unknown engine");
}

Expected<Catalog> load_catalog(Engine& engine) {
    return std::visit(Overloaded{
                          [](PgEngine& pg) { return load_postgres_catalog(pg); },
                          [](SqliteEngine& lite) { return load_sqlite_catalog(lite); },
                          [](MysqlEngine& my) { return load_mysql_catalog(my); },
                      },
                      engine);
}

Expected<QueryResult> execute(Engine& engine, std::string_view sql) {
    // `sql` is captured by reference; `std::visit` calls the lambda before returning, so the view
    // stays valid throughout.
    return std::visit(Overloaded{
                          [&](PgEngine& pg) { return execute_postgres(pg, sql); },
                          [&](SqliteEngine& lite) { return execute_sqlite(lite, sql); },
                          [&](MysqlEngine& my) { return execute_mysql(my, sql); },
                      },
                      engine);
}

CancelHandle cancel_handle(Engine& engine) {
    // The explicit return type converts each engine's handle to `CancelHandle`, because
    // `std::visit` needs every lambda to return the same type.
    return std::visit(Overloaded{
                          [](PgEngine& pg) -> CancelHandle { return postgres_cancel_handle(pg); },
                          [](SqliteEngine& lite) -> CancelHandle { return sqlite_cancel_handle(lite); },
                          [](MysqlEngine& my) -> CancelHandle { return mysql_cancel_handle(my); },
                      },
                      engine);
}

std::optional<std::string> engine_connection_lost(Engine& engine) {
    return std::visit(Overloaded{
                          [](PgEngine& pg) { return postgres_connection_lost(pg); },
                          [](SqliteEngine&) -> std::optional<std::string> { return std::nullopt; },
                          [](MysqlEngine& my) { return mysql_connection_lost(my); },
                      },
                      engine);
}

EngineKind engine_kind(const Engine& engine) {
    return std::visit(Overloaded{
                          [](const PgEngine&) { return EngineKind::PostgreSQL; },
                          [](const SqliteEngine&) { return EngineKind::SQLite; },
                          [](const MysqlEngine&) { return EngineKind::MySQL; },
                      },
                      engine);
}

int engine_socket(Engine& engine) {
    return std::visit(Overloaded{
                          [](PgEngine& pg) { return postgres_socket(pg); },
                          [](SqliteEngine&) { return -1; },
                          [](MysqlEngine& my) { return mysql_socket(my); },
                      },
                      engine);
}

std::string page_statement(EngineKind kind, std::string_view schema, std::string_view table, std::uint64_t limit,
                           std::uint64_t offset) {
    // MySQL gets `quote_backtick`, every other kind `quote_double`. Limit and offset are formatted
    // as bare integers: limit 100 and offset 200 end the statement with "LIMIT 100 OFFSET 200".
    auto quote = kind == EngineKind::MySQL ? quote_backtick : quote_double;
    return fmt::format("SELECT * FROM {}.{} LIMIT {} OFFSET {}", quote(schema), quote(table), limit, offset);
}

}  // namespace dbc
