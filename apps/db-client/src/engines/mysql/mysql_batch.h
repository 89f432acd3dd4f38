#pragma once
// Several statements in one multi-statement query, answered in one round trip.
#include <string>
#include <vector>

#include "model/expected.h"
#include "engines/mysql/mysql_connection.h"
#include "engines/mysql/mysql_name_statement.h"

namespace dbc {

// Outcomes in the order of the statements, as far as the server ran them: it stops at the
// first statement that fails, so the outcomes end with that failure and hold nothing for
// the statements after it. A statement without a result set gives no rows.
std::vector<Expected<std::vector<MysqlTextRow>>> run_mysql_batch(MysqlConnection& connection,
                                                                 const std::vector<std::string>& statements);

// All rows of a text-protocol query holding one statement.
Expected<std::vector<MysqlTextRow>> query_mysql_rows(MysqlConnection& connection, std::string sql);

}  // namespace dbc
