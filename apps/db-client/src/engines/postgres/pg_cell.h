#pragma once
// One binary result value turned into a CellValue.
#include <libpq-fe.h>

#include <optional>
#include <string_view>
#include <vector>

#include "db/expected.h"
#include "db/query_result.h"
#include "engines/postgres/pg_type.h"

namespace dbc {

// `value` is absent for SQL NULL. Errors carry the decoder's own message.
Expected<CellValue> convert_pg_value(const PgType& type, std::optional<std::string_view> value);

// The same, appended to `row`; gives the decoder's message on failure. The row collector's path.
std::optional<std::string> append_pg_value(Row& row, const PgType& type, std::optional<std::string_view> value);

// The cell at `index` of the single row in `row` (a binary-format result). A decode error
// names the column the way libpq-based tools do: "error deserializing column {}: {}".
Expected<CellValue> convert_cell(const std::vector<PgType>& column_types, const PGresult* row, int row_number, int index);
std::optional<std::string> append_cell(Row& cells, const std::vector<PgType>& column_types, const PGresult* row,
                                       int row_number, int index);
// Every cell of one row, in column order; the first failure stops it.
std::optional<std::string> append_row(Row& cells, const std::vector<PgType>& column_types, const PGresult* row,
                                      int row_number);

}  // namespace dbc
