/*
 * Measures the starting column widths for a result. Each column begins at its header width, then
 * the sampled rows' cells may widen it. Every cell is measured on a cut prefix, so long texts cost
 * little to measure.
 */
#include "views/column_widths.h"

#include <algorithm>

#include "model/utf8.h"

namespace dbc {

namespace {

// Room for the header's sort arrow (16) besides the padding (20).
double header_width(const std::string& name, kesu_ui::TextRenderer& text) {
    return std::max(text.measure(kGridTextSize, name).width + 20 + 16, kMinColumnWidth);
}

// Text cells are viewed in place. Other kinds get their display text in the local string, which
// the view points into and which must outlive the measure call.
double cell_width(const CellValue& cell, kesu_ui::TextRenderer& text) {
    std::string owned;
    std::string_view shown;
    if (const auto* s = std::get_if<std::string>(&cell)) {
        shown = *s;
    } else {
        owned = display_text(cell);
        shown = owned;
    }
    return std::max(text.measure(kGridTextSize, utf8_prefix(shown, kWidthSampleChars)).width + 20, kMinColumnWidth);
}

}  // namespace

std::vector<double> measure_column_widths(const QueryResult& result, kesu_ui::TextRenderer& text) {
    std::vector<double> widths;
    widths.reserve(result.columns.size());
    for (const std::string& name : result.columns) widths.push_back(header_width(name, text));

    // For example, a 1000-row result samples rows 0 to 59. A row shorter than the header list
    // leaves its missing columns at header width, and cells beyond the last header are ignored.
    const std::size_t sample = std::min(result.rows.size(), kWidthSampleRows);
    for (std::size_t r = 0; r < sample; ++r) {
        const Row& row = result.rows[r];
        const std::size_t cells = std::min(row.size(), widths.size());
        for (std::size_t c = 0; c < cells; ++c) {
            double candidate = cell_width(row[c], text);
            // The cap applies to cell content only: a header wider than it stays as wide.
            if (candidate > widths[c]) widths[c] = std::max(widths[c], std::min(candidate, kMaxCellColumnWidth));
        }
    }
    return widths;
}

}  // namespace dbc
