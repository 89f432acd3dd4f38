#include "engines/postgres/pg_cell.h"

#include <fmt/format.h>

#include "engines/postgres/pg_array.h"
#include "engines/postgres/pg_numeric.h"
#include "engines/postgres/pg_values.h"

namespace dbc {

namespace {

Expected<CellValue> as_text(Expected<std::string> text) {
    if (!text) return fail(text.error());
    return CellValue(std::move(text).value());
}

// Only the first 16384 bytes can survive truncate_text, so only those are copied.
CellValue truncated_text(std::string_view text) {
    return CellValue(truncate_text(std::string(text.substr(0, kMaxTextBytes + 1))));
}

}  // namespace

Expected<CellValue> convert_pg_value(const PgType& type, std::optional<std::string_view> value) {
    using namespace pg_oid;
    const bool decoded_here = type.kind == PgTypeKind::Array || type.oid == kBool || type.oid == kInt2 ||
                              type.oid == kInt4 || type.oid == kInt8 || type.oid == kFloat4 || type.oid == kFloat8 ||
                              type.oid == kNumeric || type.oid == kText || type.oid == kVarchar || type.oid == kBpchar ||
                              type.oid == kName || type.oid == kBytea || type.oid == kJson || type.oid == kJsonb ||
                              type.oid == kUuid || type.oid == kDate || type.oid == kTime || type.oid == kTimestamp ||
                              type.oid == kTimestamptz;
    if (!decoded_here) return CellValue(fmt::format("<{}: binary value>", type.name));
    if (!value) return CellValue(NullCell{});
    std::string_view bytes = *value;
    if (type.kind == PgTypeKind::Array) return as_text(decode_pg_array(type, bytes));

    switch (type.oid) {
        case kBool: {
            auto flag = decode_pg_bool(bytes);
            if (!flag) return fail(flag.error());
            return CellValue(std::string(flag.value() ? "true" : "false"));
        }
        case kInt2:
        case kInt4:
        case kInt8: {
            auto number = decode_pg_int(bytes, type.oid == kInt2 ? 2 : type.oid == kInt4 ? 4 : 8);
            if (!number) return fail(number.error());
            return CellValue(number.value());
        }
        case kFloat4: {
            auto number = decode_pg_float4(bytes);
            if (!number) return fail(number.error());
            return CellValue(static_cast<double>(number.value()));
        }
        case kFloat8: {
            auto number = decode_pg_float8(bytes);
            if (!number) return fail(number.error());
            return CellValue(number.value());
        }
        case kNumeric: {
            // A numeric can have over 100000 digits; like any text it is held to the text limit.
            auto text = decode_pg_numeric(bytes);
            if (!text) return fail(text.error());
            return truncated_text(text.value());
        }
        case kBytea: return CellValue(ByteCount{bytes.size()});
        case kJson:
        case kJsonb: {
            auto json = decode_pg_json(bytes, type.oid == kJsonb);
            if (!json) return fail(json.error());
            return truncated_text(json.value());
        }
        case kUuid: return as_text(decode_pg_uuid(bytes));
        case kDate: return as_text(decode_pg_date(bytes));
        case kTime: return as_text(decode_pg_time(bytes));
        case kTimestamp: return as_text(decode_pg_timestamp(bytes));
        case kTimestamptz: return as_text(decode_pg_timestamptz(bytes));
        default: {  // text, varchar, bpchar, name
            auto text = decode_pg_text(bytes);
            if (!text) return fail(text.error());
            return truncated_text(text.value());
        }
    }
}

Expected<CellValue> convert_cell(const std::vector<PgType>& column_types, const PGresult* row, int row_number, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= column_types.size() || index >= PQnfields(row))
        return fail("PostgreSQL returned a row with a missing column");
    std::optional<std::string_view> value;
    if (!PQgetisnull(row, row_number, index))
        value = std::string_view(PQgetvalue(row, row_number, index), static_cast<std::size_t>(PQgetlength(row, row_number, index)));
    auto cell = convert_pg_value(column_types[static_cast<std::size_t>(index)], value);
    if (!cell) return fail(fmt::format("error deserializing column {}: {}", index, cell.error()));
    return cell;
}

}  // namespace dbc
