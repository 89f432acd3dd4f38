/*
 * Exercises the Session state machine against the built-in sample and temporary SQLite files.
 * Requests such as connect, run_query and browse return at once, and the tests call drain to take
 * in the worker's answers, so checks made before drain see the in-between working state. Answers
 * are matched to the connection and generation that sent them. The tests cover stale answers being
 * dropped, refused overlapping runs, exhausted generations, cancellation, history capped at twenty
 * entries, catalog refresh after DDL, and passwords held in the session's map rather than in the
 * profiles.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <thread>

#include "session/session.h"
#include "session/sample_profiles.h"

namespace dbc {
namespace {

// A recursive count up to four billion runs long enough to be cancelled mid-way; the bound only
// keeps the statement busy, and no result is expected from it.
const std::string kLongCount =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4000000000) SELECT count(*) FROM n";

struct TempDir {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("dbc-session-" + Uuid::random_v4().to_string());
    TempDir() { std::filesystem::create_directories(path); }
    ~TempDir() { std::filesystem::remove_all(path); }
};

// A SQLite profile pointing at a path; an empty path produces the missing-file-path error case.
ConnectionProfile file_profile(const std::string& name, const std::filesystem::path& path) {
    auto profile = make_profile(EngineKind::SQLite, name);
    profile.file_path = path.string();
    return profile;
}

// A session connected to the built-in sample.
Session sample_session() {
    // connect() only sends the request; drain() brings the answer in, so the returned session is
    // connected.
    Session session = Session::start();
    session.connections.push_back(sample_connection());
    session.connect();
    session.drain();
    return session;
}

void run_and_wait(Session& session, const std::string& sql) {
    session.run_query(sql);
    session.drain();
}

// Cancel only succeeds once the worker has taken the statement up.
bool cancel_when_running(Session& session) {
    // Polls cancel() every millisecond for up to ten seconds, because a call made before the
    // worker picks up the statement returns false.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (session.cancel()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Without any connection, run_query sets an error and sends nothing, and connect() leaves the
// session disconnected with nothing in flight.
TEST(Session, StartsEmptyAndIdle) {
    Session session = Session::start();
    EXPECT_EQ(session.status, SessionStatus{StatusIdle{}});
    EXPECT_EQ(session.page_size, 100u);
    EXPECT_EQ(session.tab, ResultsTab::Query);
    EXPECT_EQ(session.status_line_text(), "No connection  \u00B7  ready");
    session.run_query("SELECT 1");
    EXPECT_EQ(session.status, SessionStatus{StatusError{"No live connection"}});
    EXPECT_EQ(session.worker.in_flight(), 0u) << "nothing is sent without an active connection";
    session.connect();
    EXPECT_FALSE(session.connected);
    EXPECT_EQ(session.worker.in_flight(), 0u);
}

// Before drain the status is the working message. Afterwards the sample is connected with an idle
// status rather than an info message, and albums is selected.
TEST(Session, ConnectingTheSampleIsQuietAndSelectsTheFirstTable) {
    Session session = Session::start();
    session.connections.push_back(sample_connection());
    session.connect();
    EXPECT_EQ(session.status, SessionStatus{StatusWorking{"Connecting to Sample \u00B7 chinook\u2026"}});
    session.drain();
    EXPECT_TRUE(session.connected);
    EXPECT_TRUE(session.connections[0].connected);
    EXPECT_EQ(session.status, SessionStatus{StatusIdle{}});
    EXPECT_EQ(session.selected_relation, (RelationRef{"main", "albums"}));
    EXPECT_EQ(session.status_line_text(), "SQLite  \u00B7  Sample \u00B7 chinook  \u00B7  7 tables  \u00B7  ready");
}

// A real file path connects with an info message and selects nothing. An empty path ends in an
// error, and the status line then shows 0 tables.
TEST(Session, ConnectingAFileSaysSoAndAFailureIsAnError) {
    TempDir dir;
    Session session = Session::start();
    session.connections.push_back(file_profile("Local", dir.path / "local.db"));
    session.connections.push_back(file_profile("Nowhere", ""));
    session.connect();
    session.drain();
    EXPECT_EQ(session.status, SessionStatus{StatusInfo{"Connected to Local"}});
    EXPECT_FALSE(session.selected_relation.has_value());

    session.active = 1;
    session.connect();
    session.drain();
    EXPECT_FALSE(session.connected);
    EXPECT_FALSE(session.connections[1].connected);
    EXPECT_EQ(session.status, SessionStatus{StatusError{"SQLite connection has no file path"}});
    EXPECT_EQ(session.status_line_text(), "SQLite  \u00B7  Nowhere  \u00B7  0 tables  \u00B7  error");
}

// A stored result raises result_generation to 1 and clears running and last_sql. It also adds one
// history entry whose summary becomes the status text: 6 genres give "6 rows · ".
TEST(Session, StoresResultsWithGenerationsAndHistory) {
    Session session = sample_session();
    run_and_wait(session, "SELECT name FROM genres ORDER BY genre_id");
    ASSERT_TRUE(session.query_result.has_value());
    EXPECT_EQ(session.query_result->rows.size(), 6u);
    EXPECT_EQ(session.result_generation, 1u);
    EXPECT_FALSE(session.running.has_value());
    EXPECT_TRUE(session.last_sql.empty());
    ASSERT_EQ(session.history.size(), 1u);
    const auto& entry = session.history.entries()[0];
    EXPECT_EQ(entry.sql, "SELECT name FROM genres ORDER BY genre_id");
    EXPECT_EQ(entry.generation, 1u);
    EXPECT_EQ(entry.connection_id, session.connections[0].id);
    EXPECT_EQ(session.status, SessionStatus{StatusInfo{entry.summary}});
    EXPECT_TRUE(entry.summary.starts_with("6 rows \u00B7 "));
}

// The failing statement leaves generation 1 and the single history entry in place, so only
// successes are recorded.
TEST(Session, AFailedStatementKeepsThePreviousResultAndHistory) {
    Session session = sample_session();
    run_and_wait(session, "SELECT 1");
    run_and_wait(session, "SELECT * FROM nowhere");
    EXPECT_EQ(session.status, SessionStatus{StatusError{"no such table: nowhere"}});
    ASSERT_TRUE(session.query_result.has_value());
    EXPECT_EQ(session.query_result->rows[0][0], CellValue{std::int64_t{1}});
    EXPECT_EQ(session.result_generation, 1u);
    EXPECT_EQ(session.history.size(), 1u);
}

// The refused second run does not take a generation: next_generation stays at 1 and running keeps
// the first identity until its answer is drained.
TEST(Session, ASecondRunWhileOneRunsIsRefusedWithoutDisturbingTheFirst) {
    Session session = sample_session();
    session.run_query("SELECT count(*) FROM tracks");
    auto first = session.running;
    session.run_query("SELECT 2");
    EXPECT_EQ(session.status, SessionStatus{StatusError{"A query is already running"}});
    EXPECT_EQ(session.running, first);
    EXPECT_EQ(session.next_generation, 1u);
    session.drain();
    ASSERT_TRUE(session.query_result.has_value());
    EXPECT_EQ(session.query_result->rows[0][0], CellValue{std::int64_t{15}});
    EXPECT_EQ(session.history.entries().back().sql, "SELECT count(*) FROM tracks");
}

// With next_generation at the largest uint64, the run is refused with an error instead of
// starting, and nothing becomes running.
TEST(Session, GenerationsRunOut) {
    Session session = sample_session();
    session.next_generation = std::numeric_limits<std::uint64_t>::max();
    session.run_query("SELECT 1");
    EXPECT_EQ(session.status, SessionStatus{StatusError{"Query identity space exhausted; restart Database Client"}});
    EXPECT_FALSE(session.running.has_value());
}

TEST(SessionCancel, NothingRunningReturnsFalseAndLeavesTheStatus) {
    Session session = sample_session();
    session.status = StatusInfo{"kept"};
    EXPECT_FALSE(session.cancel());
    EXPECT_EQ(session.status, SessionStatus{StatusInfo{"kept"}});
}

// After a result at generation 1, a long count is cancelled. The first cancel succeeds and a
// second returns false; after drain nothing of the cancelled run is stored, and the status line is
// back to ready.
TEST(SessionCancel, ACancelledStatementLeavesNoTrace) {
    Session session = sample_session();
    run_and_wait(session, "SELECT 1");
    session.run_query(kLongCount);
    ASSERT_TRUE(cancel_when_running(session));
    EXPECT_EQ(session.status, SessionStatus{StatusWorking{"Cancelling query\u2026"}});
    EXPECT_FALSE(session.cancel()) << "the statement's handle was taken by the first cancel";
    session.drain();
    EXPECT_EQ(session.status, SessionStatus{StatusIdle{}});
    EXPECT_EQ(session.status_line_text(), "SQLite  \u00B7  Sample \u00B7 chinook  \u00B7  7 tables  \u00B7  ready");
    EXPECT_FALSE(session.running.has_value());
    EXPECT_FALSE(session.cancelling.has_value());
    EXPECT_EQ(session.result_generation, 1u);
    EXPECT_EQ(session.query_result->rows[0][0], CellValue{std::int64_t{1}});
    EXPECT_EQ(session.history.size(), 1u);

    // The connection is usable again at once.
    run_and_wait(session, "SELECT 3");
    EXPECT_EQ(session.query_result->rows[0][0], CellValue{std::int64_t{3}});
}

// Drives apply directly with a hand-built QueryFinished for an identity that is both running and
// being cancelled. The result and history are discarded, but the catalog it carries is still
// taken, and the albums selection stays even though the new catalog has no such table.
TEST(SessionCancel, AStatementThatFinishedBeforeItsCancelStillRefreshesTheCatalog) {
    Session session = sample_session();
    QueryIdentity identity{session.connections[0].id, 5};
    session.running = identity;
    session.cancelling = identity;
    // One schema holding a single relation named "fresh", with the remaining RelationInfo fields
    // left empty.
    Catalog refreshed{{SchemaInfo{"main", {RelationInfo{std::nullopt, "fresh", {}, {}, {}, false}}}}};
    QueryResult done;
    done.affected_rows = 0;
    session.apply(event::QueryFinished{done, refreshed, identity.connection_id, identity.generation});
    EXPECT_EQ(session.status, SessionStatus{StatusIdle{}});
    EXPECT_FALSE(session.query_result.has_value());
    EXPECT_TRUE(session.history.empty());
    EXPECT_EQ(session.catalog, refreshed);
    EXPECT_EQ(session.selected_relation, (RelationRef{"main", "albums"})) << "the selection stays";
}

// The count is sent to the sample, then active moves to the other file before drain. The count's
// answer is dropped, so no result, generation or history entry appears, while last_sql still holds
// its text.
TEST(SessionStale, AnAnswerForAConnectionNoLongerActiveIsDropped) {
    TempDir dir;
    Session session = sample_session();
    session.connections.push_back(file_profile("Other", dir.path / "other.db"));
    session.run_query("SELECT count(*) FROM tracks");
    session.active = 1;
    session.connect();
    session.drain();
    EXPECT_EQ(session.status, SessionStatus{StatusInfo{"Connected to Other"}});
    EXPECT_FALSE(session.query_result.has_value());
    EXPECT_EQ(session.result_generation, 0u);
    EXPECT_TRUE(session.history.empty());
    EXPECT_TRUE(session.last_sql.size() > 0) << "the stale statement's text is only taken by a stored result";
}

// Of two browse requests only the later one, genres, is stored, giving page_generation 1 and 6
// rows. A browse of a missing table sets an error and leaves page_generation unchanged.
TEST(SessionStale, PagesForAnotherRelationOrOffsetAreDropped) {
    Session session = sample_session();
    session.browse("main", "tracks");
    session.browse("main", "genres");
    session.drain();
    ASSERT_TRUE(session.table_page.has_value());
    EXPECT_EQ(session.page_generation, 1u) << "only the genres page is stored";
    EXPECT_EQ(session.table_page->rows.size(), 6u);

    session.browse("main", "missing");
    session.drain();
    EXPECT_EQ(session.status, SessionStatus{StatusError{"no such table: main.missing"}});
    EXPECT_EQ(session.page_generation, 1u);
}

// Reconnecting to the same connection clears running without cancelling, so two statements end up
// in flight. Each answer is filed under its own SQL, and both last_sql and sql_in_flight end
// empty.
TEST(SessionHistory, ALateAnswerAfterAReconnectIsFiledUnderItsOwnStatement) {
    Session session = sample_session();
    session.run_query("SELECT 'first'");
    session.connect();  // same connection again: the first answer is not cancelled
    session.run_query("SELECT 'second'");  // allowed: the reconnect cleared `running`
    session.drain();
    ASSERT_EQ(session.history.size(), 2u);
    EXPECT_EQ(session.history.entries()[0].sql, "SELECT 'first'");
    EXPECT_EQ(session.history.entries()[1].sql, "SELECT 'second'");
    EXPECT_TRUE(session.last_sql.empty());
    EXPECT_TRUE(session.sql_in_flight.empty());
}

TEST(SessionHistory, TwentyOneRunsKeepTheLastTwenty) {
    Session session = sample_session();
    // Run i gets generation i, so after 21 runs the entry with generation 1 has been pushed out of
    // the twenty kept.
    for (int i = 1; i <= 21; ++i) run_and_wait(session, "SELECT " + std::to_string(i));
    ASSERT_EQ(session.history.size(), 20u);
    EXPECT_EQ(session.history.entries().front().sql, "SELECT 2");
    EXPECT_EQ(session.history.entries().back().sql, "SELECT 21");
    Uuid id = session.connections[0].id;
    EXPECT_EQ(session.history.find(id, 1), nullptr);
    ASSERT_NE(session.history.find(id, 21), nullptr);
    EXPECT_EQ(session.history.find(id, 21)->sql, "SELECT 21");
    // Generations must strictly increase along the kept entries.
    for (std::size_t i = 1; i < session.history.size(); ++i)
        EXPECT_LT(session.history.entries()[i - 1].generation, session.history.entries()[i].generation);
}

// DROP TABLE leaves 6 tables in the refreshed catalog while the selection still names albums, and
// the history summary reports affected rows rather than rows.
TEST(SessionCatalog, DdlRefreshesTheCatalogButKeepsTheSelection) {
    Session session = sample_session();
    ASSERT_EQ(session.selected_relation, (RelationRef{"main", "albums"}));
    run_and_wait(session, "DROP TABLE albums");
    EXPECT_EQ(table_count(session.catalog), 6u);
    EXPECT_FALSE(find_relation_by_name(session.catalog, "albums").has_value());
    EXPECT_EQ(session.selected_relation, (RelationRef{"main", "albums"}));
    EXPECT_TRUE(session.history.entries().back().summary.starts_with("0 rows affected"));
}

// sync_connections replaces the list. While the active profile is still present, active follows it
// to its new index and it stays connected. Once it is gone, active falls back to 0, the session
// disconnects, catalog and selection are cleared, and only the removed profile's password is
// forgotten.
TEST(SessionConnections, RemovingTheActiveConnectionFallsBackToTheFirst) {
    Session session = sample_session();
    auto sample = session.connections[0];
    auto other = make_profile(EngineKind::PostgreSQL, "Other");
    auto third = make_profile(EngineKind::MySQL, "Third");
    session.store_password(other.id, "secret");
    session.store_password(sample.id, "gone-with-it");

    session.sync_connections({other, sample});
    EXPECT_EQ(session.active, 1u) << "the active connection moved and is still there";
    EXPECT_TRUE(session.connected);
    EXPECT_TRUE(session.connections[1].connected);
    // The password stored earlier for other is expected on its synced entry.
    EXPECT_EQ(session.connections[0].password, "secret");

    session.sync_connections({other, third});
    EXPECT_EQ(session.active, 0u);
    EXPECT_FALSE(session.connected);
    EXPECT_TRUE(session.catalog.schemas.empty());
    EXPECT_FALSE(session.selected_relation.has_value());
    EXPECT_EQ(session.passwords.count(sample.id), 0u) << "a dropped connection's password is forgotten";
    EXPECT_EQ(session.passwords.at(other.id), "secret");
}

// add_connection moves the password out of the profile into the passwords map, appends the
// profile, makes it active and starts connecting. Storing an empty password afterwards removes the
// map entry.
TEST(SessionConnections, AddConnectionMovesThePasswordAndConnects) {
    TempDir dir;
    Session session = sample_session();
    auto profile = file_profile("Added", dir.path / "added.db");
    profile.password = "hunter2";
    Uuid id = profile.id;
    session.add_connection(profile);
    EXPECT_EQ(session.status, SessionStatus{StatusWorking{"Connecting to Added\u2026"}}) << "the answer comes later";
    session.drain();
    EXPECT_EQ(session.active, 1u);
    EXPECT_TRUE(session.connections[1].password.empty());
    EXPECT_EQ(session.passwords.at(id), "hunter2");
    EXPECT_TRUE(session.connected);
    EXPECT_EQ(session.status, SessionStatus{StatusInfo{"Connected to Added"}});

    session.store_password(id, "");
    EXPECT_EQ(session.passwords.count(id), 0u);
}

}  // namespace
}  // namespace dbc
