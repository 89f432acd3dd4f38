// Opening a MySQL connection, and killing the statement it runs from a second one.
#include "engines/mysql/mysql_connection.h"

#include <string>

#include <fmt/format.h>

namespace dbc {

namespace {

constexpr unsigned kConnectTimeoutSeconds = 10;
constexpr std::uint16_t kDefaultPort = 3306;

const char* optional_text(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

void set_connect_options(MYSQL* handle) {
    unsigned timeout = kConnectTimeoutSeconds;
    mysql_optionsv(handle, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    // Connector/C would take "localhost" as the local socket; the connection is made to the
    // host and port the user gave.
    unsigned protocol = MYSQL_PROTOCOL_TCP;
    mysql_optionsv(handle, MYSQL_OPT_PROTOCOL, &protocol);
    // Texts arrive as UTF-8 whatever the server's default character set is.
    mysql_optionsv(handle, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    // The library announces LOAD DATA LOCAL by default, which lets any server it reaches ask
    // for any file this user can read. Nothing here loads local files, so it is switched off.
    unsigned local_infile = 0;
    mysql_optionsv(handle, MYSQL_OPT_LOCAL_INFILE, &local_infile);
}

}  // namespace

MysqlOptions mysql_options_from(const ConnectRequest& request) {
    MysqlOptions options;
    options.host = request.host.empty() ? "localhost" : request.host;
    options.port = request.port == 0 ? kDefaultPort : request.port;
    options.user = request.user;
    options.password = request.password;
    options.database = request.database;
    return options;
}

Expected<MYSQL*> connect_mysql(const MysqlOptions& options) {
    MYSQL* handle = mysql_init(nullptr);
    if (handle == nullptr) return fail("MySQL client: out of memory");
    set_connect_options(handle);
    if (mysql_real_connect(handle, options.host.c_str(), optional_text(options.user), optional_text(options.password),
                           optional_text(options.database), options.port, nullptr, CLIENT_MULTI_STATEMENTS) == nullptr) {
        std::string message = mysql_error(handle);
        mysql_close(handle);
        return fail(std::move(message));
    }
    return handle;
}

void MysqlConnectionCloser::operator()(MysqlConnection* connection) const {
    if (connection == nullptr) return;
    mysql_close(connection->handle);
    delete connection;
}

std::uint64_t mysql_statements_sent(const MysqlEngine& engine) { return engine.connection->statements_sent; }
std::uint64_t mysql_round_trips(const MysqlEngine& engine) { return engine.connection->round_trips; }

Expected<MysqlEngine> open_mysql(const ConnectRequest& request) {
    auto options = std::make_shared<const MysqlOptions>(mysql_options_from(request));
    auto handle = connect_mysql(*options);
    if (!handle) return fail(handle.error());
    MysqlEngine engine;
    engine.connection.reset(new MysqlConnection{handle.value()});
    engine.options = std::move(options);
    return engine;
}

MysqlCancelHandle mysql_cancel_handle(MysqlEngine& engine) {
    MysqlCancelHandle handle;
    handle.options = engine.options;
    handle.connection_id = static_cast<std::uint32_t>(mysql_thread_id(engine.connection->handle));
    return handle;
}

int mysql_socket(MysqlEngine& engine) { return static_cast<int>(mysql_get_socket(engine.connection->handle)); }

std::optional<std::string> mysql_connection_lost(MysqlEngine& engine) {
    MYSQL* handle = engine.connection->handle;
    if (mysql_ping(handle) == 0) return std::nullopt;
    return std::string(mysql_error(handle));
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
