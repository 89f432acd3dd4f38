#include "engines/postgres/pg_pipeline.h"

namespace dbc {

namespace {

// Sends every statement, with a sync point where asked and always after the last one.
// Returns how many sync points went out; a send that fails stops the sending.
int send_statements(PgConnection& connection, const std::vector<PgPipelineStatement>& statements, bool& all_sent) {
    int syncs = 0;
    all_sent = true;
    for (std::size_t i = 0; i < statements.size() && all_sent; ++i) {
        all_sent = PQsendQueryParams(connection.conn, statements[i].sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0) == 1;
        ++connection.statements_sent;
        if (!all_sent) break;
        if (statements[i].sync_after || i + 1 == statements.size()) {
            all_sent = PQpipelineSync(connection.conn) == 1;
            if (all_sent) ++syncs;
        }
    }
    // Whatever went out before a failed send still ends at a sync point.
    if (!all_sent && PQpipelineSync(connection.conn) == 1) ++syncs;
    return syncs;
}

// The first result of the current statement; the rest of it, up to its end marker, is dropped.
PgResultPtr statement_result(PGconn* conn) {
    PgResultPtr first(PQgetResult(conn));
    if (!first) return first;
    while (PGresult* more = PQgetResult(conn)) PQclear(more);
    return first;
}

// Reads what the server still owes up to `syncs` sync points, so pipeline mode can be left.
void drain(PGconn* conn, int syncs) {
    int nulls_in_a_row = 0;
    while (syncs > 0 && PQstatus(conn) != CONNECTION_BAD && nulls_in_a_row <= 1) {
        PGresult* result = PQgetResult(conn);
        if (!result) {
            ++nulls_in_a_row;
            continue;
        }
        nulls_in_a_row = 0;
        if (PQresultStatus(result) == PGRES_PIPELINE_SYNC) --syncs;
        PQclear(result);
    }
}

}  // namespace

Expected<std::vector<Expected<PgResultPtr>>> run_pg_pipeline(PgConnection& connection,
                                                             const std::vector<PgPipelineStatement>& statements) {
    PGconn* conn = connection.conn;
    if (statements.empty()) return std::vector<Expected<PgResultPtr>>{};
    if (!PQenterPipelineMode(conn)) return fail(pg_connection_error(conn));
    bool all_sent = false;
    int syncs = send_statements(connection, statements, all_sent);
    ++connection.round_trips;
    std::vector<Expected<PgResultPtr>> outcomes;
    if (all_sent) {
        outcomes.reserve(statements.size());
        std::optional<std::string> failure_before_sync;
        for (const PgPipelineStatement& statement : statements) {
            PgResultPtr result = statement_result(conn);
            const ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
            if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
                outcomes.emplace_back(std::move(result));
            } else if (status == PGRES_PIPELINE_ABORTED && failure_before_sync) {
                outcomes.emplace_back(fail(*failure_before_sync));
            } else {
                if (!failure_before_sync) failure_before_sync = pg_result_error(conn, result.get());
                outcomes.emplace_back(fail(pg_result_error(conn, result.get())));
            }
            if (statement.sync_after || &statement == &statements.back()) {
                PgResultPtr sync(PQgetResult(conn));
                if (sync && PQresultStatus(sync.get()) == PGRES_PIPELINE_SYNC) --syncs;
                failure_before_sync.reset();
            }
        }
    }
    drain(conn, syncs);
    std::string connection_error = pg_connection_error(conn);
    if (!PQexitPipelineMode(conn) || !all_sent) {
        return fail(connection_error.empty() ? std::string("PostgreSQL pipeline could not be completed") : connection_error);
    }
    return outcomes;
}

}  // namespace dbc
