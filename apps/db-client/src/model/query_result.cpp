/*
 * Turns cells and results into display text and enforces the collection limits. ResultCollector
 * keeps running cell and byte totals beside the result it builds. An engine asks at_row_limit,
 * converts a row and offers it to try_append. It ends with finish, which stamps the elapsed time
 * and moves the result out, leaving the collector spent. Totals saturate instead of wrapping, so
 * an absurd row size still fails the budget check.
 */
#include "model/query_result.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace dbc {

namespace {

// Clamps at the maximum instead of wrapping: max minus 1 plus 5 gives max, so the budget
// comparison still rejects.
std::size_t saturating_add(std::size_t a, std::size_t b) {
    return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

std::string format_real(double value) {
    if (std::isnan(value) || std::isinf(value)) {
        if (std::isnan(value)) return "NaN";
        return value > 0 ? "inf" : "-inf";
    }
    char buffer[400];
    // Whole values below 1e15 keep one decimal, so 3 shows as "3.0"; 1e15 and above fall through
    // to the trimmed form.
    if (value == std::trunc(value) && std::fabs(value) < 1e15) {
        std::snprintf(buffer, sizeof buffer, "%.1f", value);
        return buffer;
    }
    // Six decimals are printed, then trailing zeros and a bare point are stripped: 2.5 prints
    // "2.500000" and ends as "2.5".
    std::snprintf(buffer, sizeof buffer, "%.6f", value);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0') text.pop_back();
    // A small negative value keeps its sign ("-0"): it tells the user the value is below zero.
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

}  // namespace

std::string truncate_text(std::string text) {
    if (text.size() <= kMaxTextBytes) return text;
    text.resize(utf8_prefix_within(text, kMaxTextBytes));
    text.append(kTruncatedSuffix);
    return text;
}

std::string display_text(const CellValue& cell) {
    switch (cell.index()) {
        case 0: return "NULL";
        case 1: return std::to_string(std::get<std::int64_t>(cell));
        case 2: return format_real(std::get<double>(cell));
        case 3: return std::get<std::string>(cell);
        default: return "\u00AB" + std::to_string(std::get<ByteCount>(cell).size) + " bytes\u00BB";
    }
}

std::string summary(const QueryResult& result) {
    char elapsed[64];
    std::snprintf(elapsed, sizeof elapsed, "%.1f", result.elapsed_ms);
    if (result.returns_rows)
        return std::to_string(result.rows.size()) + " rows" + (result.truncated ? "+" : "") + " \u00B7 " + elapsed + " ms";
    // A statement without a column set that reported no count shows as 0 rows affected.
    return std::to_string(result.affected_rows.value_or(0)) + " rows affected \u00B7 " + elapsed + " ms";
}

double elapsed_ms_since(std::chrono::steady_clock::time_point start) {
    auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    // Splitting whole seconds from the remainder keeps nanosecond detail that one huge
    // integer-to-double conversion could lose: 1,500,000,000 ns gives 1 + 0.5 s, so 1500 ms.
    double seconds = static_cast<double>(nanos / 1000000000) + static_cast<double>(nanos % 1000000000) / 1e9;
    return seconds * 1000.0;
}

std::size_t counted_bytes(const CellValue& cell) {
    switch (cell.index()) {
        case 1:
        // Integers and reals count 8 bytes, text its byte length, and NULL and binary cells
        // nothing, so a row of 7, 2.5 and "abc" costs 19.
        case 2: return 8;
        case 3: return std::get<std::string>(cell).size();
        default: return 0;
    }
}

ResultCollector::ResultCollector(std::vector<std::string> columns) {
    result_.columns = std::move(columns);
    result_.returns_rows = true;
    result_.rows.reserve(kMaxRows);  // row handles only; avoids regrowth while streaming
}

bool ResultCollector::at_row_limit() {
    if (result_.rows.size() < kMaxRows) return false;
    result_.truncated = true;
    return true;
}

bool ResultCollector::try_append(Row&& row) {
    // Totals go into locals first, so a rejected row leaves cells_ and bytes_ unchanged.
    std::size_t cells = saturating_add(cells_, row.size());
    std::size_t bytes = bytes_;
    for (const auto& cell : row) bytes = saturating_add(bytes, counted_bytes(cell));
    if (cells > kMaxCells || bytes > kMaxResultBytes) {
        result_.truncated = true;
        return false;
    }
    cells_ = cells;
    bytes_ = bytes;
    result_.rows.push_back(std::move(row));
    return true;
}

QueryResult ResultCollector::finish(std::chrono::steady_clock::time_point start) && {
    result_.elapsed_ms = elapsed_ms_since(start);
    return std::move(result_);
}

}  // namespace dbc
