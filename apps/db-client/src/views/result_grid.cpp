/*
 * Keeps a grid's presentation state (metrics, column widths, display order, scroll offsets and
 * sort) in step with a result that is passed in on each call. show resets only when a new
 * generation arrives, through reset_for, which measures again, returns to the top left and
 * rebuilds row_order with grid_row_order under the current sort. Scrolling clamps row_offset to
 * the last full page and scroll_x to the width that overhangs. Hit tests turn points into display
 * positions, or into columns through the header cells the last paint recorded, so column_at finds
 * nothing before a draw.
 */
#include "views/result_grid.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "views/column_widths.h"

namespace dbc {

using kesu_ui::Point;

// The height of "Ag" stands for one line. Padding is added, with floors so small fonts still get
// usable bands: for h = 14 the header is 30 (26 is below the floor) and a row is 26 (22 is below
// the floor); for h = 20 they are 32 and 28.
void ResultGrid::refresh_metrics(kesu_ui::TextRenderer& text) {
    const double h = text.measure(kGridTextSize, "Ag").height;
    header_height = std::max(h + 12, 30.0);
    row_height = std::max(h + 8, 26.0);
}

// Builds the new order from the sort already set, so a new result keeps its sort; hover_row is not
// cleared here.
void ResultGrid::reset_for(const QueryResult& result, kesu_ui::TextRenderer& text) {
    refresh_metrics(text);
    column_widths = measure_column_widths(result, text);
    row_offset = 0;
    scroll_x = 0;
    row_order = grid_row_order(result, sort);
}

// shown_generation_ starts empty, so the first call always resets. Repeated calls with the same
// generation change nothing, so scroll and widths survive repaints.
void ResultGrid::show(const QueryResult& result, std::uint64_t generation, kesu_ui::TextRenderer& text) {
    if (shown_generation_ == generation) return;
    shown_generation_ = generation;
    reset_for(result, text);
}

// Whole rows below the header. A rect no taller than the header gives 0. For height 300, header 30
// and row 26, floor(270 / 26) = 10.
std::size_t ResultGrid::visible_rows() const {
    const double rows = std::floor((rect.height() - header_height) / row_height);
    return rows > 0 ? static_cast<std::size_t>(rows) : 0;
}

double ResultGrid::content_width() const { return std::accumulate(column_widths.begin(), column_widths.end(), 0.0); }

double ResultGrid::max_scroll_x() const { return std::max(content_width() - rect.width(), 0.0); }

// last is the offset that puts the final row at the bottom, or 0 when everything fits. The signed
// sum lets a negative delta go below zero before clamping. With 100 rows and 10 visible, last =
// 90, and offset 88 + 5 stops at 90.
void ResultGrid::scroll_rows(std::int64_t delta, std::size_t row_count) {
    const std::size_t visible = visible_rows();
    const auto last = static_cast<std::int64_t>(row_count > visible ? row_count - visible : 0);
    const std::int64_t wanted = static_cast<std::int64_t>(row_offset) + delta;
    row_offset = static_cast<std::size_t>(std::clamp<std::int64_t>(wanted, 0, last));
}

void ResultGrid::scroll_horizontally(double dx) { scroll_x = std::clamp(scroll_x + dx, 0.0, max_scroll_x()); }

// The same column flips its direction, and any other column starts ascending. The order is rebuilt
// at once; row_offset stays where it was.
void ResultGrid::toggle_sort(std::size_t column, const QueryResult& result) {
    if (sort && sort->column == column) {
        sort->ascending = !sort->ascending;
    } else {
        sort = GridSort{column, true};
    }
    row_order = grid_row_order(result, sort);
}

// Rows count from the header's bottom edge, in display order. For y0 = 0, header 30, row 26 and y
// = 85: r = floor(55 / 26) = 2, so offset 10 gives position 12. has_row is false for bands below
// the last row.
std::optional<GridRowHit> ResultGrid::row_at(Point p) const {
    if (p.x < rect.x0 || p.x > rect.x1 || p.y < rect.y0 + header_height) return std::nullopt;
    const double r = std::floor((p.y - rect.y0 - header_height) / row_height);
    if (r >= static_cast<double>(visible_rows())) return std::nullopt;
    const std::size_t position = row_offset + static_cast<std::size_t>(r);
    return GridRowHit{position, position < row_order.size()};
}

// Only the header band hits. Cell x ranges are half-open, so a shared edge belongs to the column
// on its right.
std::optional<std::size_t> ResultGrid::column_at(Point p) const {
    if (p.y < rect.y0 || p.y >= rect.y0 + header_height || p.x < rect.x0 || p.x > rect.x1) return std::nullopt;
    for (const auto& [column, cell] : painted.header_cells) {
        if (p.x >= cell.x0 && p.x < cell.x1) return column;
    }
    return std::nullopt;
}

// With shift, vertical lines become horizontal pixels, 40 per line, reversed. Otherwise each line
// moves 3 rows, truncated toward zero, so a delta under a third of a line moves no rows.
// Horizontal pixel deltas still apply.
bool ResultGrid::on_wheel(const kesu_ui::Wheel& wheel, std::size_t row_count) {
    if (!rect.contains(wheel.logical())) return false;
    const kesu_ui::WheelAmount amount = kesu_ui::wheel_amount(wheel);
    if (wheel.modifiers.shift) {
        scroll_horizontally(-40 * amount.lines_y);
        return true;
    }
    scroll_rows(static_cast<std::int64_t>(std::trunc(-3 * amount.lines_y)), row_count);
    if (amount.pixels_x != 0) scroll_horizontally(amount.pixels_x);
    return true;
}

void ResultGrid::on_pointer_moved(Point p) {
    std::optional<GridRowHit> hit = row_at(p);
    hover_row = hit && hit->has_row ? std::optional<std::size_t>(hit->position) : std::nullopt;
}

// Only a press on a recorded header cell is consumed, and it sorts by that column.
bool ResultGrid::on_pointer_press(Point p, const QueryResult& result) {
    std::optional<std::size_t> column = column_at(p);
    if (!column) return false;
    toggle_sort(*column, result);
    return true;
}

// Returns views of string literals, so they stay valid for as long as the caller needs. The
// leading space lets the marker be appended straight to a label.
std::string_view ResultGrid::sort_marker(std::size_t column) const {
    if (!sort || sort->column != column) return {};
    return sort->ascending ? " \u25B2" : " \u25BC";
}

}  // namespace dbc
