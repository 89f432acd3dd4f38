#include "engines/postgres/pg_cell.h"

#include <fmt/format.h>

#include "engines/postgres/pg_array.h"
#include "engines/postgres/pg_numeric.h"
#include "engines/postgres/pg_values.h"

namespace dbc {

namespace {

// Only the first 16384 bytes can survive truncate_text, so only those are copied.
std::string truncated_text(std::string_view text) { return truncate_text(std::string(text.substr(0, kMaxTextBytes + 1))); }

bool is_decoded_here(const PgType& type) {
    using namespace pg_oid;
    if (type.kind == PgTypeKind::Array) return true;
    switch (type.oid) {
        case kBool: case kInt2: case kInt4: case kInt8: case kFloat4: case kFloat8: case kNumeric: case kText:
        case kVarchar: case kBpchar: case kName: case kBytea: case kJson: case kJsonb: case kUuid: case kDate:
        case kTime: case kTimestamp: case kTimestamptz:
            return true;
        default:
            return false;
    }
}

template <class T>
std::optional<std::string> put(Row& row, Expected<T> decoded) {
    if (!decoded) return decoded.error();
    row.emplace_back(std::move(decoded).value());
    return std::nullopt;
}

std::optional<std::string> put_text(Row& row, std::string text) {
    row.emplace_back(std::in_place_type<std::string>, std::move(text));
    return std::nullopt;
}

}  // namespace

std::optional<std::string> append_pg_value(Row& row, const PgType& type, std::optional<std::string_view> value) {
    using namespace pg_oid;
    if (!is_decoded_here(type)) return put_text(row, fmt::format("<{}: binary value>", type.name));
    if (!value) {
        row.emplace_back(NullCell{});
        return std::nullopt;
    }
    std::string_view bytes = *value;
    if (type.kind == PgTypeKind::Array) return put(row, decode_pg_array(type, bytes));

    switch (type.oid) {
        case kBool: {
            auto flag = decode_pg_bool(bytes);
            if (!flag) return flag.error();
            return put_text(row, flag.value() ? "true" : "false");
        }
        case kInt2: return put(row, decode_pg_int(bytes, 2));
        case kInt4: return put(row, decode_pg_int(bytes, 4));
        case kInt8: return put(row, decode_pg_int(bytes, 8));
        case kFloat4: {
            auto number = decode_pg_float4(bytes);
            if (!number) return number.error();
            row.emplace_back(static_cast<double>(number.value()));
            return std::nullopt;
        }
        case kFloat8: return put(row, decode_pg_float8(bytes));
        case kNumeric: {
            // A numeric can have over 100000 digits; like any text it is held to the text limit.
            auto text = decode_pg_numeric(bytes);
            if (!text) return text.error();
            return put_text(row, text.value().size() > kMaxTextBytes ? truncated_text(text.value()) : std::move(text).value());
        }
        case kBytea: row.emplace_back(ByteCount{bytes.size()}); return std::nullopt;
        case kJson:
        case kJsonb: {
            auto json = decode_pg_json(bytes, type.oid == kJsonb);
            if (!json) return json.error();
            return put_text(row, truncated_text(json.value()));
        }
        case kUuid: return put(row, decode_pg_uuid(bytes));
        case kDate: return put(row, decode_pg_date(bytes));
        case kTime: return put(row, decode_pg_time(bytes));
        case kTimestamp: return put(row, decode_pg_timestamp(bytes));
        case kTimestamptz: return put(row, decode_pg_timestamptz(bytes));
        default: {  // text, varchar, bpchar, name
            auto text = decode_pg_text(bytes);
            if (!text) return text.error();
            return put_text(row, truncated_text(text.value()));
        }
    }
}

Expected<CellValue> convert_pg_value(const PgType& type, std::optional<std::string_view> value) {
    Row row;
    if (auto error = append_pg_value(row, type, value)) return fail(std::move(*error));
    return std::move(row.front());
}

std::optional<std::string> append_cell(Row& cells, const std::vector<PgType>& column_types, const PGresult* row,
                                       int row_number, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= column_types.size() || index >= PQnfields(row))
        return std::string("PostgreSQL returned a row with a missing column");
    std::optional<std::string_view> value;
    if (!PQgetisnull(row, row_number, index))
        value = std::string_view(PQgetvalue(row, row_number, index), static_cast<std::size_t>(PQgetlength(row, row_number, index)));
    if (auto error = append_pg_value(cells, column_types[static_cast<std::size_t>(index)], value))
        return fmt::format("error deserializing column {}: {}", index, *error);
    return std::nullopt;
}

std::optional<std::string> append_row(Row& cells, const std::vector<PgType>& column_types, const PGresult* row,
                                      int row_number) {
    const int count = static_cast<int>(column_types.size());
    if (PQnfields(row) < count) return std::string("PostgreSQL returned a row with a missing column");
    for (int index = 0; index < count; ++index) {
        std::optional<std::string_view> value;
        if (!PQgetisnull(row, row_number, index))
            value = std::string_view(PQgetvalue(row, row_number, index), static_cast<std::size_t>(PQgetlength(row, row_number, index)));
        if (auto error = append_pg_value(cells, column_types[static_cast<std::size_t>(index)], value))
            return fmt::format("error deserializing column {}: {}", index, *error);
    }
    return std::nullopt;
}

Expected<CellValue> convert_cell(const std::vector<PgType>& column_types, const PGresult* row, int row_number, int index) {
    Row cells;
    if (auto error = append_cell(cells, column_types, row, row_number, index)) return fail(std::move(*error));
    return std::move(cells.front());
}

}  // namespace dbc
