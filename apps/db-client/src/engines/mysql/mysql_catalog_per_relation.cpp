// The catalog read relation by relation: the current database and the table list, then up
// to four statements per relation. Kept as the reference that the load of
// mysql_catalog.cpp must match record for record, and as the measure it is compared against.
#include "engines/mysql/mysql_batch.h"
#include "engines/mysql/mysql_catalog_rows.h"

namespace dbc {

namespace {

constexpr std::string_view kColumnsSql =
    "SELECT column_name, column_type, is_nullable, column_key, column_default FROM information_schema.columns "
    "WHERE table_schema = DATABASE() AND table_name = ? ORDER BY ordinal_position";
// Ordered like the load of all relations at once, so that the two can be compared record for record.
constexpr std::string_view kForeignKeysSql =
    "SELECT column_name, referenced_table_name, referenced_column_name FROM information_schema.key_column_usage "
    "WHERE table_schema = DATABASE() AND table_name = ? AND referenced_table_name IS NOT NULL "
    "ORDER BY constraint_name, ordinal_position";
constexpr std::string_view kIndexesSql =
    "SELECT index_name, non_unique, column_name FROM information_schema.statistics "
    "WHERE table_schema = DATABASE() AND table_name = ? ORDER BY index_name, seq_in_index";

// Prepared once per load and run for every relation.
struct RelationStatements {
    MysqlNameStatement columns, foreign_keys, indexes;
};

Status prepare_statements(MysqlConnection& connection, RelationStatements& statements) {
    connection.round_trips += 3;
    if (auto status = statements.columns.prepare(connection.handle, kColumnsSql); !status) return status;
    if (auto status = statements.foreign_keys.prepare(connection.handle, kForeignKeysSql); !status) return status;
    return statements.indexes.prepare(connection.handle, kIndexesSql);
}

// Runs one of the relation's statements and hands each row to `on_row`.
template <class OnRow>
Status read_relation_rows(MysqlConnection& connection, MysqlNameStatement& statement, const std::string& table,
                          OnRow&& on_row) {
    ++connection.statements_sent;
    ++connection.round_trips;
    auto rows = statement.run(table);
    if (!rows) return fail(rows.error());
    return for_each_mysql_row(rows.value(), on_row);
}

Expected<RelationInfo> load_relation(MysqlConnection& connection, RelationStatements& statements, const MysqlTableRow& table) {
    RelationInfo relation;
    relation.name = table.name;
    relation.is_view = table.is_view;
    Status read = read_relation_rows(connection, statements.columns, table.name, [&](MysqlCatalogRow& row) {
        relation.columns.push_back(mysql_column_record(row, 0));
    });
    if (read) {
        read = read_relation_rows(connection, statements.foreign_keys, table.name, [&](MysqlCatalogRow& row) {
            relation.foreign_keys.push_back(mysql_foreign_key_record(row, 0));
        });
    }
    if (read) {
        read = read_relation_rows(connection, statements.indexes, table.name,
                                  [&](MysqlCatalogRow& row) { add_mysql_index_row(relation.indexes, row, 0); });
    }
    if (!read) return fail(read.error());
    // A failed count is not an error of the load: the table is listed without a row count.
    if (!table.is_view) {
        auto counted = query_mysql_rows(connection, mysql_count_statement(table.name));
        if (counted) relation.row_count = mysql_count_from(counted.value());
    }
    return relation;
}

}  // namespace

Expected<Catalog> load_mysql_catalog_per_relation(MysqlEngine& engine) {
    MysqlConnection& connection = *engine.connection;
    auto database = query_mysql_rows(connection, std::string(kMysqlCurrentDatabaseSql));
    if (!database) return fail(database.error());
    auto listed = query_mysql_rows(connection, std::string(kMysqlTablesSql));
    if (!listed) return fail(listed.error());
    auto tables = read_mysql_tables(listed.value());
    if (!tables) return fail(tables.error());

    SchemaInfo schema;
    schema.name = mysql_schema_name(database.value());
    if (!tables->empty()) {
        RelationStatements statements;
        if (auto status = prepare_statements(connection, statements); !status) return fail(status.error());
        for (const MysqlTableRow& table : tables.value()) {
            auto relation = load_relation(connection, statements, table);
            if (!relation) return fail(relation.error());
            schema.relations.push_back(std::move(relation).value());
        }
    }
    Catalog catalog;
    catalog.schemas.push_back(std::move(schema));
    return catalog;
}

}  // namespace dbc
