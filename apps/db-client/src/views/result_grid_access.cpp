/*
 * Builds the grid's accessibility node from the same state the paint uses: the result summary plus
 * any sort, a value naming the shown row range and horizontal scroll, and one child per visible
 * row. Rows are walked from row_offset for visible_rows positions and stop at the first position
 * outside row_order or the result. No paint is needed first.
 */
#include <fmt/format.h>

#include "views/grid_cell_text.h"
#include "views/result_grid.h"

namespace dbc {

namespace {

// A row with no cells gives an empty label.
std::string row_label(const Row& row) {
    std::string label;
    for (std::size_t c = 0; c < row.size(); ++c) {
        if (c > 0) label += " | ";
        label += grid_cell_text(row[c]);
    }
    return label;
}

}  // namespace

kesu_ui::AccessNode ResultGrid::accessibility(const QueryResult& result, std::string id, std::string label) const {
    std::string description = summary(result);
    // The sort survives a new result, so a column index beyond the new columns leaves the sort out
    // of the description.
    if (sort && sort->column < result.columns.size()) {
        description += fmt::format(", sorted by {} {}", result.columns[sort->column],
                                   sort->ascending ? "ascending" : "descending");
    }
    std::vector<kesu_ui::AccessNode> rows;
    const std::size_t visible = visible_rows();
    for (std::size_t i = 0; i < visible; ++i) {
        const std::size_t position = row_offset + i;
        if (position >= row_order.size() || row_order[position] >= result.rows.size()) break;
        // Child ids carry the display position, not the row's index in the result.
        rows.push_back(kesu_ui::AccessNode::make(kesu_ui::Role::ListItem, fmt::format("{}.row:{}", id, position),
                                                 row_label(result.rows[row_order[position]])));
    }
    // Where the view stands, for a reader that cannot see the scroll position.
    std::string position = fmt::format("Rows {}\u2013{} of {}", rows.empty() ? 0 : row_offset + 1,
                                       row_offset + rows.size(), result.rows.size());
    // For offset 20 with ten children out of 100 rows, the value reads "Rows 21–30 of 100". The
    // scroll is rounded to whole pixels.
    if (scroll_x > 0) position += fmt::format(", scrolled {:.0f} pixels right", scroll_x);
    return kesu_ui::AccessNode::make(kesu_ui::Role::Table, std::move(id), std::move(label))
        .with_description(std::move(description))
        .with_value(std::move(position))
        .with_bounds(rect)
        .with_children(std::move(rows));
}

}  // namespace dbc
