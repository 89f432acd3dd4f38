// The result grid: widths, sort rules, cell text, scrolling, hit tests, events and paint.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "views/column_widths.h"
#include "views/grid_cell_text.h"
#include "views/result_grid.h"
#include "views/workspace_colors.h"
#include "views_support.h"

namespace dbc {
namespace {

using kesu_ui::Rect;
using views_test::Canvas;
using views_test::result_of;
using views_test::text_renderer;

CellValue text(std::string s) { return CellValue{std::move(s)}; }
CellValue integer(std::int64_t v) { return CellValue{v}; }
CellValue real(double v) { return CellValue{v}; }
// One shared SQL NULL cell, copied into rows wherever a test needs a null.
const CellValue null{NullCell{}};

std::string repeat(std::string_view unit, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += unit;
    return s;
}

// A grid placed so that exactly `visible` rows fit under the header.
ResultGrid placed_grid(std::size_t visible, double width = 600) {
    ResultGrid grid;
    // Metrics are refreshed first because header_height and row_height, read on the next line,
    // depend on them.
    grid.refresh_metrics(text_renderer());
    // The 5 extra pixels are less than a full row, so visible_rows() still counts only `visible`
    // rows; the scroll test asserts this for 10.
    grid.rect = {10, 20, 10 + width, 20 + grid.header_height + grid.row_height * double(visible) + 5};
    return grid;
}

QueryResult numbered_rows(std::size_t count, std::size_t columns = 1) {
    QueryResult r;
    r.returns_rows = true;
    for (std::size_t c = 0; c < columns; ++c) r.columns.push_back("c" + std::to_string(c));
    // Every cell of row i holds the integer i, so sort, scroll and paint checks can tell rows
    // apart by value.
    for (std::size_t i = 0; i < count; ++i) r.rows.push_back(Row(columns, CellValue{std::int64_t(i)}));
    return r;
}

// ---- widths ----

TEST(ResultGridWidths, HeaderSampleAndCap) {
    auto& t = text_renderer();
    const std::string long_header(45, 'H');
    // A header's width is its measured text plus 36. The first assertion shows that a 45-character
    // header exceeds the 360 cap, so the cases below can check that headers are not capped.
    const double long_header_width = t.measure(kGridTextSize, long_header).width + 36;
    ASSERT_GT(long_header_width, 360);
    // A cell's width is its text width plus 20, with a minimum of 70. Only the first 40 characters
    // are measured, so 40 and 100 x's give the same width.
    const double forty_x = std::max(t.measure(kGridTextSize, std::string(40, 'x')).width + 20, 70.0);
    ASSERT_LT(forty_x, 360);

    struct Case {
        const char* name;
        std::string header;
        std::vector<CellValue> cells;  // one row each
        double expected;
    };
    // Sixty one-character cells fill the sample. A 200-character 61st cell would reach the 360 cap
    // if it were sampled, so getting 70 shows that only the first 60 rows count.
    std::vector<CellValue> sixty_short(60, text("a"));
    sixty_short.push_back(text(std::string(200, 'w')));  // row 61 is not sampled
    const std::vector<Case> cases = {
        {"short name, short values", "id", {integer(1), integer(22)}, 70},
        {"200-character value", "id", {text(std::string(200, 'w'))}, 360},
        {"only the first 40 characters count", "id", {text(std::string(100, 'x'))}, forty_x},
        {"exactly 40 characters", "id", {text(std::string(40, 'x'))}, forty_x},
        {"long header is not capped", long_header, {text("a")}, long_header_width},
        {"long header is not narrowed by long cells", long_header, {text(std::string(300, 'w'))}, long_header_width},
        {"rows after the 60th are not sampled", "id", sixty_short, 70},
    };
    for (const Case& c : cases) {
        std::vector<Row> rows;
        for (const CellValue& cell : c.cells) rows.push_back({cell});
        // measure_column_widths returns one width per result column, taken from the header and the
        // sampled cells.
        const std::vector<double> widths = measure_column_widths(result_of({c.header}, rows), t);
        ASSERT_EQ(widths.size(), 1u) << c.name;
        EXPECT_NEAR(widths[0], c.expected, 0.01) << c.name;
    }
}

TEST(ResultGridWidths, RowsShorterOrLongerThanTheColumnsAreMeasuredSafely) {
    // Row one lacks column b and row two has an extra third cell. Column a is capped at 360 by the
    // 200 w's, column b falls to the minimum of 70, and the extra cell adds no width.
    const QueryResult r = result_of({"a", "b"}, {{text(std::string(200, 'w'))}, {null, null, text("extra")}});
    const std::vector<double> widths = measure_column_widths(r, text_renderer());
    EXPECT_EQ(widths, (std::vector<double>{360, 70}));
}

// ---- sort rules ----

TEST(ResultGridSort, ComparisonRules) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<Row> rows;
        GridSort sort;
        std::vector<std::size_t> expected;
    };
    // A GridSort of {0, true} means column 0, ascending. `expected` lists row indices in display
    // order. For example, in "Null first" the nulls at rows 1 and 3 come first in their original
    // order, then "a" (row 2), then "b" (row 0). "Bytes" compares the display text, so «100 bytes»
    // sorts before «20 bytes» because '1' is less than '2'.
    const std::vector<Case> cases = {
        {"Int sorts numerically", {{integer(10)}, {integer(9)}}, {0, true}, {1, 0}},
        {"Text sorts as text", {{text("10")}, {text("9")}}, {0, true}, {0, 1}},
        {"Int descending", {{integer(9)}, {integer(10)}}, {0, false}, {1, 0}},
        {"Int and Real compare as numbers", {{real(1.5)}, {integer(1)}, {integer(2)}}, {0, true}, {1, 0, 2}},
        {"a number against a text compares texts", {{integer(10)}, {text("9")}}, {0, true}, {0, 1}},
        {"Null first", {{text("b")}, {null}, {text("a")}, {null}}, {0, true}, {1, 3, 2, 0}},
        {"Null last when descending", {{null}, {text("a")}}, {0, false}, {1, 0}},
        {"missing cell before Null", {{text("x"), null}, {text("y")}, {text("z"), text("a")}}, {1, true}, {1, 0, 2}},
        {"case is ignored, ties keep their order", {{text("b")}, {text("A")}, {text("a")}}, {0, true}, {1, 2, 0}},
        {"ties keep their order when descending", {{text("a")}, {text("A")}, {text("b")}}, {0, false}, {2, 0, 1}},
        {"non-ASCII case is ignored", {{text("\xC3\xA9t\xC3\xA9")}, {text("\xC3\x89T\xC3\x89")}}, {0, true}, {0, 1}},
        {"bytes after ASCII", {{text("\xC3\xA9")}, {text("z")}}, {0, true}, {1, 0}},
        {"NaN equals a number, ascending", {{real(nan)}, {integer(1)}}, {0, true}, {0, 1}},
        {"NaN equals a number, descending", {{real(nan)}, {integer(1)}}, {0, false}, {0, 1}},
        {"a column the result lacks keeps the natural order", {{text("b")}, {text("a")}}, {5, true}, {0, 1}},
        {"Bytes by their display text", {{CellValue{ByteCount{20}}}, {CellValue{ByteCount{100}}}}, {0, true}, {1, 0}},
    };
    // The second header "b" exists so that the "missing cell" case can sort on column 1 while row
    // 1 has only one cell.
    for (const Case& c : cases) {
        QueryResult r = result_of({"a", "b"}, c.rows);
        EXPECT_EQ(grid_row_order(r, c.sort), c.expected) << c.name;
    }
}

TEST(ResultGridSort, NaNsAmongNumbersNeverBreakTheOrder) {
    QueryResult r = result_of({"v"}, {});
    for (int i = 0; i < 500; ++i) {
        // Every seventh value is NaN and the rest are spread over 0..612 by multiplying by 7919.
        // This mixes NaNs all through the numbers the sort has to compare.
        r.rows.push_back({i % 7 == 0 ? real(std::numeric_limits<double>::quiet_NaN()) : real(double((i * 7919) % 613))});
    }
    std::vector<std::size_t> order = grid_row_order(r, GridSort{0, true});
    std::vector<std::size_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    // The check needs only that each index from 0 to 499 appears exactly once in the order.
    for (std::size_t i = 0; i < sorted.size(); ++i) ASSERT_EQ(sorted[i], i);  // a permutation
}

TEST(ResultGridSort, ClickingAHeaderTwiceSortsAscendingThenDescending) {
    ResultGrid grid = placed_grid(5);
    const QueryResult r = result_of({"n", "name"}, {{integer(2), text("b")}, {integer(10), text("a")}, {integer(1), text("c")}});
    grid.reset_for(r, text_renderer());
    Canvas canvas;
    grid.draw(*canvas.scene, text_renderer(), kesu_ui::Theme::dark(), r);
    // header_cells is filled by draw, so the grid must be painted before this point, 5 pixels
    // inside the first header cell, can be computed.
    const kesu_ui::Point header{grid.painted.header_cells[0].second.x0 + 5, grid.rect.y0 + 5};

    ASSERT_TRUE(grid.on_pointer_press(header, r));
    // Ascending by n over the values 2, 10, 1 puts row 2 (1) first, then row 0 (2), then row 1
    // (10).
    EXPECT_EQ(grid.row_order, (std::vector<std::size_t>{2, 0, 1}));
    // Only the sorted column gets a marker: an up triangle for ascending, a down triangle for
    // descending.
    EXPECT_EQ(grid.sort_marker(0), " \u25B2");
    EXPECT_EQ(grid.sort_marker(1), "");
    ASSERT_TRUE(grid.on_pointer_press(header, r));
    // The second press on the same header reverses the order: 10, 2, 1 gives rows 1, 0, 2.
    EXPECT_EQ(grid.row_order, (std::vector<std::size_t>{1, 0, 2}));
    EXPECT_EQ(grid.sort_marker(0), " \u25BC");

    // A new result keeps the sort, starts at the top and gets its own widths.
    grid.scroll_rows(1, 3);
    const QueryResult next = result_of({"n"}, {{integer(5)}, {integer(7)}, {integer(6)}});
    grid.reset_for(next, text_renderer());
    // The kept descending sort on column 0, applied to the values 5, 7, 6, gives rows 1, 2, 0.
    EXPECT_EQ(grid.row_order, (std::vector<std::size_t>{1, 2, 0}));
    EXPECT_EQ(grid.row_offset, 0u);
    EXPECT_EQ(grid.column_widths.size(), 1u);

    // The accessibility children follow row_order, so the first child is 7 and the last is 5, and
    // the description names the sort.
    const kesu_ui::AccessNode node = grid.accessibility(next, "db.query-results", "Query results");
    EXPECT_NE(node.description->find("sorted by n descending"), std::string::npos);
    ASSERT_EQ(node.children.size(), 3u);
    EXPECT_EQ(node.children[0].label, "7");
    EXPECT_EQ(node.children[2].label, "5");
}

// ---- cell text ----

TEST(ResultGridCellText, LongTextIsCutAt57CharactersPlusEllipsis) {
    const std::string e_acute = "\xC3\xA9";
    struct Case {
        CellValue cell;
        std::string shown;
    };
    // Length is counted in characters, not bytes. The two-byte é and the three-byte CJK character
    // are cut at the same 57 characters as ASCII, and text of up to 60 characters is shown whole.
    const std::vector<Case> cases = {
        {text(std::string(60, 'a')), std::string(60, 'a')},
        {text(std::string(61, 'a')), std::string(57, 'a') + "\u2026"},
        {text(repeat(e_acute, 60)), repeat(e_acute, 60)},
        {text(repeat(e_acute, 61)), repeat(e_acute, 57) + "\u2026"},
        {text(repeat("\xE6\xBC\xA2", 200)), repeat("\xE6\xBC\xA2", 57) + "\u2026"},
        {text(""), ""},
        {null, "NULL"},
        {integer(-42), "-42"},
        {real(3), "3.0"},
        {CellValue{ByteCount{12}}, "\u00AB12 bytes\u00BB"},
    };
    // display_text is streamed only to name the failing case.
    for (const Case& c : cases) EXPECT_EQ(grid_cell_text(c.cell), c.shown) << display_text(c.cell);
}

// ---- scrolling ----

TEST(ResultGridScroll, RowsAndPixelsClampToTheEnds) {
    struct RowCase {
        std::size_t rows;
        std::size_t start;
        std::int64_t delta;
        std::size_t expected;
    };
    // Ten rows fit.
    const std::vector<RowCase> row_cases = {
        {100, 0, 3, 3},    {100, 0, 1000, 90}, {100, 89, 3, 90}, {100, 5, -3, 2},
        {100, 2, -3, 0},   {5, 0, 3, 0},       {10, 0, 1, 0},    {11, 0, 5, 1},
        {0, 0, 3, 0},
    };
    // The largest offset is the row count minus the ten visible rows: 100 rows give 90, and 11
    // rows give 1. With 0, 5 or 10 rows everything fits, so the offset stays at 0. Negative deltas
    // stop at 0.
    for (const RowCase& c : row_cases) {
        ResultGrid grid = placed_grid(10);
        ASSERT_EQ(grid.visible_rows(), 10u);
        grid.row_offset = c.start;
        grid.scroll_rows(c.delta, c.rows);
        EXPECT_EQ(grid.row_offset, c.expected) << c.rows << " rows from " << c.start << " by " << c.delta;
    }

    struct PixelCase {
        double content;
        double start;
        double dx;
        double expected;
    };
    // The grid is 400 wide.
    const std::vector<PixelCase> pixel_cases = {
        {1000, 0, 40, 40}, {1000, 0, 1000, 600}, {1000, 100, -150, 0}, {300, 0, 40, 0}, {400, 0, 10, 0},
    };
    for (const PixelCase& c : pixel_cases) {
        ResultGrid grid = placed_grid(10, 400);
        // The two equal halves make the total content width c.content. The largest scroll_x is
        // that width minus the 400-pixel grid: 1000 gives 600, while 300 and 400 give 0.
        grid.column_widths = {c.content / 2, c.content / 2};
        grid.scroll_x = c.start;
        grid.scroll_horizontally(c.dx);
        EXPECT_DOUBLE_EQ(grid.scroll_x, c.expected) << c.content << " wide from " << c.start << " by " << c.dx;
    }
}

TEST(ResultGridScroll, WheelNotchScrollsThreeRowsAndShiftScrolls40Pixels) {
    ResultGrid grid = placed_grid(10, 400);
    const QueryResult r = numbered_rows(100, 12);
    grid.reset_for(r, text_renderer());
    // Twelve columns must overflow the 400-pixel grid, or the sideways checks below would always
    // clamp to 0.
    ASSERT_GT(grid.max_scroll_x(), 100);
    const kesu_ui::Point inside{grid.rect.x0 + 50, grid.rect.y0 + 80};
    // The lambda builds a wheel event at `at` with the given delta and Shift state. It returns
    // whether the grid handled the event.
    auto wheel = [&](kesu_ui::Point at, std::variant<kesu_ui::LineDelta, kesu_ui::PixelDelta> delta, bool shift) {
        kesu_ui::Wheel w{delta, at, 1, {}};
        w.modifiers.shift = shift;
        return grid.on_wheel(w, r.rows.size());
    };

    // A notch with negative y moves down by three rows.
    EXPECT_TRUE(wheel(inside, kesu_ui::LineDelta{0, -1}, false));
    EXPECT_EQ(grid.row_offset, 3u);
    // With Shift held, the notch scrolls 40 pixels sideways and leaves the row offset alone.
    EXPECT_TRUE(wheel(inside, kesu_ui::LineDelta{0, -1}, true));
    EXPECT_EQ(grid.row_offset, 3u);
    EXPECT_DOUBLE_EQ(grid.scroll_x, 40);
    EXPECT_TRUE(wheel(inside, kesu_ui::LineDelta{0, 1}, false));
    EXPECT_EQ(grid.row_offset, 0u);
    // 48 pixels are two lines: six rows; sideways pixels scroll as they come.
    EXPECT_TRUE(wheel(inside, kesu_ui::PixelDelta{15, -48}, false));
    EXPECT_EQ(grid.row_offset, 6u);
    // The 15 sideways pixels add to the earlier 40, giving 55.
    EXPECT_DOUBLE_EQ(grid.scroll_x, 55);
    // A small pixel delta (under a third of a line) does not move rows.
    EXPECT_TRUE(wheel(inside, kesu_ui::PixelDelta{0, -7}, false));
    EXPECT_EQ(grid.row_offset, 6u);
    // Far past the end: the last row sits at the bottom.
    EXPECT_TRUE(wheel(inside, kesu_ui::LineDelta{0, -100}, false));
    // A notch of 100 lines asks for 300 rows, which clamps to 100 rows minus 10 visible, that is
    // 90.
    EXPECT_EQ(grid.row_offset, 90u);
    EXPECT_TRUE(wheel(inside, kesu_ui::LineDelta{0, -100}, true));
    // Shift with the same huge delta clamps scroll_x to max_scroll_x.
    EXPECT_DOUBLE_EQ(grid.scroll_x, grid.max_scroll_x());

    // A point 5 pixels right of the grid is not handled, and the offset stays where it was.
    EXPECT_FALSE(wheel({grid.rect.x1 + 5, grid.rect.y0 + 80}, kesu_ui::LineDelta{0, 1}, false));
    EXPECT_EQ(grid.row_offset, 90u);
}

// ---- hit tests ----

TEST(ResultGridHits, RowAtAndColumnAtAtTheEdges) {
    ResultGrid grid = placed_grid(4, 400);
    const QueryResult r = result_of({"a", "b", "c"}, {{integer(1), integer(2), integer(3)}, {null, null, null}});
    grid.reset_for(r, text_renderer());
    // The widths total 500, wider than the 400-pixel grid, so a horizontal scroll can move whole
    // columns out of view.
    grid.column_widths = {100, 150, 250};
    Canvas canvas;
    grid.draw(*canvas.scene, text_renderer(), kesu_ui::Theme::dark(), r);
    const Rect& g = grid.rect;
    const double rows_top = g.y0 + grid.header_height;

    struct RowCase {
        const char* name;
        kesu_ui::Point p;
        std::optional<GridRowHit> expected;
    };
    const std::vector<RowCase> row_cases = {
        {"first row, left edge", {g.x0, rows_top}, GridRowHit{0, true}},
        {"first row, right edge", {g.x1, rows_top + 1}, GridRowHit{0, true}},
        {"second row's last pixel", {g.x0 + 5, rows_top + 2 * grid.row_height - 0.01}, GridRowHit{1, true}},
        {"third row has no data", {g.x0 + 5, rows_top + 2 * grid.row_height}, GridRowHit{2, false}},
        {"last visible row", {g.x0 + 5, rows_top + 4 * grid.row_height - 0.01}, GridRowHit{3, false}},
        {"below the visible rows", {g.x0 + 5, rows_top + 4 * grid.row_height}, std::nullopt},
        {"header", {g.x0 + 5, rows_top - 0.01}, std::nullopt},
        {"left of the grid", {g.x0 - 0.01, rows_top + 1}, std::nullopt},
        {"right of the grid", {g.x1 + 0.01, rows_top + 1}, std::nullopt},
    };
    // Both horizontal edges, x0 and x1, count as inside. A row boundary belongs to the lower row.
    // Visible rows 2 and 3 lie past the two data rows and hit with a false second field. The
    // header, the space below row 3 and points just outside the sides give no hit.
    for (const RowCase& c : row_cases) EXPECT_EQ(grid.row_at(c.p), c.expected) << c.name;

    struct ColumnCase {
        const char* name;
        double scroll;
        kesu_ui::Point p;
        std::optional<std::size_t> expected;
    };
    const std::vector<ColumnCase> column_cases = {
        {"left edge", 0, {g.x0, g.y0}, 0},
        {"last pixel of the first column", 0, {g.x0 + 99.9, g.y0 + 1}, 0},
        {"boundary belongs to the next", 0, {g.x0 + 100, g.y0 + 1}, 1},
        {"right edge of the grid", 0, {g.x1, g.y0 + 1}, 2},
        {"header's last pixel", 0, {g.x0 + 5, rows_top - 0.01}, 0},
        {"first row is not the header", 0, {g.x0 + 5, rows_top}, std::nullopt},
        {"above the grid", 0, {g.x0 + 5, g.y0 - 0.01}, std::nullopt},
        {"scrolled: the left edge shows the second column", 120, {g.x0, g.y0 + 1}, 1},
        {"scrolled: third column", 120, {g.x0 + 130, g.y0 + 1}, 2},
    };
    // Each case redraws after setting scroll_x, so the painted header cells match the new scroll
    // before column_at is asked. At scroll 120 the first column spans -120..-20 and the second
    // spans -20..130 relative to x0, so x0 + 130 starts the third column.
    for (const ColumnCase& c : column_cases) {
        grid.scroll_x = c.scroll;
        Canvas again;
        grid.draw(*again.scene, text_renderer(), kesu_ui::Theme::dark(), r);
        EXPECT_EQ(grid.column_at(c.p), c.expected) << c.name;
    }
}

TEST(ResultGridHits, PointerMovesSetAndClearTheHoverRow) {
    ResultGrid grid = placed_grid(4);
    const QueryResult r = numbered_rows(2);
    grid.reset_for(r, text_renderer());
    const double rows_top = grid.rect.y0 + grid.header_height;
    grid.on_pointer_moved({grid.rect.x0 + 5, rows_top + grid.row_height + 1});
    EXPECT_EQ(grid.hover_row, 1u);
    // Only two data rows exist, so the fourth visible row clears the hover rather than keeping the
    // last value.
    grid.on_pointer_moved({grid.rect.x0 + 5, rows_top + 3 * grid.row_height + 1});  // no row there
    EXPECT_EQ(grid.hover_row, std::nullopt);
}

// ---- paint ----

QColor blend(kesu_ui::Color base, kesu_ui::Color over) {
    // This is a per-channel alpha blend of `over` onto `base`, rounded. An alpha of 255 gives
    // `over` and an alpha of 0 gives `base`.
    const double a = over.a / 255.0;
    return QColor(int(std::lround(base.r * (1 - a) + over.r * a)), int(std::lround(base.g * (1 - a) + over.g * a)),
                  int(std::lround(base.b * (1 - a) + over.b * a)));
}

TEST(ResultGridPaint, BandsStripesHoverAndCellColours) {
    const kesu_ui::Theme theme = kesu_ui::Theme::dark();
    const WorkspaceColors derived = WorkspaceColors::from(theme);
    ResultGrid grid = placed_grid(6, 500);
    const QueryResult r = result_of({"number", "nothing", "words"},
                                    {{integer(42), null, text("abc")}, {real(2.5), null, text("def")}, {integer(7), null, text("g")}});
    grid.reset_for(r, text_renderer());
    // Row 2 is hovered, so the three painted bands are even, striped odd, and hovered.
    grid.hover_row = 2;
    Canvas canvas;
    grid.draw(*canvas.scene, text_renderer(), theme, r);
    const QImage& image = canvas.done();
    views_test::keep_snapshot(image, "grid_colours");

    ASSERT_EQ(grid.painted.row_bands.size(), 3u);
    const Rect even = grid.painted.row_bands[0].second, odd = grid.painted.row_bands[1].second,
               hovered = grid.painted.row_bands[2].second;
    // Sample each band just left of the content's right end, where no text reaches.
    auto probe = [&](const Rect& band) { return views_test::pixel(image, band.x1 - 14, (band.y0 + band.y1) / 2); };
    // The even band shows the bare surface, while the odd and hovered bands show the stripe and
    // hover colours blended over it.
    const QColor surface = views_test::over_black(theme.colors.surface);
    EXPECT_LE(views_test::distance(probe(even), surface), 3);
    EXPECT_LE(views_test::distance(probe(odd), blend(theme.colors.surface, derived.stripe)), 3);
    EXPECT_LE(views_test::distance(probe(hovered), blend(theme.colors.surface, derived.hover)), 3);
    const QColor header = views_test::pixel(image, grid.rect.x1 - 4, grid.rect.y0 + 4);
    EXPECT_LE(views_test::distance(header, views_test::over_black(derived.shade)), 3);

    auto cell = [&](std::size_t column, const Rect& band) {
        const Rect head = grid.painted.header_cells[column].second;
        return Rect{head.x0, band.y0, head.x1, band.y1};
    };
    EXPECT_TRUE(views_test::any_pixel_near(image, cell(0, even), views_test::over_black(derived.number_text)));
    EXPECT_TRUE(views_test::any_pixel_near(image, cell(1, even), blend(theme.colors.surface, derived.null_text)));
    EXPECT_TRUE(views_test::any_pixel_near(image, cell(2, even), views_test::over_black(theme.colors.text)));
    EXPECT_FALSE(views_test::any_pixel_near(image, cell(2, even), views_test::over_black(derived.number_text), 6));

    // Numbers hug the right edge of their cell; text starts at the left.
    const Rect number = cell(0, even);
    // The left part of the number cell has no ink and its right end does, which shows that the
    // integer 42 is right-aligned.
    EXPECT_TRUE(views_test::is_uniform(image, {number.x0 + 2, number.y0 + 2, number.x1 - 40, number.y1 - 2}));
    EXPECT_FALSE(views_test::is_uniform(image, {number.x1 - 30, number.y0 + 2, number.x1 - 8, number.y1 - 2}));
    const Rect words = cell(2, even);
    EXPECT_FALSE(views_test::is_uniform(image, {words.x0 + 8, words.y0 + 2, words.x0 + 30, words.y1 - 2}));
}

TEST(ResultGridPaint, ResultsWithoutColumnsShowOneMessageAndNoHeader) {
    const kesu_ui::Theme theme = kesu_ui::Theme::dark();
    for (bool returns_rows : {true, false}) {
        ResultGrid grid = placed_grid(6);
        QueryResult r;
        r.returns_rows = returns_rows;
        grid.reset_for(r, text_renderer());
        Canvas canvas;
        grid.draw(*canvas.scene, text_renderer(), theme, r);
        const QImage& image = canvas.done();
        // The message depends only on returns_rows. In both cases no header cells are painted and
        // the top-right corner keeps the surface colour.
        EXPECT_EQ(grid.painted.empty_text, returns_rows ? "Query returned no columns." : "Statement executed.");
        EXPECT_TRUE(grid.painted.header_cells.empty());
        const QColor corner = views_test::pixel(image, grid.rect.x1 - 4, grid.rect.y0 + 4);
        EXPECT_LE(views_test::distance(corner, views_test::over_black(theme.colors.surface)), 3);
        EXPECT_TRUE(views_test::any_pixel_near(image, {grid.rect.x0 + 16, grid.rect.y0 + 16, grid.rect.x0 + 200, grid.rect.y0 + 40},
                                               views_test::over_black(theme.colors.muted)));
    }
}

TEST(ResultGridPaint, OnlyVisibleRowsArePaintedAndTheScrollbarFollowsTheScroll) {
    const kesu_ui::Theme theme = kesu_ui::Theme::dark();
    ResultGrid grid = placed_grid(12, 700);
    const QueryResult r = numbered_rows(1000, 20);
    grid.reset_for(r, text_renderer());
    // With 1000 rows and 12 visible, a scroll of 500 is under the limit of 988, so painting starts
    // at row 500.
    grid.scroll_rows(500, r.rows.size());
    {
        Canvas canvas;
        grid.draw(*canvas.scene, text_renderer(), theme, r);
    }
    ASSERT_EQ(grid.painted.row_bands.size(), 12u);
    EXPECT_EQ(grid.painted.row_bands.front().first, 500u);
    ASSERT_TRUE(grid.painted.scrollbar_thumb.has_value());
    // The horizontal thumb starts at the left edge while scroll_x is 0.
    EXPECT_DOUBLE_EQ(grid.painted.scrollbar_thumb->x0, grid.rect.x0);
    EXPECT_LT(grid.painted.header_cells.size(), 20u);  // the columns past the right edge are skipped

    // 1e9 clamps to max_scroll_x, so the thumb and the last column's right edge both reach
    // rect.x1.
    grid.scroll_horizontally(1e9);
    Canvas canvas;
    grid.draw(*canvas.scene, text_renderer(), theme, r);
    EXPECT_DOUBLE_EQ(grid.painted.scrollbar_thumb->x1, grid.rect.x1);
    EXPECT_EQ(grid.painted.header_cells.back().first, 19u);
    EXPECT_DOUBLE_EQ(grid.painted.header_cells.back().second.x1, grid.rect.x1);

    ResultGrid narrow = placed_grid(4, 700);
    const QueryResult small = numbered_rows(3, 2);
    narrow.reset_for(small, text_renderer());
    Canvas again;
    narrow.draw(*again.scene, text_renderer(), theme, small);
    // Two narrow columns fit in 700 pixels, so no thumb is painted.
    EXPECT_FALSE(narrow.painted.scrollbar_thumb.has_value());
}

TEST(ResultGridPaint, LongWideAndMixedScriptTextsStayInTheirCells) {
    const kesu_ui::Theme theme = kesu_ui::Theme::dark();
    ResultGrid grid = placed_grid(4, 1800);  // wide enough for every column
    const std::string hebrew = "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D ";
    const std::string cjk = "\xE6\xBC\xA2\xE5\xAD\x97\xE3\x81\x8B\xE3\x81\xAA";
    QueryResult r = result_of({"long", "gap", "rtl", "cjk", "big"},
                              {{text(std::string(200, 'W')), text(""), text(repeat(hebrew, 20)), text(repeat(cjk, 30)),
                                integer(std::numeric_limits<std::int64_t>::min())}});
    grid.reset_for(r, text_renderer());
    // Shrinking column 4 to 70 makes the minimum int64 wider than its cell. The widths, the column
    // names and the row are each extended by one so the grid paints a sixth, empty column.
    grid.column_widths[4] = 70;  // a number wider than its column
    grid.column_widths.push_back(100);
    r.columns.push_back("after");
    r.rows[0].push_back(text(""));
    Canvas canvas(1900);
    grid.draw(*canvas.scene, text_renderer(), theme, r);
    const QImage& image = canvas.done();
    views_test::keep_snapshot(image, "grid_scripts");
    ASSERT_FALSE(grid.painted.row_bands.empty());
    ASSERT_GE(grid.painted.header_cells.size(), 6u) << "every column of the grid is painted";
    const Rect band = grid.painted.row_bands[0].second;
    auto inner = [&](std::size_t column) {
        const Rect head = grid.painted.header_cells[column].second;
        return Rect{head.x0 + 2, band.y0 + 2, head.x1 - 2, band.y1 - 2};
    };
    // The 200 W's are measured only up to the 360 cap.
    EXPECT_DOUBLE_EQ(grid.column_widths[0], 360);
    // The empty "gap" and "after" cells must stay one colour. Any ink there would mean text from
    // the cell to their left was not clipped.
    EXPECT_TRUE(views_test::is_uniform(image, inner(1))) << "the 200-character text ran into the next cell";
    EXPECT_TRUE(views_test::is_uniform(image, inner(5))) << "the wide number ran into the next cell";
    // The right-to-left and CJK cells must show ink, so clipping has not blanked them.
    EXPECT_FALSE(views_test::is_uniform(image, inner(2)));
    EXPECT_FALSE(views_test::is_uniform(image, inner(3)));

    // Hundreds of columns: header cells follow one another without overlap.
    ResultGrid wide = placed_grid(4, 880);
    const QueryResult many = numbered_rows(30, 400);
    wide.reset_for(many, text_renderer());
    // A scroll of 5000 lands deep in the 400 columns. The loop then requires consecutive column
    // indices whose edges touch exactly.
    wide.scroll_horizontally(5000);
    Canvas again;
    wide.draw(*again.scene, text_renderer(), theme, many);
    for (std::size_t i = 1; i < wide.painted.header_cells.size(); ++i) {
        EXPECT_EQ(wide.painted.header_cells[i].first, wide.painted.header_cells[i - 1].first + 1);
        EXPECT_DOUBLE_EQ(wide.painted.header_cells[i].second.x0, wide.painted.header_cells[i - 1].second.x1);
    }
}

}  // namespace
}  // namespace dbc
