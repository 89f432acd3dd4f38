// Start states: the options, the environment of the demonstration workspace and the sidebar
// rule, as the chooser builds them.
#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace dbc {
namespace {

using test::Shell;

// Each case gives the command-line options and environment, then the expected connection count,
// held statement, error status and pinned pill. Demo mode holds exactly when the three sample
// connections are present.
TEST(StartState, OptionsAndEnvironmentDecideTheFirstWindow) {
    struct Case {
        std::vector<std::string> options;
        std::map<std::string, std::string> env;
        std::size_t connections;
        std::optional<std::string> pending;
        bool error;
        bool pinned;
    };
    // "--empty" overrides every other option and the variables. Of "--confirm" and "--status", the
    // first one listed wins. With no options, a DB_CLIENT_CONFIRM key, even with an empty value,
    // holds "DELETE FROM tracks", and DB_CLIENT_ERROR sets an error status.
    const Case cases[] = {
        {{}, {}, 3, std::nullopt, false, false},
        {{"--empty"}, {{"DB_CLIENT_ERROR", "1"}, {"DB_CLIENT_CONFIRM", "1"}}, 0, std::nullopt, false, false},
        {{"--confirm", "--empty"}, {}, 0, std::nullopt, false, false},  // "--empty" is tested first
        {{"--confirm"}, {}, 3, "DROP TABLE albums;", false, false},
        {{"--status"}, {}, 3, std::nullopt, false, true},
        {{"--status", "--confirm"}, {}, 3, std::nullopt, false, true},   // the first option present decides
        {{}, {{"DB_CLIENT_CONFIRM", ""}, {"DB_CLIENT_ERROR", "yes"}}, 3, "DELETE FROM tracks", true, false},
    };
    for (const Case& c : cases) {
        Shell shell(c.options, {1280, 800}, c.env);
        DbClientApp& ws = shell.ws();
        // The trace labels any failure with the options of its case, since all the cases share one
        // loop.
        SCOPED_TRACE(::testing::PrintToString(c.options));
        EXPECT_EQ(ws.session().connections.size(), c.connections);
        EXPECT_EQ(ws.workspace.pending_confirmation, c.pending);
        EXPECT_EQ(std::holds_alternative<StatusError>(ws.session().status), c.error);
        EXPECT_EQ(ws.pill.pinned, c.pinned);
        EXPECT_EQ(ws.workspace.demo_mode, c.connections == 3);
    }
}

TEST(StartState, DemonstrationWorkspaceIsConnectedWithTheSampleResult) {
    Shell shell;
    const Session& s = shell.ws().session();
    EXPECT_TRUE(s.connected);
    EXPECT_EQ(s.active, 0u);
    ASSERT_TRUE(s.query_result);
    EXPECT_FALSE(s.query_result->rows.empty());
    EXPECT_EQ(s.tab, ResultsTab::Query);
    // rfind with position 0 works as a prefix test: it returns 0 only when the editor text starts
    // with the sample query.
    EXPECT_EQ(shell.ws().editor.editor().text().rfind("SELECT al.title AS album", 0), 0u) << "the sample query is in the editor";
}

TEST(StartState, TableAndTabVariables) {
    // An unknown DB_CLIENT_TABLE falls back to the first table, "albums". DB_CLIENT_TAB=data also
    // loads that table's first page at launch.
    Shell unknown({}, {1280, 800}, {{"DB_CLIENT_TABLE", "no_such_table"}, {"DB_CLIENT_TAB", "data"}});
    const Session& s = unknown.ws().session();
    ASSERT_TRUE(s.selected_relation);
    EXPECT_EQ(s.selected_relation->relation, "albums") << "an unknown name leaves the first table selected";
    EXPECT_EQ(s.tab, ResultsTab::Data);
    ASSERT_TRUE(s.table_page) << "the Data tab shows the first rows at once";
    EXPECT_FALSE(s.table_page->rows.empty());

    Shell tracks({}, {1280, 800}, {{"DB_CLIENT_TABLE", "tracks"}, {"DB_CLIENT_TAB", "structure"}});
    EXPECT_EQ(tracks.ws().session().selected_relation->relation, "tracks");
    EXPECT_EQ(tracks.ws().session().tab, ResultsTab::Structure);

    // A tab value that is not recognised leaves the window on Query.
    Shell other({}, {1280, 800}, {{"DB_CLIENT_TAB", "anything"}});
    EXPECT_EQ(other.ws().session().tab, ResultsTab::Query);
}

TEST(StartState, SidebarRuleFollowsTheLaunchWidth) {
    // The threshold is 820: 819 starts hidden and 820 starts shown. Progress is already 0 or 1, so
    // nothing animates at launch.
    for (auto [width, shown] : {std::pair{819.0, false}, std::pair{820.0, true}, std::pair{1280.0, true}}) {
        Shell shell({}, {width, 700});
        EXPECT_EQ(shell.ws().sidebar.choice, shown ? SidebarChoice::Shown : SidebarChoice::Hidden) << width;
        EXPECT_EQ(shell.ws().sidebar.progress(), shown ? 1 : 0) << width;
    }
    // No --size counts as 1280 wide.
    test::ensure_qt_app();
    mergedoc::Document doc;
    kesu_ui::App app(doc);
    auto ws = choose_start_state(kesu_ui::launch::LaunchArgs{}, app, test::env_of({}));
    EXPECT_EQ(ws->sidebar.choice, SidebarChoice::Shown);
}

// The opening status is not shown. Any new status text shows the pill and keeps asking for frames
// until 3200 ms plus one more frame have passed, after which the pill is gone and the window is
// idle.
TEST(StatusPill, ShowsEachNewTextThenFadesUnlessPinned) {
    Shell shell;
    DbClientApp& ws = shell.ws();
    EXPECT_TRUE(ws.hits.status_pill.is_empty()) << "the state the window opens in is not announced";
    ws.session().status = StatusInfo{"42 rows"};
    shell.frame();
    EXPECT_FALSE(ws.hits.status_pill.is_empty());
    EXPECT_EQ(ws.pill.text, ws.session().status_line_text());
    EXPECT_TRUE(ws.needs_animation_frame()) << "frames keep coming while it is shown and then fades";
    shell.frame(3200);
    shell.frame(16);
    EXPECT_TRUE(ws.hits.status_pill.is_empty());
    EXPECT_FALSE(ws.needs_animation_frame());

    // A pill pinned by --status stays after 10 s and asks for no frames. It sits 12 px in from the
    // bottom-right corner.
    Shell pinned({"--status"});
    EXPECT_FALSE(pinned.ws().hits.status_pill.is_empty());
    pinned.frame(10000);
    EXPECT_FALSE(pinned.ws().hits.status_pill.is_empty()) << "a pinned pill stays";
    EXPECT_FALSE(pinned.ws().needs_animation_frame()) << "and asks for no frames";
    const kesu_ui::Rect& b = pinned.ws().regions.bounds;
    EXPECT_EQ(pinned.ws().hits.status_pill.x1, b.x1 - 12);
    EXPECT_EQ(pinned.ws().hits.status_pill.y1, b.y1 - 12);
}

}  // namespace
}  // namespace dbc
