/*
 * Turns the text rows of the catalog statements into catalog records. MysqlCatalogRow wraps one
 * row: text and integer remember the first value they cannot read instead of failing, and
 * for_each_mysql_row checks that after each row to fail the whole statement. The record builders
 * take a starting column, so rows that begin with a table name (start 1) and per-relation rows
 * (start 0) share one builder. The schema-name and count helpers fall back to "mysql" or to no
 * count rather than failing.
 */
#include "engines/mysql/mysql_catalog_rows.h"

#include <algorithm>

#include "engines/mysql/mysql_values.h"

namespace dbc {

namespace {

constexpr std::string_view kNullText = "Unexpected NULL in the catalog";

}  // namespace

void MysqlCatalogRow::note(std::string_view message) {
    // Only the first message is kept, so a later bad value in the same row does not replace the
    // one the row loop reports.
    if (!error_) error_ = std::string(message);
}

std::string MysqlCatalogRow::text(std::size_t column) {
    // A column past the row's end counts as NULL; the empty string returned lets the builder carry
    // on until the row loop fails the statement.
    if (column >= row_.size() || !row_[column]) {
        note(kNullText);
        return {};
    }
    return *row_[column];
}

std::optional<std::string> MysqlCatalogRow::optional_text(std::size_t column) const {
    // Past the end and NULL both give nullopt, and no error is noted.
    return column < row_.size() ? row_[column] : std::nullopt;
}

std::int64_t MysqlCatalogRow::integer(std::size_t column) {
    // On NULL, text has already noted its message, and that message is the one kept.
    const std::string digits = text(column);
    std::int64_t value = 0;
    if (!parse_mysql_integer(digits, value)) note("Unexpected non-integer value in the catalog");
    return value;
}

std::string mysql_schema_name(const std::vector<MysqlTextRow>& rows) {
    if (rows.empty() || rows.front().empty() || !rows.front()[0]) return "mysql";
    return *rows.front()[0];
}

Expected<std::vector<MysqlTableRow>> read_mysql_tables(const std::vector<MysqlTextRow>& rows) {
    std::vector<MysqlTableRow> tables;
    auto read = for_each_mysql_row(rows, [&](MysqlCatalogRow& row) {
        std::string name = row.text(0);
        // table_type is compared ignoring case; anything else, such as "BASE TABLE", counts as a
        // table.
        tables.push_back({std::move(name), equals_ignore_ascii_case(row.text(1), "VIEW")});
    });
    if (!read) return fail(read.error());
    return tables;
}

ColumnInfo mysql_column_record(MysqlCatalogRow& row, std::size_t first) {
    ColumnInfo column;
    column.name = row.text(first);
    column.data_type = row.text(first + 1);
    column.not_null = equals_ignore_ascii_case(row.text(first + 2), "NO");
    column.primary_key = equals_ignore_ascii_case(row.text(first + 3), "PRI");
    column.default_value = row.optional_text(first + 4);
    column.kind = classify_type(column.data_type);
    return column;
}

ForeignKeyInfo mysql_foreign_key_record(MysqlCatalogRow& row, std::size_t first) {
    std::string column = row.text(first);
    std::string ref_table = row.text(first + 1);
    return ForeignKeyInfo{std::move(column), std::move(ref_table), row.text(first + 2)};
}

void add_mysql_index_row(std::vector<IndexInfo>& indexes, MysqlCatalogRow& row, std::size_t first) {
    const std::string name = row.text(first);
    // non_unique is 0 for a unique index, so a row with non_unique "0" gives unique true.
    const bool unique = row.integer(first + 1) == 0;
    // MySQL 8 lists an expression key part with a NULL column name; the index is still
    // shown, with its named columns, rather than failing the whole catalog.
    if (auto column = row.optional_text(first + 2)) {
        add_index_column(indexes, name, std::move(*column), unique);
    } else if (std::none_of(indexes.begin(), indexes.end(), [&](const IndexInfo& index) { return index.name == name; })) {
        // The index is added only if no entry has its name yet, so an index made only of
        // expression parts still appears once, with no columns.
        indexes.push_back(IndexInfo{name, {}, unique});
    }
}

std::string mysql_count_statement(std::string_view table) { return "SELECT COUNT(*) FROM " + quote_backtick(table); }

std::optional<std::int64_t> mysql_count_from(const std::vector<MysqlTextRow>& rows) {
    // An empty result, an empty first row or a NULL first value gives no count.
    if (rows.empty() || rows.front().empty() || !rows.front()[0]) return std::nullopt;
    std::int64_t count = 0;
    if (!parse_mysql_integer(*rows.front()[0], count)) return std::nullopt;
    return count;
}

}  // namespace dbc
