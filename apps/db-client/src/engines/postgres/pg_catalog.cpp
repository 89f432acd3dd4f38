// The catalog in a fixed number of round trips: the relation list and each kind of record
// (primary keys, columns, foreign keys, indexes) are read once for all relations, in one
// pipeline, and grouped in memory; the row counts follow, pipelined. The records equal
// those of the statements per relation (pg_catalog_per_relation.cpp): the same views and
// joins, only the relation filter is replaced by the relation's name in each row.
#include <string>
#include <unordered_map>
#include <vector>

#include "engines/postgres/pg_catalog_rows.h"
#include "engines/postgres/pg_connection.h"
#include "engines/postgres/pg_pipeline.h"

namespace dbc {

namespace {

constexpr const char* kPrimaryKeysSql =
    "SELECT tc.table_schema, tc.table_name, kcu.column_name FROM information_schema.table_constraints tc JOIN "
    "information_schema.key_column_usage kcu ON tc.constraint_name = kcu.constraint_name AND tc.constraint_schema = "
    "kcu.constraint_schema WHERE tc.constraint_type = 'PRIMARY KEY' AND tc.table_schema NOT IN ('pg_catalog', "
    "'information_schema')";
constexpr const char* kColumnsSql =
    "SELECT table_schema, table_name, column_name, data_type, is_nullable, column_default FROM "
    "information_schema.columns WHERE table_schema NOT IN ('pg_catalog', 'information_schema') ORDER BY table_schema, "
    "table_name, ordinal_position";
// The rows of the per-relation foreign-key statement for every table at once. Joined on
// constraint names, the information_schema views leave the planner a nested loop over every
// constraint for every constraint; so this reads pg_catalog with the views' own rules (which
// constraints and columns are visible, and that key_column_usage and
// constraint_column_usage are matched by constraint schema and name alone), looking up each
// foreign key's matches by name. OFFSET 0 keeps the key-column lookup per foreign key: merged
// into the outer join, the planner would expand the key columns of every constraint first.
constexpr const char* kForeignKeysSql =
    "SELECT nr.nspname, r.relname, kcu.column_name, ccu.table_name, ccu.column_name FROM pg_constraint fk "
    "JOIN pg_class r ON r.oid = fk.conrelid JOIN pg_namespace nr ON nr.oid = r.relnamespace CROSS JOIN "
    "LATERAL ( SELECT kr.relname AS table_name, a.attname AS column_name, k.n AS ordinal_position FROM "
    "pg_constraint c JOIN pg_class kr ON kr.oid = c.conrelid JOIN pg_namespace kn ON kn.oid = "
    "kr.relnamespace CROSS JOIN LATERAL unnest(c.conkey) WITH ORDINALITY AS k(attnum, n) JOIN "
    "pg_attribute a ON a.attrelid = kr.oid AND a.attnum = k.attnum WHERE c.connamespace = fk.connamespace "
    "AND c.conname = fk.conname AND c.contype IN ('p', 'u', 'f') AND kr.relkind IN ('r', 'p') AND NOT "
    "pg_is_other_temp_schema(kn.oid) AND NOT a.attisdropped AND (pg_has_role(kr.relowner, 'USAGE') OR "
    "has_column_privilege(kr.oid, a.attnum, 'SELECT, INSERT, UPDATE, REFERENCES')) OFFSET 0) kcu CROSS JOIN "
    "LATERAL ( SELECT DISTINCT cr.relname AS table_name, a.attname AS column_name, cr.relowner, "
    "cn.nspname FROM pg_constraint c JOIN pg_depend d ON d.classid = 'pg_constraint'::regclass AND "
    "d.objid = c.oid AND d.refclassid = 'pg_class'::regclass JOIN pg_class cr ON cr.oid = d.refobjid JOIN "
    "pg_namespace cn ON cn.oid = cr.relnamespace JOIN pg_attribute a ON a.attrelid = cr.oid AND a.attnum "
    "= d.refobjsubid WHERE c.connamespace = fk.connamespace AND c.conname = fk.conname AND c.contype = "
    "'c' AND cr.relkind IN ('r', 'p') AND NOT a.attisdropped AND pg_has_role(cr.relowner, 'USAGE') UNION "
    "ALL SELECT cr.relname, a.attname, cr.relowner, cn.nspname FROM pg_constraint c JOIN pg_class cr ON "
    "cr.oid = CASE c.contype WHEN 'f' THEN c.confrelid ELSE c.conrelid END JOIN pg_namespace cn ON cn.oid "
    "= cr.relnamespace JOIN pg_attribute a ON a.attrelid = cr.oid AND a.attnum = ANY (CASE c.contype WHEN "
    "'f' THEN c.confkey ELSE c.conkey END) WHERE c.connamespace = fk.connamespace AND c.conname = "
    "fk.conname AND c.contype IN ('p', 'u', 'f') AND cr.relkind IN ('r', 'p') AND NOT a.attisdropped AND "
    "pg_has_role(cr.relowner, 'USAGE')) ccu WHERE fk.contype = 'f' AND r.relkind IN ('r', 'p') AND NOT "
    "pg_is_other_temp_schema(nr.oid) AND nr.nspname NOT IN ('pg_catalog', 'information_schema') AND "
    "(pg_has_role(r.relowner, 'USAGE') OR has_table_privilege(r.oid, 'INSERT, UPDATE, DELETE, TRUNCATE, "
    "REFERENCES, TRIGGER') OR has_any_column_privilege(r.oid, 'INSERT, UPDATE, REFERENCES')) ORDER BY "
    "nr.nspname, r.relname, fk.conname, kcu.table_name, kcu.ordinal_position, ccu.table_name, "
    "ccu.column_name";
// Only relations the relation list can hold (tables, partitioned tables, views, foreign
// tables) outside the system schemas: the indexes of TOAST tables are not wanted.
constexpr const char* kIndexesSql =
    "SELECT n.nspname, t.relname, i.relname, ix.indisunique, a.attname FROM pg_class t JOIN pg_namespace n ON n.oid = "
    "t.relnamespace JOIN pg_index ix ON t.oid = ix.indrelid JOIN pg_class i ON i.oid = ix.indexrelid JOIN pg_attribute "
    "a ON a.attrelid = t.oid AND a.attnum = ANY(ix.indkey) WHERE t.relkind IN ('r', 'p', 'v', 'f') AND n.nspname NOT "
    "IN ('pg_catalog', 'information_schema') ORDER BY t.oid, i.relname, array_position(ix.indkey, a.attnum)";

enum Statement { kRelations, kPrimaryKeys, kColumns, kForeignKeys, kIndexes };

// Statements sent per round trip for the counts. The server answers while the batch is still
// being sent, and nothing reads those answers until it is all out; a bounded batch keeps them
// within the socket buffers, so neither side waits on the other for good. Inside a
// transaction block a count takes four statements, so fewer counts go per round trip.
constexpr std::size_t kCountStatementsPerRoundTrip = 200;

struct RelationParts {
    std::vector<std::string> primary_key;
    std::vector<ColumnInfo> columns;
    std::vector<ForeignKeyInfo> foreign_keys;
    std::vector<IndexInfo> indexes;
};

// Names cannot hold a NUL byte, so it cannot join two different pairs into the same key.
std::string relation_key(std::string schema, const std::string& table) {
    schema.push_back('\0');
    return schema + table;
}

using PartsByRelation = std::unordered_map<std::string, RelationParts>;

// Each row starts with the schema and table it belongs to; `add` takes the rest.
template <class Add>
Status group_rows(const PGresult* result, PartsByRelation& parts, Add&& add) {
    return for_each_pg_row(result, [&](PgCatalogRow& row) {
        std::string schema = row.text(0);
        add(parts[relation_key(std::move(schema), row.text(1))], row);
    });
}

Status group_records(const std::vector<Expected<PgResultPtr>>& results, PartsByRelation& parts) {
    // Primary keys first: a column record says whether the column belongs to its table's key.
    Status read = group_rows(results[kPrimaryKeys].value().get(), parts,
                             [](RelationParts& relation, PgCatalogRow& row) { relation.primary_key.push_back(row.text(2)); });
    if (read) {
        read = group_rows(results[kColumns].value().get(), parts, [](RelationParts& relation, PgCatalogRow& row) {
            relation.columns.push_back(pg_column_record(row, 2, relation.primary_key));
        });
    }
    if (read) {
        read = group_rows(results[kForeignKeys].value().get(), parts, [](RelationParts& relation, PgCatalogRow& row) {
            relation.foreign_keys.push_back(pg_foreign_key_record(row, 2));
        });
    }
    if (read) {
        read = group_rows(results[kIndexes].value().get(), parts,
                          [](RelationParts& relation, PgCatalogRow& row) { add_pg_index_row(relation.indexes, row, 2); });
    }
    return read;
}

// The statements of one count. Inside the user's transaction block a failed count would
// abort that transaction, so there each count runs under a savepoint that is rolled back
// after its sync point whether or not the count failed (a COUNT changes nothing).
void add_count_statements(std::vector<PgPipelineStatement>& batch, const PgRelationRow& relation, bool in_transaction) {
    if (!in_transaction) {
        batch.push_back({pg_count_statement(relation), true});
        return;
    }
    batch.push_back({"SAVEPOINT kesu_db_client_count", false});
    batch.push_back({pg_count_statement(relation), true});
    batch.push_back({"ROLLBACK TO SAVEPOINT kesu_db_client_count", false});
    batch.push_back({"RELEASE SAVEPOINT kesu_db_client_count", true});
}

std::optional<std::int64_t> count_from(const Expected<PgResultPtr>& outcome) {
    if (!outcome || PQntuples(outcome.value().get()) != 1) return std::nullopt;
    PgCatalogRow row(outcome.value().get(), 0);
    const std::int64_t value = row.integer(0);
    if (row.error()) return std::nullopt;
    return value;
}

// Exact row counts of the tables (views get none). A count that fails, for want of a
// privilege or because the table went away, leaves only that count absent.
std::vector<std::optional<std::int64_t>> row_counts(PgConnection& connection, const std::vector<PgRelationRow>& relations) {
    std::vector<std::optional<std::int64_t>> counts(relations.size());
    const bool in_transaction = PQtransactionStatus(connection.conn) == PQTRANS_INTRANS;
    const std::size_t count_index = in_transaction ? 1 : 0;  // the count among a relation's statements
    std::vector<std::size_t> counted;
    std::vector<PgPipelineStatement> batch;
    auto flush = [&] {
        auto outcomes = run_pg_pipeline(connection, batch);
        const std::size_t per_relation = in_transaction ? 4 : 1;
        for (std::size_t i = 0; outcomes && i < counted.size(); ++i)
            counts[counted[i]] = count_from(outcomes.value()[i * per_relation + count_index]);
        counted.clear();
        batch.clear();
    };
    for (std::size_t i = 0; i < relations.size(); ++i) {
        if (equals_ignore_ascii_case(relations[i].type, "VIEW")) continue;
        counted.push_back(i);
        add_count_statements(batch, relations[i], in_transaction);
        if (batch.size() >= kCountStatementsPerRoundTrip) flush();
    }
    if (!counted.empty()) flush();
    return counts;
}

}  // namespace

Expected<Catalog> load_postgres_catalog(PgEngine& engine) {
    PgConnection& connection = *engine.connection;
    auto results = run_pg_pipeline(connection, {{kPgRelationsSql}, {kPrimaryKeysSql}, {kColumnsSql}, {kForeignKeysSql},
                                                {kIndexesSql}});
    if (!results) return fail(results.error());
    for (const auto& outcome : results.value())
        if (!outcome) return fail(outcome.error());
    auto relations = read_pg_relations(results.value()[kRelations].value().get());
    if (!relations) return fail(relations.error());
    PartsByRelation parts;
    if (Status grouped = group_records(results.value(), parts); !grouped) return fail(grouped.error());
    const std::vector<std::optional<std::int64_t>> counts = row_counts(connection, relations.value());

    Catalog catalog;
    for (std::size_t i = 0; i < relations->size(); ++i) {
        const PgRelationRow& row = relations.value()[i];
        RelationParts& found = parts[relation_key(row.schema, row.table)];
        RelationInfo relation;
        relation.row_count = counts[i];
        relation.name = row.table;
        relation.columns = std::move(found.columns);
        relation.foreign_keys = std::move(found.foreign_keys);
        relation.indexes = std::move(found.indexes);
        relation.is_view = equals_ignore_ascii_case(row.type, "VIEW");
        place_pg_relation(catalog, row.schema, std::move(relation));
    }
    return catalog;
}

}  // namespace dbc
