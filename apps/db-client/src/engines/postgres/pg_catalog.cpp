// The catalog: one statement for the relation list, then up to five per relation.
#include <algorithm>
#include <charconv>
#include <fmt/format.h>

#include "engines/postgres/pg_connection.h"

namespace dbc {

namespace {

constexpr const char* kRelationsSql =
    "SELECT table_schema, table_name, table_type FROM information_schema.tables WHERE table_schema NOT IN "
    "('pg_catalog', 'information_schema') ORDER BY table_schema, table_name";
constexpr const char* kPrimaryKeySql =
    "SELECT kcu.column_name FROM information_schema.table_constraints tc JOIN information_schema.key_column_usage kcu "
    "ON tc.constraint_name = kcu.constraint_name AND tc.constraint_schema = kcu.constraint_schema WHERE "
    "tc.constraint_type = 'PRIMARY KEY' AND tc.table_schema = $1 AND tc.table_name = $2";
constexpr const char* kColumnsSql =
    "SELECT column_name, data_type, is_nullable, column_default FROM information_schema.columns WHERE table_schema = "
    "$1 AND table_name = $2 ORDER BY ordinal_position";
constexpr const char* kForeignKeysSql =
    "SELECT kcu.column_name, ccu.table_name, ccu.column_name FROM information_schema.table_constraints tc JOIN "
    "information_schema.key_column_usage kcu ON tc.constraint_name = kcu.constraint_name AND tc.constraint_schema = "
    "kcu.constraint_schema JOIN information_schema.constraint_column_usage ccu ON ccu.constraint_name = "
    "tc.constraint_name AND ccu.constraint_schema = tc.constraint_schema WHERE tc.constraint_type = 'FOREIGN KEY' AND "
    "tc.table_schema = $1 AND tc.table_name = $2";
constexpr const char* kIndexesSql =
    "SELECT i.relname, ix.indisunique, a.attname FROM pg_class t JOIN pg_namespace n ON n.oid = t.relnamespace JOIN "
    "pg_index ix ON t.oid = ix.indrelid JOIN pg_class i ON i.oid = ix.indexrelid JOIN pg_attribute a ON a.attrelid = "
    "t.oid AND a.attnum = ANY(ix.indkey) WHERE n.nspname = $1 AND t.relname = $2 ORDER BY i.relname, "
    "array_position(ix.indkey, a.attnum)";

// Typed reads of a text-format result, failing the way a typed row accessor would.
Expected<std::string> text_at(const PGresult* result, int row, int column) {
    if (column >= PQnfields(result)) return fail(fmt::format("invalid column index {}", column));
    if (PQgetisnull(result, row, column)) return fail(fmt::format("error deserializing column {}: unexpected NULL value", column));
    return std::string(PQgetvalue(result, row, column), static_cast<std::size_t>(PQgetlength(result, row, column)));
}

Expected<bool> bool_at(const PGresult* result, int row, int column) {
    auto text = text_at(result, row, column);
    if (!text) return fail(text.error());
    if (text.value() == "t") return true;
    if (text.value() == "f") return false;
    return fail(fmt::format("error deserializing column {}: invalid boolean", column));
}

Expected<std::int64_t> int64_at(const PGresult* result, int row, int column) {
    auto text = text_at(result, row, column);
    if (!text) return fail(text.error());
    std::int64_t value = 0;
    const std::string& digits = text.value();
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc{} || end != digits.data() + digits.size())
        return fail(fmt::format("error deserializing column {}: invalid integer", column));
    return value;
}

struct RelationRow {
    std::string schema, table, type;
};

Expected<std::vector<RelationRow>> list_relations(PgConnection& connection) {
    auto result = run_pg_statement(connection, kRelationsSql);
    if (!result) return fail(result.error());
    const PGresult* rows = result.value().get();
    std::vector<RelationRow> relations;
    for (int row = 0; row < PQntuples(rows); ++row) {
        auto schema = text_at(rows, row, 0), table = text_at(rows, row, 1), type = text_at(rows, row, 2);
        if (!schema) return fail(schema.error());
        if (!table) return fail(table.error());
        if (!type) return fail(type.error());
        relations.push_back({std::move(schema).value(), std::move(table).value(), std::move(type).value()});
    }
    return relations;
}

Expected<std::vector<std::string>> primary_key_columns(PgConnection& connection, const RelationRow& relation) {
    auto result = run_pg_prepared(connection, "kesu_catalog_primary_key", kPrimaryKeySql, {relation.schema, relation.table});
    if (!result) return fail(result.error());
    std::vector<std::string> names;
    for (int row = 0; row < PQntuples(result.value().get()); ++row) {
        auto name = text_at(result.value().get(), row, 0);
        if (!name) return fail(name.error());
        names.push_back(std::move(name).value());
    }
    return names;
}

Expected<std::vector<ColumnInfo>> columns_of(PgConnection& connection, const RelationRow& relation,
                                             const std::vector<std::string>& primary_key) {
    auto result = run_pg_prepared(connection, "kesu_catalog_columns", kColumnsSql, {relation.schema, relation.table});
    if (!result) return fail(result.error());
    const PGresult* rows = result.value().get();
    std::vector<ColumnInfo> columns;
    for (int row = 0; row < PQntuples(rows); ++row) {
        auto name = text_at(rows, row, 0), data_type = text_at(rows, row, 1), nullable = text_at(rows, row, 2);
        if (!name) return fail(name.error());
        if (!data_type) return fail(data_type.error());
        if (!nullable) return fail(nullable.error());
        ColumnInfo column;
        column.name = std::move(name).value();
        column.data_type = std::move(data_type).value();
        column.not_null = equals_ignore_ascii_case(nullable.value(), "NO");
        if (auto default_value = text_at(rows, row, 3)) column.default_value = std::move(default_value).value();
        column.primary_key = std::find(primary_key.begin(), primary_key.end(), column.name) != primary_key.end();
        column.kind = classify_type(column.data_type);
        columns.push_back(std::move(column));
    }
    return columns;
}

Expected<std::vector<ForeignKeyInfo>> foreign_keys_of(PgConnection& connection, const RelationRow& relation) {
    auto result = run_pg_prepared(connection, "kesu_catalog_foreign_keys", kForeignKeysSql, {relation.schema, relation.table});
    if (!result) return fail(result.error());
    const PGresult* rows = result.value().get();
    std::vector<ForeignKeyInfo> keys;
    for (int row = 0; row < PQntuples(rows); ++row) {
        auto column = text_at(rows, row, 0), ref_table = text_at(rows, row, 1), ref_column = text_at(rows, row, 2);
        if (!column) return fail(column.error());
        if (!ref_table) return fail(ref_table.error());
        if (!ref_column) return fail(ref_column.error());
        keys.push_back({std::move(column).value(), std::move(ref_table).value(), std::move(ref_column).value()});
    }
    return keys;
}

Expected<std::vector<IndexInfo>> indexes_of(PgConnection& connection, const RelationRow& relation) {
    auto result = run_pg_prepared(connection, "kesu_catalog_indexes", kIndexesSql, {relation.schema, relation.table});
    if (!result) return fail(result.error());
    const PGresult* rows = result.value().get();
    std::vector<IndexInfo> indexes;
    for (int row = 0; row < PQntuples(rows); ++row) {
        auto name = text_at(rows, row, 0);
        auto unique = bool_at(rows, row, 1);
        auto column = text_at(rows, row, 2);
        if (!name) return fail(name.error());
        if (!unique) return fail(unique.error());
        if (!column) return fail(column.error());
        add_index_column(indexes, name.value(), std::move(column).value(), unique.value());
    }
    return indexes;
}

// A refused count is not an error of the load. Inside the user's transaction block a failed
// statement would abort that transaction, so the count runs under a savepoint there.
std::optional<std::int64_t> row_count_of(PgConnection& connection, const RelationRow& relation) {
    const bool in_transaction = PQtransactionStatus(connection.conn) == PQTRANS_INTRANS;
    if (in_transaction && !run_pg_statement(connection, "SAVEPOINT kesu_db_client_count")) return std::nullopt;
    std::optional<std::int64_t> count;
    auto result = run_pg_statement(
        connection, fmt::format("SELECT COUNT(*) FROM {}.{}", quote_double(relation.schema), quote_double(relation.table)));
    if (result && PQntuples(result.value().get()) == 1) {
        if (auto value = int64_at(result.value().get(), 0, 0)) count = value.value();
    }
    if (in_transaction) {
        if (!result) run_pg_statement(connection, "ROLLBACK TO SAVEPOINT kesu_db_client_count");
        run_pg_statement(connection, "RELEASE SAVEPOINT kesu_db_client_count");
    }
    return count;
}

Expected<RelationInfo> describe_relation(PgConnection& connection, const RelationRow& row) {
    RelationInfo relation;
    relation.name = row.table;
    relation.is_view = equals_ignore_ascii_case(row.type, "VIEW");
    auto primary_key = primary_key_columns(connection, row);
    if (!primary_key) return fail(primary_key.error());
    auto columns = columns_of(connection, row, primary_key.value());
    if (!columns) return fail(columns.error());
    relation.columns = std::move(columns).value();
    auto foreign_keys = foreign_keys_of(connection, row);
    if (!foreign_keys) return fail(foreign_keys.error());
    relation.foreign_keys = std::move(foreign_keys).value();
    auto indexes = indexes_of(connection, row);
    if (!indexes) return fail(indexes.error());
    relation.indexes = std::move(indexes).value();
    if (!relation.is_view) relation.row_count = row_count_of(connection, row);
    return relation;
}

}  // namespace

Expected<Catalog> load_postgres_catalog(PgEngine& engine) {
    PgConnection& connection = *engine.connection;
    auto relations = list_relations(connection);
    if (!relations) return fail(relations.error());
    Catalog catalog;
    for (const RelationRow& row : relations.value()) {
        auto relation = describe_relation(connection, row);
        if (!relation) return fail(relation.error());
        auto schema = std::find_if(catalog.schemas.begin(), catalog.schemas.end(),
                                   [&](const SchemaInfo& existing) { return existing.name == row.schema; });
        if (schema == catalog.schemas.end()) {
            catalog.schemas.push_back(SchemaInfo{row.schema, {}});
            schema = std::prev(catalog.schemas.end());
        }
        schema->relations.push_back(std::move(relation).value());
    }
    return catalog;
}

}  // namespace dbc
