#pragma once
// PostgreSQL engine: open, catalog, execute and cancel, on libpq.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "model/catalog.h"
#include "model/connection_profile.h"
#include "model/expected.h"
#include "model/query_result.h"

namespace dbc {

struct PgConnection;  // the libpq connection and its per-connection type cache
struct PgConnectionCloser {
    void operator()(PgConnection* connection) const;
};

struct PgEngine {
    std::unique_ptr<PgConnection, PgConnectionCloser> connection;
};

struct PgCancelToken;  // libpq's cancel object
// A plain value that can be moved to the "db-pg-cancel" thread.
struct PgCancelHandle {
    std::shared_ptr<PgCancelToken> token;
};

Expected<PgEngine> open_postgres(const ConnectRequest& request);
// Each kind of record is read once for all relations; the row counts travel pipelined.
Expected<Catalog> load_postgres_catalog(PgEngine& engine);
// The same catalog read relation by relation, several statements each: the reference the
// load above is checked and measured against.
Expected<Catalog> load_postgres_catalog_per_relation(PgEngine& engine);
Expected<QueryResult> execute_postgres(PgEngine& engine, std::string_view sql);
PgCancelHandle postgres_cancel_handle(PgEngine& engine);
// The connection's socket, for shutting it from another thread when the server stopped answering.
int postgres_socket(PgEngine& engine);
// The library's text when the connection broke (the server went away), otherwise nothing.
std::optional<std::string> postgres_connection_lost(PgEngine& engine);
// Blocking; runs on the "db-pg-cancel" thread. The outcome is ignored by design.
void send_postgres_cancel(const PgCancelHandle& handle);
// How many statements this connection has sent for the catalog, type lookups and execute.
std::uint64_t postgres_statements_sent(const PgEngine& engine);
// How many times this connection has waited for the server's answer.
std::uint64_t postgres_round_trips(const PgEngine& engine);

}  // namespace dbc
