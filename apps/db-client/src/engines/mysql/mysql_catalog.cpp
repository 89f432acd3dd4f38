#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "engines/mysql/mysql_connection.h"
#include "engines/mysql/mysql_name_statement.h"
#include "engines/mysql/mysql_values.h"

namespace dbc {

namespace {

constexpr std::string_view kCurrentDatabase = "SELECT DATABASE()";
constexpr std::string_view kTables =
    "SELECT table_name, table_type FROM information_schema.tables WHERE table_schema = DATABASE() ORDER BY table_name";
constexpr std::string_view kColumns =
    "SELECT column_name, column_type, is_nullable, column_key, column_default FROM information_schema.columns "
    "WHERE table_schema = DATABASE() AND table_name = ? ORDER BY ordinal_position";
constexpr std::string_view kForeignKeys =
    "SELECT column_name, referenced_table_name, referenced_column_name FROM information_schema.key_column_usage "
    "WHERE table_schema = DATABASE() AND table_name = ? AND referenced_table_name IS NOT NULL";
constexpr std::string_view kIndexes =
    "SELECT index_name, non_unique, column_name FROM information_schema.statistics "
    "WHERE table_schema = DATABASE() AND table_name = ? ORDER BY index_name, seq_in_index";

constexpr std::string_view kNullText = "Unexpected NULL in the catalog";

// All rows of a text-protocol statement as texts.
Expected<std::vector<MysqlTextRow>> query_rows(MYSQL* handle, std::string_view sql) {
    if (mysql_real_query(handle, sql.data(), sql.size()) != 0) return fail(mysql_error(handle));
    MYSQL_RES* result = mysql_store_result(handle);
    if (result == nullptr) {
        if (mysql_field_count(handle) != 0) return fail(mysql_error(handle));
        return std::vector<MysqlTextRow>{};
    }
    unsigned count = mysql_num_fields(result);
    std::vector<MysqlTextRow> rows;
    while (MYSQL_ROW values = mysql_fetch_row(result)) {
        const unsigned long* lengths = mysql_fetch_lengths(result);
        MysqlTextRow row(count);
        for (unsigned i = 0; i < count; ++i)
            if (values[i] != nullptr) row[i].emplace(values[i], lengths[i]);
        rows.push_back(std::move(row));
    }
    mysql_free_result(result);
    return rows;
}

// Column `index` of a row, which must be a non-NULL text.
Expected<std::string> required_text(const MysqlTextRow& row, std::size_t index) {
    if (index >= row.size() || !row[index]) return fail(std::string(kNullText));
    return *row[index];
}

std::optional<std::string> optional_text(const MysqlTextRow& row, std::size_t index) {
    return index < row.size() ? row[index] : std::nullopt;
}

Expected<std::string> current_schema_name(MYSQL* handle) {
    auto rows = query_rows(handle, kCurrentDatabase);
    if (!rows) return fail(rows.error());
    if (rows->empty() || rows->front().empty() || !rows->front()[0]) return std::string("mysql");
    return *rows->front()[0];
}

Expected<std::vector<ColumnInfo>> load_columns(MysqlNameStatement& statement, const std::string& table) {
    auto rows = statement.run(table);
    if (!rows) return fail(rows.error());
    std::vector<ColumnInfo> columns;
    for (const MysqlTextRow& row : rows.value()) {
        auto name = required_text(row, 0), type = required_text(row, 1), nullable = required_text(row, 2),
             key = required_text(row, 3);
        if (!name || !type || !nullable || !key) return fail(std::string(kNullText));
        ColumnInfo column;
        column.name = std::move(name.value());
        column.data_type = std::move(type.value());
        column.not_null = equals_ignore_ascii_case(nullable.value(), "NO");
        column.primary_key = equals_ignore_ascii_case(key.value(), "PRI");
        column.default_value = optional_text(row, 4);
        column.kind = classify_type(column.data_type);
        columns.push_back(std::move(column));
    }
    return columns;
}

Expected<std::vector<ForeignKeyInfo>> load_foreign_keys(MysqlNameStatement& statement, const std::string& table) {
    auto rows = statement.run(table);
    if (!rows) return fail(rows.error());
    std::vector<ForeignKeyInfo> keys;
    for (const MysqlTextRow& row : rows.value()) {
        auto column = required_text(row, 0), ref_table = required_text(row, 1), ref_column = required_text(row, 2);
        if (!column || !ref_table || !ref_column) return fail(std::string(kNullText));
        keys.push_back({std::move(column.value()), std::move(ref_table.value()), std::move(ref_column.value())});
    }
    return keys;
}

Expected<std::vector<IndexInfo>> load_indexes(MysqlNameStatement& statement, const std::string& table) {
    auto rows = statement.run(table);
    if (!rows) return fail(rows.error());
    std::vector<IndexInfo> indexes;
    for (const MysqlTextRow& row : rows.value()) {
        auto name = required_text(row, 0), non_unique = required_text(row, 1);
        if (!name || !non_unique) return fail(std::string(kNullText));
        std::int64_t non_unique_value = 1;
        if (!parse_mysql_integer(non_unique.value(), non_unique_value)) return fail("Unexpected non_unique value in the catalog");
        bool unique = non_unique_value == 0;
        // MySQL 8 lists an expression key part with a NULL column name; the index is still
        // shown, with its named columns, rather than failing the whole catalog.
        if (auto column = optional_text(row, 2)) {
            add_index_column(indexes, name.value(), std::move(*column), unique);
        } else if (std::none_of(indexes.begin(), indexes.end(), [&](const IndexInfo& index) { return index.name == name.value(); })) {
            indexes.push_back(IndexInfo{name.value(), {}, unique});
        }
    }
    return indexes;
}

// A failed count is not an error of the load: the table is listed without a row count.
std::optional<std::int64_t> count_rows(MYSQL* handle, const std::string& table) {
    auto rows = query_rows(handle, "SELECT COUNT(*) FROM " + quote_backtick(table));
    if (!rows || rows->empty() || rows->front().empty() || !rows->front()[0]) return std::nullopt;
    std::int64_t count = 0;
    if (!parse_mysql_integer(*rows->front()[0], count)) return std::nullopt;
    return count;
}

struct RelationStatements {
    MysqlNameStatement columns, foreign_keys, indexes;
};

Status prepare_statements(MYSQL* handle, RelationStatements& statements) {
    if (auto status = statements.columns.prepare(handle, kColumns); !status) return status;
    if (auto status = statements.foreign_keys.prepare(handle, kForeignKeys); !status) return status;
    return statements.indexes.prepare(handle, kIndexes);
}

Expected<RelationInfo> load_relation(MYSQL* handle, RelationStatements& statements, std::string name, bool is_view) {
    RelationInfo relation;
    auto columns = load_columns(statements.columns, name);
    if (!columns) return fail(columns.error());
    auto foreign_keys = load_foreign_keys(statements.foreign_keys, name);
    if (!foreign_keys) return fail(foreign_keys.error());
    auto indexes = load_indexes(statements.indexes, name);
    if (!indexes) return fail(indexes.error());
    if (!is_view) relation.row_count = count_rows(handle, name);
    relation.name = std::move(name);
    relation.columns = std::move(columns.value());
    relation.foreign_keys = std::move(foreign_keys.value());
    relation.indexes = std::move(indexes.value());
    relation.is_view = is_view;
    return relation;
}

}  // namespace

Expected<Catalog> load_mysql_catalog(MysqlEngine& engine) {
    MYSQL* handle = engine.connection->handle;
    auto schema_name = current_schema_name(handle);
    if (!schema_name) return fail(schema_name.error());
    auto tables = query_rows(handle, kTables);
    if (!tables) return fail(tables.error());

    SchemaInfo schema;
    schema.name = std::move(schema_name.value());
    if (!tables->empty()) {
        // Prepared once per load and run for every relation.
        RelationStatements statements;
        if (auto status = prepare_statements(handle, statements); !status) return fail(status.error());
        for (const MysqlTextRow& row : tables.value()) {
            auto name = required_text(row, 0), type = required_text(row, 1);
            if (!name || !type) return fail(std::string(kNullText));
            bool is_view = equals_ignore_ascii_case(type.value(), "VIEW");
            auto relation = load_relation(handle, statements, std::move(name.value()), is_view);
            if (!relation) return fail(relation.error());
            schema.relations.push_back(std::move(relation.value()));
        }
    }
    Catalog catalog;
    catalog.schemas.push_back(std::move(schema));
    return catalog;
}

}  // namespace dbc
