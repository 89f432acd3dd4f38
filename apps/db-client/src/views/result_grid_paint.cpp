// Painting the grid, top to bottom: background, header band, rows, scrollbar, border.
#include <algorithm>
#include <string>

#include "views/column_widths.h"
#include "views/grid_cell_text.h"
#include "views/result_grid.h"
#include "views/workspace_colors.h"

namespace dbc {

using kesu_ui::Color;
using kesu_ui::Point;
using kesu_ui::Rect;

namespace {

// Text size of the message shown for a result without columns.
constexpr double kEmptyTextSize = 14;
// Inset on both sides of every cell and header label, so text gets the column width less 20.
constexpr double kCellPadding = 10;

// Geometry shared by the header and the rows of one paint.
struct GridFrame {
    // rect.x0 − scroll_x, so it lies left of the rect once scrolled.
    double left = 0;           // x of the first column's left edge
    double rows_top = 0;
    double rows_bottom = 0;
    // The last column's right edge, cut at the rect, so bands and the header rule end with the
    // columns.
    double content_right = 0;
    double text_height = 0;    // line height at the grid's text size
};

// References for one draw call. derived holds colours computed from the theme for this paint.
struct PaintTools {
    kesu_ui::Scene& scene;
    kesu_ui::TextRenderer& text;
    const kesu_ui::Theme& theme;
    WorkspaceColors derived;
};

// Calls `paint(column, left, right)` for each column that reaches into [x0, x1].
template <typename Paint>
void for_visible_columns(const std::vector<double>& widths, double left, const Rect& rect, Paint&& paint) {
    // The loop stops at the first column that starts past x1 and skips columns wholly left of x0.
    // For widths 100, 100, 100 with left −150 and a rect from 0 to 120: column 0 (−150..−50) is
    // skipped, columns 1 and 2 are painted, and the walk ends at x = 150.
    double x = left;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        const double right = x + widths[c];
        if (x > rect.x1) break;
        if (right >= rect.x0) paint(c, x, right);
        x = right;
    }
}

double centred_y(double top, double height, double text_height) { return top + (height - text_height) / 2; }

bool is_number(const CellValue& cell) {
    return std::holds_alternative<std::int64_t>(cell) || std::holds_alternative<double>(cell);
}

// Null cells and numbers get their own derived colours; every other cell uses the theme's text
// colour.
Color cell_color(const CellValue& cell, const PaintTools& tools) {
    if (std::holds_alternative<NullCell>(cell)) return tools.derived.null_text;
    if (is_number(cell)) return tools.derived.number_text;
    return tools.theme.colors.text;
}

// room is never negative. Numbers are right-aligned but never start left of the padding: in a
// column from 100 to 200, a 40-wide number starts at 150 and a 120-wide one at max(70, 110) = 110.
void paint_cell(const CellValue& cell, double left, double right, double text_y, PaintTools& tools) {
    const std::string shown = grid_cell_text(cell);
    const double room = std::max(right - left - 2 * kCellPadding, 0.0);
    double x = left + kCellPadding;
    if (is_number(cell)) {
        const double width = tools.text.measure(kGridTextSize, shown).width;
        x = std::max(right - kCellPadding - width, left + kCellPadding);
    }
    // Numbers are limited like text, so one wider than its column never runs into the next.
    tools.text.draw_text(tools.scene, shown, cell_color(cell, tools), {x, text_y}, room, kGridTextSize);
}

}  // namespace

void ResultGrid::draw(kesu_ui::Scene& scene, kesu_ui::TextRenderer& text, const kesu_ui::Theme& theme,
                      const QueryResult& result) {
    PaintTools tools{scene, text, theme, WorkspaceColors::from(theme)};
    const kesu_ui::Colors& colors = theme.colors;
    // Cleared first so that hit tests and tests see only what this paint placed.
    painted = {};
    scene.fill_rect(rect, colors.surface);

    // Returns before the clip and header, so no header cells are recorded and column_at hits
    // nothing.
    if (result.columns.empty()) {
        painted.empty_text = result.returns_rows ? "Query returned no columns." : "Statement executed.";
        text.draw_text(scene, *painted.empty_text, colors.muted, {rect.x0 + 16, rect.y0 + 16}, std::nullopt,
                       kEmptyTextSize);
        return;
    }

    // The clip covers header and rows. The pop_layer after the rows closes it, so the scrollbar
    // and border are drawn unclipped.
    scene.push_clip(rect);
    GridFrame frame;
    frame.left = rect.x0 - scroll_x;
    frame.rows_top = rect.y0 + header_height;
    // Column rules stop at the last whole visible row, or at the rect's bottom.
    frame.rows_bottom = std::min(frame.rows_top + row_height * static_cast<double>(visible_rows()), rect.y1);
    frame.content_right = std::min(frame.left + content_width(), rect.x1);
    frame.text_height = text.measure(kGridTextSize, "Ag").height;

    // Header band, labels and column rules.
    scene.fill_rect({rect.x0, rect.y0, rect.x1, frame.rows_top}, tools.derived.shade);
    const double label_y = centred_y(rect.y0, header_height, frame.text_height);
    // Header cells are recorded only for columns that were painted. A width with no matching
    // column name gets an empty label, plus any marker.
    for_visible_columns(column_widths, frame.left, rect, [&](std::size_t c, double left, double right) {
        std::string label = c < result.columns.size() ? result.columns[c] : std::string();
        label += sort_marker(c);
        text.draw_text(scene, label, colors.text, {left + kCellPadding, label_y},
                       std::max(right - left - 2 * kCellPadding, 0.0), kGridTextSize);
        scene.line({right, rect.y0}, {right, frame.rows_bottom}, colors.border, 1);
        painted.header_cells.emplace_back(c, Rect{left, rect.y0, right, frame.rows_top});
    });
    scene.line({rect.x0, frame.rows_top}, {frame.content_right, frame.rows_top}, colors.border, 1.5);

    // Rows: only the visible ones are touched.
    const std::size_t visible = visible_rows();
    for (std::size_t i = 0; i < visible; ++i) {
        const std::size_t position = row_offset + i;
        if (position >= row_order.size() || row_order[position] >= result.rows.size()) break;
        const Row& row = result.rows[row_order[position]];
        const double top = frame.rows_top + static_cast<double>(i) * row_height;
        const Rect band{rect.x0, top, frame.content_right, top + row_height};
        // Hover wins over the stripe. Stripes follow the odd display positions, so they stay in
        // place when a sort reorders the rows.
        if (hover_row == position) {
            scene.fill_rect(band, tools.derived.hover);
        } else if (position % 2 == 1) {
            scene.fill_rect(band, tools.derived.stripe);
        }
        painted.row_bands.emplace_back(position, band);
        const double text_y = centred_y(top, row_height, frame.text_height);
        for_visible_columns(column_widths, frame.left, rect, [&](std::size_t c, double left, double right) {
            // Columns beyond this row's cells are left blank.
            if (c < row.size()) paint_cell(row[c], left, right, text_y, tools);
        });
    }
    scene.pop_layer();

    // Horizontal scrollbar, only when there is something to scroll.
    const double max_scroll = max_scroll_x();
    // Drawn only when more than half a pixel overhangs, which also keeps content_width above zero
    // for the ratio. The thumb's share of the track equals the share of content shown, at least
    // 8%. For a 400 track and 1000 content the thumb is 160 wide; with scroll_x 300 of 600, it
    // starts 120 in.
    if (max_scroll > 0.5) {
        const Rect track{rect.x0, rect.y1 - 4, rect.x1, rect.y1 - 1};
        const double thumb_width = track.width() * std::clamp(track.width() / content_width(), 0.08, 1.0);
        const double thumb_x = rect.x0 + (scroll_x / max_scroll) * (track.width() - thumb_width);
        const Rect thumb{thumb_x, track.y0, thumb_x + thumb_width, track.y1};
        scene.fill_rounded_rect(track, 1.5, tools.derived.stripe);
        scene.fill_rounded_rect(thumb, 1.5, colors.muted);
        painted.scrollbar_track = track;
        painted.scrollbar_thumb = thumb;
    }
    // Stroked last so the border lies over the scrollbar and the rows.
    scene.stroke_rect(rect, colors.border, 1);
}

}  // namespace dbc
