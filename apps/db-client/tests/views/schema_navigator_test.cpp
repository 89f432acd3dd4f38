// The schema navigator: expansion, the visible rows, hits, scrolling, opening a relation.
#include <gtest/gtest.h>

#include <algorithm>

#include "session/demo_session.h"
#include "views/schema_navigator.h"
#include "views/workspace_colors.h"
#include "views_support.h"

namespace dbc {
namespace {

using kesu_ui::Point;
using kesu_ui::Rect;
using views_test::Canvas;
using views_test::text_renderer;

RelationInfo relation(std::string name, std::size_t columns) {
    RelationInfo r;
    r.name = std::move(name);
    for (std::size_t i = 0; i < columns; ++i) {
        // Column c0 is the key column, and tree_item::Column labels it "c0  PK  INTEGER".
        r.columns.push_back({"c" + std::to_string(i), "INTEGER", std::nullopt, false, i == 0, ColumnKind::Integer});
    }
    return r;
}

// main: albums, tracks; archive: old.
Catalog two_schemas() {
    Catalog c;
    c.schemas.push_back({"main", {relation("albums", 3), relation("tracks", 5)}});
    c.schemas.push_back({"archive", {relation("old", 2)}});
    return c;
}

SchemaNavigator painted_tree(const Catalog& catalog, double height = 400) {
    SchemaNavigator tree;
    // The tree is 268 wide and starts at y 200, so points must be offset by rect.y0.
    tree.rect = {0, 200, 268, 200 + height};
    Canvas canvas;
    // Drawing builds `items` and `painted_rows`, so tests read them or hit-test only after a
    // paint.
    tree.draw(*canvas.scene, text_renderer(), kesu_ui::Theme::dark(), catalog);
    return tree;
}

std::size_t index_of(const SchemaNavigator& tree, const TreeItem& item) {
    auto found = std::find(tree.items.begin(), tree.items.end(), item);
    EXPECT_NE(found, tree.items.end());
    return std::size_t(found - tree.items.begin());
}

Point row_point(const SchemaNavigator& tree, std::size_t visible_index, double x = 120) {
    // The point is the vertical centre of the given visible row, below the header. With row_offset
    // at 0, the visible index equals the item index.
    return {tree.rect.x0 + x, tree.rect.y0 + tree.header_height + tree.row_height * (double(visible_index) + 0.5)};
}

TEST(SchemaNavigator, FreshTreeExpandsMainOnly) {
    const SchemaNavigator tree = painted_tree(two_schemas());
    const std::vector<TreeItem> expected = {tree_item::Schema{"main"}, tree_item::Relation{"main", "albums"},
                                            tree_item::Relation{"main", "tracks"}, tree_item::Schema{"archive"}};
    // Only main is open on a fresh tree: its two relations are listed and archive stays collapsed.
    EXPECT_EQ(tree.items, expected);
    EXPECT_EQ(tree.painted_rows.size(), 4u);
}

TEST(SchemaNavigator, HitsOnSchemaRelationAndColumnRows) {
    SchemaNavigator tree;
    tree.rect = {0, 200, 268, 600};
    // Expansion set before the first draw carries into it, so albums' three columns appear after
    // it.
    tree.toggle_relation("main", "albums");
    Canvas canvas;
    tree.draw(*canvas.scene, text_renderer(), kesu_ui::Theme::dark(), two_schemas());
    // main, albums, c0, c1, c2, tracks, archive
    ASSERT_EQ(tree.items.size(), 7u);
    const RelationRef albums{"main", "albums"};
    struct Case {
        const char* name;
        Point p;
        std::optional<TreeHit> expected;
    };
    const std::vector<Case> cases = {
        {"schema row", row_point(tree, 0), tree_hit::ToggleSchema{"main"}},
        {"schema row at its left edge", row_point(tree, 0, 0), tree_hit::ToggleSchema{"main"}},
        {"relation row, expander", row_point(tree, 1, 30.7), tree_hit::ToggleRelation{albums}},
        {"relation row, just past the expander", row_point(tree, 1, 30.8), tree_hit::Open{albums}},
        {"relation row, name", row_point(tree, 1, 150), tree_hit::Open{albums}},
        {"column row", row_point(tree, 3, 10), tree_hit::Open{albums}},
        {"second schema", row_point(tree, 6), tree_hit::ToggleSchema{"archive"}},
        {"below the last item", row_point(tree, 7), std::nullopt},
        {"header", {100, tree.rect.y0 + tree.header_height - 0.5}, std::nullopt},
        {"right of the tree", {tree.rect.x1, row_point(tree, 0).y}, std::nullopt},
    };
    // The expander ends between x 30.7 and 30.8. Presses left of it toggle the relation and
    // presses right of it open it. A column row opens its relation. Rows past the last item, the
    // header and x1 itself give no hit.
    for (const Case& c : cases) EXPECT_EQ(tree.hit(c.p), c.expected) << c.name;

    EXPECT_EQ(std::get<tree_item::Column>(tree.items[2]).label, "c0  PK  INTEGER");
}

TEST(SchemaNavigator, ColumnLabels) {
    struct Case {
        ColumnInfo column;
        std::string label;
    };
    const std::vector<Case> cases = {
        {{"id", "INTEGER", std::nullopt, true, true, ColumnKind::Integer}, "id  PK  INTEGER"},
        {{"name", "TEXT", std::nullopt, true, false, ColumnKind::Text}, "name \u00B7  TEXT"},
        {{"note", "", std::nullopt, false, false, ColumnKind::Blob}, "note  "},
    };
    // A key column shows PK. The second case shows a middle dot. An empty type leaves the label
    // ending in two spaces after the name.
    for (const Case& c : cases) EXPECT_EQ(tree_column_label(c.column), c.label);
}

TEST(SchemaNavigator, ScrollingClampsAndNeverLeavesAGap) {
    Catalog big;
    SchemaInfo main{"main", {}};
    for (int i = 0; i < 30; ++i) main.relations.push_back(relation("t" + std::to_string(i), 1));
    big.schemas.push_back(main);
    // The height leaves a partial row, so visible_rows() and the clamped offset are tested against
    // a list of 31 items (main plus 30 relations).
    SchemaNavigator tree = painted_tree(big, 26 + 24 * 10.5);
    ASSERT_EQ(tree.items.size(), 31u);
    const std::size_t visible = tree.visible_rows();
    tree.scroll(3);
    EXPECT_EQ(tree.row_offset, 3u);
    tree.scroll(-10);
    EXPECT_EQ(tree.row_offset, 0u);
    tree.scroll(1000);
    // The offset stops at the item count minus the visible rows, so no blank space is left below
    // the last item.
    EXPECT_EQ(tree.row_offset, 31 - visible);

    kesu_ui::Wheel notch{kesu_ui::LineDelta{0, 1}, row_point(tree, 1), 1, {}};
    EXPECT_TRUE(tree.on_wheel(notch));
    // A positive line notch moves the tree up by three rows.
    EXPECT_EQ(tree.row_offset, 31 - visible - 3);

    // Collapsing shrinks the list; the next paint pulls the offset back.
    tree.toggle_schema("main");
    Canvas canvas;
    tree.draw(*canvas.scene, text_renderer(), kesu_ui::Theme::dark(), big);
    // Collapsing leaves one item, so the repaint pulls the offset back to 0.
    EXPECT_EQ(tree.row_offset, 0u);
    EXPECT_EQ(tree.painted_rows.size(), 1u);
}

TEST(SchemaNavigator, EmptyCatalogShowsOnlyTheHeader) {
    SchemaNavigator tree;
    tree.rect = {0, 200, 268, 600};
    Canvas canvas;
    tree.draw(*canvas.scene, text_renderer(), kesu_ui::Theme::dark(), Catalog{});
    const QImage& image = canvas.done();
    EXPECT_TRUE(tree.items.empty());
    // Only the header band has ink; the area below it stays one colour.
    EXPECT_FALSE(views_test::is_uniform(image, {0, 200, 268, 200 + tree.header_height}));
    EXPECT_TRUE(views_test::is_uniform(image, {0, 200 + tree.header_height, 268, 600}));
}

TEST(SchemaNavigator, PressesToggleAndOpenThroughTheSession) {
    Session session = build_demo_session();
    session.drain();
    const kesu_ui::Theme theme = kesu_ui::Theme::dark();
    SchemaNavigator tree;
    tree.rect = {0, 200, 268, 700};
    auto paint = [&] {
        Canvas canvas;
        tree.draw(*canvas.scene, text_renderer(), theme, session.catalog);
        return QImage(canvas.done());
    };
    paint();
    ASSERT_EQ(tree.items[0], TreeItem(tree_item::Schema{"main"}));
    const std::size_t albums_row = index_of(tree, tree_item::Relation{"main", "albums"});

    // The schema row, twice: collapsed, then expanded again.
    EXPECT_EQ(tree.on_pointer_press(row_point(tree, 0), session), TreePress::Toggled);
    paint();
    EXPECT_EQ(tree.items.size(), 1u);
    EXPECT_EQ(tree.on_pointer_press(row_point(tree, 0), session), TreePress::Toggled);
    paint();

    // The expander shows the columns without browsing.
    const std::optional<RelationRef> selected_before = session.selected_relation;
    // x 10 falls on the expander, so the columns appear while selected_relation keeps its earlier
    // value.
    EXPECT_EQ(tree.on_pointer_press(row_point(tree, albums_row, 10), session), TreePress::Toggled);
    paint();
    EXPECT_TRUE(std::holds_alternative<tree_item::Column>(tree.items[albums_row + 1]));
    EXPECT_EQ(session.selected_relation, selected_before);

    // A column row opens its relation: selected, highlighted, its first page fetched.
    ASSERT_LT(albums_row + 1, tree.visible_rows());
    EXPECT_EQ(tree.on_pointer_press(row_point(tree, albums_row + 1, 100), session), TreePress::Opened);
    EXPECT_EQ(session.selected_relation, (RelationRef{"main", "albums"}));
    EXPECT_EQ(tree.highlighted, (RelationRef{"main", "albums"}));
    // The fetched page shows up in table_page only after the session is drained again.
    session.drain();
    ASSERT_TRUE(session.table_page.has_value());
    EXPECT_FALSE(session.table_page->rows.empty());

    const QImage image = paint();
    views_test::keep_snapshot(image, "tree");
    const Rect row = tree.painted_rows[albums_row];
    const QColor fill = views_test::pixel(image, row.x1 - 8, (row.y0 + row.y1) / 2);
    // The highlighted albums row is filled with the derived selection colour.
    EXPECT_LE(views_test::distance(fill, views_test::over_black(WorkspaceColors::from(theme).selection)), 3);
}

}  // namespace
}  // namespace dbc
