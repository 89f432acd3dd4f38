/*
 * Turns binary-format libpq values into row cells. A PgColumnDecoder is chosen once per column
 * from its PgType, and append_value switches on it for every cell. Arrays are chosen by kind
 * before any OID is checked, and unlisted types get a preformatted opaque text. The pg_* readers
 * and writers do the decoding, and a failure comes back as a message string, which append_row and
 * convert_cell prefix with the column index. convert_pg_value and convert_cell decode a single
 * cell into a temporary Row and return its one element.
 */
#include "engines/postgres/pg_cell.h"

#include <fmt/format.h>

#include "model/utf8.h"

#include "engines/postgres/pg_array.h"
#include "engines/postgres/pg_numeric.h"
#include "engines/postgres/pg_values.h"
#include "engines/postgres/pg_wire.h"

namespace dbc {

namespace {

// Only the first 16384 bytes can survive truncate_text, so only those are copied.
std::string truncated_text(std::string_view text) { return truncate_text(std::string(text.substr(0, kMaxTextBytes + 1))); }

// Builds the cell's string in place; only an over-long text takes the truncating copy.
void put_text(Row& row, std::string_view text) {
    // Text of exactly kMaxTextBytes bytes is built directly. One byte more takes the copy through
    // truncate_text, and that copy keeps one byte past the limit so it is still over-long.
    if (text.size() <= kMaxTextBytes) row.emplace_back(std::in_place_type<std::string>, text);
    else row.emplace_back(truncated_text(text));
}

template <class T>
std::optional<std::string> put(Row& row, Expected<T> decoded) {
    // On failure nothing is appended, and the decoder's message goes back to the caller.
    if (!decoded) return decoded.error();
    row.emplace_back(std::move(decoded).value());
    return std::nullopt;
}

// A number cell from a fixed-width read; an absent value had the wrong size.
template <class T>
std::optional<std::string> put_fixed(Row& row, std::optional<T> value) {
    if (!value) return std::string(kPgInvalidBufferSize);
    row.emplace_back(*value);
    return std::nullopt;
}

// Writes the text on the stack and builds the cell's string from it once; a value the
// writer refuses takes the decoder's path for its message.
std::optional<std::string> put_written(Row& row, std::string_view bytes, char* (*write)(std::string_view, char*),
                                       Expected<std::string> (*decode)(std::string_view)) {
    // The writer fills this fixed buffer and returns the end of what it wrote, or null when it
    // refuses the bytes. In that case the decoder is run only to produce the error text.
    char text[kPgValueTextCapacity];
    if (char* end = write(bytes, text)) {
        row.emplace_back(std::in_place_type<std::string>, text, end);
        return std::nullopt;
    }
    return decode(bytes).error();
}

PgCellDecoder decoder_for(const PgType& type) {
    using namespace pg_oid;
    // Arrays are matched by kind before the OID switch, so an array of any element type, listed or
    // not, takes the Array decoder.
    if (type.kind == PgTypeKind::Array) return PgCellDecoder::Array;
    switch (type.oid) {
        case kBool: return PgCellDecoder::Bool;
        case kInt2: return PgCellDecoder::Int2;
        case kInt4: return PgCellDecoder::Int4;
        case kInt8: return PgCellDecoder::Int8;
        case kFloat4: return PgCellDecoder::Float4;
        case kFloat8: return PgCellDecoder::Float8;
        case kNumeric: return PgCellDecoder::Numeric;
        case kText: case kVarchar: case kBpchar: case kName: return PgCellDecoder::Text;
        case kBytea: return PgCellDecoder::Bytea;
        case kJson: return PgCellDecoder::Json;
        case kJsonb: return PgCellDecoder::Jsonb;
        case kUuid: return PgCellDecoder::Uuid;
        case kDate: return PgCellDecoder::Date;
        case kTime: return PgCellDecoder::Time;
        case kTimestamp: return PgCellDecoder::Timestamp;
        case kTimestamptz: return PgCellDecoder::Timestamptz;
        default: return PgCellDecoder::Opaque;
    }
}

// The value at (row, column) of a binary result; absent for NULL.
std::optional<std::string_view> value_at(const PGresult* result, int row, int column) {
    const int length = PQgetlength(result, row, column);
    // libpq gives a NULL the length 0, so only an empty value needs the NULL check.
    if (length == 0 && PQgetisnull(result, row, column)) return std::nullopt;
    return std::string_view(PQgetvalue(result, row, column), static_cast<std::size_t>(length));
}

std::string column_error(int index, std::string_view error) { return fmt::format("error deserializing column {}: {}", index, error); }

}  // namespace

PgColumnDecoder pg_column_decoder(const PgType& type) {
    PgColumnDecoder column{decoder_for(type), type, {}};
    // The opaque text is formatted once here and copied into every cell of the column, for example
    // "<point: binary value>" for a type named point.
    if (column.decoder == PgCellDecoder::Opaque) column.opaque_text = fmt::format("<{}: binary value>", type.name);
    return column;
}

std::vector<PgColumnDecoder> pg_column_decoders(const std::vector<PgType>& types) {
    std::vector<PgColumnDecoder> columns;
    columns.reserve(types.size());
    // One decoder per type, in the same order, so decoder i serves result column i.
    for (const PgType& type : types) columns.push_back(pg_column_decoder(type));
    return columns;
}

namespace {

// The row loop's converter, kept in this file so that it is inlined into the loop.
inline std::optional<std::string> append_value(Row& row, const PgColumnDecoder& column, std::optional<std::string_view> value) {
    // This test comes before the NULL test, so an Opaque column shows its text even for a NULL
    // value.
    if (column.decoder == PgCellDecoder::Opaque) {
        row.emplace_back(column.opaque_text);
        return std::nullopt;
    }
    if (!value) {
        row.emplace_back(NullCell{});
        return std::nullopt;
    }
    const std::string_view bytes = *value;
    switch (column.decoder) {
        case PgCellDecoder::Opaque: break;  // handled above
        case PgCellDecoder::Bool: {
            auto flag = read_pg_bool(bytes);
            if (!flag) return std::string(kPgInvalidBufferSize);
            row.emplace_back(std::in_place_type<std::string>, *flag ? "true" : "false");
            return std::nullopt;
        }
        case PgCellDecoder::Int2: return put_fixed(row, read_pg_int(bytes, 2));
        case PgCellDecoder::Int4: return put_fixed(row, read_pg_int(bytes, 4));
        case PgCellDecoder::Int8: return put_fixed(row, read_pg_int(bytes, 8));
        case PgCellDecoder::Float4: {
            auto number = read_pg_float4(bytes);
            // The float is widened to double so that both float widths give the same cell type. An
            // absent read stays absent and fails as a wrong size.
            return put_fixed(row, number ? std::optional<double>(*number) : std::nullopt);
        }
        case PgCellDecoder::Float8: return put_fixed(row, read_pg_float8(bytes));
        case PgCellDecoder::Numeric: {
            // A numeric can have over 100000 digits; like any text it is held to the text limit.
            auto text = decode_pg_numeric(bytes);
            if (!text) return text.error();
            // Only text longer than kMaxTextBytes goes through truncated_text; shorter text is
            // moved into the cell without a copy.
            if (text.value().size() > kMaxTextBytes) row.emplace_back(truncated_text(text.value()));
            else row.emplace_back(std::move(text).value());
            return std::nullopt;
        }
        case PgCellDecoder::Text:
            // Invalid UTF-8 is refused before any copy is made; the text decoder runs only to
            // produce its message.
            if (!is_valid_utf8(bytes)) return decode_pg_text(bytes).error();
            put_text(row, bytes);
            return std::nullopt;
        // Bytea keeps only its length: a 3-byte value becomes ByteCount{3}, and the bytes
        // themselves are not copied.
        case PgCellDecoder::Bytea: row.emplace_back(ByteCount{bytes.size()}); return std::nullopt;
        case PgCellDecoder::Json:
        case PgCellDecoder::Jsonb: {
            // The flag tells the decoder whether the bytes are jsonb rather than json.
            auto json = decode_pg_json(bytes, column.decoder == PgCellDecoder::Jsonb);
            if (!json) return json.error();
            put_text(row, json.value());
            return std::nullopt;
        }
        case PgCellDecoder::Uuid: return put_written(row, bytes, write_pg_uuid, decode_pg_uuid);
        case PgCellDecoder::Date: return put_written(row, bytes, write_pg_date, decode_pg_date);
        case PgCellDecoder::Time: return put_written(row, bytes, write_pg_time, decode_pg_time);
        case PgCellDecoder::Timestamp: return put_written(row, bytes, write_pg_timestamp, decode_pg_timestamp);
        case PgCellDecoder::Timestamptz: return put_written(row, bytes, write_pg_timestamptz, decode_pg_timestamptz);
        // Arrays need the whole column type, not just the bytes, so decoding goes through
        // column.type.
        case PgCellDecoder::Array: return put(row, decode_pg_array(column.type, bytes));
    }
    // Reached only by a decoder value outside the listed enumerators, since Opaque returns before
    // the switch.
    return std::string("unreadable column type");
}

}  // namespace

std::optional<std::string> append_pg_value(Row& row, const PgColumnDecoder& column, std::optional<std::string_view> value) {
    return append_value(row, column, value);
}

Expected<CellValue> convert_pg_value(const PgType& type, std::optional<std::string_view> value) {
    Row row;
    if (auto error = append_pg_value(row, pg_column_decoder(type), value)) return fail(std::move(*error));
    // Every successful path appends exactly one cell, so front() is the converted value.
    return std::move(row.front());
}

Expected<CellValue> convert_cell(const std::vector<PgType>& column_types, const PGresult* row, int row_number, int index) {
    // The index must fit both the known column types and the result's columns, and a negative
    // index is refused too.
    if (index < 0 || static_cast<std::size_t>(index) >= column_types.size() || index >= PQnfields(row))
        return fail("PostgreSQL returned a row with a missing column");
    Row cells;
    if (auto error = append_pg_value(cells, pg_column_decoder(column_types[static_cast<std::size_t>(index)]),
                                     value_at(row, row_number, index)))
        return fail(column_error(index, *error));
    return std::move(cells.front());
}

std::optional<std::string> append_row(Row& cells, const std::vector<PgColumnDecoder>& columns, const PGresult* row,
                                      int row_number) {
    const int count = static_cast<int>(columns.size());
    // Result columns beyond the decoders are ignored. A result with fewer columns than decoders
    // fails before any cell is appended.
    if (PQnfields(row) < count) return std::string("PostgreSQL returned a row with a missing column");
    for (int index = 0; index < count; ++index)
        if (auto error = append_value(cells, columns[static_cast<std::size_t>(index)], value_at(row, row_number, index)))
            return column_error(index, *error);
    return std::nullopt;
}

}  // namespace dbc
