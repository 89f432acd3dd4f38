/*
 * Reads rows of text-format catalog results through PgCatalogRow and builds catalog records from
 * them. Each accessor returns an empty, false or zero value on a bad read and keeps only the first
 * failure in error_. That lets builders read every field unconditionally, and for_each_pg_row
 * fails the statement after the row callback returns. Builders read their fields from a starting
 * column `first`, and place_pg_relation files each finished relation under its schema in the
 * Catalog.
 */
#include "engines/postgres/pg_catalog_rows.h"

#include <algorithm>
#include <charconv>
#include <fmt/format.h>

namespace dbc {

// Only the first message is kept, so a later bad read in the same row cannot replace the error
// that names the first bad column.
void PgCatalogRow::note(std::string message) {
    if (!error_) error_ = std::move(message);
}

// The messages are those of a typed row accessor, so a failed load reads as it always has.
std::string PgCatalogRow::text(int column) {
    if (column >= PQnfields(result_)) {
        note(fmt::format("invalid column index {}", column));
        return {};
    }
    if (PQgetisnull(result_, row_, column)) {
        note(fmt::format("error deserializing column {}: unexpected NULL value", column));
        return {};
    }
    return std::string(PQgetvalue(result_, row_, column), static_cast<std::size_t>(PQgetlength(result_, row_, column)));
}

std::optional<std::string> PgCatalogRow::optional_text(int column) const {
    if (column >= PQnfields(result_) || PQgetisnull(result_, row_, column)) return std::nullopt;
    return std::string(PQgetvalue(result_, row_, column), static_cast<std::size_t>(PQgetlength(result_, row_, column)));
}

bool PgCatalogRow::boolean(int column) {
    const std::string value = text(column);
    if (value == "t") return true;
    // When text() has already failed, the value is empty and the error_ test keeps that message
    // instead of adding this one. Any text other than "t" or "f", such as "true", is an error.
    if (value != "f" && !error_) note(fmt::format("error deserializing column {}: invalid boolean", column));
    return false;
}

std::int64_t PgCatalogRow::integer(int column) {
    const std::string digits = text(column);
    std::int64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The parse must reach the last character, so "12x" fails even though "12" parses. Overflow
    // also sets ec and is reported.
    if ((ec != std::errc{} || end != digits.data() + digits.size()) && !error_)
        note(fmt::format("error deserializing column {}: invalid integer", column));
    return value;
}

Expected<std::vector<PgRelationRow>> read_pg_relations(const PGresult* result) {
    std::vector<PgRelationRow> relations;
    auto read = for_each_pg_row(result, [&](PgCatalogRow& row) {
        // A braced list is evaluated left to right, so the columns are read in order and the
        // recorded error is that of the lowest bad column.
        relations.push_back({row.text(0), row.text(1), row.text(2)});
    });
    if (!read) return fail(read.error());
    return relations;
}

ColumnInfo pg_column_record(PgCatalogRow& row, int first, const std::vector<std::string>& primary_key) {
    ColumnInfo column;
    column.name = row.text(first);
    column.data_type = row.text(first + 1);
    // Only the text "NO", in any ASCII case, marks the column NOT NULL; any other text leaves it
    // nullable.
    column.not_null = equals_ignore_ascii_case(row.text(first + 2), "NO");
    column.default_value = row.optional_text(first + 3);
    column.primary_key = std::find(primary_key.begin(), primary_key.end(), column.name) != primary_key.end();
    column.kind = classify_type(column.data_type);
    return column;
}

ForeignKeyInfo pg_foreign_key_record(PgCatalogRow& row, int first) {
    return ForeignKeyInfo{row.text(first), row.text(first + 1), row.text(first + 2)};
}

void add_pg_index_row(std::vector<IndexInfo>& indexes, PgCatalogRow& row, int first) {
    std::string name = row.text(first);
    // The reads are separate statements because call arguments have no fixed evaluation order;
    // this keeps the recorded error on the lowest bad column.
    const bool unique = row.boolean(first + 1);
    add_index_column(indexes, name, row.text(first + 2), unique);
}

std::string pg_count_statement(const PgRelationRow& relation) {
    return fmt::format("SELECT COUNT(*) FROM {}.{}", quote_double(relation.schema), quote_double(relation.table));
}

void place_pg_relation(Catalog& catalog, const std::string& schema, RelationInfo relation) {
    // Relations arrive grouped by schema, so the last schema record is the likely one.
    auto existing = std::find_if(catalog.schemas.rbegin(), catalog.schemas.rend(),
                                 [&](const SchemaInfo& candidate) { return candidate.name == schema; });
    // When no schema matches, a new record is appended and becomes the target. existing is reset
    // because push_back may invalidate the old iterator.
    if (existing == catalog.schemas.rend()) {
        catalog.schemas.push_back(SchemaInfo{schema, {}});
        existing = catalog.schemas.rbegin();
    }
    existing->relations.push_back(std::move(relation));
}

}  // namespace dbc
