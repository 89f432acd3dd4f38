// Running one statement: prepare, then either a command with its affected count or a
// binary row stream collected under the result limits.
#include <charconv>
#include <chrono>
#include <fmt/format.h>

#include "db/catalog.h"
#include "engines/postgres/pg_cell.h"
#include "engines/postgres/pg_connection.h"
#include "engines/postgres/pg_statement_text.h"
#include "engines/postgres/pg_type_cache.h"

namespace dbc {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kPreparePrefix = "Only one SQL statement at a time is supported: ";
// Rows past the limit are read and dropped up to this many; a longer tail is cancelled.
constexpr std::size_t kTailRowsReadBeforeCancel = 1000;

Failure prepare_failure(std::string_view message) { return fail(fmt::format("{}{}", kPreparePrefix, message)); }

struct PreparedStatement {
    std::vector<std::string> columns;
    std::vector<PgOid> column_oids;
};

// Prepares the unnamed statement and reads its result columns. The server refuses a text
// holding more than one statement here. Prepare and describe travel together in one pipeline,
// so that they cost one round trip.
Expected<PreparedStatement> prepare(PgConnection& connection, const std::string& sql) {
    PGconn* conn = connection.conn;
    ++connection.statements_sent;
    if (!PQenterPipelineMode(conn)) return prepare_failure(pg_connection_error(conn));
    const bool sent = PQsendPrepare(conn, "", sql.c_str(), 0, nullptr) && PQsendDescribePrepared(conn, "") && PQpipelineSync(conn);
    std::optional<std::string> error;
    if (!sent) error = pg_connection_error(conn);
    PreparedStatement statement;
    // Results: prepare, end of command, describe, end of command, then the sync point.
    while (sent) {
        PGresult* raw = PQgetResult(conn);
        if (!raw) {
            if (PQstatus(conn) == CONNECTION_BAD) {
                if (!error) error = pg_connection_error(conn);
                break;
            }
            continue;
        }
        PgResultPtr result(raw);
        ExecStatusType status = PQresultStatus(raw);
        if (status == PGRES_PIPELINE_SYNC) break;
        if (status == PGRES_FATAL_ERROR || status == PGRES_PIPELINE_ABORTED) {
            if (!error) error = pg_result_error(conn, raw);
        } else if (status == PGRES_COMMAND_OK && PQnfields(raw) > 0 && statement.columns.empty()) {
            for (int i = 0; i < PQnfields(raw); ++i) {
                statement.columns.emplace_back(PQfname(raw, i));
                statement.column_oids.push_back(PQftype(raw, i));
            }
        }
    }
    PQexitPipelineMode(conn);
    if (error) return prepare_failure(*error);
    return statement;
}

bool is_copy(ExecStatusType status) { return status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH; }

Expected<QueryResult> run_command(PgConnection& connection, Clock::time_point start) {
    PGconn* conn = connection.conn;
    if (!PQsendQueryPrepared(conn, "", 0, nullptr, nullptr, nullptr, 0)) return fail(pg_connection_error(conn));
    std::optional<std::string> error;
    std::uint64_t affected = 0;
    while (PGresult* raw = PQgetResult(conn)) {
        PgResultPtr result(raw);
        ExecStatusType status = PQresultStatus(raw);
        if (is_copy(status)) {
            discard_pending_pg_results(conn, status);
            if (!error) error = std::string(kCopyUnsupported);
            break;
        }
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            std::string_view count = PQcmdTuples(raw);
            affected = 0;
            std::from_chars(count.data(), count.data() + count.size(), affected);
        } else if (!error) {
            error = pg_result_error(conn, raw);
        }
    }
    if (error) return fail(*error);
    QueryResult result;
    result.affected_rows = affected;
    result.elapsed_ms = elapsed_ms_since(start);
    return result;
}

// Lets go of the rest of a row stream without converting it. A long tail of a plain read
// outside a transaction block is cancelled: that cannot undo anything the user asked for,
// while cancelling a data-modifying statement or a statement inside the user's transaction
// would roll work back.
void release_stream(PgConnection& connection, bool may_cancel) {
    std::size_t rows_read = 0;
    bool cancelled = false;
    while (PQstatus(connection.conn) != CONNECTION_BAD) {
        PGresult* raw = PQgetResult(connection.conn);
        if (!raw) return;
        ExecStatusType status = PQresultStatus(raw);
        PQclear(raw);
        if (is_copy(status)) {
            discard_pending_pg_results(connection.conn, status);
            return;
        }
        if (may_cancel && !cancelled && ++rows_read > kTailRowsReadBeforeCancel) {
            cancelled = true;
            send_postgres_cancel(PgCancelHandle{connection.cancel});
        }
    }
}

// Converts every row a result holds (one in single-row mode, all when that mode was refused).
// Returns false once collection has to stop.
bool collect_rows(ResultCollector& collector, const std::vector<PgColumnDecoder>& columns, const PGresult* result,
                  std::optional<std::string>& error) {
    const int rows = PQntuples(result);
    for (int row = 0; row < rows; ++row) {
        if (collector.at_row_limit()) return false;
        Row cells;
        cells.reserve(columns.size());
        if ((error = append_row(cells, columns, result, row))) return false;
        if (!collector.try_append(std::move(cells))) return false;
    }
    return true;
}

Expected<QueryResult> stream_rows(PgConnection& connection, const std::string& sql, PreparedStatement statement,
                                  const std::vector<PgType>& types, Clock::time_point start) {
    PGconn* conn = connection.conn;
    const bool may_cancel_tail = PQtransactionStatus(conn) == PQTRANS_IDLE && pg_statement_is_plain_read(sql);
    if (!PQsendQueryPrepared(conn, "", 0, nullptr, nullptr, nullptr, /*resultFormat=*/1)) return fail(pg_connection_error(conn));
    PQsetSingleRowMode(conn);

    ResultCollector collector(std::move(statement.columns));
    const std::vector<PgColumnDecoder> decoders = pg_column_decoders(types);
    std::optional<std::string> error;
    while (PGresult* raw = PQgetResult(conn)) {
        PgResultPtr result(raw);
        ExecStatusType status = PQresultStatus(raw);
        if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
            if (error || collect_rows(collector, decoders, raw, error)) continue;
            if (error) {
                release_stream(connection, may_cancel_tail);
                return fail(*error);
            }
            QueryResult collected = std::move(collector).finish(start);
            release_stream(connection, may_cancel_tail);
            return collected;
        }
        if (is_copy(status)) {
            discard_pending_pg_results(conn, status);
            return fail(std::string(kCopyUnsupported));
        }
        if (!error) error = pg_result_error(conn, raw);
    }
    if (error) return fail(*error);
    return std::move(collector).finish(start);
}

}  // namespace

Expected<QueryResult> execute_postgres(PgEngine& engine, std::string_view sql) {
    std::string_view trimmed = trim_pg_statement(sql);
    if (trimmed.empty()) return QueryResult{};
    const auto start = Clock::now();
    // libpq takes C strings: a NUL would silently cut the statement short.
    if (trimmed.find('\0') != std::string_view::npos) return prepare_failure("the statement text contains a NUL character");
    PgConnection& connection = *engine.connection;
    const std::string statement_text(trimmed);

    auto statement = prepare(connection, statement_text);
    if (!statement) return fail(statement.error());
    ++connection.statements_sent;
    if (statement.value().columns.empty()) {
        // The catalog's named statements do not survive these.
        std::string_view keyword = pg_first_keyword(statement_text);
        if (equals_ignore_ascii_case(keyword, "deallocate") || equals_ignore_ascii_case(keyword, "discard"))
            connection.prepared_names.clear();
        return run_command(connection, start);
    }

    std::vector<PgType> types;
    types.reserve(statement.value().column_oids.size());
    const std::uint64_t sent_before_lookups = connection.statements_sent;
    for (PgOid oid : statement.value().column_oids) {
        auto type = resolve_pg_type(connection, oid);
        if (!type) return fail(type.error());
        types.push_back(std::move(type).value());
    }
    // A pg_type lookup replaces the unnamed statement, so the user's statement is prepared again.
    if (connection.statements_sent != sent_before_lookups) {
        PgResultPtr prepared(PQprepare(connection.conn, "", statement_text.c_str(), 0, nullptr));
        if (!prepared || PQresultStatus(prepared.get()) != PGRES_COMMAND_OK)
            return prepare_failure(pg_result_error(connection.conn, prepared.get()));
    }
    return stream_rows(connection, statement_text, std::move(statement).value(), types, start);
}

}  // namespace dbc
