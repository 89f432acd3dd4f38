// Running one statement on SQLite and collecting its result under the limits.
#include <sqlite3.h>

#include <chrono>
#include <climits>
#include <cstring>

#include <fmt/format.h>

#include "engines/sqlite/sqlite_engine.h"
#include "engines/sqlite/sqlite_statement.h"
#include "model/utf8.h"

namespace dbc {

namespace {

// Ends the statement's cancel window however execute returns.
struct DisarmOnExit {
    SqliteInterrupt& interrupt;
    ~DisarmOnExit() { disarm_sqlite_interrupt(interrupt); }
};

// Most cell texts are plain ASCII: check eight bytes at a time before the full decoder.
bool is_ascii(const unsigned char* bytes, std::size_t size) {
    std::size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        if (word & 0x8080808080808080ull) return false;
    }
    for (; i < size; ++i)
        if (bytes[i] & 0x80) return false;
    return true;
}

// Cells are built in place: this loop is the hot path of every SQLite result.
void append_text_cell(Row& row, const unsigned char* bytes, std::size_t size) {
    if (size <= kMaxTextBytes && is_ascii(bytes, size)) {
        row.emplace_back(std::in_place_type<std::string>, reinterpret_cast<const char*>(bytes), size);
        return;
    }
    // Only a prefix can survive the text limit; a few bytes more keep the cut honest.
    std::size_t kept = size > kMaxTextBytes + 8 ? kMaxTextBytes + 8 : size;
    std::string_view view(reinterpret_cast<const char*>(bytes), kept);
    std::string text = is_valid_utf8(view) ? std::string(view) : sanitize_utf8(view);
    row.emplace_back(truncate_text(std::move(text)));
}

void append_cell(Row& row, sqlite3_stmt* statement, int index) {
    switch (sqlite3_column_type(statement, index)) {
        case SQLITE_INTEGER: row.emplace_back(std::in_place_type<std::int64_t>, sqlite3_column_int64(statement, index)); return;
        case SQLITE_FLOAT: row.emplace_back(std::in_place_type<double>, sqlite3_column_double(statement, index)); return;
        case SQLITE_TEXT: {
            const unsigned char* text = sqlite3_column_text(statement, index);
            auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, index));
            if (text)
                append_text_cell(row, text, size);
            else
                row.emplace_back(std::in_place_type<std::string>);
            return;
        }
        case SQLITE_BLOB:
            row.emplace_back(ByteCount{static_cast<std::uint64_t>(sqlite3_column_bytes(statement, index))});
            return;
        default: row.emplace_back(NullCell{});
    }
}

std::vector<std::string> column_names(sqlite3_stmt* statement, int count) {
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const char* name = sqlite3_column_name(statement, i);
        names.push_back(name ? sanitize_utf8(name) : std::string());
    }
    return names;
}

// Anything but white space and comments after the first statement counts as a further
// statement, including text that does not even prepare.
bool has_further_statement(sqlite3* db, std::string_view rest) {
    while (!rest.empty()) {
        sqlite3_stmt* raw = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(db, rest.data(), static_cast<int>(rest.size()), &raw, &tail);
        SqliteStatement statement(raw);
        if (rc != SQLITE_OK || statement) return true;
        auto consumed = static_cast<std::size_t>(tail - rest.data());
        if (consumed == 0) return false;
        rest.remove_prefix(consumed);
    }
    return false;
}

Expected<QueryResult> collect_rows(sqlite3* db, sqlite3_stmt* statement, int columns,
                                   std::chrono::steady_clock::time_point start) {
    ResultCollector collector(column_names(statement, columns));
    for (;;) {
        int rc = sqlite3_step(statement);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) return fail(sqlite3_errmsg(db));
        if (collector.at_row_limit()) break;
        Row row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int i = 0; i < columns; ++i) append_cell(row, statement, i);
        if (!collector.try_append(std::move(row))) break;
    }
    return std::move(collector).finish(start);
}

Expected<QueryResult> run_without_rows(sqlite3* db, sqlite3_stmt* statement,
                                       std::chrono::steady_clock::time_point start) {
    // sqlite3_changes keeps the count of the last INSERT, UPDATE or DELETE even across
    // later DDL, so it is only trusted when this statement changed something.
    sqlite3_int64 total_before = sqlite3_total_changes64(db);
    int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW) return fail("Execute returned results - did you mean to call query?");
    if (rc != SQLITE_DONE) return fail(sqlite3_errmsg(db));
    QueryResult result;
    bool changed = sqlite3_total_changes64(db) != total_before;
    result.affected_rows = changed ? static_cast<std::uint64_t>(sqlite3_changes64(db)) : 0;
    result.elapsed_ms = elapsed_ms_since(start);
    return result;
}

}  // namespace

Expected<QueryResult> execute_sqlite(SqliteEngine& engine, std::string_view sql) {
    DisarmOnExit disarm{*engine.interrupt};
    std::string_view text = trim_white_space(sql);
    if (text.empty()) return QueryResult{};
    if (text.size() > static_cast<std::size_t>(INT_MAX)) return fail("statement is too long");

    sqlite3* db = engine.db.get();
    auto start = std::chrono::steady_clock::now();
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v2(db, text.data(), static_cast<int>(text.size()), &raw, &tail);
    SqliteStatement statement(raw);
    if (rc != SQLITE_OK) return fail(sqlite3_errmsg(db));
    std::string_view rest = text.substr(static_cast<std::size_t>(tail - text.data()));
    if (has_further_statement(db, rest)) return fail("Multiple statements provided");
    if (!statement) {
        // Only comments: nothing ran.
        QueryResult result;
        result.affected_rows = 0;
        result.elapsed_ms = elapsed_ms_since(start);
        return result;
    }

    int parameters = sqlite3_bind_parameter_count(statement.get());
    if (parameters > 0)
        return fail(fmt::format("Wrong number of parameters passed to query. Got 0, needed {}", parameters));

    int columns = sqlite3_column_count(statement.get());
    if (columns > 0) return collect_rows(db, statement.get(), columns, start);
    return run_without_rows(db, statement.get(), start);
}

}  // namespace dbc
