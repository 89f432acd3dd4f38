#pragma once
// Many statements for one round trip, in libpq's pipeline mode.
#include <string>
#include <vector>

#include "engines/postgres/pg_connection.h"

namespace dbc {

struct PgPipelineStatement {
    std::string sql;
    // A failed statement makes the server skip the rest up to the next sync point; a sync
    // after this statement keeps its failure from reaching the statements after it.
    bool sync_after = false;
};

// Outcomes in the order of the statements: the rows, or the server's error text. A statement
// the server skipped gets the error of the failure that caused it. The whole run fails only
// when the connection cannot carry the pipeline; then the connection's error is the text.
Expected<std::vector<Expected<PgResultPtr>>> run_pg_pipeline(PgConnection& connection,
                                                             const std::vector<PgPipelineStatement>& statements);

}  // namespace dbc
