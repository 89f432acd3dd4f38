// Cancelling a running statement with KILL QUERY from another thread, and failing opens.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <thread>

#include "engines/mysql/mysql_connection.h"
#include "mysql/mysql_test_database.h"

namespace dbc::test {
namespace {

using MysqlCancel = MysqlTest;
using Clock = std::chrono::steady_clock;

// Reads the steady clock, which never goes backwards, so a system clock change during a test
// cannot distort the measured duration.
double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A loopback port that nothing listens on: bound once by us, then released.
std::uint16_t closed_loopback_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding to port 0 lets the kernel pick a free ephemeral port on loopback, and getsockname
    // then reads back which port was chosen.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // The socket is closed without ever calling listen, so nothing accepts on this port once it is
    // returned.
    close(fd);
    // The port is stored in network byte order, so ntohs turns it into the host-order number that
    // the options expect.
    return ntohs(address.sin_port);
}

// Runs `sql` on the test engine on another thread, as the worker does.
struct RunningStatement {
    // Only the thread writes this. Tests read it after joining the thread, and the join orders the
    // write before the read.
    std::optional<Expected<QueryResult>> outcome;
    // Stamped right after the statement returns, so a test can measure how long after the kill the
    // statement actually ended.
    Clock::time_point finished;
    std::thread thread;

    // The thread starts in the initializer, after outcome and finished because they are declared
    // first. It captures this, so the object must stay where it is and the thread must be joined
    // before destruction, or std::thread terminates the program. The sql string is copied into the
    // lambda, so the caller's argument can go away.
    RunningStatement(MysqlEngine& engine, std::string sql)
        : thread([this, &engine, sql] {
              outcome.emplace(execute_mysql(engine, sql));
              finished = Clock::now();
          }) {}
};

TEST_F(MysqlCancel, KillQueryInterruptsALongStatement) {
    // Taken before the statement starts. The kill later uses only this handle, never the busy
    // engine.
    MysqlCancelHandle handle = mysql_cancel_handle(*engine_);
    EXPECT_NE(handle.connection_id, 0u);
    RunningStatement running(*engine_, "SELECT SLEEP(30)");
    // Half a second lets the other thread send SLEEP(30) first, so the kill finds the statement
    // running instead of an idle session.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    auto kill_sent = Clock::now();
    std::thread cancel([handle] { send_mysql_kill(handle); });
    cancel.join();
    running.thread.join();
    // The clock starts just before the kill. With a 30-second sleep, an end under the 5-second
    // bound below can only come from the interruption.
    double seconds = std::chrono::duration<double>(running.finished - kill_sent).count();
    std::cout << "statement ended " << seconds << " s after the kill was started\n";

    ASSERT_TRUE(running.outcome.has_value());
    ASSERT_FALSE(running.outcome->ok()) << "the statement finished instead of being interrupted";
    // The server's own error text comes through unchanged.
    EXPECT_EQ(running.outcome->error(), "Query execution was interrupted");
    EXPECT_LT(seconds, 5.0);
    // The connection survives a killed query.
    EXPECT_EQ(run("SELECT 1").rows.size(), 1u);
}

TEST_F(MysqlCancel, KillInterruptsWhileRowsAreStreaming) {
    run("CREATE TABLE slow (i INT)");
    run("INSERT INTO slow VALUES (1), (2), (3), (4), (5), (6)");
    MysqlCancelHandle handle = mysql_cancel_handle(*engine_);
    // Each of the six rows sleeps 5 seconds, so a kill at 500 ms arrives long before the 30
    // seconds the full result would take.
    RunningStatement running(*engine_, "SELECT i, SLEEP(5) FROM slow");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Sent from the test thread, which is not the thread blocked in the statement.
    send_mysql_kill(handle);
    running.thread.join();
    ASSERT_TRUE(running.outcome.has_value());
    ASSERT_FALSE(running.outcome->ok());
    EXPECT_EQ(running.outcome->error(), "Query execution was interrupted");
    EXPECT_EQ(run("SELECT 2").rows.size(), 1u);
}

TEST_F(MysqlCancel, KillThatCannotConnectChangesNothing) {
    MysqlCancelHandle handle = mysql_cancel_handle(*engine_);
    // handle.options points to const options that may be shared with the engine, so the test edits
    // a copy and installs a new pointer.
    MysqlOptions unreachable = *handle.options;
    unreachable.port = closed_loopback_port();
    handle.options = std::make_shared<const MysqlOptions>(unreachable);
    RunningStatement running(*engine_, "SELECT SLEEP(1) AS slept");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    send_mysql_kill(handle);
    // A default handle has no options at all, and sending a kill with it must simply do nothing.
    send_mysql_kill(MysqlCancelHandle{});  // no options at all
    running.thread.join();
    ASSERT_TRUE(running.outcome->ok()) << running.outcome->error();
    // SLEEP returns 0 when it runs its full time, so this one-cell row shows the statement was not
    // interrupted.
    EXPECT_EQ(running.outcome->value().rows, std::vector<Row>{Row{CellValue(std::int64_t{0})}});
}

TEST(MysqlOpen, FailuresCarryTheLibraryText) {
    auto env = mysql_env();
    if (!env) GTEST_SKIP() << "MySQL test server not configured";
    struct Case {
        const char* what;
        ConnectRequest request;
        std::string expected_start;
    };
    // A numeric host is used so the expected message can name the exact address.
    ConnectRequest closed = mysql_request(*env, "");
    closed.host = "127.0.0.1";
    closed.port = closed_loopback_port();
    ConnectRequest bad_password = mysql_request(*env, "");
    bad_password.password = "not-the-password";
    ConnectRequest unknown_database = mysql_request(*env, "dbc_no_such_database");
    const Case cases[] = {
        {"closed port", closed, "Can't connect to server on '127.0.0.1'"},
        {"wrong password", bad_password, "Access denied for user '" + env->user + "'"},
        {"unknown database", unknown_database, "Unknown database 'dbc_no_such_database'"},
    };
    for (const auto& c : cases) {
        auto start = Clock::now();
        auto engine = open_mysql(c.request);
        double seconds = seconds_since(start);
        ASSERT_FALSE(engine.ok()) << c.what;
        // rfind with a start position of 0 only matches at the start, so comparing the result with
        // 0 tests for a prefix.
        EXPECT_EQ(engine.error().rfind(c.expected_start, 0), 0u) << c.what << ": " << engine.error();
        // Ten seconds is a bound that shows none of these failures waited out a long timeout.
        EXPECT_LT(seconds, 10.0) << c.what;
    }
}

// A peer that takes the TCP connection but never greets: the connect timeout must end the wait.
TEST(MysqlOpen, SilentServerFailsAfterTheConnectTimeout) {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The kernel completes TCP handshakes for a listening socket without any accept call, so the
    // client connects but never receives a greeting.
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

    ConnectRequest request;
    request.engine = EngineKind::MySQL;
    request.host = "127.0.0.1";
    request.port = ntohs(address.sin_port);
    request.user = "nobody";
    auto start = Clock::now();
    auto engine = open_mysql(request);
    double seconds = seconds_since(start);
    // Closed only after open_mysql returns, so the peer stays silent for the whole attempt.
    close(listener);
    ASSERT_FALSE(engine.ok());
    EXPECT_EQ(engine.error().rfind("Lost connection to server at 'handshake", 0), 0u) << engine.error();
    // The lower and upper bounds show that a timeout ended the wait, neither at once nor by
    // hanging.
    EXPECT_GT(seconds, 9.0);
    EXPECT_LT(seconds, 20.0);
}

TEST(MysqlOpen, LocalhostIsReachedOverTcp) {
    auto env = mysql_env();
    if (!env) GTEST_SKIP() << "MySQL test server not configured";
    // The test needs the server on this machine, because "localhost" always means this machine.
    if (env->host != "127.0.0.1" && env->host != "localhost") GTEST_SKIP() << "server is not on this machine";
    ConnectRequest request = mysql_request(*env, "");
    request.host = "localhost";
    auto engine = open_mysql(request);
    ASSERT_TRUE(engine.ok()) << engine.error();
    // Given the host "localhost", the MySQL client library uses a Unix socket unless TCP is asked
    // for, so this host info shows TCP was used.
    EXPECT_EQ(std::string(mysql_get_host_info(engine->connection->handle)), "localhost via TCP/IP");
}

}  // namespace
}  // namespace dbc::test
