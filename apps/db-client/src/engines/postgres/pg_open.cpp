// Opening a connection and the cancel token that goes with it.
#include <string>
#include <vector>

#include "engines/postgres/pg_connection.h"

namespace dbc {

void PgConnectionCloser::operator()(PgConnection* connection) const { delete connection; }

Expected<PgEngine> open_postgres(const ConnectRequest& request) {
    // Keyword/value pairs, so that no user text is ever parsed as a connection string.
    std::vector<std::pair<const char*, std::string>> settings;
    settings.emplace_back("host", request.host.empty() ? "localhost" : request.host);
    settings.emplace_back("port", std::to_string(request.port == 0 ? 5432 : request.port));
    if (!request.user.empty()) settings.emplace_back("user", request.user);
    if (!request.password.empty()) settings.emplace_back("password", request.password);
    if (!request.database.empty()) settings.emplace_back("dbname", request.database);
    settings.emplace_back("connect_timeout", "10");
    settings.emplace_back("application_name", "kesu-db-client");
    settings.emplace_back("sslmode", "disable");
    // The value decoders read text as UTF-8 whatever the database's own encoding is.
    settings.emplace_back("client_encoding", "UTF8");

    std::vector<const char*> keywords, values;
    for (const auto& [keyword, value] : settings) {
        keywords.push_back(keyword);
        values.push_back(value.c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);

    auto connection = std::unique_ptr<PgConnection, PgConnectionCloser>(new PgConnection);
    connection->conn = PQconnectdbParams(keywords.data(), values.data(), /*expand_dbname=*/0);
    if (!connection->conn) return fail("out of memory while connecting to PostgreSQL");
    if (PQstatus(connection->conn) != CONNECTION_OK) return fail(pg_connection_error(connection->conn));
    // libpq would print the server's notices on standard error; the program has no place for them.
    PQsetNoticeProcessor(connection->conn, [](void*, const char*) {}, nullptr);
    connection->cancel = std::make_shared<PgCancelToken>();
    connection->cancel->cancel = PQgetCancel(connection->conn);
    return PgEngine{std::move(connection)};
}

PgCancelHandle postgres_cancel_handle(PgEngine& engine) { return PgCancelHandle{engine.connection->cancel}; }

int postgres_socket(PgEngine& engine) { return PQsocket(engine.connection->conn); }

std::optional<std::string> postgres_connection_lost(PgEngine& engine) {
    PGconn* conn = engine.connection->conn;
    if (PQstatus(conn) == CONNECTION_OK) return std::nullopt;
    return pg_connection_error(conn);
}

void send_postgres_cancel(const PgCancelHandle& handle) {
    if (!handle.token || !handle.token->cancel) return;
    char error[256];
    PQcancel(handle.token->cancel, error, sizeof error);
}

std::uint64_t postgres_statements_sent(const PgEngine& engine) { return engine.connection->statements_sent; }
std::uint64_t postgres_round_trips(const PgEngine& engine) { return engine.connection->round_trips; }

}  // namespace dbc
