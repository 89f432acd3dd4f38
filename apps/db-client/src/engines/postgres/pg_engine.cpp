// Placeholder until the PostgreSQL engine lands: every call reports that it is missing.
#include "engines/postgres/pg_engine.h"

namespace dbc {

struct PgConnection {};
struct PgCancelToken {};

void PgConnectionCloser::operator()(PgConnection* connection) const { delete connection; }

Expected<PgEngine> open_postgres(const ConnectRequest&) { return fail("PostgreSQL support is not available in this build"); }
Expected<Catalog> load_postgres_catalog(PgEngine&) { return fail("PostgreSQL support is not available in this build"); }
Expected<QueryResult> execute_postgres(PgEngine&, std::string_view) { return fail("PostgreSQL support is not available in this build"); }
PgCancelHandle postgres_cancel_handle(PgEngine&) { return {}; }
void send_postgres_cancel(const PgCancelHandle&) {}

}  // namespace dbc
