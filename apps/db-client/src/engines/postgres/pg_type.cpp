// The built-in PostgreSQL types, with their fixed OIDs (as listed by pg_type of PostgreSQL 15).
#include <algorithm>
#include <array>
#include <string_view>

#include "engines/postgres/pg_type.h"

namespace dbc {

namespace {

// One row of the built-in table, holding the pg_type facts that builtin_pg_type needs to build a
// PgType without asking the server. Rows are constexpr and their names are views of string
// literals, so builtin_pg_type copies the name into the PgType's own string.
struct BuiltinType {
    // This is the search key. find_builtin depends on the rows staying in ascending OID order, and
    // a row placed out of order can make lower_bound miss it or rows after it.
    PgOid oid;
    // The name as pg_type spells it, so array rows begin with an underscore that
    // array_display_name turns into a [] suffix.
    std::string_view name;
    // pg_type_kind reads this kind letter first. The table uses 'b', 'c', 'p', 'r' and 'm', and
    // only 'b' falls through to the category check.
    char typtype;
    // This is consulted only when typtype has no case of its own, and 'A' then makes the row an
    // array: _int4 ('b', 'A') is Array while name ('b', 'S') is Simple.
    char typcategory;
    // Zero when there is none. builtin_pg_type reads it only for Array rows, so the value on rows
    // of other kinds, such as 701 on point or 2249 on the pseudo row _record, is never used.
    PgOid element_oid;
};

// Sorted by OID.
constexpr std::array kBuiltinTypes{
    BuiltinType{16, "bool", 'b', 'B', 0},
    BuiltinType{17, "bytea", 'b', 'U', 0},
    BuiltinType{18, "char", 'b', 'Z', 0},
    BuiltinType{19, "name", 'b', 'S', 18},
    BuiltinType{20, "int8", 'b', 'N', 0},
    BuiltinType{21, "int2", 'b', 'N', 0},
    BuiltinType{22, "int2vector", 'b', 'A', 21},
    BuiltinType{23, "int4", 'b', 'N', 0},
    BuiltinType{24, "regproc", 'b', 'N', 0},
    BuiltinType{25, "text", 'b', 'S', 0},
    BuiltinType{26, "oid", 'b', 'N', 0},
    BuiltinType{27, "tid", 'b', 'U', 0},
    BuiltinType{28, "xid", 'b', 'U', 0},
    BuiltinType{29, "cid", 'b', 'U', 0},
    BuiltinType{30, "oidvector", 'b', 'A', 26},
    BuiltinType{32, "pg_ddl_command", 'p', 'P', 0},
    BuiltinType{71, "pg_type", 'c', 'C', 0},
    BuiltinType{75, "pg_attribute", 'c', 'C', 0},
    BuiltinType{81, "pg_proc", 'c', 'C', 0},
    BuiltinType{83, "pg_class", 'c', 'C', 0},
    BuiltinType{114, "json", 'b', 'U', 0},
    BuiltinType{142, "xml", 'b', 'U', 0},
    BuiltinType{143, "_xml", 'b', 'A', 142},
    BuiltinType{194, "pg_node_tree", 'b', 'Z', 0},
    BuiltinType{199, "_json", 'b', 'A', 114},
    BuiltinType{210, "_pg_type", 'b', 'A', 71},
    BuiltinType{269, "table_am_handler", 'p', 'P', 0},
    BuiltinType{270, "_pg_attribute", 'b', 'A', 75},
    BuiltinType{271, "_xid8", 'b', 'A', 5069},
    BuiltinType{272, "_pg_proc", 'b', 'A', 81},
    BuiltinType{273, "_pg_class", 'b', 'A', 83},
    BuiltinType{325, "index_am_handler", 'p', 'P', 0},
    BuiltinType{600, "point", 'b', 'G', 701},
    BuiltinType{601, "lseg", 'b', 'G', 600},
    BuiltinType{602, "path", 'b', 'G', 0},
    BuiltinType{603, "box", 'b', 'G', 600},
    BuiltinType{604, "polygon", 'b', 'G', 0},
    BuiltinType{628, "line", 'b', 'G', 701},
    BuiltinType{629, "_line", 'b', 'A', 628},
    BuiltinType{650, "cidr", 'b', 'I', 0},
    BuiltinType{651, "_cidr", 'b', 'A', 650},
    BuiltinType{700, "float4", 'b', 'N', 0},
    BuiltinType{701, "float8", 'b', 'N', 0},
    BuiltinType{705, "unknown", 'p', 'X', 0},
    BuiltinType{718, "circle", 'b', 'G', 0},
    BuiltinType{719, "_circle", 'b', 'A', 718},
    BuiltinType{774, "macaddr8", 'b', 'U', 0},
    BuiltinType{775, "_macaddr8", 'b', 'A', 774},
    BuiltinType{790, "money", 'b', 'N', 0},
    BuiltinType{791, "_money", 'b', 'A', 790},
    BuiltinType{829, "macaddr", 'b', 'U', 0},
    BuiltinType{869, "inet", 'b', 'I', 0},
    BuiltinType{1000, "_bool", 'b', 'A', 16},
    BuiltinType{1001, "_bytea", 'b', 'A', 17},
    BuiltinType{1002, "_char", 'b', 'A', 18},
    BuiltinType{1003, "_name", 'b', 'A', 19},
    BuiltinType{1005, "_int2", 'b', 'A', 21},
    BuiltinType{1006, "_int2vector", 'b', 'A', 22},
    BuiltinType{1007, "_int4", 'b', 'A', 23},
    BuiltinType{1008, "_regproc", 'b', 'A', 24},
    BuiltinType{1009, "_text", 'b', 'A', 25},
    BuiltinType{1010, "_tid", 'b', 'A', 27},
    BuiltinType{1011, "_xid", 'b', 'A', 28},
    BuiltinType{1012, "_cid", 'b', 'A', 29},
    BuiltinType{1013, "_oidvector", 'b', 'A', 30},
    BuiltinType{1014, "_bpchar", 'b', 'A', 1042},
    BuiltinType{1015, "_varchar", 'b', 'A', 1043},
    BuiltinType{1016, "_int8", 'b', 'A', 20},
    BuiltinType{1017, "_point", 'b', 'A', 600},
    BuiltinType{1018, "_lseg", 'b', 'A', 601},
    BuiltinType{1019, "_path", 'b', 'A', 602},
    BuiltinType{1020, "_box", 'b', 'A', 603},
    BuiltinType{1021, "_float4", 'b', 'A', 700},
    BuiltinType{1022, "_float8", 'b', 'A', 701},
    BuiltinType{1027, "_polygon", 'b', 'A', 604},
    BuiltinType{1028, "_oid", 'b', 'A', 26},
    BuiltinType{1033, "aclitem", 'b', 'U', 0},
    BuiltinType{1034, "_aclitem", 'b', 'A', 1033},
    BuiltinType{1040, "_macaddr", 'b', 'A', 829},
    BuiltinType{1041, "_inet", 'b', 'A', 869},
    BuiltinType{1042, "bpchar", 'b', 'S', 0},
    BuiltinType{1043, "varchar", 'b', 'S', 0},
    BuiltinType{1082, "date", 'b', 'D', 0},
    BuiltinType{1083, "time", 'b', 'D', 0},
    BuiltinType{1114, "timestamp", 'b', 'D', 0},
    BuiltinType{1115, "_timestamp", 'b', 'A', 1114},
    BuiltinType{1182, "_date", 'b', 'A', 1082},
    BuiltinType{1183, "_time", 'b', 'A', 1083},
    BuiltinType{1184, "timestamptz", 'b', 'D', 0},
    BuiltinType{1185, "_timestamptz", 'b', 'A', 1184},
    BuiltinType{1186, "interval", 'b', 'T', 0},
    BuiltinType{1187, "_interval", 'b', 'A', 1186},
    BuiltinType{1231, "_numeric", 'b', 'A', 1700},
    BuiltinType{1248, "pg_database", 'c', 'C', 0},
    BuiltinType{1263, "_cstring", 'b', 'A', 2275},
    BuiltinType{1266, "timetz", 'b', 'D', 0},
    BuiltinType{1270, "_timetz", 'b', 'A', 1266},
    BuiltinType{1560, "bit", 'b', 'V', 0},
    BuiltinType{1561, "_bit", 'b', 'A', 1560},
    BuiltinType{1562, "varbit", 'b', 'V', 0},
    BuiltinType{1563, "_varbit", 'b', 'A', 1562},
    BuiltinType{1700, "numeric", 'b', 'N', 0},
    BuiltinType{1790, "refcursor", 'b', 'U', 0},
    BuiltinType{2201, "_refcursor", 'b', 'A', 1790},
    BuiltinType{2202, "regprocedure", 'b', 'N', 0},
    BuiltinType{2203, "regoper", 'b', 'N', 0},
    BuiltinType{2204, "regoperator", 'b', 'N', 0},
    BuiltinType{2205, "regclass", 'b', 'N', 0},
    BuiltinType{2206, "regtype", 'b', 'N', 0},
    BuiltinType{2207, "_regprocedure", 'b', 'A', 2202},
    BuiltinType{2208, "_regoper", 'b', 'A', 2203},
    BuiltinType{2209, "_regoperator", 'b', 'A', 2204},
    BuiltinType{2210, "_regclass", 'b', 'A', 2205},
    BuiltinType{2211, "_regtype", 'b', 'A', 2206},
    BuiltinType{2249, "record", 'p', 'P', 0},
    BuiltinType{2275, "cstring", 'p', 'P', 0},
    BuiltinType{2276, "any", 'p', 'P', 0},
    BuiltinType{2277, "anyarray", 'p', 'P', 0},
    BuiltinType{2278, "void", 'p', 'P', 0},
    BuiltinType{2279, "trigger", 'p', 'P', 0},
    BuiltinType{2280, "language_handler", 'p', 'P', 0},
    BuiltinType{2281, "internal", 'p', 'P', 0},
    BuiltinType{2283, "anyelement", 'p', 'P', 0},
    BuiltinType{2287, "_record", 'p', 'P', 2249},
    BuiltinType{2776, "anynonarray", 'p', 'P', 0},
    BuiltinType{2842, "pg_authid", 'c', 'C', 0},
    BuiltinType{2843, "pg_auth_members", 'c', 'C', 0},
    BuiltinType{2949, "_txid_snapshot", 'b', 'A', 2970},
    BuiltinType{2950, "uuid", 'b', 'U', 0},
    BuiltinType{2951, "_uuid", 'b', 'A', 2950},
    BuiltinType{2970, "txid_snapshot", 'b', 'U', 0},
    BuiltinType{3115, "fdw_handler", 'p', 'P', 0},
    BuiltinType{3220, "pg_lsn", 'b', 'U', 0},
    BuiltinType{3221, "_pg_lsn", 'b', 'A', 3220},
    BuiltinType{3310, "tsm_handler", 'p', 'P', 0},
    BuiltinType{3361, "pg_ndistinct", 'b', 'Z', 0},
    BuiltinType{3402, "pg_dependencies", 'b', 'Z', 0},
    BuiltinType{3500, "anyenum", 'p', 'P', 0},
    BuiltinType{3614, "tsvector", 'b', 'U', 0},
    BuiltinType{3615, "tsquery", 'b', 'U', 0},
    BuiltinType{3642, "gtsvector", 'b', 'U', 0},
    BuiltinType{3643, "_tsvector", 'b', 'A', 3614},
    BuiltinType{3644, "_gtsvector", 'b', 'A', 3642},
    BuiltinType{3645, "_tsquery", 'b', 'A', 3615},
    BuiltinType{3734, "regconfig", 'b', 'N', 0},
    BuiltinType{3735, "_regconfig", 'b', 'A', 3734},
    BuiltinType{3769, "regdictionary", 'b', 'N', 0},
    BuiltinType{3770, "_regdictionary", 'b', 'A', 3769},
    BuiltinType{3802, "jsonb", 'b', 'U', 0},
    BuiltinType{3807, "_jsonb", 'b', 'A', 3802},
    BuiltinType{3831, "anyrange", 'p', 'P', 0},
    BuiltinType{3838, "event_trigger", 'p', 'P', 0},
    BuiltinType{3904, "int4range", 'r', 'R', 0},
    BuiltinType{3905, "_int4range", 'b', 'A', 3904},
    BuiltinType{3906, "numrange", 'r', 'R', 0},
    BuiltinType{3907, "_numrange", 'b', 'A', 3906},
    BuiltinType{3908, "tsrange", 'r', 'R', 0},
    BuiltinType{3909, "_tsrange", 'b', 'A', 3908},
    BuiltinType{3910, "tstzrange", 'r', 'R', 0},
    BuiltinType{3911, "_tstzrange", 'b', 'A', 3910},
    BuiltinType{3912, "daterange", 'r', 'R', 0},
    BuiltinType{3913, "_daterange", 'b', 'A', 3912},
    BuiltinType{3926, "int8range", 'r', 'R', 0},
    BuiltinType{3927, "_int8range", 'b', 'A', 3926},
    BuiltinType{4066, "pg_shseclabel", 'c', 'C', 0},
    BuiltinType{4072, "jsonpath", 'b', 'U', 0},
    BuiltinType{4073, "_jsonpath", 'b', 'A', 4072},
    BuiltinType{4089, "regnamespace", 'b', 'N', 0},
    BuiltinType{4090, "_regnamespace", 'b', 'A', 4089},
    BuiltinType{4096, "regrole", 'b', 'N', 0},
    BuiltinType{4097, "_regrole", 'b', 'A', 4096},
    BuiltinType{4191, "regcollation", 'b', 'N', 0},
    BuiltinType{4192, "_regcollation", 'b', 'A', 4191},
    BuiltinType{4451, "int4multirange", 'm', 'R', 0},
    BuiltinType{4532, "nummultirange", 'm', 'R', 0},
    BuiltinType{4533, "tsmultirange", 'm', 'R', 0},
    BuiltinType{4534, "tstzmultirange", 'm', 'R', 0},
    BuiltinType{4535, "datemultirange", 'm', 'R', 0},
    BuiltinType{4536, "int8multirange", 'm', 'R', 0},
    BuiltinType{4537, "anymultirange", 'p', 'P', 0},
    BuiltinType{4538, "anycompatiblemultirange", 'p', 'P', 0},
    BuiltinType{4600, "pg_brin_bloom_summary", 'b', 'Z', 0},
    BuiltinType{4601, "pg_brin_minmax_multi_summary", 'b', 'Z', 0},
    BuiltinType{5017, "pg_mcv_list", 'b', 'Z', 0},
    BuiltinType{5038, "pg_snapshot", 'b', 'U', 0},
    BuiltinType{5039, "_pg_snapshot", 'b', 'A', 5038},
    BuiltinType{5069, "xid8", 'b', 'U', 0},
    BuiltinType{5077, "anycompatible", 'p', 'P', 0},
    BuiltinType{5078, "anycompatiblearray", 'p', 'P', 0},
    BuiltinType{5079, "anycompatiblenonarray", 'p', 'P', 0},
    BuiltinType{5080, "anycompatiblerange", 'p', 'P', 0},
    BuiltinType{6101, "pg_subscription", 'c', 'C', 0},
    BuiltinType{6150, "_int4multirange", 'b', 'A', 4451},
    BuiltinType{6151, "_nummultirange", 'b', 'A', 4532},
    BuiltinType{6152, "_tsmultirange", 'b', 'A', 4533},
    BuiltinType{6153, "_tstzmultirange", 'b', 'A', 4534},
    BuiltinType{6155, "_datemultirange", 'b', 'A', 4535},
    BuiltinType{6157, "_int8multirange", 'b', 'A', 4536},
};

// Binary search over the sorted table, so the lookup cost grows with the logarithm of the row
// count. The pointer it returns points into the constexpr table and stays valid for the whole
// program.
const BuiltinType* find_builtin(PgOid oid) {
    auto it = std::lower_bound(kBuiltinTypes.begin(), kBuiltinTypes.end(), oid,
                               [](const BuiltinType& type, PgOid key) { return type.oid < key; });
    // lower_bound gives the first row whose OID is not below the key, so the equality test turns a
    // gap into null: 31 lands on the row for 32 and yields null. Any OID above the last row yields
    // end and also null.
    return it != kBuiltinTypes.end() && it->oid == oid ? &*it : nullptr;
}

}  // namespace

// typtype decides first, so _record, whose typtype is 'p', comes out Pseudo although its element
// OID is set, and int4range comes out Range from 'r'. No table row uses 'e' or 'd'.
PgTypeKind pg_type_kind(char typtype, char typcategory) {
    switch (typtype) {
        case 'e': return PgTypeKind::Enum;
        case 'd': return PgTypeKind::Domain;
        case 'c': return PgTypeKind::Composite;
        case 'r': return PgTypeKind::Range;
        case 'm': return PgTypeKind::Multirange;
        case 'p': return PgTypeKind::Pseudo;
        // 'b' and any letter without a case reach this line: category 'A' gives Array and any
        // other category gives Simple, so int2vector ('b', 'A') is Array and bool ('b', 'B') is
        // Simple.
        default: return typcategory == 'A' ? PgTypeKind::Array : PgTypeKind::Simple;
    }
}

// Answers only from the built-in table: an OID not listed, such as one for a user-defined type,
// gives nullopt, and no server query is made here.
std::optional<PgType> builtin_pg_type(PgOid oid) {
    const BuiltinType* type = find_builtin(oid);
    if (!type) return std::nullopt;
    PgType result{type->oid, std::string(type->name), pg_type_kind(type->typtype, type->typcategory)};
    // Element facts are filled in only for arrays; for other kinds those members stay as the
    // three-field initialisation left them.
    if (result.kind == PgTypeKind::Array) {
        const BuiltinType* element = find_builtin(type->element_oid);
        result.element_oid = type->element_oid;
        // When the element OID has no row, element_oid is still set and element_name keeps its
        // initial value.
        if (element) result.element_name = std::string(element->name);
    }
    return result;
}

// Turns an array type's pg_type name into display form, so _int4 becomes int4[] and _record
// becomes record[].
std::string array_display_name(const PgType& array_type) {
    // A name without a leading underscore, such as int2vector, or an empty name comes back
    // unchanged; front() is read only after the emptiness test.
    if (!array_type.name.empty() && array_type.name.front() == '_') return array_type.name.substr(1) + "[]";
    return array_type.name;
}

}  // namespace dbc
