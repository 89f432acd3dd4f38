/*
 * Turns a PostgreSQL type OID into a PgType by trying the built-in table first, then the
 * connection's type_cache, and only then a pg_type query whose answer is stored in that cache. For
 * an array type, resolve also looks up the element type, down to a fixed depth, so that
 * element_name can be filled in. known_pg_type follows the same first two steps but never queries.
 */
#include "engines/postgres/pg_type_cache.h"

#include <fmt/format.h>

namespace dbc {

namespace {

// The initializers are the fields' values before describe_type fills them from the query's one
// row.
struct PgTypeRow {
    std::string name;
    char typtype = 'b';
    char typcategory = 'U';
    PgOid element_oid = 0;
};

Expected<PgTypeRow> describe_type(PgConnection& connection, PgOid oid) {
    auto result = run_pg_statement(connection,
                                   "SELECT typname, typtype, typcategory, typelem FROM pg_catalog.pg_type WHERE oid = $1",
                                   {std::to_string(oid)});
    if (!result) return fail(result.error());
    PGresult* rows = result.value().get();
    // Any answer other than exactly one row of four columns, including no row at all, counts as an
    // unknown OID.
    if (PQntuples(rows) != 1 || PQnfields(rows) != 4) return fail(fmt::format("unknown PostgreSQL type with OID {}", oid));
    PgTypeRow row;
    row.name = PQgetvalue(rows, 0, 0);
    // typtype and typcategory are one-letter columns, so only their first character is kept.
    row.typtype = PQgetvalue(rows, 0, 1)[0];
    row.typcategory = PQgetvalue(rows, 0, 2)[0];
    // typelem arrives as decimal text; it is zero for types that are not arrays.
    row.element_oid = static_cast<PgOid>(std::strtoul(PQgetvalue(rows, 0, 3), nullptr, 10));
    return row;
}

// depth limits how many array levels resolve recursion may still follow below this type.
Expected<PgType> resolve(PgConnection& connection, PgOid oid, int depth) {
    if (auto builtin = builtin_pg_type(oid)) return *builtin;
    if (auto cached = connection.type_cache.find(oid); cached != connection.type_cache.end()) return cached->second;
    auto row = describe_type(connection, oid);
    if (!row) return fail(row.error());
    PgType type{oid, row.value().name, pg_type_kind(row.value().typtype, row.value().typcategory)};
    if (type.kind == PgTypeKind::Array) {
        type.element_oid = row.value().element_oid;
        // An element is never itself an array; the depth guard keeps a corrupt catalog from looping.
        if (depth > 0) {
            auto element = resolve(connection, type.element_oid, depth - 1);
            // A failed element lookup fails the whole call, and the array type is then not cached.
            if (!element) return element;
            type.element_name = element.value().name;
        }
    }
    // Reached only after every lookup has succeeded, so the cache holds no partly resolved
    // entries.
    connection.type_cache.emplace(oid, type);
    return type;
}

}  // namespace

// A depth of 2 lets an array's element be resolved, and if that element is itself an array, its
// element is read but not resolved further.
Expected<PgType> resolve_pg_type(PgConnection& connection, PgOid oid) { return resolve(connection, oid, 2); }

std::optional<PgType> known_pg_type(const PgConnection& connection, PgOid oid) {
    if (auto builtin = builtin_pg_type(oid)) return builtin;
    if (auto cached = connection.type_cache.find(oid); cached != connection.type_cache.end()) return cached->second;
    return std::nullopt;
}

}  // namespace dbc
