// The structure view: its title, which sections appear, their rows and stripes, the badges.
#include <gtest/gtest.h>

#include "views/structure_view.h"
#include "views/workspace_colors.h"
#include "views_support.h"

namespace dbc {
namespace {

using views_test::Canvas;
using views_test::text_renderer;

// Builds a ColumnInfo with a brace list, so the values go in ColumnInfo's own field order (name,
// type, default, not-null, primary key, kind), not the order of this function's parameters. For
// example, the default value is the last argument here but the third field.
ColumnInfo column(std::string name, std::string type, ColumnKind kind, bool pk = false, bool not_null = false,
                  std::optional<std::string> default_value = std::nullopt) {
    return {std::move(name), std::move(type), std::move(default_value), not_null, pk, kind};
}

// The fixture has four columns. Only id is a primary key, album_id holds the single foreign key
// (to albums.id), and there are two indexes, the second of them with its flag set. The cases below
// each change one of these parts.
RelationInfo tracks() {
    RelationInfo r;
    r.name = "tracks";
    r.row_count = 120;
    r.columns = {column("id", "INTEGER", ColumnKind::Integer, true, true),
                 column("album_id", "INTEGER", ColumnKind::Integer, false, true),
                 column("title", "TEXT", ColumnKind::Text),
                 column("added", "DATETIME", ColumnKind::Temporal, false, false, "CURRENT_TIMESTAMP")};
    r.foreign_keys = {{"album_id", "albums", "id"}};
    r.indexes = {{"tracks_album", {"album_id", "title"}, false}, {"tracks_title", {"title"}, true}};
    return r;
}

// The column count comes from the size of columns. Three spaces separate the name from the
// brackets. The row count is added only while row_count holds a value, and a view with no
// row_count shows just the column count.
TEST(StructureView, TitleCarriesTheRowCountOnlyWhenKnown) {
    RelationInfo table = tracks();
    EXPECT_EQ(structure_title(table), "tracks   (4 columns, 120 rows)");
    table.row_count.reset();
    EXPECT_EQ(structure_title(table), "tracks   (4 columns)");
    RelationInfo view;
    view.name = "v_orders";
    view.is_view = true;
    view.columns.resize(4);
    EXPECT_EQ(structure_title(view), "v_orders   (4 columns)");
}

TEST(StructureView, SectionsRowsAndStripes) {
    struct Case {
        const char* name;
        RelationInfo relation;
        std::vector<std::string> sections;
        // The fill of each KEYS row, in order. It is left empty when the case has no KEYS section.
        std::vector<bool> key_stripes;  // rows of KEYS, when shown
    };
    RelationInfo plain = tracks();
    plain.columns[0].primary_key = false;
    plain.foreign_keys.clear();
    RelationInfo composite = tracks();
    composite.columns[1].primary_key = true;
    composite.foreign_keys.clear();
    composite.indexes.clear();
    RelationInfo foreign_only = tracks();
    foreign_only.columns[0].primary_key = false;
    foreign_only.indexes.clear();
    // Tracing tracks(): the primary key id and the foreign key album_id give two KEYS rows, filled
    // and not filled. Taking away both the primary key and the foreign key removes KEYS, so
    // INDEXES follows COLUMNS. Composite has two primary-key columns and no indexes, so there are
    // two filled rows and no INDEXES.
    const std::vector<Case> cases = {
        {"keys and indexes", tracks(), {"COLUMNS", "KEYS", "INDEXES"}, {true, false}},
        {"no keys: indexes follow the columns", plain, {"COLUMNS", "INDEXES"}, {}},
        {"two-column primary key, both filled", composite, {"COLUMNS", "KEYS"}, {true, true}},
        {"a foreign key alone is not filled", foreign_only, {"COLUMNS", "KEYS"}, {false}},
    };
    // The band positions below are checked relative to this y0 of 50, not to the top of the
    // canvas.
    const kesu_ui::Rect area{8, 50, 880, 590};
    for (const Case& c : cases) {
        StructureView view;
        Canvas canvas;
        view.draw(*canvas.scene, text_renderer(), kesu_ui::Theme::dark(), area, c.relation);
        // Metrics are measured with the same text renderer the view used. So the expected
        // positions follow whatever sizes that renderer gives, rather than fixed pixel values.
        const StructureMetrics m = StructureMetrics::measure(text_renderer());
        std::vector<std::string> labels;
        for (const auto& s : view.painted.sections) labels.push_back(s.label);
        ASSERT_EQ(labels, c.sections) << c.name;

        const StructureSectionRecord& columns = view.painted.sections[0];
        EXPECT_DOUBLE_EQ(columns.band.y0, area.y0 + m.title_height + m.label_height) << c.name;
        // Column stripes alternate and start unstriped. Every case keeps all four columns, so the
        // expected pattern is the same in each case.
        EXPECT_EQ(columns.striped, (std::vector<bool>{false, true, false, true})) << c.name;
        // Each case expects as many badges as it has columns.
        EXPECT_EQ(view.painted.badges.size(), c.relation.columns.size()) << c.name;
        // One gap, one label, then the next band.
        const StructureSectionRecord& second = view.painted.sections[1];
        // The next band starts after the last column row, then one section gap, then one label
        // height.
        EXPECT_DOUBLE_EQ(second.band.y0, columns.rows.back().y1 + m.section_gap + m.label_height) << c.name;
        // The stripe check applies only when KEYS is the second section. In the plain case the
        // second section is INDEXES, so it is skipped.
        if (c.sections[1] == "KEYS") {
            EXPECT_EQ(second.striped, c.key_stripes) << c.name;
        }
        if (c.sections.back() == "INDEXES") {
            // INDEXES shows one row per index.
            EXPECT_EQ(view.painted.sections.back().rows.size(), c.relation.indexes.size()) << c.name;
        }
    }
}

TEST(StructureView, BadgesAndStripesUseTheirRoles) {
    const kesu_ui::Theme theme = kesu_ui::Theme::dark();
    StructureView view;
    Canvas canvas;
    view.draw(*canvas.scene, text_renderer(), theme, {8, 50, 880, 590}, tracks());
    // Scene and painter must be released before the pixels are read, and done() does both.
    const QImage& image = canvas.done();
    // The picture is written out only when DBC_VIEWS_SNAPSHOTS names a folder. Otherwise nothing
    // is saved.
    views_test::keep_snapshot(image, "structure");
    // The probe point is 5 pixels right of and 2 below the badge's top-left corner. It is compared
    // with the badge colour composited over the black canvas.
    auto corner = [&](std::size_t i) {
        const kesu_ui::Rect b = view.painted.badges[i];
        return views_test::pixel(image, b.x0 + 5, b.y0 + 2);
    };
    // Badge 0 belongs to id, badge 2 to title and badge 3 to added. The tolerance of 3 is summed
    // over the red, green and blue channels.
    EXPECT_LE(views_test::distance(corner(0), views_test::over_black(theme.colors.info)), 3);
    EXPECT_LE(views_test::distance(corner(2), views_test::over_black(theme.colors.warning)), 3);
    EXPECT_LE(views_test::distance(corner(3), views_test::over_black(theme.colors.info.mix(theme.colors.success, 0.5))), 3);

    // A striped row's far right is the stripe over the ground; an unstriped one is the ground.
    const auto& rows = view.painted.sections[0].rows;
    // Probing 3 pixels in from the right edge and 3 down from the top of rows 0 and 1 compares an
    // unstriped row with a striped one. The unstriped row must be exactly the black the Canvas was
    // filled with.
    const QColor unstriped = views_test::pixel(image, rows[0].x1 - 3, rows[0].y0 + 3);
    const QColor striped = views_test::pixel(image, rows[1].x1 - 3, rows[1].y0 + 3);
    EXPECT_EQ(unstriped, QColor(Qt::black));
    EXPECT_LE(views_test::distance(striped, views_test::over_black(WorkspaceColors::from(theme).stripe)), 3);
}

}  // namespace
}  // namespace dbc
