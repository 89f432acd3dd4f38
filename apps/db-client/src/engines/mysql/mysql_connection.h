#pragma once
// The Connector/C handle behind MysqlEngine, and connecting with a set of options.
#include <mysql.h>

#include <cstdint>

#include "model/expected.h"
#include "engines/mysql/mysql_engine.h"

namespace dbc {

struct MysqlConnection {
    MYSQL* handle = nullptr;
    std::uint64_t statements_sent = 0;
    // Waits for the server: one per query or prepared-statement call, however many statements it holds.
    std::uint64_t round_trips = 0;
};

// The request's fields with the engine's defaults: host "localhost", port 3306.
MysqlOptions mysql_options_from(const ConnectRequest& request);

// A connected handle (close it with mysql_close), or the library's error text.
Expected<MYSQL*> connect_mysql(const MysqlOptions& options);

}  // namespace dbc
