#pragma once
// The text a grid cell shows: its display text, cut to 57 characters and "…" when it has
// more than 60.
#include <string>
#include <string_view>

#include "model/query_result.h"

namespace dbc {

inline constexpr std::size_t kCellTextLimit = 60;
inline constexpr std::size_t kCellTextKept = 57;

std::string grid_cell_text(const CellValue& cell);
// The same cut applied to any text.
std::string cut_for_cell(std::string_view text);

}  // namespace dbc
