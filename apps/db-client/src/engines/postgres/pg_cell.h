#pragma once
// One binary result value turned into a CellValue.
#include <libpq-fe.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/expected.h"
#include "model/query_result.h"
#include "engines/postgres/pg_type.h"

namespace dbc {

// How a column's values are decoded. Chosen once per statement from the column's type, so
// that the row loop does not look at type OIDs again for every cell.
enum class PgCellDecoder : std::uint8_t {
    Opaque,  // a type read nowhere here: every value, NULL included, shows as "<name: binary value>"
    Bool, Int2, Int4, Int8, Float4, Float8, Numeric, Text, Bytea, Json, Jsonb, Uuid, Date, Time, Timestamp,
    Timestamptz, Array
};

struct PgColumnDecoder {
    PgCellDecoder decoder = PgCellDecoder::Opaque;
    PgType type;              // arrays read their element type from it
    std::string opaque_text;  // only for Opaque
};

PgColumnDecoder pg_column_decoder(const PgType& type);
std::vector<PgColumnDecoder> pg_column_decoders(const std::vector<PgType>& types);

// `value` is absent for SQL NULL. Errors carry the decoder's own message.
Expected<CellValue> convert_pg_value(const PgType& type, std::optional<std::string_view> value);

// The same, appended to `row`; gives the decoder's message on failure.
std::optional<std::string> append_pg_value(Row& row, const PgColumnDecoder& column, std::optional<std::string_view> value);

// The cell at `index` of the single row in `row` (a binary-format result). A decode error
// names the column the way libpq-based tools do: "error deserializing column {}: {}".
Expected<CellValue> convert_cell(const std::vector<PgType>& column_types, const PGresult* row, int row_number, int index);
// Every cell of one row, in column order, appended to `cells`; the first failure stops it.
// The row collector's path.
std::optional<std::string> append_row(Row& cells, const std::vector<PgColumnDecoder>& columns, const PGresult* row,
                                      int row_number);

}  // namespace dbc
