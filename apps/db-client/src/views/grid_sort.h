#pragma once
// The grid's display order: a stable sort of the rows on one column.
//   - a row without a cell in that column comes first;
//   - then Null;
//   - two numbers (Int or Real) compare as 64-bit floats, NaN equal to everything;
//   - anything else compares by lower-cased display text, byte by byte;
//   - descending reverses the comparison, so equal rows keep their natural order.
#include <cstddef>
#include <optional>
#include <vector>

#include "model/query_result.h"

namespace dbc {

struct GridSort {
    std::size_t column = 0;
    bool ascending = true;
    bool operator==(const GridSort&) const = default;
};

// 0, 1, …, rows − 1, sorted when a sort is given.
std::vector<std::size_t> grid_row_order(const QueryResult& result, const std::optional<GridSort>& sort);

// Lower-cases a text: ASCII on its own, everything else through Unicode's case mapping.
std::string lower_case(std::string_view text);

}  // namespace dbc
