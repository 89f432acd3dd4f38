// Clicks, keys and semantic actions on the window in-process, where the state behind them
// can be read directly.
#include <gtest/gtest.h>

#include "kesu_ui/palette/app_host.h"
#include "actions/encoded_payloads.h"
#include "session/snippets.h"
#include "shell_fixture.h"
#include "state/shared_document.h"

namespace dbc {
namespace {

using kesu_ui::NamedKey;
using test::Shell;

// Builds a modifier set with only Control held, for the Control+Enter shortcut the tests send.
kesu_ui::Modifiers control() {
    kesu_ui::Modifiers m;
    m.control = true;
    return m;
}

// Polls while the session still awaits worker answers, running a frame every 5 ms so answers are
// taken in; it gives up after 500 rounds (about 2.5 s) and always runs one more frame so the last
// answer reaches the painted state.
void wait_for_worker(Shell& shell) {
    for (int i = 0; i < 500 && shell.ws().session().awaiting_answers(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        shell.frame();
    }
    shell.frame();
}

// Tabs are found through the hit lists the last paint recorded: index 1 is Data, 2 is Structure
// and 0 is Query. Only the Data click waits for the worker, because choosing Data starts a page
// fetch.
TEST(ShellInput, TabClicksSwitchTabsAndDataFetchesThePage) {
    Shell shell;
    DbClientApp& ws = shell.ws();
    ASSERT_EQ(ws.hits.tabs.size(), 3u);
    shell.press(ws.hits.tabs[1].second.center());
    EXPECT_EQ(ws.session().tab, ResultsTab::Data);
    wait_for_worker(shell);
    ASSERT_TRUE(ws.session().table_page) << "choosing Data fetches the selected relation's page";
    shell.press(ws.hits.tabs[2].second.center());
    EXPECT_EQ(ws.session().tab, ResultsTab::Structure);
    shell.press(ws.hits.tabs[0].second.center());
    EXPECT_EQ(ws.session().tab, ResultsTab::Query);
}

TEST(ShellInput, RunButtonAndShortcutRunTheEditorText) {
    Shell shell;
    DbClientApp& ws = shell.ws();
    ASSERT_TRUE(shell.act("db.editor.sql", kesu_ui::SetText{"SELECT 1 AS one, 2 AS two"}));
    // The generation is read before the click, so a rise proves that a new result arrived and that
    // the sample result already on screen is not what is being read.
    const auto before = ws.session().result_generation;
    shell.press(ws.hits.run_button.center());
    wait_for_worker(shell);
    EXPECT_GT(ws.session().result_generation, before);
    ASSERT_TRUE(ws.session().query_result);
    EXPECT_EQ(ws.session().query_result->columns, (std::vector<std::string>{"one", "two"}));

    // The second run uses Control+Enter instead of the button; the columns changing to "three"
    // show that the new editor text was run.
    shell.act("db.editor.sql", kesu_ui::SetText{"SELECT 3 AS three"});
    shell.key(NamedKey::Enter, control());
    wait_for_worker(shell);
    EXPECT_EQ(ws.session().query_result->columns, (std::vector<std::string>{"three"}));
}

// With --confirm the window opens holding a DROP TABLE and shows a status region. Control+Enter
// clears the hold at once, before the worker answers, and afterwards the status line no longer
// names the table.
TEST(ShellInput, ControlEnterRunsAHeldStatementWithoutAskingAgain) {
    Shell shell({"--confirm"});
    DbClientApp& ws = shell.ws();
    ASSERT_EQ(ws.workspace.pending_confirmation, "DROP TABLE albums;");
    EXPECT_TRUE(ws.regions.status.height() > 0);
    shell.key(NamedKey::Enter, control());
    EXPECT_FALSE(ws.workspace.pending_confirmation);
    wait_for_worker(shell);
    const std::string line = ws.session().status_line_text();
    EXPECT_EQ(line.find("albums"), std::string::npos) << "the table is gone: " << line;
}

// The held statement takes Escape before the snippet menu does. The first press drops only the
// confirmation and the second closes the menu.
TEST(ShellInput, EscapeDropsOnlyTheHeldStatementFirst) {
    Shell shell({"--confirm"});
    DbClientApp& ws = shell.ws();
    ASSERT_TRUE(shell.act("db.query.snippets"));
    ASSERT_TRUE(ws.snippets_open);
    shell.key(NamedKey::Escape);
    EXPECT_FALSE(ws.workspace.pending_confirmation);
    EXPECT_TRUE(ws.snippets_open);
    shell.key(NamedKey::Escape);
    EXPECT_FALSE(ws.snippets_open);
}

TEST(ShellInput, SnippetRowReplacesTheSharedEditorText) {
    Shell shell;
    DbClientApp& ws = shell.ws();
    shell.press(ws.hits.snippets_button.center());
    ASSERT_TRUE(ws.snippets_open);
    const kesu_ui::Rect& b = ws.hits.snippets_button;
    // Rows are placed from the button: they start 2 px below its bottom edge and are 28 px tall,
    // so 2 + 4 × 28 + 10 lands inside the fifth row, which is kSnippets[4].
    shell.press({b.x0 + 30, b.y1 + 2 + 28 * 4 + 10});  // the fifth row
    EXPECT_FALSE(ws.snippets_open);
    // Both the shared document and the live editor must hold the snippet, so the choice travels
    // through the document and back into the editor.
    EXPECT_EQ(editor_sql(shell.doc()), kSnippets[4].sql);
    EXPECT_EQ(ws.editor.editor().text(), kSnippets[4].sql);

    shell.press(b.center());
    shell.press({900, 600});  // anywhere else closes the menu
    EXPECT_FALSE(ws.snippets_open);
}

// A remove button exists only for the hovered row, tagged with that row's index. Pressing it on
// row 2 leaves two connections. Hovering row 0, the built-in sample, yields no button.
TEST(ShellInput, HoveredServerRowShowsARemoveButtonThatRemovesIt) {
    Shell shell;
    DbClientApp& ws = shell.ws();
    const kesu_ui::Rect row = ws.hits.connections[2].second;
    shell.move(row.center());
    ASSERT_EQ(ws.hits.removes.size(), 1u);
    EXPECT_EQ(ws.hits.removes[0].first, 2u);
    shell.press(ws.hits.removes[0].second.center());
    EXPECT_EQ(ws.session().connections.size(), 2u);

    shell.move(ws.hits.connections[0].second.center());
    EXPECT_TRUE(ws.hits.removes.empty()) << "the built-in sample has no remove button";
}

TEST(ShellInput, ConnectionRowClickConnectsIt) {
    Shell shell;
    DbClientApp& ws = shell.ws();
    shell.act("db.tab:data");
    // Once the worker answers, clicking row 0 makes it the active connection and leaves it
    // connected.
    shell.press(ws.hits.connections[0].second.center());
    wait_for_worker(shell);
    EXPECT_EQ(ws.session().active, 0u);
    EXPECT_TRUE(ws.session().connected);
}

// At 700 px wide the toggled sidebar floats over the Data pill. A press there must go to the
// sidebar, so the tab stays on Query.
TEST(ShellInput, FloatingSidebarKeepsPressesFromTheTabsBeneath) {
    Shell shell({}, {700, 600});
    shell.act("db.sidebar.toggle");
    shell.settle();
    DbClientApp& ws = shell.ws();
    ASSERT_TRUE(ws.sidebar_interactive());
    // The Data pill lies under the floating sidebar.
    const kesu_ui::Point under = ws.hits.tabs[1].second.center();
    ASSERT_TRUE(ws.regions.sidebar.contains(under));
    shell.press(under);
    EXPECT_EQ(ws.session().tab, ResultsTab::Query);
}

// With --empty the run control is absent and the new-connection control stands in. A connection
// that has been added but not opened brings back the run node in its disabled state, and the
// results and remove nodes stay absent.
TEST(ShellAccessibility, RunDisabledAndResultsAbsentWithoutAnOpenConnection) {
    Shell shell({"--empty"});
    EXPECT_FALSE(shell.tree().find("db.query.run")) << "with no connections the empty state stands in";
    EXPECT_TRUE(shell.tree().find("db.new-connection"));

    // A connection arrives through the shared document but is not opened yet.
    ASSERT_TRUE(apply(shell.doc(), act::AddConnection{Uuid::random_v4().to_string(), "Local", "sqlite", "", 0, "", "", ":memory:"}));
    // The commit publishes the change and the frame lets the window read it; without both, the
    // tree would still show the empty state.
    shell.doc().commit();
    shell.frame();
    const kesu_ui::AccessNode tree = shell.tree();
    const kesu_ui::AccessNode* run = tree.find("db.query.run");
    ASSERT_TRUE(run);
    EXPECT_TRUE(run->states.disabled);
    EXPECT_FALSE(tree.find("db.query-results"));
    EXPECT_FALSE(tree.find("db.connection.remove:nothing"));
}

TEST(ShellAccessibility, DividerValueSpeaksTheHeightInWholePixels) {
    Shell shell;
    DbClientApp& ws = shell.ws();
    // 120.4 is spoken as 120, in whole pixels, in both automatic and manual mode.
    ws.divider.editor_height = 120.4;
    ws.divider.automatic = true;
    EXPECT_EQ(ws.divider.value_text(), "Automatic, 120 pixels");
    ws.divider.automatic = false;
    EXPECT_EQ(ws.divider.value_text(), "Manual, 120 pixels");
}

// A connection is added through the palette host and removed through the workspace's own dispatch.
// Both calls are expected to return a false result, and both land in the single dispatcher history
// that the palette also exposes.
TEST(ShellActions, PaletteAndWindowShareOneActionHistory) {
    Shell shell({"--empty"});
    kesu_ui::palette::AppPaletteHost palette(shell.app());
    const std::string id = Uuid::random_v4().to_string();
    ASSERT_FALSE(palette.dispatch_document_action(encode_action(act::AddConnection{id, "From palette", "sqlite", "", 0, "", "", ":memory:"})));
    shell.frame();
    ASSERT_EQ(shell.ws().session().connections.size(), 1u);
    ASSERT_FALSE(shell.ws().workspace.dispatch_action(act::RemoveConnection{id}));
    const auto& history = shell.app().dispatcher().history.entries();
    ASSERT_EQ(history.size(), 2u) << "both dispatches are recorded in the one history";
    EXPECT_EQ(&palette.history(), &shell.app().dispatcher().history);
}

}  // namespace
}  // namespace dbc
