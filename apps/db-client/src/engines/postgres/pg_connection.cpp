/*
 * Runs libpq statements for a PgConnection with text parameters and text results, counting each
 * send in statements_sent and round_trips. run_pg_prepared prepares a named statement on first use
 * and records the name in prepared_names. If the server no longer knows the name, it prepares the
 * statement again once. A COPY the server starts is ended and the remaining results are drained,
 * which leaves the connection ready for its next command. Errors are turned into trimmed libpq
 * messages.
 */
#include "engines/postgres/pg_connection.h"

#include <vector>

#include "model/catalog.h"

namespace dbc {

std::string pg_message(std::string_view message) {
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.remove_suffix(1);
    return std::string(message);
}

std::string pg_connection_error(PGconn* conn) { return pg_message(PQerrorMessage(conn)); }

std::string pg_result_error(PGconn* conn, const PGresult* result) {
    std::string message = result ? pg_message(PQresultErrorMessage(result)) : std::string();
    // A result with no text falls back to the connection's message and then to a fixed one, so the
    // caller never gets an empty error.
    if (message.empty()) message = pg_connection_error(conn);
    if (message.empty()) message = "PostgreSQL reported an unknown error";
    return message;
}

Expected<PgResultPtr> run_pg_statement(PgConnection& connection, const std::string& sql,
                                       const std::vector<std::string>& parameters) {
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const auto& parameter : parameters) values.push_back(parameter.c_str());
    ++connection.statements_sent;
    ++connection.round_trips;
    // Null parameter types let the server infer them, and the final 0 asks for text results.
    PgResultPtr result(PQexecParams(connection.conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                    values.data(), nullptr, nullptr, 0));
    // A null result is handled as a fatal error, and pg_result_error then takes the connection's
    // message.
    ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) {
        // The COPY must be ended and the leftover results read before the error is returned, or
        // the connection would still be busy with this command.
        discard_pending_pg_results(connection.conn, status);
        return fail(std::string(kCopyUnsupported));
    }
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) return fail(pg_result_error(connection.conn, result.get()));
    return result;
}

namespace {

std::string sqlstate(const PGresult* result) {
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state ? state : "";
}

Expected<PgResultPtr> checked(PgConnection& connection, PgResultPtr result) {
    ExecStatusType status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) return fail(pg_result_error(connection.conn, result.get()));
    return result;
}

}  // namespace

void leave_pg_copy(PGconn* conn, ExecStatusType status) {
    if (status == PGRES_COPY_IN || status == PGRES_COPY_BOTH) {
        // Ending with an error message makes the server abort the COPY instead of completing it.
        PQputCopyEnd(conn, "COPY from the client is not supported");
    } else if (status == PGRES_COPY_OUT) {
        // PQgetCopyData blocks for each row and returns a positive length until the data ends or
        // fails. Each row buffer is freed unread.
        char* buffer = nullptr;
        while (PQgetCopyData(conn, &buffer, 0) > 0) PQfreemem(buffer);
    }
}

namespace {

constexpr const char* kDuplicatePreparedStatement = "42P05";
constexpr const char* kUnknownPreparedStatement = "26000";

Status prepare_named(PgConnection& connection, const std::string& name, const std::string& sql) {
    ++connection.round_trips;
    PgResultPtr prepared(PQprepare(connection.conn, name.c_str(), sql.c_str(), 0, nullptr));
    // SQLSTATE 42P05 means the name is already prepared on the server, though it is not in
    // prepared_names.
    if (sqlstate(prepared.get()) == kDuplicatePreparedStatement) {
        // Someone else's statement holds the name: ours replaces it.
        run_pg_statement(connection, "DEALLOCATE " + quote_double(name));
        // The result of the second prepare alone decides whether this call succeeds.
        prepared.reset(PQprepare(connection.conn, name.c_str(), sql.c_str(), 0, nullptr));
    }
    auto result = checked(connection, std::move(prepared));
    if (!result) return fail(result.error());
    connection.prepared_names.insert(name);
    return Done{};
}

}  // namespace

Expected<PgResultPtr> run_pg_prepared(PgConnection& connection, const std::string& name, const std::string& sql,
                                      const std::vector<std::string>& parameters) {
    std::vector<const char*> values;
    values.reserve(parameters.size());
    for (const auto& parameter : parameters) values.push_back(parameter.c_str());
    for (int attempt = 0;; ++attempt) {
        if (!connection.prepared_names.count(name)) {
            if (auto prepared = prepare_named(connection, name, sql); !prepared) return fail(prepared.error());
        }
        ++connection.statements_sent;
        ++connection.round_trips;
        PgResultPtr result(PQexecPrepared(connection.conn, name.c_str(), static_cast<int>(values.size()), values.data(),
                                          nullptr, nullptr, 0));
        // Only the first attempt retries, so a name that vanishes a second time fails through
        // checked instead of looping.
        if (attempt == 0 && sqlstate(result.get()) == kUnknownPreparedStatement) {
            connection.prepared_names.erase(name);  // DEALLOCATE ALL or DISCARD ALL ran since
            continue;
        }
        return checked(connection, std::move(result));
    }
}

void discard_pending_pg_results(PGconn* conn, ExecStatusType current) {
    leave_pg_copy(conn, current);
    // Each result is read and freed, and any further COPY status is ended too. The loop stops at
    // the null result that ends the command, or when the connection breaks.
    while (PQstatus(conn) != CONNECTION_BAD) {
        PGresult* result = PQgetResult(conn);
        if (!result) return;
        ExecStatusType status = PQresultStatus(result);
        PQclear(result);
        leave_pg_copy(conn, status);
    }
}

}  // namespace dbc
