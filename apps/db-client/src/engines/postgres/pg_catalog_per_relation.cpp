// The catalog read relation by relation: the relation list, then up to five statements per
// relation. Kept as the reference that the load of pg_catalog.cpp must match record for
// record, and as the measure it is compared against.
#include <fmt/format.h>

#include "engines/postgres/pg_catalog_rows.h"
#include "engines/postgres/pg_connection.h"

namespace dbc {

namespace {

constexpr const char* kPrimaryKeySql =
    "SELECT kcu.column_name FROM information_schema.table_constraints tc JOIN information_schema.key_column_usage kcu "
    "ON tc.constraint_name = kcu.constraint_name AND tc.constraint_schema = kcu.constraint_schema WHERE "
    "tc.constraint_type = 'PRIMARY KEY' AND tc.table_schema = $1 AND tc.table_name = $2";
constexpr const char* kColumnsSql =
    "SELECT column_name, data_type, is_nullable, column_default FROM information_schema.columns WHERE table_schema = "
    "$1 AND table_name = $2 ORDER BY ordinal_position";
// Ordered like the load of all relations at once, so that the two can be compared record for record.
constexpr const char* kForeignKeysSql =
    "SELECT kcu.column_name, ccu.table_name, ccu.column_name FROM information_schema.table_constraints tc JOIN "
    "information_schema.key_column_usage kcu ON tc.constraint_name = kcu.constraint_name AND tc.constraint_schema = "
    "kcu.constraint_schema JOIN information_schema.constraint_column_usage ccu ON ccu.constraint_name = "
    "tc.constraint_name AND ccu.constraint_schema = tc.constraint_schema WHERE tc.constraint_type = 'FOREIGN KEY' AND "
    "tc.table_schema = $1 AND tc.table_name = $2 "
    "ORDER BY tc.constraint_name, kcu.table_name, kcu.ordinal_position, ccu.table_name, ccu.column_name";
constexpr const char* kIndexesSql =
    "SELECT i.relname, ix.indisunique, a.attname FROM pg_class t JOIN pg_namespace n ON n.oid = t.relnamespace JOIN "
    "pg_index ix ON t.oid = ix.indrelid JOIN pg_class i ON i.oid = ix.indexrelid JOIN pg_attribute a ON a.attrelid = "
    "t.oid AND a.attnum = ANY(ix.indkey) WHERE n.nspname = $1 AND t.relname = $2 ORDER BY i.relname, "
    "array_position(ix.indkey, a.attnum)";

// Runs one of the relation's statements and hands each row to `on_row`.
template <class OnRow>
Status read_relation_rows(PgConnection& connection, const char* name, const char* sql, const PgRelationRow& relation,
                          OnRow&& on_row) {
    auto result = run_pg_prepared(connection, name, sql, {relation.schema, relation.table});
    if (!result) return fail(result.error());
    return for_each_pg_row(result.value().get(), on_row);
}

// A refused count is not an error of the load. Inside the user's transaction block a failed
// statement would abort that transaction, so the count runs under a savepoint there.
std::optional<std::int64_t> row_count_of(PgConnection& connection, const PgRelationRow& relation) {
    const bool in_transaction = PQtransactionStatus(connection.conn) == PQTRANS_INTRANS;
    if (in_transaction && !run_pg_statement(connection, "SAVEPOINT kesu_db_client_count")) return std::nullopt;
    std::optional<std::int64_t> count;
    auto result = run_pg_statement(connection, pg_count_statement(relation));
    if (result && PQntuples(result.value().get()) == 1) {
        PgCatalogRow row(result.value().get(), 0);
        const std::int64_t value = row.integer(0);
        if (!row.error()) count = value;
    }
    if (in_transaction) {
        if (!result) run_pg_statement(connection, "ROLLBACK TO SAVEPOINT kesu_db_client_count");
        run_pg_statement(connection, "RELEASE SAVEPOINT kesu_db_client_count");
    }
    return count;
}

Expected<RelationInfo> describe_relation(PgConnection& connection, const PgRelationRow& row) {
    RelationInfo relation;
    relation.name = row.table;
    relation.is_view = equals_ignore_ascii_case(row.type, "VIEW");
    std::vector<std::string> primary_key;
    Status read = read_relation_rows(connection, "kesu_catalog_primary_key", kPrimaryKeySql, row,
                                     [&](PgCatalogRow& key) { primary_key.push_back(key.text(0)); });
    if (read) {
        read = read_relation_rows(connection, "kesu_catalog_columns", kColumnsSql, row, [&](PgCatalogRow& column) {
            relation.columns.push_back(pg_column_record(column, 0, primary_key));
        });
    }
    if (read) {
        read = read_relation_rows(connection, "kesu_catalog_foreign_keys", kForeignKeysSql, row, [&](PgCatalogRow& key) {
            relation.foreign_keys.push_back(pg_foreign_key_record(key, 0));
        });
    }
    if (read) {
        read = read_relation_rows(connection, "kesu_catalog_indexes", kIndexesSql, row,
                                  [&](PgCatalogRow& index) { add_pg_index_row(relation.indexes, index, 0); });
    }
    if (!read) return fail(read.error());
    if (!relation.is_view) relation.row_count = row_count_of(connection, row);
    return relation;
}

}  // namespace

Expected<Catalog> load_postgres_catalog_per_relation(PgEngine& engine) {
    PgConnection& connection = *engine.connection;
    auto listed = run_pg_statement(connection, kPgRelationsSql);
    if (!listed) return fail(listed.error());
    auto relations = read_pg_relations(listed.value().get());
    if (!relations) return fail(relations.error());
    Catalog catalog;
    for (const PgRelationRow& row : relations.value()) {
        auto relation = describe_relation(connection, row);
        if (!relation) return fail(relation.error());
        place_pg_relation(catalog, row.schema, std::move(relation).value());
    }
    return catalog;
}

}  // namespace dbc
