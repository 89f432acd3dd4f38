#pragma once
// Rows of the catalog statements (text results) and the records built from them, shared by
// the load that reads each kind of record once for all relations and the one that reads
// them relation by relation.
#include <libpq-fe.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/catalog.h"
#include "model/expected.h"

namespace dbc {

// One row of a text-format result. A read never fails on the spot: the first value that
// cannot be read as asked is remembered, and the row loop fails the statement with it.
class PgCatalogRow {
public:
    PgCatalogRow(const PGresult* result, int row) : result_(result), row_(row) {}

    std::string text(int column);
    // Absent for NULL; never an error.
    std::optional<std::string> optional_text(int column) const;
    bool boolean(int column);
    std::int64_t integer(int column);

    const std::optional<std::string>& error() const { return error_; }

private:
    void note(std::string message);

    const PGresult* result_;
    int row_;
    std::optional<std::string> error_;
};

// Runs `on_row` on every row; the first unreadable value fails the whole statement.
template <class OnRow>
Status for_each_pg_row(const PGresult* result, OnRow&& on_row) {
    for (int row = 0; row < PQntuples(result); ++row) {
        PgCatalogRow reader(result, row);
        on_row(reader);
        if (reader.error()) return fail(*reader.error());
    }
    return Done{};
}

// Every table and view outside the system schemas, in the server's order of names.
inline constexpr const char* kPgRelationsSql =
    "SELECT table_schema, table_name, table_type FROM information_schema.tables WHERE table_schema NOT IN "
    "('pg_catalog', 'information_schema') ORDER BY table_schema, table_name";

// A relation as the relation list gives it.
struct PgRelationRow {
    std::string schema, table, type;
};

// The relation list; its order is the catalog's order.
Expected<std::vector<PgRelationRow>> read_pg_relations(const PGresult* result);

// Record builders: `first` is the column where the record's own values start.
ColumnInfo pg_column_record(PgCatalogRow& row, int first, const std::vector<std::string>& primary_key);
ForeignKeyInfo pg_foreign_key_record(PgCatalogRow& row, int first);
// Index rows come one per indexed column; the unique flag is taken from an index's first row.
void add_pg_index_row(std::vector<IndexInfo>& indexes, PgCatalogRow& row, int first);

std::string pg_count_statement(const PgRelationRow& relation);

// Appends the relation to the schema record of that exact name, or to a new one at the end.
void place_pg_relation(Catalog& catalog, const std::string& schema, RelationInfo relation);

}  // namespace dbc
