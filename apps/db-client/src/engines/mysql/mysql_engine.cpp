// Placeholder until the MySQL engine lands: every call reports that it is missing.
#include "engines/mysql/mysql_engine.h"

namespace dbc {

struct MysqlConnection {};

void MysqlConnectionCloser::operator()(MysqlConnection* connection) const { delete connection; }

Expected<MysqlEngine> open_mysql(const ConnectRequest&) { return fail("MySQL support is not available in this build"); }
Expected<Catalog> load_mysql_catalog(MysqlEngine&) { return fail("MySQL support is not available in this build"); }
Expected<QueryResult> execute_mysql(MysqlEngine&, std::string_view) { return fail("MySQL support is not available in this build"); }
MysqlCancelHandle mysql_cancel_handle(MysqlEngine&) { return {}; }
void send_mysql_kill(const MysqlCancelHandle&) {}

}  // namespace dbc
