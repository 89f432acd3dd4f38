#pragma once
// The program's picture of one connected database, shared by all engines.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace dbc {

enum class ColumnKind : std::uint8_t { Integer, Real, Text, Blob, Boolean, Temporal, Numeric, Other };

std::string_view column_kind_badge(ColumnKind kind);  // "#", "~", "T", "B", "?", "@", "$", "•"
ColumnKind classify_type(std::string_view type_name);

struct ColumnInfo {
    std::string name;
    std::string data_type;  // as the database reports it; empty when it reports none
    std::optional<std::string> default_value;
    bool not_null = false;
    bool primary_key = false;
    ColumnKind kind = ColumnKind::Other;
    bool operator==(const ColumnInfo&) const = default;
};

struct ForeignKeyInfo {
    std::string column;
    std::string ref_table;
    std::string ref_column;
    bool operator==(const ForeignKeyInfo&) const = default;
};

struct IndexInfo {
    std::string name;
    std::vector<std::string> columns;  // in index order
    bool unique = false;
    bool operator==(const IndexInfo&) const = default;
};

struct RelationInfo {
    std::optional<std::int64_t> row_count;  // absent for views and failed counts
    std::string name;
    std::vector<ColumnInfo> columns;
    std::vector<ForeignKeyInfo> foreign_keys;
    std::vector<IndexInfo> indexes;
    bool is_view = false;
    bool operator==(const RelationInfo&) const = default;
};

struct SchemaInfo {
    std::string name;
    std::vector<RelationInfo> relations;
    bool operator==(const SchemaInfo&) const = default;
};

// Schemas in the engine's order; nothing re-sorts it.
struct Catalog {
    std::vector<SchemaInfo> schemas;
    bool operator==(const Catalog&) const = default;
};

struct RelationRef {
    std::string schema;
    std::string relation;
    bool operator==(const RelationRef&) const = default;
};

std::size_t table_count(const Catalog& catalog);
std::optional<RelationRef> find_relation_by_name(const Catalog& catalog, std::string_view name);
// Appends a column to the index record with that exact name, or starts a new record.
void add_index_column(std::vector<IndexInfo>& indexes, std::string_view index_name, std::string column, bool unique);
// Compares ASCII letters without regard to case.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b);

// Identifier quoting by doubling the quote character inside the quotes.
std::string quote_double(std::string_view name);    // PostgreSQL, SQLite
std::string quote_backtick(std::string_view name);  // MySQL

}  // namespace dbc
