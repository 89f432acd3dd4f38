// The catalog of a SQLite database: one schema "main" with its views, then its tables.
#include <sqlite3.h>

#include <functional>

#include "engines/sqlite/sqlite_engine.h"
#include "engines/sqlite/sqlite_statement.h"

namespace dbc {

namespace {

using RowReader = std::function<void(sqlite3_stmt*)>;

// Runs `sql` and hands each row to `read`.
Status for_each_row(sqlite3* db, const std::string& sql, const RowReader& read) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) return fail(sqlite3_errmsg(db));
    SqliteStatement statement(raw);
    if (!statement) return Done{};
    for (;;) {
        int rc = sqlite3_step(statement.get());
        if (rc == SQLITE_DONE) return Done{};
        if (rc != SQLITE_ROW) return fail(sqlite3_errmsg(db));
        read(statement.get());
    }
}

// `quoted` is built from the name's raw bytes, so that a name that is not valid UTF-8
// (shown with replacement characters) can still be looked up.
Status read_columns(sqlite3* db, const std::string& quoted, RelationInfo& relation) {
    return for_each_row(db, "PRAGMA table_info(" + quoted + ")", [&](sqlite3_stmt* row) {
        ColumnInfo column;
        column.name = column_text(row, 1);
        column.data_type = column_text(row, 2);
        column.not_null = sqlite3_column_int64(row, 3) != 0;
        if (sqlite3_column_type(row, 4) != SQLITE_NULL) column.default_value = column_text(row, 4);
        column.primary_key = sqlite3_column_int64(row, 5) != 0;
        column.kind = classify_type(column.data_type);
        relation.columns.push_back(std::move(column));
    });
}

// A key declared with only a table name has a NULL "to" column; it reads as empty text.
Status read_foreign_keys(sqlite3* db, const std::string& quoted, RelationInfo& relation) {
    return for_each_row(db, "PRAGMA foreign_key_list(" + quoted + ")", [&](sqlite3_stmt* row) {
        relation.foreign_keys.push_back(ForeignKeyInfo{column_text(row, 3), column_text(row, 2), column_text(row, 4)});
    });
}

Status read_indexes(sqlite3* db, const std::string& quoted, RelationInfo& relation) {
    struct Listed {
        std::string raw_name;
        bool unique;
    };
    std::vector<Listed> listed;
    auto status = for_each_row(db, "PRAGMA index_list(" + quoted + ")", [&](sqlite3_stmt* row) {
        listed.push_back(Listed{column_bytes(row, 1), sqlite3_column_int64(row, 2) != 0});
    });
    if (!status) return status;
    for (auto& index : listed) {
        // Indexes SQLite makes for UNIQUE and PRIMARY KEY constraints are not the user's.
        if (index.raw_name.starts_with("sqlite_autoindex")) continue;
        IndexInfo info{sanitize_utf8(index.raw_name), {}, index.unique};
        status = for_each_row(db, "PRAGMA index_info(" + quote_double(index.raw_name) + ")",
                              [&](sqlite3_stmt* row) { info.columns.push_back(column_text(row, 2)); });
        if (!status) return status;
        relation.indexes.push_back(std::move(info));
    }
    return Done{};
}

std::optional<std::int64_t> count_rows(sqlite3* db, const std::string& quoted) {
    std::optional<std::int64_t> count;
    auto status = for_each_row(db, "SELECT COUNT(*) FROM " + quoted,
                               [&](sqlite3_stmt* row) { count = sqlite3_column_int64(row, 0); });
    if (!status) return std::nullopt;
    return count;
}

Status read_relation(sqlite3* db, const std::string& raw_name, RelationInfo& relation) {
    std::string quoted = quote_double(raw_name);
    auto status = read_columns(db, quoted, relation);
    // A view over a dropped table cannot report its columns; it is still listed, so that
    // dropping a table does not leave the whole catalog stale.
    if (!status && !relation.is_view) return status;
    if (!(status = read_foreign_keys(db, quoted, relation))) return status;
    if (!(status = read_indexes(db, quoted, relation))) return status;
    if (!relation.is_view) relation.row_count = count_rows(db, quoted);
    return Done{};
}

}  // namespace

std::string column_bytes(sqlite3_stmt* statement, int index) {
    const unsigned char* text = sqlite3_column_text(statement, index);
    if (!text) return {};
    auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, index));
    return std::string(reinterpret_cast<const char*>(text), size);
}

std::string column_text(sqlite3_stmt* statement, int index) { return sanitize_utf8(column_bytes(statement, index)); }

Expected<Catalog> load_sqlite_catalog(SqliteEngine& engine) {
    sqlite3* db = engine.db.get();
    SchemaInfo schema{"main", {}};
    std::vector<std::string> raw_names;
    auto status = for_each_row(db,
                               "SELECT name, type FROM sqlite_master WHERE type IN ('table','view') "
                               "AND name NOT LIKE 'sqlite_%' ORDER BY type DESC, name",
                               [&](sqlite3_stmt* row) {
                                   RelationInfo relation;
                                   raw_names.push_back(column_bytes(row, 0));
                                   relation.name = sanitize_utf8(raw_names.back());
                                   relation.is_view = column_text(row, 1) == "view";
                                   schema.relations.push_back(std::move(relation));
                               });
    if (!status) return fail(status.error());
    for (std::size_t i = 0; i < schema.relations.size(); ++i) {
        status = read_relation(db, raw_names[i], schema.relations[i]);
        if (!status) return fail(status.error());
    }
    Catalog catalog;
    catalog.schemas.push_back(std::move(schema));
    return catalog;
}

}  // namespace dbc
