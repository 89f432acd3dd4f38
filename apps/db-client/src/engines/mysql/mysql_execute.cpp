#include <chrono>
#include <string>
#include <vector>

#include "engines/mysql/mysql_connection.h"
#include "engines/mysql/mysql_values.h"
#include "model/utf8.h"

namespace dbc {

namespace {

// Later statements of a multi-statement text are run by the server anyway; their results
// are read and thrown away so that the connection is ready for the next statement.
void discard_later_results(MYSQL* handle) {
    while (mysql_more_results(handle)) {
        if (mysql_next_result(handle) != 0) return;  // a later statement failed; nothing follows it
        if (MYSQL_RES* result = mysql_use_result(handle)) mysql_free_result(result);
    }
}

Row convert_row(MYSQL_ROW values, const unsigned long* lengths, const MYSQL_FIELD* fields, unsigned count) {
    Row row;
    row.reserve(count);
    for (unsigned i = 0; i < count; ++i) row.push_back(mysql_text_cell(values[i], lengths[i], fields[i].type));
    return row;
}

// Streams the rows of the open result set into the collector until the rows run out or a limit
// stops collection. False when the server reported an error while sending rows.
bool collect_rows(MYSQL* handle, MYSQL_RES* result, ResultCollector& collector) {
    const MYSQL_FIELD* fields = mysql_fetch_fields(result);
    unsigned count = mysql_num_fields(result);
    while (MYSQL_ROW values = mysql_fetch_row(result)) {
        if (collector.at_row_limit()) return true;
        if (!collector.try_append(convert_row(values, mysql_fetch_lengths(result), fields, count))) return true;
    }
    return mysql_errno(handle) == 0;
}

std::vector<std::string> column_names(MYSQL_RES* result) {
    const MYSQL_FIELD* fields = mysql_fetch_fields(result);
    unsigned count = mysql_num_fields(result);
    std::vector<std::string> names;
    names.reserve(count);
    for (unsigned i = 0; i < count; ++i) names.emplace_back(fields[i].name, fields[i].name_length);
    return names;
}

Expected<QueryResult> fail_and_discard(MYSQL* handle) {
    std::string message = mysql_error(handle);
    discard_later_results(handle);
    return fail(std::move(message));
}

}  // namespace

Expected<QueryResult> execute_mysql(MysqlEngine& engine, std::string_view sql) {
    std::string_view statement = trim_white_space(sql);
    if (statement.empty()) return QueryResult{};
    MYSQL* handle = engine.connection->handle;
    auto start = std::chrono::steady_clock::now();
    if (mysql_real_query(handle, statement.data(), statement.size()) != 0) return fail_and_discard(handle);

    MYSQL_RES* result = mysql_use_result(handle);
    if (result == nullptr) {
        if (mysql_field_count(handle) != 0) return fail_and_discard(handle);
        QueryResult outcome;
        outcome.affected_rows = mysql_affected_rows(handle);
        discard_later_results(handle);
        outcome.elapsed_ms = elapsed_ms_since(start);
        return outcome;
    }

    ResultCollector collector(column_names(result));
    bool read_ok = collect_rows(handle, result, collector);
    if (!read_ok) {
        std::string message = mysql_error(handle);
        mysql_free_result(result);
        discard_later_results(handle);
        return fail(std::move(message));
    }
    // Releasing an unbuffered result reads whatever rows are left, so a truncated result
    // still leaves the connection ready.
    mysql_free_result(result);
    discard_later_results(handle);
    return std::move(collector).finish(start);
}

}  // namespace dbc
