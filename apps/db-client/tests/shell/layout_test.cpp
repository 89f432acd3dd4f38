// Placement as a paint records it: the sidebar threshold, the editor height clamps, the
// toolbar buttons and the empty workspace.
#include <gtest/gtest.h>

#include "shell_fixture.h"

namespace dbc {
namespace {

using kesu_ui::Rect;
using test::Shell;

// At 819 px the sidebar starts hidden to the left of x = 0, with the main area from 0 and a toggle
// shown. Once toggled, it floats 268 px wide over the full main area, with a scrim across the
// whole window.
TEST(ShellLayout, SidebarFloatsBelow820AndDocksFrom820) {
    Shell narrow({}, {819, 800});
    EXPECT_EQ(narrow.ws().regions.main.x0, 0);
    EXPECT_TRUE(narrow.ws().regions.scrim.is_empty()) << "starts hidden";
    EXPECT_LE(narrow.ws().regions.sidebar.x1, 0.0);
    EXPECT_FALSE(narrow.ws().hits.sidebar_toggle.is_empty());

    ASSERT_TRUE(narrow.act("db.sidebar.toggle"));
    narrow.settle();
    const ShellRegions& r = narrow.ws().regions;
    EXPECT_EQ(r.main, (Rect{0, 0, 819, 800})) << "the sidebar floats over the main area";
    EXPECT_EQ(r.scrim, (Rect{0, 0, 819, 800}));
    EXPECT_EQ(r.sidebar, (Rect{0, 0, 268, 800}));

    // From 820 px the sidebar docks: the main area begins at 268, and there is no scrim and no
    // toggle.
    Shell wide({}, {820, 800});
    EXPECT_EQ(wide.ws().regions.sidebar, (Rect{0, 0, 268, 800}));
    EXPECT_EQ(wide.ws().regions.main.x0, 268);
    EXPECT_TRUE(wide.ws().regions.scrim.is_empty());
    EXPECT_TRUE(wide.ws().hits.sidebar_toggle.is_empty()) << "no toggle while docked and revealed";
}

TEST(ShellLayout, CrossingTheThresholdForgetsTheChoiceAndAnimates) {
    Shell shell({}, {1000, 700});
    ASSERT_EQ(shell.ws().sidebar.choice, SidebarChoice::Shown);
    // resize only stores the new size; the next frame lays out at it, which crosses the threshold
    // and resets the choice to None.
    shell.resize({700, 700});
    shell.frame();
    EXPECT_EQ(shell.ws().sidebar.choice, SidebarChoice::None);
    EXPECT_TRUE(shell.ws().needs_animation_frame()) << "the sidebar slides away";
    shell.settle();
    EXPECT_EQ(shell.ws().sidebar.progress(), 0);
    EXPECT_FALSE(shell.ws().needs_animation_frame()) << "idle once settled";
}

TEST(ShellLayout, EscapeHidesTheFloatingSidebarAndTheScrimClosesIt) {
    Shell shell({}, {700, 600});
    shell.act("db.sidebar.toggle");
    shell.settle();
    shell.key(kesu_ui::NamedKey::Escape);
    EXPECT_EQ(shell.ws().sidebar.choice, SidebarChoice::Hidden);
    shell.settle();
    shell.act("db.sidebar.toggle");
    shell.settle();
    // x = 600 lies right of the sidebar's 268 px edge but inside the full-window scrim, so the
    // press hides the sidebar.
    shell.press({600, 300});  // on the scrim, beside the sidebar
    EXPECT_EQ(shell.ws().sidebar.choice, SidebarChoice::Hidden);
}

TEST(ShellLayout, ToolbarButtonsKeepTheirMinimumWidths) {
    Shell shell;
    const HitLists& h = shell.ws().hits;
    // The run button is at least 150 px wide and starts 10 px into the toolbar. The snippets
    // button is at least 110 px wide and sits 8 px to its right.
    EXPECT_GE(h.run_button.width(), 150);
    EXPECT_GE(h.snippets_button.width(), 110);
    EXPECT_EQ(h.snippets_button.x0, h.run_button.x1 + 8);
    EXPECT_EQ(h.run_button.x0, shell.ws().regions.query_toolbar.x0 + 10);
}

TEST(ShellLayout, EmptyWorkspaceMovesTheSchemaTree52Down) {
    Shell empty({"--empty"});
    Shell demo;
    ASSERT_EQ(demo.ws().session().connections.size(), 3u);
    // The sidebar header is 32 px. Connection rows are 44 px each, or a 52 px placeholder when
    // there are none. Then come the 30 px new-connection row and a 16 px gap. Empty: 32 + 52 + 30
    // + 16 = 130. Demo: 32 + 132 + 30 + 16 = 210.
    EXPECT_EQ(empty.ws().regions.schema_tree.y0, 32 + 52 + 30 + 16);
    EXPECT_EQ(demo.ws().regions.schema_tree.y0, 32 + 3 * 44 + 30 + 16);
    EXPECT_EQ(empty.ws().hits.new_connection.y0, 32 + 52);
    EXPECT_EQ(demo.ws().hits.new_connection.y0, 32 + 3 * 44);
    // In the empty workspace the empty state is the only child, and it starts right below the tab
    // bar.
    EXPECT_EQ(empty.ws().children().size(), 1u) << "only the empty state";
    EXPECT_EQ(empty.ws().empty_state.bounds().y0, empty.ws().metrics.tab_bar_height);
}

TEST(ShellLayout, EditorHeightIsClampedBetweenThreeLinesAndTheAvailableHeight) {
    Shell shell;
    DbClientApp& ws = shell.ws();
    const double line = ws.editor.editor().line_height();
    // A 16.875 px line makes the three-line minimum 50.625 px.
    ASSERT_DOUBLE_EQ(line, 16.875);
    const double top = ws.regions.query_toolbar.y1;
    // The room under the toolbar, less the 10 px divider, the status height and the fixed 56 and 8
    // px the layout holds back, is the most the editor can draw.
    const double available = ws.regions.main.y1 - top - 10 - ws.metrics.status_height - 56 - 8;

    ws.divider.focused = true;
    // Ten ArrowUp presses on the focused divider push the stored height to its floor of 0, yet the
    // editor is still drawn three lines high.
    for (int i = 0; i < 10; ++i) shell.key(kesu_ui::NamedKey::ArrowUp);
    EXPECT_EQ(ws.height.manual_height, 0.0) << "stored value never goes below zero";
    EXPECT_DOUBLE_EQ(ws.regions.editor.height(), 3 * line) << "drawn at least three lines high";

    // Home drops the manual value. The automatic height is then the content height plus two lines.
    shell.key(kesu_ui::NamedKey::Home);
    EXPECT_FALSE(ws.height.manual_height);
    const double automatic = ws.regions.editor.height();
    EXPECT_DOUBLE_EQ(automatic, ws.editor.editor().content_height(ws.regions.editor.width()) + 2 * line);

    // ArrowDown starts a manual height 24 px above the automatic one. The divider, status bar and
    // results then stack directly under the editor.
    shell.key(kesu_ui::NamedKey::ArrowDown);
    EXPECT_DOUBLE_EQ(*ws.height.manual_height, automatic + 24);
    EXPECT_EQ(ws.regions.divider.y0, ws.regions.editor.y1);
    EXPECT_EQ(ws.regions.divider.height(), 10);
    EXPECT_EQ(ws.regions.status.y0, ws.regions.divider.y1);
    EXPECT_EQ(ws.regions.results.y0, ws.regions.status.y1);

    // A drag far below the window stores the value but stops the editor at the room there is.
    const kesu_ui::Point grip = ws.regions.divider.center();
    // A drag 500 px down stores a height beyond the room, but the drawn editor stops at exactly
    // the available room.
    shell.press(grip);
    ASSERT_TRUE(ws.height.dragging);
    shell.move({grip.x, grip.y + 500});
    shell.release({grip.x, grip.y + 500});
    EXPECT_FALSE(ws.height.dragging);
    EXPECT_GT(*ws.height.manual_height, available);
    EXPECT_DOUBLE_EQ(ws.regions.editor.height(), available);
}

// At 200 px tall the room is less than three lines, and the editor gets that room, floored at
// zero. The cap to the room wins over the three-line minimum.
TEST(ShellLayout, TinyWindowGivesTheEditorWhatThereIs) {
    Shell shell({}, {900, 200});
    DbClientApp& ws = shell.ws();
    const double available = std::max(ws.regions.main.y1 - ws.regions.query_toolbar.y1 - 10 - ws.metrics.status_height - 56 - 8, 0.0);
    EXPECT_LT(available, 3 * ws.editor.editor().line_height());
    EXPECT_DOUBLE_EQ(ws.regions.editor.height(), available);
}

TEST(ShellLayout, RegionsForTheOtherTabs) {
    Shell shell({}, {1280, 800}, {{"DB_CLIENT_TAB", "data"}});
    DbClientApp& ws = shell.ws();
    ASSERT_EQ(ws.session().tab, ResultsTab::Data);
    const double top = ws.metrics.tab_bar_height + ws.metrics.band_height;
    // On Data the grid spans from 8 px past the 268 px sidebar to 8 px short of the right and
    // bottom edges, starting below the tab bar and the band.
    EXPECT_EQ(ws.regions.table_grid, (Rect{268 + 8, top, 1280 - 8, 800 - 8}));
    EXPECT_TRUE(ws.children().empty()) << "no editor or divider outside the Query tab";
}

}  // namespace
}  // namespace dbc
