#pragma once
// What the engine knows about a result column's PostgreSQL type.
#include <cstdint>
#include <optional>
#include <string>

namespace dbc {

using PgOid = std::uint32_t;

enum class PgTypeKind : std::uint8_t { Simple, Array, Enum, Domain, Composite, Range, Multirange, Pseudo };

struct PgType {
    PgOid oid = 0;
    std::string name;
    PgTypeKind kind = PgTypeKind::Simple;
    // Only for the array kind: the element type.
    PgOid element_oid = 0;
    std::string element_name;
};

// OIDs of the built-in types the decoders read.
namespace pg_oid {
inline constexpr PgOid kBool = 16, kBytea = 17, kName = 19, kInt8 = 20, kInt2 = 21, kInt2Vector = 22, kInt4 = 23,
                       kText = 25, kOid = 26, kOidVector = 30, kJson = 114, kFloat4 = 700, kFloat8 = 701,
                       kBpchar = 1042, kVarchar = 1043, kDate = 1082, kTime = 1083, kTimestamp = 1114,
                       kTimestamptz = 1184, kInterval = 1186, kNumeric = 1700, kUuid = 2950, kJsonb = 3802;
}

// The kind of a pg_type row, from its typtype and typcategory letters.
PgTypeKind pg_type_kind(char typtype, char typcategory);

// Built-in types have fixed OIDs below 10000, so they are known without asking the server.
std::optional<PgType> builtin_pg_type(PgOid oid);

// "int4[]" for _int4; a name without the leading underscore (int2vector) stays as it is.
std::string array_display_name(const PgType& array_type);

}  // namespace dbc
