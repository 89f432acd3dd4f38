#pragma once
// Rows of the catalog statements and the records built from them, shared by the load that
// reads each kind of record once for all relations and the one that reads them relation by
// relation.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/catalog.h"
#include "model/expected.h"
#include "engines/mysql/mysql_connection.h"
#include "engines/mysql/mysql_name_statement.h"

namespace dbc {

inline constexpr std::string_view kMysqlCurrentDatabaseSql = "SELECT DATABASE()";
inline constexpr std::string_view kMysqlTablesSql =
    "SELECT table_name, table_type FROM information_schema.tables WHERE table_schema = DATABASE() ORDER BY table_name";

// One catalog row. A read never fails on the spot: the first value that cannot be read as
// asked is remembered, and the row loop fails the statement with it.
class MysqlCatalogRow {
public:
    explicit MysqlCatalogRow(const MysqlTextRow& row) : row_(row) {}

    std::string text(std::size_t column);  // NULL is an error
    std::optional<std::string> optional_text(std::size_t column) const;
    std::int64_t integer(std::size_t column);

    const std::optional<std::string>& error() const { return error_; }

private:
    void note(std::string_view message);

    const MysqlTextRow& row_;
    std::optional<std::string> error_;
};

// Runs `on_row` on every row; the first unreadable value fails the whole statement.
template <class OnRow>
Status for_each_mysql_row(const std::vector<MysqlTextRow>& rows, OnRow&& on_row) {
    for (const MysqlTextRow& row : rows) {
        MysqlCatalogRow reader(row);
        on_row(reader);
        if (reader.error()) return fail(*reader.error());
    }
    return Done{};
}

// The schema name: the current database, or "mysql" when there is none.
std::string mysql_schema_name(const std::vector<MysqlTextRow>& rows);

struct MysqlTableRow {
    std::string name;
    bool is_view = false;
};
Expected<std::vector<MysqlTableRow>> read_mysql_tables(const std::vector<MysqlTextRow>& rows);

// Record builders: `first` is the column where the record's own values start.
ColumnInfo mysql_column_record(MysqlCatalogRow& row, std::size_t first);
ForeignKeyInfo mysql_foreign_key_record(MysqlCatalogRow& row, std::size_t first);
// Index rows come one per key part; the unique flag is taken from an index's first row.
void add_mysql_index_row(std::vector<IndexInfo>& indexes, MysqlCatalogRow& row, std::size_t first);

std::string mysql_count_statement(std::string_view table);
// The count from a COUNT(*) result; absent when it cannot be read.
std::optional<std::int64_t> mysql_count_from(const std::vector<MysqlTextRow>& rows);

}  // namespace dbc
