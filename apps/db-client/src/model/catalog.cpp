/*
 * Provides helpers over the shared catalog model: a declared column type's kind and badge,
 * relation counting and lookup, grouping of index columns, ASCII case-insensitive comparison, and
 * identifier quoting. classify_type upper-cases ASCII letters and tests substrings in a fixed
 * order, so the first rule that matches wins. Lookups walk schemas and relations in catalog order
 * and return the first exact match.
 */
#include "model/catalog.h"

#include <algorithm>

namespace dbc {

namespace {

bool contains(std::string_view haystack, std::string_view needle) { return haystack.find(needle) != std::string_view::npos; }

std::string quote_with(std::string_view name, char quote) {
    std::string out;
    out.reserve(name.size() + 2);
    // Each quote character inside the name is doubled. For example, a"b quoted with '"' becomes
    // "a""b".
    out.push_back(quote);
    for (char c : name) {
        out.push_back(c);
        if (c == quote) out.push_back(quote);
    }
    out.push_back(quote);
    return out;
}

}  // namespace

std::string_view column_kind_badge(ColumnKind kind) {
    // The array is indexed by the enum's value, so it must follow ColumnKind's order.
    static constexpr std::string_view badges[] = {"#", "~", "T", "B", "?", "@", "$", "\u2022"};
    return badges[static_cast<int>(kind)];
}

ColumnKind classify_type(std::string_view type_name) {
    std::string upper(type_name);
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    // Rule order settles overlaps. For example, "BIGINT" gives Integer, "VARCHAR(20)" gives Text
    // through CHAR, an empty type gives Blob, "DATETIME" gives Temporal because no earlier rule
    // matches, and "DECIMAL(10,2)" gives Numeric.
    if (contains(upper, "INT")) return ColumnKind::Integer;
    if (contains(upper, "BOOL")) return ColumnKind::Boolean;
    if (contains(upper, "CHAR") || contains(upper, "CLOB") || contains(upper, "TEXT")) return ColumnKind::Text;
    if (contains(upper, "BLOB") || upper.empty()) return ColumnKind::Blob;
    if (contains(upper, "REAL") || contains(upper, "FLOA") || contains(upper, "DOUB")) return ColumnKind::Real;
    if (contains(upper, "DATE") || contains(upper, "TIME")) return ColumnKind::Temporal;
    if (contains(upper, "NUMERIC") || contains(upper, "DECIMAL") || contains(upper, "MONEY")) return ColumnKind::Numeric;
    return ColumnKind::Other;
}

std::size_t table_count(const Catalog& catalog) {
    std::size_t count = 0;
    for (const auto& schema : catalog.schemas) count += schema.relations.size();
    return count;
}

std::optional<RelationRef> find_relation_by_name(const Catalog& catalog, std::string_view name) {
    for (const auto& schema : catalog.schemas)
        for (const auto& relation : schema.relations)
            if (relation.name == name) return RelationRef{schema.name, relation.name};
    return std::nullopt;
}

void add_index_column(std::vector<IndexInfo>& indexes, std::string_view index_name, std::string column, bool unique) {
    for (auto& index : indexes) {
        // A later column of an existing record keeps that record's uniqueness, so `unique` counts
        // only when the record is started.
        if (index.name == index_name) {
            index.columns.push_back(std::move(column));
            return;
        }
    }
    indexes.push_back(IndexInfo{std::string(index_name), {std::move(column)}, unique});
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string quote_double(std::string_view name) { return quote_with(name, '"'); }
std::string quote_backtick(std::string_view name) { return quote_with(name, '`'); }

}  // namespace dbc
