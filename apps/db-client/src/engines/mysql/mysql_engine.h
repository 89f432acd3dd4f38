#pragma once
// MySQL engine: open, catalog, execute and cancel, on MariaDB Connector/C.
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

struct MysqlConnection;  // the Connector/C handle
struct MysqlConnectionCloser {
    void operator()(MysqlConnection* connection) const;
};

// The options the engine connected with; the cancel thread connects again with them.
struct MysqlOptions {
    std::string host;
    std::uint16_t port = 3306;
    std::string user;  // empty: not given
    std::string password;
    std::string database;
};

struct MysqlEngine {
    std::unique_ptr<MysqlConnection, MysqlConnectionCloser> connection;
    std::shared_ptr<const MysqlOptions> options;
};

struct MysqlCancelHandle {
    std::shared_ptr<const MysqlOptions> options;
    std::uint32_t connection_id = 0;
};

Expected<MysqlEngine> open_mysql(const ConnectRequest& request);
// Each kind of record is read once for all relations; the row counts travel in one batch.
Expected<Catalog> load_mysql_catalog(MysqlEngine& engine);
// The same catalog read relation by relation, several statements each: the reference the
// load above is checked and measured against.
Expected<Catalog> load_mysql_catalog_per_relation(MysqlEngine& engine);
// How many statements this connection has sent, and how many times it waited for the server.
std::uint64_t mysql_statements_sent(const MysqlEngine& engine);
std::uint64_t mysql_round_trips(const MysqlEngine& engine);
Expected<QueryResult> execute_mysql(MysqlEngine& engine, std::string_view sql);
MysqlCancelHandle mysql_cancel_handle(MysqlEngine& engine);
// The connection's socket, for shutting it from another thread when the server stopped answering.
int mysql_socket(MysqlEngine& engine);
// The library's text when the connection broke (the server went away), otherwise nothing.
// Asks the server, so it costs one round trip.
std::optional<std::string> mysql_connection_lost(MysqlEngine& engine);
// Blocking; runs on the "db-mysql-cancel" thread: a second connection sends "KILL QUERY {}".
void send_mysql_kill(const MysqlCancelHandle& handle);

}  // namespace dbc
