// The MySQL engine behind the real worker: connect, cancel through the "db-mysql-cancel" thread,
// table pages, catalog refresh.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "worker/worker.h"
#include "mysql/mysql_test_database.h"

namespace dbc::test {
namespace {

using MysqlWorker = MysqlTest;

// Checks that the event holds alternative T and moves it out. The EXPECT reports the actual
// variant index; if the type is wrong, std::get then throws bad_variant_access, which also fails
// the test.
template <class T>
T take(WorkerEvent& event) {
    EXPECT_TRUE(std::holds_alternative<T>(event)) << "event index " << event.index();
    return std::get<T>(std::move(event));
}

// Calls cancel every millisecond for up to 10 seconds until it returns true, and returns false
// only if the deadline passes.
bool cancel_when_running(WorkerHandle& worker, const QueryIdentity& identity) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (worker.cancel(identity)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST_F(MysqlWorker, ConnectCancelPageAndCatalogRefresh) {
    // The doubled backtick inside a quoted MySQL identifier makes a table named a`b. FetchPage
    // below receives that raw name, without quotes.
    run("CREATE TABLE `a``b` (i INT)");
    run("INSERT INTO `a``b` VALUES (1), (2), (3)");
    ConnectRequest connect = request();
    connect.id = Uuid::random_v4();
    auto worker = WorkerHandle::start();
    worker.send(command::Connect{connect});
    auto events = worker.drain();
    // Connecting yields exactly one event. Its catalog already holds the new table with its row
    // count of 3.
    ASSERT_EQ(events.size(), 1u);
    auto connected = take<event::Connected>(events[0]);
    ASSERT_EQ(connected.catalog.schemas.size(), 1u);
    EXPECT_EQ(connected.catalog.schemas[0].name, name_);
    ASSERT_EQ(connected.catalog.schemas[0].relations.size(), 1u);
    EXPECT_EQ(connected.catalog.schemas[0].relations[0].row_count, std::optional<std::int64_t>(3));

    // Cancel goes around the queue: the worker stays blocked in the statement meanwhile.
    worker.send(command::RunStatement{"SELECT SLEEP(30)", connect.id, 1});
    // Timing starts before the cancel, so the bound below covers both the cancel and the drain,
    // against a statement that would otherwise sleep 30 seconds.
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(cancel_when_running(worker, QueryIdentity{connect.id, 1}));
    events = worker.drain();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(events.size(), 1u);
    auto killed = take<event::QueryFinished>(events[0]);
    ASSERT_FALSE(killed.outcome.ok());
    EXPECT_EQ(killed.outcome.error(), "Query execution was interrupted");
    EXPECT_LT(seconds, 10.0);

    // Both commands are queued before draining. Their events come back in send order, the page
    // first and then the statement's result.
    worker.send(command::FetchPage{name_, "a`b", connect.id, 2, 1});
    worker.send(command::RunStatement{"CREATE TABLE c (j INT)", connect.id, 2});
    events = worker.drain();
    ASSERT_EQ(events.size(), 2u);
    auto page = take<event::TablePage>(events[0]);
    ASSERT_TRUE(page.outcome.ok()) << page.outcome.error();
    // Only rows 2 and 3 come back, so this page skips the table's first row.
    EXPECT_EQ(page.outcome->rows, (std::vector<Row>{{CellValue(std::int64_t{2})}, {CellValue(std::int64_t{3})}}));
    auto created = take<event::QueryFinished>(events[1]);
    ASSERT_TRUE(created.outcome.ok()) << created.outcome.error();
    // A DDL statement's QueryFinished carries a refreshed catalog, which now lists the new table c
    // as well.
    ASSERT_TRUE(created.catalog.has_value());
    EXPECT_EQ(created.catalog->schemas.at(0).relations.size(), 2u);
}

TEST(MysqlWorkerConnect, FailedConnectReportsTheLibraryText) {
    auto env = mysql_env();
    if (!env) GTEST_SKIP() << "MySQL test server not configured";
    ConnectRequest connect = mysql_request(*env, "");
    connect.id = Uuid::random_v4();
    connect.password = "wrong";
    auto worker = WorkerHandle::start();
    worker.send(command::Connect{connect});
    auto events = worker.drain();
    ASSERT_EQ(events.size(), 1u);
    auto failed = take<event::ConnectFailed>(events[0]);
    // rfind with position 0 checks that the error begins with the server's access-denied text.
    EXPECT_EQ(failed.error.rfind("Access denied for user", 0), 0u) << failed.error;
}

}  // namespace
}  // namespace dbc::test
