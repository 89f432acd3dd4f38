/*
 * Runs a prepared statement that takes one string parameter and returns every result row as
 * optional texts. prepare must come before run, and the destructor closes the handle. run binds
 * the name, executes, and lets fetch_rows bind each result column as text into a fixed buffer,
 * fetching a column again whole when it did not fit. The result is freed after every run, so the
 * same statement can run once per relation.
 */
#include "engines/mysql/mysql_name_statement.h"

#include <cstring>

namespace dbc {

namespace {

// Per-column fetch state; texts that do not fit the first buffer are fetched again whole.
struct ColumnBuffer {
    // Longer values set truncated, and length then holds their full size.
    char first[256];
    unsigned long length = 0;
    my_bool is_null = 0;
    my_bool truncated = 0;
};

}  // namespace

// Only when prepare got as far as mysql_stmt_init is there a handle to close.
MysqlNameStatement::~MysqlNameStatement() {
    if (statement_ != nullptr) mysql_stmt_close(statement_);
}

Failure MysqlNameStatement::statement_failure() const { return fail(mysql_stmt_error(statement_)); }

Status MysqlNameStatement::prepare(MYSQL* handle, std::string_view sql) {
    statement_ = mysql_stmt_init(handle);
    if (statement_ == nullptr) return fail(mysql_error(handle));
    // The handle stays in statement_ after a failed prepare, so the destructor still closes it.
    if (mysql_stmt_prepare(statement_, sql.data(), sql.size()) != 0) return statement_failure();
    return Done{};
}

Expected<std::vector<MysqlTextRow>> MysqlNameStatement::run(std::string_view name) {
    MYSQL_BIND parameter;
    std::memset(&parameter, 0, sizeof parameter);
    // parameter.length points here, so this must live until execute returns; it lives to the end
    // of run.
    unsigned long name_length = name.size();
    parameter.buffer_type = MYSQL_TYPE_STRING;
    parameter.buffer = const_cast<char*>(name.data());
    parameter.buffer_length = name_length;
    parameter.length = &name_length;
    if (mysql_stmt_bind_param(statement_, &parameter) != 0) return statement_failure();
    if (mysql_stmt_execute(statement_) != 0) return statement_failure();
    auto rows = fetch_rows();
    // Freed even when fetching failed, so the next run starts on a clean statement.
    mysql_stmt_free_result(statement_);
    return rows;
}

Expected<std::vector<MysqlTextRow>> MysqlNameStatement::fetch_rows() {
    unsigned count = mysql_stmt_field_count(statement_);
    std::vector<ColumnBuffer> buffers(count);
    std::vector<MYSQL_BIND> binds(count);
    for (unsigned i = 0; i < count; ++i) {
        std::memset(&binds[i], 0, sizeof binds[i]);
        binds[i].buffer_type = MYSQL_TYPE_STRING;  // numbers arrive as their decimal text
        binds[i].buffer = buffers[i].first;
        binds[i].buffer_length = sizeof buffers[i].first;
        binds[i].length = &buffers[i].length;
        binds[i].is_null = &buffers[i].is_null;
        binds[i].error = &buffers[i].truncated;
    }
    if (count > 0 && mysql_stmt_bind_result(statement_, binds.data()) != 0) return statement_failure();

    std::vector<MysqlTextRow> rows;
    for (;;) {
        int status = mysql_stmt_fetch(statement_);
        if (status == MYSQL_NO_DATA) break;
        // A fetch that reports truncation is neither 1 nor MYSQL_NO_DATA, so the row goes on and
        // each truncated column is handled below.
        if (status == 1) return statement_failure();
        MysqlTextRow row(count);
        for (unsigned i = 0; i < count; ++i) {
            const ColumnBuffer& buffer = buffers[i];
            if (buffer.is_null) continue;
            if (!buffer.truncated) {
                row[i].emplace(buffer.first, buffer.length);
                continue;
            }
            // A 300-byte value, for example, first fills the 256-byte buffer, then is fetched
            // whole into a 300-byte string starting at offset 0.
            std::string whole(buffer.length, '\0');
            MYSQL_BIND again;
            std::memset(&again, 0, sizeof again);
            again.buffer_type = MYSQL_TYPE_STRING;
            again.buffer = whole.data();
            again.buffer_length = whole.size();
            if (mysql_stmt_fetch_column(statement_, &again, i, 0) != 0) return statement_failure();
            row[i] = std::move(whole);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace dbc
