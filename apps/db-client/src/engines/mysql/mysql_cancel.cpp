#include <fmt/format.h>

#include "engines/mysql/mysql_connection.h"

namespace dbc {

MysqlCancelHandle mysql_cancel_handle(MysqlEngine& engine) {
    MysqlCancelHandle handle;
    handle.options = engine.options;
    handle.connection_id = static_cast<std::uint32_t>(mysql_thread_id(engine.connection->handle));
    return handle;
}

// The worker's connection is blocked inside the statement, so the kill travels on a
// connection of its own. Every failure is dropped: the statement then simply runs on.
void send_mysql_kill(const MysqlCancelHandle& handle) {
    if (!handle.options) return;
    auto connection = connect_mysql(*handle.options);
    if (!connection) return;
    std::string statement = fmt::format("KILL QUERY {}", handle.connection_id);
    if (mysql_real_query(connection.value(), statement.data(), statement.size()) == 0) {
        if (MYSQL_RES* result = mysql_store_result(connection.value())) mysql_free_result(result);
    }
    mysql_close(connection.value());
}

}  // namespace dbc
