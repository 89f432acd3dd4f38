/*
 * Tests operation handling on the workspace. Each DbClientOperation names a connection id and,
 * depending on the kind, a result generation, schema or table. It is refused with a fixed message
 * when that target is stale, and applied to the session when it is current; error_of() yields
 * "<ok>" for success. Also covers run_sql status reporting, and how destructive editor SQL is held
 * until confirmed or cancelled.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>

#include "actions/editor_text.h"

#include "dispatch/workspace_fixture.h"

namespace dbc::test {
namespace {

// A well-formed id that no listed connection has. It passes parsing and fails the lookup.
const std::string kUnknownId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// Each byte goes through unsigned char, since std::toupper on a negative char is undefined.
std::string to_upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

TEST(ExecuteOperation, RefusalTextsOnTheSampleWorkspace) {
    WorkspaceHarness h(true);
    const std::string active = h.active_id();
    // Index 1 is listed but not active, so every operation naming it is refused as stale.
    const std::string other = h.session().connections[1].id.to_string();  // listed, never connected
    // gen is the current result generation. gen + 100, gen + 1 and gen - 1 all name results that
    // are not current.
    const std::uint64_t gen = h.session().result_generation;
    ASSERT_TRUE(h.session().query_result.has_value());
    ASSERT_TRUE(h.session().connected);
    const std::string schema = h.session().catalog.schemas.at(0).name;

    struct Case {
        DbClientOperation operation;
        std::string message;
    };
    // An empty id is refused as invalid, just like a malformed one. Table names compare
    // case-sensitively: albums exists in the sample catalog, yet "ALBUMS" is refused.
    std::vector<Case> cases{
        {op::Connect{"not-a-uuid"}, "invalid database connection id"},
        {op::RunQuery{"", "SELECT 1"}, "invalid database connection id"},
        {op::Connect{kUnknownId}, "connection is no longer available"},
        {op::RunQuery{other, "SELECT 1"}, "the requested connection is no longer active"},
        {op::RunHistory{active, gen + 100}, "the local history entry is no longer available"},
        {op::RunHistory{other, gen}, "the local history entry is no longer available"},
        {op::BrowseTable{other, schema, "albums"}, "the table's connection is no longer open"},
        {op::BrowseTable{active, schema, "no_such_table"}, "table is no longer available in the active schema"},
        {op::BrowseTable{active, "no_such_schema", "albums"}, "table is no longer available in the active schema"},
        {op::BrowseTable{active, schema, "ALBUMS"}, "table is no longer available in the active schema"},
        {op::ShowResult{active, gen + 1}, "the query result is no longer current"},
        {op::ShowResult{other, gen}, "the query result is no longer current"},
        {op::ExportCsv{active, gen - 1}, "the query result is no longer current"},
        {op::ExportCsv{other, gen}, "the query result is no longer current"},
        {op::FocusCatalog{other, std::nullopt}, "the catalog connection is no longer active"},
        {op::FocusCatalog{active, "no_such_schema"}, "schema is no longer available in the active catalog"},
    };
    for (const auto& c : cases) {
        // The operation's JSON labels any failing case in the output.
        EXPECT_EQ(error_of(h.run(c.operation)), c.message) << operation_to_json(c.operation);
    }
    // Refusals change nothing.
    EXPECT_TRUE(h.session().connected);
    EXPECT_EQ(h.session().result_generation, gen);
    EXPECT_FALSE(h.ws().pending_export.is_pending());
    EXPECT_EQ(h.session().worker.in_flight(), 0u);
}

TEST(ExecuteOperation, SuccessfulOperationsOnTheSampleWorkspace) {
    WorkspaceHarness h(true);
    const std::string active = h.active_id();
    const std::string schema = h.session().catalog.schemas.at(0).name;

    // The sidebar is hidden first, so the check shows that FocusCatalog opens it. Without a schema
    // nothing is expanded; with one, that schema is.
    h.ws().sidebar_shown = false;
    ASSERT_EQ(error_of(h.run(op::FocusCatalog{active, std::nullopt})), "<ok>");
    EXPECT_TRUE(h.ws().sidebar_shown);
    EXPECT_TRUE(h.ws().expanded_schemas.empty());
    ASSERT_EQ(error_of(h.run(op::FocusCatalog{active, schema})), "<ok>");
    EXPECT_TRUE(h.ws().expanded_schemas.count(schema));

    h.session().tab = ResultsTab::Data;
    // ShowResult with the current generation switches the tab from Data back to Query.
    ASSERT_EQ(error_of(h.run(op::ShowResult{active, h.session().result_generation})), "<ok>");
    EXPECT_EQ(h.session().tab, ResultsTab::Query);

    ASSERT_EQ(error_of(h.run(op::BrowseTable{active, schema, "tracks"})), "<ok>");
    h.settle();
    EXPECT_EQ(h.session().selected_relation, (RelationRef{schema, "tracks"}));
    EXPECT_EQ(h.session().tab, ResultsTab::Query) << "browsing does not switch tabs";
    ASSERT_TRUE(h.session().table_page.has_value());

    // A history entry runs again and appends a new entry; the old one stays.
    std::uint64_t first = h.session().history.entries().front().generation;
    ASSERT_EQ(error_of(h.run(op::RunHistory{active, first})), "<ok>");
    h.settle();
    EXPECT_EQ(h.session().history.size(), 2u);
    EXPECT_EQ(h.session().history.entries().back().sql, h.session().history.entries().front().sql);

    // Ids parse in any letter case.
    ASSERT_EQ(error_of(h.run(op::Connect{to_upper(active)})), "<ok>");
    h.settle();
    EXPECT_TRUE(h.session().connected);

    // After a reconnect the result is gone but the generation stays.
    EXPECT_EQ(error_of(h.run(op::ExportCsv{active, h.session().result_generation})), "there is no query result to export");
    // An UPDATE gives a result, but not a row-returning one, so export is refused with a different
    // message.
    ASSERT_EQ(error_of(h.run(op::RunQuery{active, "UPDATE albums SET rating = rating"})), "<ok>");
    h.settle();
    ASSERT_TRUE(h.session().query_result.has_value());
    EXPECT_EQ(error_of(h.run(op::ExportCsv{active, h.session().result_generation})),
              "only row-returning query results can be exported as CSV");
}

// Two SQLite connections are added through actions: one with a file, and one with an empty path
// that cannot open.
TEST(ExecuteOperation, InactiveAndUnconnectedConnections) {
    TempDir dir;
    WorkspaceHarness h(false);
    auto file = (dir.path() / "a.db").string();
    const std::string file_id = "11111111-1111-4111-8111-111111111111";
    const std::string broken_id = "22222222-2222-4222-8222-222222222222";
    ASSERT_FALSE(h.ws().dispatch_action(act::AddConnection{file_id, "File", "sqlite", "", 0, "", "", file}));
    ASSERT_FALSE(h.ws().dispatch_action(act::AddConnection{broken_id, "No file", "sqlite", "", 0, "", "", ""}));
    h.ws().update();

    ASSERT_EQ(error_of(h.run(op::Connect{file_id})), "<ok>");
    h.settle();
    ASSERT_TRUE(h.session().connected);
    ASSERT_EQ(error_of(h.run(op::RunQuery{file_id, "SELECT 1 AS one"})), "<ok>");
    h.settle();
    ASSERT_EQ(h.session().history.size(), 1u);
    std::uint64_t gen = h.session().result_generation;

    // The second connection cannot open: it is active but not connected.
    ASSERT_EQ(error_of(h.run(op::Connect{broken_id})), "<ok>");
    h.settle();
    ASSERT_FALSE(h.session().connected);
    ASSERT_TRUE(std::holds_alternative<StatusError>(h.session().status));
    EXPECT_EQ(error_of(h.run(op::RunQuery{broken_id, "SELECT 1"})), "connect to this database before running SQL");
    // BrowseTable asks for an open connection, so the active but unconnected one still gets the
    // "not open" text.
    EXPECT_EQ(error_of(h.run(op::BrowseTable{broken_id, "main", "t"})), "the table's connection is no longer open");
    // The first one was connected before, but is no longer active.
    EXPECT_EQ(error_of(h.run(op::RunQuery{file_id, "SELECT 1"})), "the requested connection is no longer active");
    // For the same inactive id, RunHistory reports a different text than RunQuery does.
    EXPECT_EQ(error_of(h.run(op::RunHistory{file_id, gen})), "the history entry's connection is no longer open");
    EXPECT_EQ(error_of(h.run(op::ShowResult{file_id, gen})), "the query result is no longer current");
}

// With no connection at all the status text is capitalised. With an active but unconnected one, it
// matches the operation's refusal text.
TEST(RunSql, ReportsThroughTheStatus) {
    WorkspaceHarness h(false);
    h.ws().run_sql("SELECT 1");
    EXPECT_EQ(h.session().status, SessionStatus(StatusError{"Connect to a database before running SQL"}));

    ASSERT_FALSE(h.ws().dispatch_action(act::AddConnection{"33333333-3333-4333-8333-333333333333", "Nothing", "sqlite",
                                                           "", 0, "", "", ""}));
    h.ws().update();
    h.ws().run_sql("SELECT 1");
    EXPECT_EQ(h.session().status, SessionStatus(StatusError{"connect to this database before running SQL"}));
}

// The sample query runs straight through and raises the generation by one. A DELETE is held in
// pending_confirmation, exactly as written, until confirm_pending sends it or cancel_pending drops
// it.
TEST(RunSql, TheGuardHoldsDestructiveEditorText) {
    WorkspaceHarness h(true);
    h.ws().update();
    ASSERT_FALSE(editor_sql(h.document).empty()) << "the demonstration puts the sample query in the editor";
    const std::uint64_t before = h.session().result_generation;
    h.ws().run_editor_text();
    h.settle();
    EXPECT_FALSE(h.ws().pending_confirmation.has_value());
    EXPECT_EQ(h.session().result_generation, before + 1);

    const std::string text = "  DELETE FROM tracks WHERE track_id < 0 -- none\n";
    ASSERT_TRUE(set_editor_sql(h.document, text).ok());
    h.ws().run_editor_text();
    ASSERT_EQ(h.ws().pending_confirmation, std::optional<std::string>(text)) << "held exactly as written";
    EXPECT_EQ(h.session().worker.in_flight(), 0u) << "nothing is sent while the statement is held";
    h.ws().cancel_pending();
    EXPECT_FALSE(h.ws().pending_confirmation.has_value());

    h.ws().run_editor_text();
    h.ws().confirm_pending();
    EXPECT_FALSE(h.ws().pending_confirmation.has_value());
    h.settle();
    // before + 2 counts the sample run and the confirmed DELETE. The cancelled attempt added
    // nothing.
    EXPECT_EQ(h.session().result_generation, before + 2);
    EXPECT_EQ(h.session().history.entries().back().sql, text);
}

}  // namespace
}  // namespace dbc::test
