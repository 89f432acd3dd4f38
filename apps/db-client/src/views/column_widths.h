#pragma once
// Column widths for a new result, measured once: the header's width, widened by the first
// 60 rows' cells (each cut to 40 characters) up to 360. A long header is never narrowed.
#include <vector>

#include "kesu_ui/text_renderer.h"
#include "model/query_result.h"

namespace dbc {

inline constexpr double kMinColumnWidth = 70;
inline constexpr double kMaxCellColumnWidth = 360;
inline constexpr std::size_t kWidthSampleRows = 60;
inline constexpr std::size_t kWidthSampleChars = 40;
inline constexpr double kGridTextSize = 13;

std::vector<double> measure_column_widths(const QueryResult& result, kesu_ui::TextRenderer& text);

}  // namespace dbc
