#pragma once
// The Connector/C handle behind MysqlEngine, and connecting with a set of options.
#include <mysql.h>

#include "model/expected.h"
#include "engines/mysql/mysql_engine.h"

namespace dbc {

struct MysqlConnection {
    MYSQL* handle = nullptr;
};

// The request's fields with the engine's defaults: host "localhost", port 3306.
MysqlOptions mysql_options_from(const ConnectRequest& request);

// A connected handle (close it with mysql_close), or the library's error text.
Expected<MYSQL*> connect_mysql(const MysqlOptions& options);

}  // namespace dbc
