// Running one statement. Prepare, describe and execute travel together in one pipeline, so a
// statement costs a single round trip: the server refuses a text holding more than one
// statement at the prepare, and then skips the rest of the pipeline. A command yields its
// affected count; a row set is streamed in binary, single-row mode under the result limits.
#include <charconv>
#include <chrono>
#include <fmt/format.h>

#include "model/catalog.h"
#include "engines/postgres/pg_cell.h"
#include "engines/postgres/pg_connection.h"
#include "engines/postgres/pg_statement_text.h"
#include "engines/postgres/pg_type_cache.h"
#include "model/utf8.h"

namespace dbc {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kPreparePrefix = "Only one SQL statement at a time is supported: ";
// Rows past the limit are read and dropped up to this many; a longer tail is cancelled.
constexpr std::size_t kTailRowsReadBeforeCancel = 1000;
// Rows held unconverted while a result type is looked up: the row limit plus the row that
// shows the result is longer, under this many bytes as received.
constexpr std::size_t kHeldBytesLimit = 64u << 20;

Failure prepare_failure(std::string_view message) { return fail(fmt::format("{}{}", kPreparePrefix, message)); }

bool is_copy(ExecStatusType status) { return status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH; }

// A result that carries no rows for the caller: a COPY is ended and refused, anything else is
// the statement's error. Only the first error is kept.
void note_other_result(PGconn* conn, const PGresult* result, ExecStatusType status, std::optional<std::string>& error) {
    if (is_copy(status)) {
        leave_pg_copy(conn, status);
        if (!error) error = std::string(kCopyUnsupported);
    } else if (!error) {
        error = pg_result_error(conn, result);
    }
}

// Owns the connection's pipeline mode for one statement: ending it reads whatever the
// pipeline still owes, up to its sync point, and leaves pipeline mode.
class StatementPipeline {
public:
    StatementPipeline(PGconn* conn, const std::string& sql) : conn_(conn) {
        if (!PQenterPipelineMode(conn)) return;
        entered_ = true;
        // The sync point is sent even when a request before it failed to go out: it is what
        // ends the pipeline, and a connection that cannot send it is broken anyway.
        const bool requests_sent = PQsendPrepare(conn, "", sql.c_str(), 0, nullptr) && PQsendDescribePrepared(conn, "") &&
                                   PQsendQueryPrepared(conn, "", 0, nullptr, nullptr, nullptr, /*resultFormat=*/1);
        synced_ = PQpipelineSync(conn) == 1;
        sent_ = requests_sent && synced_;
    }
    ~StatementPipeline() { end(); }
    StatementPipeline(const StatementPipeline&) = delete;
    StatementPipeline& operator=(const StatementPipeline&) = delete;

    bool sent() const { return sent_; }

    // The next result of the current request; null once that request has no more.
    PgResultPtr next() { return PgResultPtr(PQgetResult(conn_)); }

    void end() {
        if (!entered_) return;
        entered_ = false;
        // Each of the three requests ends with one null result before the sync point; more
        // nulls in a row than that mean nothing is left to read.
        int nulls_in_a_row = 0;
        while (synced_ && PQstatus(conn_) != CONNECTION_BAD && nulls_in_a_row <= 3) {
            PGresult* raw = PQgetResult(conn_);
            if (!raw) {
                ++nulls_in_a_row;
                continue;
            }
            nulls_in_a_row = 0;
            const ExecStatusType status = PQresultStatus(raw);
            PQclear(raw);
            if (status == PGRES_PIPELINE_SYNC) break;
            leave_pg_copy(conn_, status);
        }
        PQexitPipelineMode(conn_);
    }

private:
    PGconn* conn_;
    bool entered_ = false;
    bool synced_ = false;
    bool sent_ = false;
};

// Reads the results of one request to their end, remembering the first error.
template <class OnResult>
void read_request(StatementPipeline& pipeline, PGconn* conn, std::optional<std::string>& error, OnResult&& on_result) {
    while (PgResultPtr result = pipeline.next()) {
        const ExecStatusType status = PQresultStatus(result.get());
        if (status == PGRES_FATAL_ERROR) {
            if (!error) error = pg_result_error(conn, result.get());
        } else if (status != PGRES_PIPELINE_ABORTED) {
            on_result(result.get(), status);
        }
    }
}

struct Description {
    std::vector<std::string> columns;
    std::vector<PgOid> column_oids;
};

Description read_description(const PGresult* described) {
    Description description;
    for (int i = 0; i < PQnfields(described); ++i) {
        description.columns.emplace_back(PQfname(described, i));
        description.column_oids.push_back(PQftype(described, i));
    }
    return description;
}

Expected<QueryResult> read_command(StatementPipeline& pipeline, PGconn* conn, Clock::time_point start) {
    std::optional<std::string> error;
    std::uint64_t affected = 0;
    read_request(pipeline, conn, error, [&](const PGresult* result, ExecStatusType status) {
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
            std::string_view count = PQcmdTuples(const_cast<PGresult*>(result));
            affected = 0;
            std::from_chars(count.data(), count.data() + count.size(), affected);
        } else if (is_copy(status)) {
            note_other_result(conn, result, status, error);
        }
    });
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
void release_stream(StatementPipeline& pipeline, PgConnection& connection, bool may_cancel) {
    std::size_t rows_read = 0;
    bool cancelled = false;
    while (PgResultPtr result = pipeline.next()) {
        leave_pg_copy(connection.conn, PQresultStatus(result.get()));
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

bool is_rows(ExecStatusType status) { return status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK; }

// The row stream when every column type is known: each row is converted as it arrives.
Expected<QueryResult> stream_rows(StatementPipeline& pipeline, PgConnection& connection, Description description,
                                  const std::vector<PgType>& types, bool may_cancel_tail, Clock::time_point start) {
    ResultCollector collector(std::move(description.columns));
    const std::vector<PgColumnDecoder> decoders = pg_column_decoders(types);
    std::optional<std::string> error;
    while (PgResultPtr result = pipeline.next()) {
        const ExecStatusType status = PQresultStatus(result.get());
        if (is_rows(status)) {
            if (error || collect_rows(collector, decoders, result.get(), error)) continue;
            release_stream(pipeline, connection, may_cancel_tail);
            if (error) return fail(*error);
            return std::move(collector).finish(start);
        }
        note_other_result(connection.conn, result.get(), status, error);
    }
    if (error) return fail(*error);
    return std::move(collector).finish(start);
}

// Rows kept as received while the pipeline still owes them, before their types can be asked for.
struct HeldRows {
    std::vector<PgResultPtr> results;
    // Set when holding stopped at the byte limit while more rows followed.
    bool cut = false;
};

Expected<HeldRows> hold_rows(StatementPipeline& pipeline, PgConnection& connection, bool may_cancel_tail) {
    HeldRows held;
    std::size_t rows = 0, bytes = 0;
    std::optional<std::string> error;
    while (PgResultPtr result = pipeline.next()) {
        const ExecStatusType status = PQresultStatus(result.get());
        if (!is_rows(status)) {
            note_other_result(connection.conn, result.get(), status, error);
            continue;
        }
        if (error || PQntuples(result.get()) == 0) continue;
        rows += static_cast<std::size_t>(PQntuples(result.get()));
        for (int column = 0; column < PQnfields(result.get()); ++column)
            for (int row = 0; row < PQntuples(result.get()); ++row)
                bytes += static_cast<std::size_t>(PQgetlength(result.get(), row, column));
        held.results.push_back(std::move(result));
        if (rows > kMaxRows || bytes > kHeldBytesLimit) {
            held.cut = rows <= kMaxRows;
            release_stream(pipeline, connection, may_cancel_tail);
            break;
        }
    }
    if (error) return fail(*error);
    return held;
}

Expected<QueryResult> convert_held_rows(PgConnection& connection, Description description, const HeldRows& held,
                                        Clock::time_point start) {
    std::vector<PgType> types;
    for (PgOid oid : description.column_oids) {
        auto type = resolve_pg_type(connection, oid);
        if (!type) return fail(type.error());
        types.push_back(std::move(type).value());
    }
    ResultCollector collector(std::move(description.columns));
    const std::vector<PgColumnDecoder> decoders = pg_column_decoders(types);
    std::optional<std::string> error;
    bool stopped = false;
    for (const PgResultPtr& result : held.results)
        if ((stopped = !collect_rows(collector, decoders, result.get(), error))) break;
    if (error) return fail(*error);
    if (held.cut && !stopped) collector.mark_truncated();
    return std::move(collector).finish(start);
}

// The column types, when none of them needs a pg_type lookup.
std::optional<std::vector<PgType>> known_types(const PgConnection& connection, const std::vector<PgOid>& oids) {
    std::vector<PgType> types;
    types.reserve(oids.size());
    for (PgOid oid : oids) {
        auto type = known_pg_type(connection, oid);
        if (!type) return std::nullopt;
        types.push_back(std::move(*type));
    }
    return types;
}

}  // namespace

Expected<QueryResult> execute_postgres(PgEngine& engine, std::string_view sql) {
    std::string_view trimmed = trim_white_space(sql);
    if (trimmed.empty()) return QueryResult{};
    const auto start = Clock::now();
    // libpq takes C strings: a NUL would silently cut the statement short.
    if (trimmed.find('\0') != std::string_view::npos) return prepare_failure("the statement text contains a NUL character");
    PgConnection& connection = *engine.connection;
    PGconn* conn = connection.conn;
    const std::string statement_text(trimmed);
    const bool may_cancel_tail = PQtransactionStatus(conn) == PQTRANS_IDLE && pg_statement_is_plain_read(statement_text);

    connection.statements_sent += 2;  // the prepare and the execute
    ++connection.round_trips;
    StatementPipeline pipeline(conn, statement_text);
    if (!pipeline.sent()) return prepare_failure(pg_connection_error(conn));

    std::optional<std::string> prepare_error;
    read_request(pipeline, conn, prepare_error, [](const PGresult*, ExecStatusType) {});
    Description description;
    read_request(pipeline, conn, prepare_error, [&](const PGresult* described, ExecStatusType) {
        if (description.columns.empty()) description = read_description(described);
    });
    if (prepare_error) return prepare_failure(*prepare_error);

    if (description.columns.empty()) {
        auto result = read_command(pipeline, conn, start);
        // The catalog's named statements do not survive these.
        std::string_view keyword = pg_first_keyword(statement_text);
        if (equals_ignore_ascii_case(keyword, "deallocate") || equals_ignore_ascii_case(keyword, "discard"))
            connection.prepared_names.clear();
        return result;
    }

    // Refused only when the server has already answered; the rows then come in one result.
    PQsetSingleRowMode(conn);
    if (auto types = known_types(connection, description.column_oids))
        return stream_rows(pipeline, connection, std::move(description), *types, may_cancel_tail, start);

    // A type seen for the first time: the rows are held until the pipeline ends and
    // pg_type can be asked.
    auto held = hold_rows(pipeline, connection, may_cancel_tail);
    pipeline.end();
    if (!held) return fail(held.error());
    return convert_held_rows(connection, std::move(description), held.value(), start);
}

}  // namespace dbc
