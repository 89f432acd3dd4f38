#pragma once
// A prepared statement that finalises itself, and the readers the engine shares.
#include <sqlite3.h>

#include <memory>
#include <string>

namespace dbc {

struct StatementFinalizer {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteStatement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

// Column `index` as its raw bytes; empty for NULL.
std::string column_bytes(sqlite3_stmt* statement, int index);
// Column `index` as UTF-8 text with invalid sequences replaced; empty for NULL.
std::string column_text(sqlite3_stmt* statement, int index);

}  // namespace dbc
