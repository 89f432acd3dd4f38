#pragma once
// The libpq connection behind a PgEngine, with what is kept per connection.
#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "model/expected.h"
#include "engines/postgres/pg_engine.h"
#include "engines/postgres/pg_type.h"

namespace dbc {

struct PgCancelToken {
    PGcancel* cancel = nullptr;
    ~PgCancelToken() { PQfreeCancel(cancel); }
};

struct PgConnection {
    PGconn* conn = nullptr;
    std::shared_ptr<PgCancelToken> cancel;
    // Types that are not built in, by OID, as pg_type described them.
    std::unordered_map<PgOid, PgType> type_cache;
    // Named statements this connection has prepared (see run_pg_prepared).
    std::unordered_set<std::string> prepared_names;
    std::uint64_t statements_sent = 0;
    // Waits for the server: one per statement sent alone, one per pipeline.
    std::uint64_t round_trips = 0;
    ~PgConnection() { PQfinish(conn); }
};

struct PgResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using PgResultPtr = std::unique_ptr<PGresult, PgResultDeleter>;

// libpq's messages end in a newline; the display text does not.
std::string pg_message(std::string_view message);
std::string pg_connection_error(PGconn* conn);
// The result's own error message, or the connection's when the result has none.
std::string pg_result_error(PGconn* conn, const PGresult* result);

// Runs a statement with text parameters and text results (extended protocol, so exactly
// one statement). Fails with libpq's message unless the result is COMMAND_OK or TUPLES_OK.
Expected<PgResultPtr> run_pg_statement(PgConnection& connection, const std::string& sql,
                                       const std::vector<std::string>& parameters = {});

// The same for a statement run many times: it is parsed and planned once per connection under
// `name`, then only executed. A statement the user deallocated is prepared again.
Expected<PgResultPtr> run_pg_prepared(PgConnection& connection, const std::string& name, const std::string& sql,
                                      const std::vector<std::string>& parameters);

inline constexpr std::string_view kCopyUnsupported = "COPY to or from the client is not supported";

// A COPY the server started must be ended by us before libpq hands out the next result:
// a COPY from the client is refused, the data of a COPY to the client is dropped.
void leave_pg_copy(PGconn* conn, ExecStatusType status);

// Ends a COPY the server started (`current` is the status of the result just read), then
// reads and discards whatever the connection still owes for the current command, so that
// it is ready for the next one.
void discard_pending_pg_results(PGconn* conn, ExecStatusType current = PGRES_COMMAND_OK);

}  // namespace dbc
