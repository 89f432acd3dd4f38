// The views as the window holds them: catalog focus requests reach the tree, the tree's
// highlight follows the session's selection, and each tab's grid shows its own result.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "actions/register_actions.h"
#include "session/demo_session.h"
#include "views/workspace_views.h"
#include "views_support.h"

namespace dbc {
namespace {

struct Window {
    mergedoc::Document document;
    kesu_actions::DocumentDispatcher dispatcher;
    std::unique_ptr<Workspace> workspace;
    WorkspaceViews views;

    Window() {
        register_actions(dispatcher);
        workspace = std::make_unique<Workspace>(build_demo_session(), document, dispatcher, true);
        workspace->session.drain();
    }

    void paint() {
        views_test::Canvas canvas(1280, 800);
        kesu_ui::PaintContext cx{*canvas.scene, views_test::text_renderer(), theme, kesu_ui::Clock::now(), 1};
        views.paint_schema_tree(cx, *workspace, {0, 200, 268, 800});
        views.paint_query_results(cx, workspace->session, {276, 240, 1272, 792});
        views.paint_table_page(cx, workspace->session, {276, 80, 1272, 792});
    }

    kesu_ui::Theme theme = kesu_ui::Theme::dark();
};

TEST(WorkspaceViews, CatalogFocusExpandsTheSchemaAndTheHighlightFollowsTheSelection) {
    Window w;
    w.views.schema_tree.toggle_schema("main");  // collapsed by the user
    w.paint();
    ASSERT_EQ(w.views.schema_tree.items.size(), 1u);

    const std::string active = w.workspace->session.active_connection()->id.to_string();
    ASSERT_TRUE(w.workspace->execute_operation(op::FocusCatalog{active, "main"}));
    w.paint();
    EXPECT_GT(w.views.schema_tree.items.size(), 1u);
    EXPECT_TRUE(w.workspace->expanded_schemas.empty()) << "the request was taken by the tree";

    ASSERT_TRUE(w.workspace->execute_operation(op::BrowseTable{active, "main", "genres"}));
    w.workspace->session.drain();
    w.paint();
    EXPECT_EQ(w.views.schema_tree.highlighted, (RelationRef{"main", "genres"}));
}

TEST(WorkspaceViews, EachTabScrollsItsOwnGridAndANewPageStartsAtTheTop) {
    Window w;
    Session& session = w.workspace->session;
    session.browse("main", "tracks");
    session.drain();
    session.tab = ResultsTab::Data;
    w.paint();
    ASSERT_TRUE(session.table_page.has_value());
    const kesu_ui::Point over_table{600, 400};
    kesu_ui::Wheel notch{kesu_ui::LineDelta{0, -1}, over_table, 1, {}};
    // On the Data tab the table grid takes the wheel; the query grid is left alone.
    w.views.query_grid.row_offset = 2;
    EXPECT_TRUE(w.views.on_wheel(notch, session, false));
    EXPECT_EQ(w.views.query_grid.row_offset, 2u);

    // A new page of another relation comes back at the top, keeping the sort.
    w.views.table_grid.toggle_sort(0, *session.table_page);
    w.views.table_grid.row_offset = 5;
    session.browse("main", "albums");
    session.drain();
    w.paint();
    EXPECT_EQ(w.views.table_grid.row_offset, 0u);
    EXPECT_EQ(w.views.table_grid.sort, (GridSort{0, true}));

    // Over the sidebar nothing scrolls unless the tree may.
    kesu_ui::Wheel over_tree{kesu_ui::LineDelta{0, -1}, {100, 500}, 1, {}};
    EXPECT_FALSE(w.views.on_wheel(over_tree, session, false));
}

}  // namespace
}  // namespace dbc
