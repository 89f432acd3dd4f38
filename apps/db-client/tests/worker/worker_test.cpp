/*
 * Drives WorkerHandle end to end, mostly against the sample SQLite connection and throwaway SQLite
 * files. Commands are queued with send, and drain returns one answer event per command, in command
 * order, leaving in_flight at zero. poll returns whatever is ready without waiting. cancel takes a
 * QueryIdentity (connection id plus generation) and succeeds only while that exact statement is
 * running. Dropping the handle lets queued work finish and stops the thread, which is named
 * db-worker. page_statement's quoting for each engine is also checked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "worker/engine.h"
#include "worker/worker.h"
#include "session/sample_profiles.h"
#include "engines/sqlite/sqlite_engine.h"

namespace dbc {
namespace {

// Each test gets its own folder, named with a random UUID, and everything in it is removed on
// destruction. The path member is initialised before the constructor body runs, so
// create_directories sees it.
struct TempDir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("dbc-worker-" + Uuid::random_v4().to_string());
    TempDir() { std::filesystem::create_directories(path); }
    ~TempDir() { std::filesystem::remove_all(path); }
};

// An empty path is used below to make Connect fail.
ConnectRequest sqlite_request(std::string path) {
    auto profile = make_profile(EngineKind::SQLite, "file");
    profile.file_path = std::move(path);
    return make_connect_request(profile, "");
}

ConnectRequest sample_request() { return make_connect_request(sample_connection(), ""); }

// Counting up to four billion runs long enough that a cancel lands while the statement is still
// executing. Its result is never read.
const std::string kLongCount =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000000000) SELECT count(*) FROM n";

// EXPECT rather than ASSERT reports the wrong event index. std::get then throws
// bad_variant_access, which ends the test.
template <class T>
T take(WorkerEvent& event) {
    EXPECT_TRUE(std::holds_alternative<T>(event)) << "event index " << event.index();
    return std::get<T>(std::move(event));
}

// No Connect was sent, so both commands fail with "No live connection". The statement's generation
// still comes back in its answer.
TEST(Worker, NoLiveConnectionBeforeAnyConnect) {
    auto worker = WorkerHandle::start();
    Uuid id = Uuid::random_v4();
    worker.send(command::RunStatement{"SELECT 1", id, 1});
    worker.send(command::FetchPage{"main", "t", id, 100, 0});
    EXPECT_EQ(worker.in_flight(), 2u);
    auto events = worker.drain();
    EXPECT_EQ(worker.in_flight(), 0u);
    ASSERT_EQ(events.size(), 2u);
    auto finished = take<event::QueryFinished>(events[0]);
    ASSERT_FALSE(finished.outcome.ok());
    EXPECT_EQ(finished.outcome.error(), "No live connection");
    EXPECT_FALSE(finished.catalog.has_value());
    EXPECT_EQ(finished.generation, 1u);
    auto page = take<event::TablePage>(events[1]);
    ASSERT_FALSE(page.outcome.ok());
    EXPECT_EQ(page.outcome.error(), "No live connection");
}

TEST(Worker, AnswersInCommandOrder) {
    auto worker = WorkerHandle::start();
    auto request = sample_request();
    Uuid id = request.id;
    worker.send(command::Connect{request});
    worker.send(command::RunStatement{"SELECT count(*) FROM tracks", id, 1});
    // Limit 4 and offset 2 skip the first two genres. That makes Electronic the first row
    // returned.
    worker.send(command::FetchPage{"main", "genres", id, 4, 2});
    worker.send(command::RunStatement{"UPDATE genres SET name = name", id, 2});
    auto events = worker.drain();
    ASSERT_EQ(events.size(), 4u);

    auto connected = take<event::Connected>(events[0]);
    EXPECT_EQ(connected.name, "Sample \u00B7 chinook");
    EXPECT_EQ(connected.connection_id, id);
    EXPECT_EQ(table_count(connected.catalog), 7u);

    auto count = take<event::QueryFinished>(events[1]);
    ASSERT_TRUE(count.outcome.ok());
    EXPECT_EQ(count.outcome->rows.at(0).at(0), CellValue{std::int64_t{15}});
    EXPECT_FALSE(count.catalog.has_value()) << "a row-returning statement carries no catalog";

    auto page = take<event::TablePage>(events[2]);
    ASSERT_TRUE(page.outcome.ok());
    EXPECT_EQ(page.offset, 2u);
    EXPECT_EQ(page.table, "genres");
    ASSERT_EQ(page.outcome->rows.size(), 4u);
    EXPECT_EQ(page.outcome->rows[0][1], CellValue{std::string("Electronic")});

    auto update = take<event::QueryFinished>(events[3]);
    ASSERT_TRUE(update.outcome.ok());
    // The update changes nothing, yet still reports six affected rows.
    EXPECT_EQ(update.outcome->affected_rows, 6u);
    EXPECT_TRUE(update.catalog.has_value()) << "a statement without a column set reloads the catalog";
    EXPECT_EQ(update.generation, 2u);
}

// The failed Connect also leaves the earlier good connection unusable. The statement naming
// good.id gets "No live connection".
TEST(Worker, AFailedConnectLeavesNoConnection) {
    auto worker = WorkerHandle::start();
    auto good = sample_request();
    auto bad = sqlite_request("");
    worker.send(command::Connect{good});
    worker.send(command::Connect{bad});
    worker.send(command::RunStatement{"SELECT 1", good.id, 1});
    auto events = worker.drain();
    ASSERT_EQ(events.size(), 3u);
    take<event::Connected>(events[0]);
    auto failed = take<event::ConnectFailed>(events[1]);
    EXPECT_EQ(failed.error, "SQLite connection has no file path");
    EXPECT_EQ(failed.connection_id, bad.id);
    auto finished = take<event::QueryFinished>(events[2]);
    ASSERT_FALSE(finished.outcome.ok());
    EXPECT_EQ(finished.outcome.error(), "No live connection");
}

// A statement of only whitespace succeeds without rows or an affected count, and still carries a
// reloaded catalog of seven tables.
TEST(Worker, EmptyStatementGivesTheEmptyResultAndAFreshCatalog) {
    auto worker = WorkerHandle::start();
    auto request = sample_request();
    worker.send(command::Connect{request});
    worker.send(command::RunStatement{"  \n ", request.id, 1});
    auto events = worker.drain();
    ASSERT_EQ(events.size(), 2u);
    auto finished = take<event::QueryFinished>(events[1]);
    ASSERT_TRUE(finished.outcome.ok());
    EXPECT_FALSE(finished.outcome->returns_rows);
    EXPECT_FALSE(finished.outcome->affected_rows.has_value());
    ASSERT_TRUE(finished.catalog.has_value());
    EXPECT_EQ(table_count(*finished.catalog), 7u);
}

// The table name in SQL doubles its quote ("a""b"), while FetchPage takes the raw name a"b and
// leaves the quoting to the worker. Offset 1 skips the first of the three rows inserted.
TEST(Worker, PageOfATableWhoseNameHoldsADoubleQuote) {
    TempDir dir;
    auto request = sqlite_request((dir.path / "q.db").string());
    auto worker = WorkerHandle::start();
    worker.send(command::Connect{request});
    worker.send(command::RunStatement{"CREATE TABLE \"a\"\"b\"(x)", request.id, 1});
    worker.send(command::RunStatement{"INSERT INTO \"a\"\"b\" VALUES (1), (2), (3)", request.id, 2});
    worker.send(command::FetchPage{"main", "a\"b", request.id, 2, 1});
    auto events = worker.drain();
    ASSERT_EQ(events.size(), 4u);
    auto page = take<event::TablePage>(events[3]);
    ASSERT_TRUE(page.outcome.ok()) << page.outcome.error();
    ASSERT_EQ(page.outcome->rows.size(), 2u);
    EXPECT_EQ(page.outcome->rows[0][0], CellValue{std::int64_t{2}});
}

// Each engine doubles its own quote character inside the identifier: " for SQLite and PostgreSQL,
// ` for MySQL.
TEST(PageStatement, QuotesByEngine) {
    EXPECT_EQ(page_statement(EngineKind::SQLite, "main", "tracks", 100, 0),
              "SELECT * FROM \"main\".\"tracks\" LIMIT 100 OFFSET 0");
    EXPECT_EQ(page_statement(EngineKind::PostgreSQL, "pub\"lic", "a\"b", 100, 200),
              "SELECT * FROM \"pub\"\"lic\".\"a\"\"b\" LIMIT 100 OFFSET 200");
    EXPECT_EQ(page_statement(EngineKind::MySQL, "shop", "a`b", 5, 10), "SELECT * FROM `shop`.`a``b` LIMIT 5 OFFSET 10");
}

// Waits until the worker has put the statement's cancel handle in the slot.
bool cancel_when_running(WorkerHandle& worker, const QueryIdentity& identity) {
    // The worker fills the slot only once it starts the statement, so cancel is retried every
    // millisecond for up to 10 seconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (worker.cancel(identity)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(WorkerCancel, InterruptsTheRunningSqliteStatement) {
    auto worker = WorkerHandle::start();
    auto request = sample_request();
    worker.send(command::Connect{request});
    worker.send(command::RunStatement{kLongCount, request.id, 7});
    // Neither identity matches generation 7 on this connection, so cancel finds nothing, whether
    // or not the statement has started yet.
    EXPECT_FALSE(worker.cancel(QueryIdentity{request.id, 6})) << "another generation finds nothing";
    EXPECT_FALSE(worker.cancel(QueryIdentity{Uuid::random_v4(), 7})) << "another connection finds nothing";
    ASSERT_TRUE(cancel_when_running(worker, QueryIdentity{request.id, 7}));
    // The successful cancel emptied the slot, so a repeat for the same identity returns false.
    EXPECT_FALSE(worker.cancel(QueryIdentity{request.id, 7})) << "a second cancel finds the slot empty";
    auto events = worker.drain();
    ASSERT_EQ(events.size(), 2u);
    auto finished = take<event::QueryFinished>(events[1]);
    ASSERT_FALSE(finished.outcome.ok());
    EXPECT_EQ(finished.outcome.error(), "interrupted");

    // The connection stays usable, and a finished statement has nothing left to cancel.
    worker.send(command::RunStatement{"SELECT 1", request.id, 8});
    auto after = worker.drain();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_TRUE(take<event::QueryFinished>(after[0]).outcome.ok());
    // Generation 8 has already finished, so its slot is empty.
    EXPECT_FALSE(worker.cancel(QueryIdentity{request.id, 8}));
}

TEST(WorkerShutdown, DropWaitsForTheRunningStatement) {
    TempDir dir;
    auto path = (dir.path / "slow.db").string();
    auto request = sqlite_request(path);
    {
        auto worker = WorkerHandle::start();
        worker.send(command::Connect{request});
        worker.send(command::RunStatement{
            "CREATE TABLE filled AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300000) "
            "SELECT i FROM n",
            request.id, 1});
        // Dropped at once: Shutdown queues behind the statement.
    }
    // The file is reopened directly, without a worker, to read what the dropped worker wrote.
    auto engine = open_sqlite_path(path);
    ASSERT_TRUE(engine.ok());
    auto count = execute_sqlite(engine.value(), "SELECT count(*) FROM filled");
    ASSERT_TRUE(count.ok()) << count.error();
    EXPECT_EQ(count->rows[0][0], CellValue{std::int64_t{300000}});
}

TEST(WorkerHandle, PollNeverBlocksAndCountsAnswers) {
    auto worker = WorkerHandle::start();
    // On an idle worker, poll returns empty at once instead of waiting.
    EXPECT_TRUE(worker.poll().empty());
    worker.send(command::RunStatement{"SELECT 1", Uuid::random_v4(), 1});
    std::vector<WorkerEvent> events;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The loop polls every millisecond for up to 10 seconds until the single answer arrives.
    while (events.empty() && std::chrono::steady_clock::now() < deadline) {
        events = worker.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(events.size(), 1u);
    EXPECT_EQ(worker.in_flight(), 0u);
}

}  // namespace
}  // namespace dbc

namespace dbc {
namespace {

// Reads the comm entry of each thread under /proc/self/task. That entry holds the thread's name,
// so this works only on Linux.
bool thread_named(const std::string& name) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        std::getline(comm, line);
        if (line == name) return true;
    }
    return false;
}

TEST(WorkerHandle, ThreadIsNamedAndJoinedOnDrop) {
    {
        auto worker = WorkerHandle::start();
        worker.send(command::RunStatement{"SELECT 1", Uuid::random_v4(), 1});
        worker.drain();
        EXPECT_TRUE(thread_named("db-worker"));
    }
    // Once the handle's scope ends, no thread with that name is left, which shows the drop joined
    // the worker thread.
    EXPECT_FALSE(thread_named("db-worker"));
}

}  // namespace
}  // namespace dbc
