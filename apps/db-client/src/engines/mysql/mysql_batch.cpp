/*
 * Sends several SQL statements to a MySQL server as one semicolon-joined text in a single round
 * trip. It then reads each result set in turn into rows of optional text cells, where an empty
 * cell means SQL NULL. The outcome list ends at the first failure. The connection's statement and
 * round-trip counters go up before the query is sent. The single-query helper is just a batch of
 * one.
 */
#include "engines/mysql/mysql_batch.h"

namespace dbc {

namespace {

// The rows of the current result set, or the library's error text.
Expected<std::vector<MysqlTextRow>> stored_rows(MYSQL* handle) {
    MYSQL_RES* result = mysql_store_result(handle);
    if (result == nullptr) {
        // A missing result with no columns is a statement that returns no rows, and it gives an
        // empty row list. With columns, it means reading the result failed.
        if (mysql_field_count(handle) != 0) return fail(mysql_error(handle));
        return std::vector<MysqlTextRow>{};
    }
    const unsigned count = mysql_num_fields(result);
    std::vector<MysqlTextRow> rows;
    rows.reserve(mysql_num_rows(result));
    while (MYSQL_ROW values = mysql_fetch_row(result)) {
        const unsigned long* lengths = mysql_fetch_lengths(result);
        MysqlTextRow& row = rows.emplace_back(count);
        // Copying with the fetched lengths keeps cell text that contains zero bytes whole.
        for (unsigned i = 0; i < count; ++i)
            if (values[i] != nullptr) row[i].emplace(values[i], lengths[i]);
    }
    mysql_free_result(result);
    return rows;
}

std::string joined(const std::vector<std::string>& statements) {
    std::string text;
    for (const std::string& statement : statements) {
        if (!text.empty()) text += ";\n";
        text += statement;
    }
    return text;
}

}  // namespace

std::vector<Expected<std::vector<MysqlTextRow>>> run_mysql_batch(MysqlConnection& connection,
                                                                 const std::vector<std::string>& statements) {
    std::vector<Expected<std::vector<MysqlTextRow>>> outcomes;
    if (statements.empty()) return outcomes;
    MYSQL* handle = connection.handle;
    const std::string text = joined(statements);
    connection.statements_sent += statements.size();
    ++connection.round_trips;
    // If sending fails, the list holds a single failed outcome.
    if (mysql_real_query(handle, text.data(), text.size()) != 0) {
        outcomes.emplace_back(fail(mysql_error(handle)));
        return outcomes;
    }
    for (;;) {
        outcomes.push_back(stored_rows(handle));
        if (!outcomes.back()) {
            // The result could not be read; whatever follows is read and dropped.
            while (mysql_more_results(handle) && mysql_next_result(handle) == 0)
                if (MYSQL_RES* result = mysql_store_result(handle)) mysql_free_result(result);
            return outcomes;
        }
        // mysql_next_result returns 0 when another result follows, -1 when none does, and a
        // positive value on error.
        const int next = mysql_next_result(handle);
        if (next < 0) return outcomes;  // no further result
        if (next > 0) {
            outcomes.emplace_back(fail(mysql_error(handle)));
            return outcomes;
        }
    }
}

Expected<std::vector<MysqlTextRow>> query_mysql_rows(MysqlConnection& connection, std::string sql) {
    auto outcomes = run_mysql_batch(connection, {std::move(sql)});
    // A batch of one statement always produces at least one outcome, so front() exists.
    return std::move(outcomes.front());
}

}  // namespace dbc
