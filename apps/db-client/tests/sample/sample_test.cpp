/*
 * Checks the built-in sample SQLite database and the demo session built on it. Small helpers open
 * the sample, run one statement and reduce a result to the text of its first cell, so table-driven
 * cases can compare counts and lists as plain strings. Later tests check the catalog's relation
 * order and column metadata, the canned snippets' row counts and exact text, the demo session's
 * three connections and first result, reconnect and unreachable-server behaviour, and how
 * environment lookups pick the shown table, tab and error status. Environment values are injected
 * through fake_env, except in the last test, which sets real process variables.
 */
#include <gtest/gtest.h>

#include <map>

#include "session/demo_session.h"
#include "engines/sqlite/sample_database.h"
#include "session/sample_profiles.h"
#include "session/snippets.h"

namespace dbc {
namespace {

// Each test calls this for its own engine instead of sharing one across tests.
SqliteEngine open_sample() {
    auto engine = open_sample_database();
    // The error is streamed only when ok() is false; on success an empty string is appended and
    // error() is never called.
    EXPECT_TRUE(engine.ok()) << (engine.ok() ? "" : engine.error());
    return std::move(engine).value();
}

// On failure the test is marked failed with the SQL and its error, and an empty QueryResult comes
// back, so callers keep going and simply see zero rows.
QueryResult run(SqliteEngine& engine, std::string_view sql) {
    auto outcome = execute_sqlite(engine, sql);
    EXPECT_TRUE(outcome.ok()) << sql << ": " << (outcome.ok() ? "" : outcome.error());
    return outcome.ok() ? std::move(outcome).value() : QueryResult{};
}

// Reduces a result to the display text of row 0, column 0. A statement that returns no rows, such
// as a foreign key check that finds nothing, maps to the marker "<no rows>" so it can be compared
// like any other expected string.
std::string single_text(SqliteEngine& engine, std::string_view sql) {
    auto result = run(engine, sql);
    if (result.rows.empty()) return "<no rows>";
    return display_text(result.rows[0][0]);
}

TEST(SampleDatabase, ContentsKeepTheirShape) {
    auto engine = open_sample();
    // Each case is a statement expected to yield a single cell. group_concat and count turn whole
    // tables into one comparable string, and range checks of the form min(x) >= a AND max(x) <= b
    // give 1 only when every value lies inside the bounds. The per-album track counts
    // 3,2,2,2,1,2,2,1 and the per-genre counts 2,3,3,2,2,3 both add up to 15, matching the 15 rows
    // of track_catalog and the tracks row count checked later. The LEFT JOIN with
    // count(i.invoice_id) gives 0 for the customer with no invoices, which is why the list ends in
    // 0.
    struct Case {
        const char* sql;
        const char* expected;
    } cases[] = {
        {"SELECT group_concat(name, ',') FROM (SELECT name FROM genres ORDER BY genre_id)",
         "Rock,Jazz,Electronic,Classical,Hip-Hop,Ambient"},
        {"SELECT count(*) FROM artists", "7"},
        {"SELECT count(*) FROM artists WHERE country IS NULL", "1"},
        {"SELECT min(founded) >= 1976 AND max(founded) <= 2019 FROM artists", "1"},
        {"SELECT count(*) FROM albums", "8"},
        {"SELECT count(*) FROM albums WHERE artist_id = 5", "2"},
        {"SELECT count(DISTINCT artist_id) FROM albums", "7"},
        {"SELECT count(*) FROM albums WHERE rating IS NULL", "1"},
        {"SELECT min(rating) >= 3.9 AND max(rating) <= 4.9 FROM albums", "1"},
        {"SELECT min(release_date) >= '1981' AND max(release_date) < '2023' FROM albums", "1"},
        {"SELECT group_concat(n, ',') FROM (SELECT count(*) AS n FROM tracks GROUP BY album_id ORDER BY album_id)",
         "3,2,2,2,1,2,2,1"},
        {"SELECT group_concat(n, ',') FROM (SELECT count(*) AS n FROM tracks GROUP BY genre_id ORDER BY genre_id)",
         "2,3,3,2,2,3"},
        {"SELECT min(duration_ms) >= 198000 AND max(duration_ms) <= 600000 FROM tracks", "1"},
        {"SELECT count(*) FROM tracks WHERE unit_price NOT IN (0.79, 0.99, 1.29, 1.49)", "0"},
        {"SELECT count(*) FROM tracks WHERE explicit", "2"},
        {"SELECT count(*) FROM tracks WHERE composer IS NULL", "5"},
        {"SELECT count(*) FROM customers", "6"},
        {"SELECT count(*) FROM customers WHERE city IS NULL", "1"},
        {"SELECT count(*) FROM customers WHERE signup_at IS NULL", "1"},
        {"SELECT count(*) FROM customers WHERE email LIKE '%@example.%'", "6"},
        {"SELECT group_concat(n, ',') FROM (SELECT c.customer_id, count(i.invoice_id) AS n FROM customers c "
         "LEFT JOIN invoices i ON i.customer_id = c.customer_id GROUP BY c.customer_id ORDER BY c.customer_id)",
         "2,2,1,1,1,0"},
        {"SELECT min(total) >= 0.79 AND max(total) <= 4.47 FROM invoices", "1"},
        {"SELECT count(*) FROM track_catalog", "15"},
        {"PRAGMA foreign_key_check", "<no rows>"},
    };
    // The SQL is streamed with every mismatch, so one broken case can be told apart from the
    // others.
    for (const auto& c : cases) EXPECT_EQ(single_text(engine, c.sql), c.expected) << c.sql;
}

// Expects the view first and then the tables in alphabetical order, then checks metadata of single
// relations by their position in that order.
TEST(SampleDatabase, CatalogListsTheViewThenTheTables) {
    auto engine = open_sample();
    auto catalog = load_sqlite_catalog(engine);
    ASSERT_TRUE(catalog.ok());
    // at(0) throws instead of reading past an empty schema list; only the first schema is
    // inspected.
    const auto& relations = catalog->schemas.at(0).relations;
    std::vector<std::string> names;
    for (const auto& relation : relations) names.push_back(relation.name);
    EXPECT_EQ(names, (std::vector<std::string>{"track_catalog", "albums", "artists", "customers", "genres", "invoices",
                                               "tracks"}));
    EXPECT_TRUE(relations[0].is_view);
    EXPECT_EQ(relations[0].columns.size(), 6u);

    // relations[6] is tracks only because of the order asserted above; if that order changes,
    // these positional checks read a different relation.
    const auto& tracks = relations[6];
    EXPECT_EQ(tracks.row_count, 15);
    std::map<std::string, ColumnKind> kinds;
    // Columns are keyed by name, so the kind checks don't depend on column order, unlike the
    // default_value check, which uses position 5.
    for (const auto& column : tracks.columns) kinds[column.name] = column.kind;
    EXPECT_EQ(kinds["unit_price"], ColumnKind::Numeric);
    EXPECT_EQ(kinds["explicit"], ColumnKind::Boolean);
    // The default is compared as its text, "0.99", not as a number.
    EXPECT_EQ(tracks.columns[5].default_value, "0.99");
    // Whole IndexInfo values are compared in this order, so the genre index must be listed before
    // the album index.
    EXPECT_EQ(tracks.indexes, (std::vector<IndexInfo>{{"idx_tracks_genre", {"genre_id"}, false},
                                                       {"idx_tracks_album", {"album_id"}, false}}));
    EXPECT_EQ(tracks.foreign_keys.size(), 2u);
    EXPECT_EQ(relations[1].columns[3].kind, ColumnKind::Temporal) << "albums.release_date";
    EXPECT_TRUE(relations[4].indexes.empty()) << "genres' UNIQUE index is SQLite's own";
}

// Every snippet is run and its row count stored under its name; a snippet that fails records a
// failure through run and counts as 0 rows.
TEST(SampleDatabase, SnippetsRun) {
    auto engine = open_sample();
    std::map<std::string_view, std::size_t> rows;
    for (const auto& snippet : kSnippets) rows[snippet.name] = run(engine, snippet.sql).rows.size();
    EXPECT_EQ(rows["Top tracks by price"], 15u);
    EXPECT_EQ(rows["Albums with artist"], 8u);
    EXPECT_EQ(rows["Revenue by customer"], 6u);
    EXPECT_EQ(rows["Catalog view"], 15u);
    EXPECT_EQ(rows["Tracks per genre"], 6u);

    // kSnippets[2] is taken to be the revenue snippet; SnippetTextsAreExact pins its text, so both
    // tests break together if the list is reordered.
    auto revenue = run(engine, kSnippets[2].sql);
    EXPECT_EQ(revenue.columns, (std::vector<std::string>{"customer", "invoices", "spent"}));
    int null_spent = 0;
    // holds_alternative gives a bool, adding 0 or 1 per row. ROUND(SUM(i.total), 2) is NULL for a
    // customer with no invoices, since SQLite's SUM over no rows is NULL, while COUNT gives 0.
    for (const auto& row : revenue.rows) null_spent += std::holds_alternative<NullCell>(row[2]);
    EXPECT_EQ(null_spent, 1);
    // SQLite sorts NULL as the smallest value, so ORDER BY spent DESC puts the customer without
    // invoices last, with a count of 0 and a NULL spent.
    EXPECT_EQ(revenue.rows.back()[1], CellValue{std::int64_t{0}});
    EXPECT_TRUE(std::holds_alternative<NullCell>(revenue.rows.back()[2]));
}

// Pins the snippet count, two names and the full revenue text, including its newlines and
// indentation, so any edit to the text shows up here.
TEST(SampleDatabase, SnippetTextsAreExact) {
    ASSERT_EQ(kSnippets.size(), 5u);
    EXPECT_EQ(kSnippets[0].name, "Top tracks by price");
    EXPECT_EQ(kSnippets[2].sql,
              "SELECT c.first_name || ' ' || c.last_name AS customer,\n"
              "       COUNT(i.invoice_id) AS invoices,\n"
              "       ROUND(SUM(i.total), 2) AS spent\n"
              "FROM customers c\n"
              "LEFT JOIN invoices i ON i.customer_id = c.customer_id\n"
              "GROUP BY c.customer_id\n"
              "ORDER BY spent DESC;");
    EXPECT_EQ(kSnippets[4].name, "Tracks per genre");
}

// Checks the state build_demo_session leaves: three connections with the built-in sample active
// and connected, two server profiles left disconnected, the sample query already run and recorded
// once in history, albums selected and nothing left in flight.
TEST(DemoSession, StartsConnectedWithTheSampleQueryResult) {
    Session session = build_demo_session();
    ASSERT_EQ(session.connections.size(), 3u);
    EXPECT_EQ(session.active, 0u);
    const auto& sample = session.connections[0];
    EXPECT_EQ(sample.name, "Sample \u00B7 chinook");
    EXPECT_TRUE(sample.builtin);
    EXPECT_TRUE(sample.connected);
    EXPECT_EQ(sample.file_path, ":memory:");
    EXPECT_EQ(sample.database, "main");
    EXPECT_TRUE(sample.host.empty());
    EXPECT_EQ(sample.port, 0u);

    const auto& analytics = session.connections[1];
    EXPECT_EQ(analytics.name, "Analytics \u00B7 prod");
    EXPECT_EQ(analytics.engine, EngineKind::PostgreSQL);
    EXPECT_EQ(analytics.port, 5432u);
    EXPECT_EQ(analytics.database, "analytics");
    EXPECT_EQ(analytics.user, "reader");
    EXPECT_FALSE(analytics.connected || analytics.builtin);
    const auto& shop = session.connections[2];
    EXPECT_EQ(shop.name, "Shop \u00B7 staging");
    EXPECT_EQ(shop.engine, EngineKind::MySQL);
    EXPECT_EQ(shop.port, 3306u);
    EXPECT_EQ(shop.database, "shop");
    EXPECT_EQ(shop.user, "app");

    ASSERT_TRUE(session.query_result.has_value());
    const auto& result = *session.query_result;
    EXPECT_EQ(result.columns, (std::vector<std::string>{"album", "artist", "rating", "release_date"}));
    ASSERT_EQ(result.rows.size(), 8u);
    EXPECT_TRUE(std::holds_alternative<NullCell>(result.rows.back()[2])) << "the album without rating comes last";
    EXPECT_EQ(session.history.size(), 1u);
    EXPECT_EQ(session.history.entries()[0].sql, kSampleQuery);
    EXPECT_EQ(session.selected_relation, (RelationRef{"main", "albums"}));
    EXPECT_EQ(session.worker.in_flight(), 0u);
    // Only the prefix up to the row count is compared; the rest of the status line is not checked.
    EXPECT_TRUE(session.status_line_text().starts_with("SQLite  \u00B7  Sample \u00B7 chinook  \u00B7  7 tables  \u00B7  8 rows \u00B7 "));
}

// After dropping albums and reconnecting, the table is expected back with its 8 rows, so a
// reconnect must not reuse the changed database. drain() follows each request, so the checks see
// the answer.
TEST(DemoSession, DroppedTableComesBackOnReconnect) {
    Session session = build_demo_session();
    session.run_query("DROP TABLE albums;");
    session.drain();
    EXPECT_FALSE(find_relation_by_name(session.catalog, "albums").has_value());
    session.connect();
    session.drain();
    EXPECT_TRUE(find_relation_by_name(session.catalog, "albums").has_value());
    session.run_query("SELECT count(*) FROM albums");
    session.drain();
    EXPECT_EQ(session.query_result->rows[0][0], CellValue{std::int64_t{8}});
}

// Pointing active at the third profile and connecting must end disconnected with a non-empty error
// message.
TEST(DemoSession, AServerSampleThatCannotBeReachedIsAnErrorStatus) {
    Session session = build_demo_session();
    session.active = 2;  // "Shop · staging": no such server here
    session.connect();
    session.drain();
    EXPECT_FALSE(session.connected);
    EXPECT_TRUE(std::holds_alternative<StatusError>(session.status));
    EXPECT_FALSE(status_message(session.status).empty());
}

// Builds an EnvLookup from a fixed map. The lambda captures the map by value, so it outlives the
// argument. Absent names give nullopt; present ones give their value, even when it is empty.
EnvLookup fake_env(std::map<std::string, std::string> values) {
    return [values](const char* name) -> std::optional<std::string> {
        auto found = values.find(name);
        if (found == values.end()) return std::nullopt;
        return found->second;
    };
}

// Each case starts a fresh demo session and applies one environment. A known table name selects
// that table; an unknown one keeps albums, and an unrecognised tab keeps Query. Every case that
// sets DB_CLIENT_TABLE expects a loaded page (15 rows for tracks and track_catalog, and albums' 8
// rows when the name is unknown); the others expect none.
TEST(DemoEnvironment, TableAndTabChooseWhatTheWorkspaceShows) {
    struct Case {
        std::map<std::string, std::string> env;
        RelationRef selected;
        ResultsTab tab;
        std::size_t page_rows;  // 0: no page requested
    } cases[] = {
        {{}, {"main", "albums"}, ResultsTab::Query, 0},
        {{{"DB_CLIENT_TABLE", "tracks"}}, {"main", "tracks"}, ResultsTab::Query, 15},
        {{{"DB_CLIENT_TABLE", "track_catalog"}, {"DB_CLIENT_TAB", "structure"}},
         {"main", "track_catalog"},
         ResultsTab::Structure,
         15},
        {{{"DB_CLIENT_TABLE", "nothing-like-it"}, {"DB_CLIENT_TAB", "data"}}, {"main", "albums"}, ResultsTab::Data, 8},
        {{{"DB_CLIENT_TAB", "whatever"}}, {"main", "albums"}, ResultsTab::Query, 0},
    };
    for (const auto& c : cases) {
        Session session = build_demo_session();
        apply_demo_selection_env(session, fake_env(c.env));
        EXPECT_EQ(session.selected_relation, c.selected);
        EXPECT_EQ(session.tab, c.tab);
        // Whatever the selection loads, nothing may still be in flight once the call returns.
        EXPECT_EQ(session.worker.in_flight(), 0u);
        if (c.page_rows == 0) {
            EXPECT_FALSE(session.table_page.has_value());
        } else {
            ASSERT_TRUE(session.table_page.has_value());
            EXPECT_EQ(session.table_page->rows.size(), c.page_rows);
        }
    }
}

// With DB_CLIENT_ERROR absent the status stays an info message; once it is set, even to the empty
// string, the status becomes the fixed connection-refused error and the status line ends in
// "error".
TEST(DemoEnvironment, ErrorVariableSetsTheErrorStatus) {
    Session session = build_demo_session();
    apply_demo_error_env(session, fake_env({}));
    EXPECT_TRUE(std::holds_alternative<StatusInfo>(session.status));
    apply_demo_error_env(session, fake_env({{"DB_CLIENT_ERROR", ""}}));
    EXPECT_EQ(session.status, SessionStatus{StatusError{"Connection refused \u2014 retry when the server is reachable"}});
    EXPECT_TRUE(session.status_line_text().ends_with("  \u00B7  error"));
}

// Uses the real process environment: a value holding 0xFF, which is never valid UTF-8, reads as
// unset, a valid value reads back, and a name never set gives nullopt.
TEST(DemoEnvironment, OnlyValidUnicodeCountsAsSet) {
    ::setenv("DBC_TEST_BAD_UTF8", "a\xFF", 1);
    ::setenv("DBC_TEST_GOOD", "ok", 1);
    EXPECT_FALSE(read_process_env("DBC_TEST_BAD_UTF8").has_value());
    EXPECT_EQ(read_process_env("DBC_TEST_GOOD"), "ok");
    EXPECT_FALSE(read_process_env("DBC_TEST_NEVER_SET").has_value());
}

}  // namespace
}  // namespace dbc
