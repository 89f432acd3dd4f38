// Statements against the real server: prepare refusals, commands, limits, COPY, cancel.
#include <chrono>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "pg_test_support.h"

namespace dbc::test {
namespace {

using PgExecute = PgSchemaTest;
using Clock = std::chrono::steady_clock;

TEST_F(PgExecute, SeveralStatementsAreRefusedAtPrepare) {
    // Several statements fail when the server prepares them. The error starts with the fixed
    // prefix, holds the server's text and has no trailing newline.
    std::string error = error_of("SELECT 1; SELECT 2");
    EXPECT_EQ(error.rfind("Only one SQL statement at a time is supported: ", 0), 0u) << error;
    EXPECT_NE(error.find("cannot insert multiple commands into a prepared statement"), std::string::npos) << error;
    EXPECT_EQ(error.back() == '\n', false);
    // Every prepare failure carries the same prefix, with the server's text after it.
    std::string unknown = error_of("SELECT * FROM no_such_table");
    // An unknown table is also caught at prepare, so it carries the same prefix before the
    // server's "ERROR:  " text.
    EXPECT_EQ(unknown.rfind("Only one SQL statement at a time is supported: ERROR:  relation \"no_such_table\" does not exist", 0), 0u)
        << unknown;
    using namespace std::string_literals;
    // The s literal keeps the \0 inside the string. The error then names NUL instead of the
    // statement being cut off at that byte.
    EXPECT_NE(error_of("SELECT 1\0 ; SELECT 2"s).find("NUL"), std::string::npos);
}

TEST_F(PgExecute, CommandsReportTheirAffectedCount) {
    // DDL returns no rows and reports an affected count of 0, not an empty optional.
    QueryResult created = must_run("CREATE TABLE t (id int PRIMARY KEY, v text)");
    EXPECT_FALSE(created.returns_rows);
    EXPECT_EQ(created.affected_rows, std::optional<std::uint64_t>(0));
    EXPECT_EQ(must_run("INSERT INTO t SELECT g, 'x' FROM generate_series(1, 5) g").affected_rows, std::optional<std::uint64_t>(5));
    // Leading blanks and a trailing U+3000 space do not stop the UPDATE from running and reporting
    // its count.
    QueryResult updated = must_run(" \n UPDATE t SET v = 'y' WHERE id <= 3 \u3000");
    EXPECT_EQ(updated.affected_rows, std::optional<std::uint64_t>(3));
    EXPECT_TRUE(updated.columns.empty());
    EXPECT_FALSE(updated.truncated);
    EXPECT_GE(updated.elapsed_ms, 0.0);
    // An execution error has no prefix and leaves the connection usable.
    EXPECT_EQ(error_of("INSERT INTO t VALUES (1, 'dup')").rfind("ERROR:  duplicate key value violates unique constraint", 0), 0u);
    // The same duplicate insert run again returns the server's DETAIL line, joined to the error by
    // a newline.
    std::string detail = error_of("INSERT INTO t VALUES (1, 'dup')");
    EXPECT_NE(detail.find("\nDETAIL:  Key (id)=(1) already exists."), std::string::npos) << detail;
    // Three rows are counted: the update counted three, and neither duplicate insert added a row.
    EXPECT_EQ(cell("SELECT count(*) FROM t WHERE v = 'y'"), CellValue(std::int64_t{3}));
}

TEST_F(PgExecute, WhiteSpaceOnlyIsTheEmptyResult) {
    // Whitespace made of ASCII, U+00A0 and U+2003 gives a result with no rows, no affected count
    // and an elapsed time of exactly 0.0.
    auto result = execute_postgres(*engine_, " \t\n\u00a0\u2003 ");
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result.value().returns_rows);
    EXPECT_FALSE(result.value().affected_rows.has_value());
    EXPECT_EQ(result.value().elapsed_ms, 0.0);
}

TEST_F(PgExecute, RowLimitTruncatesAtOneThousand) {
    // Exactly 1000 rows is not truncated. One more row keeps the first 1000 and sets the flag, and
    // int4 cells come back as int64.
    QueryResult exact = must_run("SELECT g FROM generate_series(1, 1000) g");
    EXPECT_EQ(exact.rows.size(), 1000u);
    EXPECT_FALSE(exact.truncated);
    QueryResult more = must_run("SELECT g, 'row' AS label FROM generate_series(1, 1001) g");
    EXPECT_EQ(more.rows.size(), 1000u);
    EXPECT_TRUE(more.truncated);
    EXPECT_EQ(more.rows.back(), (Row{std::int64_t{1000}, std::string("row")}));
    // A query that returns no rows still counts as a row result and keeps its column names.
    QueryResult none = must_run("SELECT 1 AS a WHERE false");
    EXPECT_TRUE(none.returns_rows);
    EXPECT_EQ(none.columns, std::vector<std::string>{"a"});
    EXPECT_TRUE(none.rows.empty());
    EXPECT_FALSE(none.truncated);
}

TEST_F(PgExecute, ByteAndCellBudgetsStopCollection) {
    // 512 rows of 16384 bytes is exactly 8 MiB, so collection stops there. Below, 500 rows of 200
    // cells is 100000 cells, where it stops too.
    QueryResult big = must_run("SELECT repeat('x', 16384) FROM generate_series(1, 600)");
    EXPECT_EQ(big.rows.size(), 512u);
    EXPECT_TRUE(big.truncated);
    std::string wide = "SELECT ";
    for (int i = 0; i < 200; ++i) wide += (i ? ", " : "") + std::to_string(i);
    wide += " FROM generate_series(1, 600)";
    QueryResult cells = must_run(wide);
    EXPECT_EQ(cells.rows.size(), 500u);
    EXPECT_TRUE(cells.truncated);
}

TEST_F(PgExecute, LongTailIsReleasedAndTheConnectionStaysUsable) {
    auto start = Clock::now();
    // Collection stops after the first 1000 of 20 million rows. The SELECT 7 afterwards shows the
    // tail was dealt with and the connection still works.
    QueryResult result = must_run("SELECT generate_series(1, 20000000) AS g");
    EXPECT_EQ(result.rows.size(), 1000u);
    EXPECT_TRUE(result.truncated);
    // Reading all 20 million rows would take many times longer than stopping at the limit.
    // The bound is loose so that a loaded machine does not fail it.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(cell("SELECT 7"), CellValue(std::int64_t{7}));
}

TEST_F(PgExecute, DataModifyingStatementRunsToTheEndWhenTruncated) {
    must_run("CREATE TABLE src (id int)");
    must_run("INSERT INTO src SELECT generate_series(1, 5000)");
    must_run("CREATE TABLE dst (id int)");
    // The CTE inserts, so the statement is not a plain read. It runs to the end even though only
    // 1000 rows are kept, so dst still gets all 5000.
    QueryResult moved = must_run("WITH m AS (INSERT INTO dst SELECT id FROM src RETURNING id) SELECT id FROM m");
    EXPECT_TRUE(moved.truncated);
    EXPECT_EQ(cell("SELECT count(*) FROM dst"), CellValue(std::int64_t{5000}));
    // Inside the user's transaction the tail is read, never cancelled, so the transaction survives.
    must_run("BEGIN");
    // Cancelling inside BEGIN would abort the user's transaction. The SELECT 1 that follows works,
    // which shows the remaining rows were read instead.
    QueryResult inside = must_run("SELECT g FROM generate_series(1, 200000) g");
    EXPECT_TRUE(inside.truncated);
    EXPECT_EQ(cell("SELECT 1"), CellValue(std::int64_t{1}));
    must_run("COMMIT");
}

TEST_F(PgExecute, ErrorWhileStreamingDropsTheRows) {
    // Rows 1 and 2 arrive before row 3 divides by zero. The result is the server's error alone,
    // with no rows and no prefix.
    std::string error = error_of("SELECT 1 / (g - 3) FROM generate_series(1, 5) g");
    EXPECT_EQ(error, "ERROR:  division by zero");
    EXPECT_EQ(cell("SELECT 2"), CellValue(std::int64_t{2}));
}

TEST_F(PgExecute, StatementsThatRefuseATransactionBlockRun) {
    must_run("CREATE TABLE v (id int)");
    // VACUUM and CREATE INDEX CONCURRENTLY fail inside a transaction block, so their success shows
    // that no implicit block wraps a statement.
    EXPECT_EQ(must_run("VACUUM v").affected_rows, std::optional<std::uint64_t>(0));
    EXPECT_EQ(must_run("CREATE INDEX CONCURRENTLY v_id ON v (id)").affected_rows, std::optional<std::uint64_t>(0));
    // A refused prepare inside the user's transaction leaves it open, as the server decides.
    must_run("BEGIN");
    must_run("INSERT INTO v VALUES (1)");
    // The misspelled statement fails at prepare. The server still marks the open transaction as
    // aborted, so the next statement fails and the rolled-back insert leaves a count of 0.
    EXPECT_EQ(error_of("SELEC 1").rfind("Only one SQL statement at a time is supported: ERROR:  syntax error", 0), 0u);
    EXPECT_NE(error_of("SELECT 1").find("current transaction is aborted"), std::string::npos);
    must_run("ROLLBACK");
    EXPECT_EQ(cell("SELECT count(*) FROM v"), CellValue(std::int64_t{0}));
}

// The first result naming a type that is not built in is held as received until the type is
// looked up; the limits, the tail release and errors behave as for any other result.
TEST_F(PgExecute, FirstSightOfAUserTypeKeepsTheLimits) {
    must_run("CREATE TYPE colour AS ENUM ('red', 'blue')");
    QueryResult limited = must_run("SELECT g, 'red'::colour FROM generate_series(1, 1001) g");
    EXPECT_EQ(limited.rows.size(), 1000u);
    EXPECT_TRUE(limited.truncated);
    // The enum cell shows as a placeholder naming the type, not as its label.
    EXPECT_EQ(limited.rows.back(), (Row{std::int64_t{1000}, std::string("<colour: binary value>")}));

    must_run("CREATE TYPE shade AS ENUM ('dark')");
    auto start = Clock::now();
    QueryResult tail = must_run("SELECT g, 'dark'::shade FROM generate_series(1, 20000000) g");
    EXPECT_EQ(tail.rows.size(), 1000u);
    EXPECT_TRUE(tail.truncated);
    // Reading all 20 million rows would take many times longer than stopping at the limit.
    // The bound is loose so that a loaded machine does not fail it.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(20));

    // Each block creates a new enum, so that each query is again the first to see a type not yet
    // looked up.
    must_run("CREATE TYPE size AS ENUM ('big')");
    QueryResult bytes = must_run("SELECT repeat('x', 16384), 'big'::size FROM generate_series(1, 600)");
    // 16384 bytes of text and 21 of "<size: binary value>" per row: 511 rows fit 8 MiB.
    EXPECT_EQ(bytes.rows.size(), 511u);
    EXPECT_TRUE(bytes.truncated);

    must_run("CREATE TYPE taste AS ENUM ('sweet')");
    // An error in a result holding a new type is still the server's exact text.
    EXPECT_EQ(error_of("SELECT 1 / (g - 3), 'sweet'::taste FROM generate_series(1, 5) g"), "ERROR:  division by zero");
    must_run("CREATE TYPE empty_kind AS ENUM ('none')");
    // Zero rows with a new type gives an empty, untruncated result.
    QueryResult none = must_run("SELECT 'none'::empty_kind AS k WHERE false");
    EXPECT_TRUE(none.rows.empty());
    EXPECT_FALSE(none.truncated);
    EXPECT_EQ(cell("SELECT 5"), CellValue(std::int64_t{5}));
}

TEST_F(PgExecute, CopyThroughTheClientIsRefusedWithoutBreakingTheConnection) {
    must_run("CREATE TABLE c (id int)");
    // COPY in either direction is refused with an error that mentions COPY, and a plain query
    // works afterwards.
    EXPECT_NE(error_of("COPY c FROM STDIN").find("COPY"), std::string::npos);
    EXPECT_NE(error_of("COPY (SELECT 1) TO STDOUT").find("COPY"), std::string::npos);
    EXPECT_EQ(cell("SELECT 3"), CellValue(std::int64_t{3}));
}

TEST_F(PgExecute, CancelEndsASleepWithTheServersError) {
    // The cancel handle is taken before the query starts, because the running query holds the
    // engine on another thread.
    PgCancelHandle handle = postgres_cancel_handle(*engine_);
    auto running = std::async(std::launch::async, [&] { return execute_postgres(*engine_, "SELECT pg_sleep(30)"); });
    // Gives the sleep time to reach the server before the cancel is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto requested = Clock::now();
    // The handle is copied into the detached thread, so the thread holds no reference to this
    // test's stack.
    std::thread([handle] { send_postgres_cancel(handle); }).detach();
    ASSERT_EQ(running.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    auto ended = Clock::now();
    auto outcome = running.get();
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), "ERROR:  canceling statement due to user request");
    // The server's cancel error must arrive within a second of the request, and the connection
    // must work afterwards.
    EXPECT_LT(ended - requested, std::chrono::seconds(1));
    EXPECT_EQ(cell("SELECT 4"), CellValue(std::int64_t{4}));
}

TEST_F(PgExecute, LostConnectionIsAnErrorNotAHang) {
    // Cast to int8 so that the cell holds int64 for std::get.
    std::int64_t pid = std::get<std::int64_t>(cell("SELECT pg_backend_pid()::int8"));
    // Ends this test's backend from a separate admin connection.
    PgAdmin(env_, env_.database).run("SELECT pg_terminate_backend(" + std::to_string(pid) + ")");
    auto start = Clock::now();
    auto first = execute_postgres(*engine_, "SELECT 1");
    auto second = execute_postgres(*engine_, "UPDATE nothing SET x = 1");
    // Both later statements must fail within five seconds instead of waiting on the dead
    // connection.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    ASSERT_FALSE(first.ok());
    EXPECT_FALSE(second.ok());
    engine_.reset();  // nothing left to clean up through this connection
    // Drops the test's schema through a fresh admin connection, since the test connection is gone.
    PgAdmin(env_, env_.database).run("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
}

TEST(PgOpen, ClosedPortFailsQuicklyWithLibpqText) {
    // Bind a port and close it again: nothing listens there afterwards.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    ConnectRequest request;
    request.host = "127.0.0.1";
    request.port = ntohs(address.sin_port);
    auto start = Clock::now();
    auto opened = open_postgres(request);
    ASSERT_FALSE(opened.ok());
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    // libpq's refusal text is passed through, with no trailing newline.
    EXPECT_NE(opened.error().find("Connection refused"), std::string::npos) << opened.error();
    EXPECT_NE(opened.error().back(), '\n');
}

TEST(PgOpen, SilentServerTimesOutAfterTenSeconds) {
    // A listening socket that never answers: the TCP handshake completes, the startup reply never comes.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The socket listens but never accepts, so the kernel completes the handshake. fd is closed
    // only after open_postgres returns, so the port listens for the whole wait.
    ASSERT_EQ(::listen(fd, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ConnectRequest request;
    request.host = "127.0.0.1";
    request.port = ntohs(address.sin_port);
    auto start = Clock::now();
    auto opened = open_postgres(request);
    auto waited = Clock::now() - start;
    ::close(fd);
    ASSERT_FALSE(opened.ok());
    // A window of 9 to 15 seconds around the ten-second timeout, with room for a loaded machine.
    EXPECT_GE(waited, std::chrono::seconds(9));
    EXPECT_LT(waited, std::chrono::seconds(15));
    EXPECT_NE(opened.error().find("timeout"), std::string::npos) << opened.error();
}

TEST(PgOpen, WrongPasswordAndMissingDatabaseAreReported) {
    auto env = postgres_env();
    if (!env) GTEST_SKIP() << "PostgreSQL test server not configured";
    ConnectRequest bad_password = pg_request(*env);
    bad_password.password = "wrong";
    auto refused = open_postgres(bad_password);
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("password authentication failed"), std::string::npos) << refused.error();
    // A database name is never read as a connection string.
    ConnectRequest smuggled = pg_request(*env, "dbname=postgres user=postgres");
    auto missing = open_postgres(smuggled);
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("does not exist"), std::string::npos) << missing.error();
}

TEST(PgOpen, SessionSettings) {
    auto env = postgres_env();
    if (!env) GTEST_SKIP() << "PostgreSQL test server not configured";
    ConnectRequest request = pg_request(*env);
    request.host = "";  // means localhost
    auto opened = open_postgres(request);
    ASSERT_TRUE(opened.ok()) << opened.error();
    // Reads the session's application name and client encoding, and the SSL state of this backend
    // from pg_stat_ssl.
    auto result = execute_postgres(opened.value(),
                                   "SELECT current_setting('application_name'), current_setting('client_encoding'), "
                                   "ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()");
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_EQ(result.value().rows.at(0),
              (Row{std::string("kesu-db-client"), std::string("UTF8"), std::string("false")}));
}

}  // namespace
}  // namespace dbc::test
