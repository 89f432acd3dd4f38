// The catalog in a fixed number of round trips: the current database, the table list and
// each kind of record (columns, foreign keys, indexes) are read once for all relations, in
// one multi-statement query, and grouped in memory; the row counts follow in one more. The
// records equal those of the statements per relation (mysql_catalog_per_relation.cpp): the
// same views, only the table filter is replaced by the table's name in each row.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "engines/mysql/mysql_batch.h"
#include "engines/mysql/mysql_catalog_rows.h"

namespace dbc {

namespace {

constexpr const char* kColumnsSql =
    "SELECT table_name, column_name, column_type, is_nullable, column_key, column_default FROM "
    "information_schema.columns WHERE table_schema = DATABASE() ORDER BY table_name, ordinal_position";
constexpr const char* kForeignKeysSql =
    "SELECT table_name, column_name, referenced_table_name, referenced_column_name FROM "
    "information_schema.key_column_usage WHERE table_schema = DATABASE() AND referenced_table_name IS NOT NULL "
    "ORDER BY table_name, constraint_name, ordinal_position";
constexpr const char* kIndexesSql =
    "SELECT table_name, index_name, non_unique, column_name FROM information_schema.statistics "
    "WHERE table_schema = DATABASE() ORDER BY table_name, index_name, seq_in_index";

enum Statement { kDatabase, kTables, kColumns, kForeignKeys, kIndexes };

// A batch stays well below the server's smallest packet limit.
constexpr std::size_t kBatchTextLimit = 512 * 1024;

struct RelationParts {
    std::vector<ColumnInfo> columns;
    std::vector<ForeignKeyInfo> foreign_keys;
    std::vector<IndexInfo> indexes;
};

using PartsByTable = std::unordered_map<std::string, RelationParts>;

// Each row starts with the table it belongs to, matched byte for byte; `add` takes the rest.
template <class Add>
Status group_rows(const std::vector<MysqlTextRow>& rows, PartsByTable& parts, Add&& add) {
    return for_each_mysql_row(rows, [&](MysqlCatalogRow& row) { add(parts[row.text(0)], row); });
}

Status group_records(const std::vector<Expected<std::vector<MysqlTextRow>>>& results, PartsByTable& parts) {
    Status read = group_rows(results[kColumns].value(), parts, [](RelationParts& relation, MysqlCatalogRow& row) {
        relation.columns.push_back(mysql_column_record(row, 1));
    });
    if (read) {
        read = group_rows(results[kForeignKeys].value(), parts, [](RelationParts& relation, MysqlCatalogRow& row) {
            relation.foreign_keys.push_back(mysql_foreign_key_record(row, 1));
        });
    }
    if (read) {
        read = group_rows(results[kIndexes].value(), parts,
                          [](RelationParts& relation, MysqlCatalogRow& row) { add_mysql_index_row(relation.indexes, row, 1); });
    }
    return read;
}

// Exact row counts of the tables (views get none), as multi-statement batches. The server
// stops a batch at a failed statement, so the batch resumes after it: a count that fails,
// for want of a privilege or because the table went away, leaves only that count absent.
std::vector<std::optional<std::int64_t>> row_counts(MysqlConnection& connection, const std::vector<MysqlTableRow>& tables) {
    std::vector<std::optional<std::int64_t>> counts(tables.size());
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < tables.size(); ++i)
        if (!tables[i].is_view) pending.push_back(i);
    std::size_t next = 0;
    while (next < pending.size()) {
        std::vector<std::string> batch;
        std::size_t text_size = 0;
        for (std::size_t i = next; i < pending.size() && (batch.empty() || text_size < kBatchTextLimit); ++i) {
            batch.push_back(mysql_count_statement(tables[pending[i]].name));
            text_size += batch.back().size() + 2;
        }
        auto outcomes = run_mysql_batch(connection, batch);
        for (std::size_t j = 0; j < outcomes.size(); ++j)
            if (outcomes[j]) counts[pending[next + j]] = mysql_count_from(outcomes[j].value());
        next += std::max<std::size_t>(outcomes.size(), 1);
    }
    return counts;
}

}  // namespace

Expected<Catalog> load_mysql_catalog(MysqlEngine& engine) {
    MysqlConnection& connection = *engine.connection;
    auto results = run_mysql_batch(connection, {std::string(kMysqlCurrentDatabaseSql), std::string(kMysqlTablesSql),
                                                kColumnsSql, kForeignKeysSql, kIndexesSql});
    for (const auto& outcome : results)
        if (!outcome) return fail(outcome.error());
    if (results.size() <= kIndexes) return fail("MySQL answered fewer catalog statements than were sent");
    auto tables = read_mysql_tables(results[kTables].value());
    if (!tables) return fail(tables.error());
    PartsByTable parts;
    if (Status grouped = group_records(results, parts); !grouped) return fail(grouped.error());
    const std::vector<std::optional<std::int64_t>> counts = row_counts(connection, tables.value());

    SchemaInfo schema;
    schema.name = mysql_schema_name(results[kDatabase].value());
    for (std::size_t i = 0; i < tables->size(); ++i) {
        const MysqlTableRow& table = tables.value()[i];
        RelationParts& found = parts[table.name];
        RelationInfo relation;
        relation.row_count = counts[i];
        relation.name = table.name;
        relation.columns = std::move(found.columns);
        relation.foreign_keys = std::move(found.foreign_keys);
        relation.indexes = std::move(found.indexes);
        relation.is_view = table.is_view;
        schema.relations.push_back(std::move(relation));
    }
    Catalog catalog;
    catalog.schemas.push_back(std::move(schema));
    return catalog;
}

}  // namespace dbc
