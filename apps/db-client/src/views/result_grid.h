#pragma once
// One result shown as a table: header row with sortable columns, striped rows, hover, row
// scrolling by the wheel and horizontal scrolling by pixels. The grid never holds the
// result: it is handed the result at every call and keeps only how it presents it, so a
// new result keeps the sort and gets fresh widths.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kesu_ui/access.h"
#include "kesu_ui/events.h"
#include "kesu_ui/geometry.h"
#include "kesu_ui/scene.h"
#include "kesu_ui/text_renderer.h"
#include "kesu_ui/theme.h"
#include "model/query_result.h"
#include "views/grid_sort.h"

namespace dbc {

// A position in the display order, and whether a row is shown there.
struct GridRowHit {
    std::size_t position = 0;
    bool has_row = false;
    bool operator==(const GridRowHit&) const = default;
};

// What the last paint placed where; hit tests and tests read it.
struct GridPaintRecord {
    std::vector<std::pair<std::size_t, kesu_ui::Rect>> header_cells;  // column, cell (visible ones)
    std::vector<std::pair<std::size_t, kesu_ui::Rect>> row_bands;     // position, band (visible ones)
    std::optional<kesu_ui::Rect> scrollbar_track;
    std::optional<kesu_ui::Rect> scrollbar_thumb;
    std::optional<std::string> empty_text;  // the message shown for a result without columns
};

class ResultGrid {
public:
    std::optional<GridSort> sort;
    std::optional<std::size_t> hover_row;  // a position in row_order
    std::vector<double> column_widths;
    std::vector<std::size_t> row_order;
    std::size_t row_offset = 0;
    double scroll_x = 0;
    kesu_ui::Rect rect;
    double header_height = 30;
    double row_height = 26;
    GridPaintRecord painted;

    // ---- metrics and results ----
    void refresh_metrics(kesu_ui::TextRenderer& text);
    // Fresh widths, scroll back to the top left, order rebuilt; sort and hover stay.
    void reset_for(const QueryResult& result, kesu_ui::TextRenderer& text);
    // Resets for `result` when `generation` is not the one it last showed.
    void show(const QueryResult& result, std::uint64_t generation, kesu_ui::TextRenderer& text);

    std::size_t visible_rows() const;
    double content_width() const;
    double max_scroll_x() const;

    // ---- scrolling and sorting ----
    void scroll_rows(std::int64_t delta, std::size_t row_count);
    void scroll_horizontally(double dx);
    void toggle_sort(std::size_t column, const QueryResult& result);

    // ---- hit tests ----
    std::optional<GridRowHit> row_at(kesu_ui::Point p) const;
    // From the header cells the last paint recorded.
    std::optional<std::size_t> column_at(kesu_ui::Point p) const;

    // ---- events (true when consumed) ----
    bool on_wheel(const kesu_ui::Wheel& wheel, std::size_t row_count);
    void on_pointer_moved(kesu_ui::Point p);
    bool on_pointer_press(kesu_ui::Point p, const QueryResult& result);

    // ---- painting and accessibility ----
    void draw(kesu_ui::Scene& scene, kesu_ui::TextRenderer& text, const kesu_ui::Theme& theme,
              const QueryResult& result);
    // A table node: the result's summary and sort in the description, the visible rows and
    // horizontal scroll in the value, one child per visible row in display order, its cells
    // joined by " | ".
    kesu_ui::AccessNode accessibility(const QueryResult& result, std::string id, std::string label) const;
    // " ▲", " ▼" or nothing, for column `column`.
    std::string_view sort_marker(std::size_t column) const;

private:
    std::optional<std::uint64_t> shown_generation_;
};

}  // namespace dbc
