#pragma once
// The one result shape of every statement on every engine, with its collection limits.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "model/utf8.h"

namespace dbc {

inline constexpr std::size_t kMaxRows = 1000;
inline constexpr std::size_t kMaxCells = 100000;
inline constexpr std::size_t kMaxResultBytes = 8388608;
inline constexpr std::size_t kMaxTextBytes = 16384;
inline constexpr std::string_view kTruncatedSuffix = "\u2026 [truncated]";

struct NullCell {
    bool operator==(const NullCell&) const = default;
};
// A binary value is kept as its byte count only.
struct ByteCount {
    std::uint64_t size = 0;
    bool operator==(const ByteCount&) const = default;
};

// Null | Int | Real | Text | Bytes, in that order.
using CellValue = std::variant<NullCell, std::int64_t, double, std::string, ByteCount>;
using Row = std::vector<CellValue>;

struct QueryResult {
    std::optional<std::uint64_t> affected_rows;  // only when no column set was produced
    std::vector<std::string> columns;
    std::vector<Row> rows;
    double elapsed_ms = 0;
    bool returns_rows = false;
    bool truncated = false;
};

std::string display_text(const CellValue& cell);
std::string summary(const QueryResult& result);
// Cuts a text longer than 16384 bytes at a character boundary and appends "… [truncated]".
std::string truncate_text(std::string text);
// Milliseconds since `start` as whole seconds plus nanoseconds / 1e9, times 1000.
double elapsed_ms_since(std::chrono::steady_clock::time_point start);

// Bytes a cell counts against the result budget.
std::size_t counted_bytes(const CellValue& cell);

// Collects rows under the limits. Engines ask `at_row_limit` before converting a row,
// then offer the converted row to `try_append`; both mark the result truncated when
// they stop collection.
class ResultCollector {
public:
    explicit ResultCollector(std::vector<std::string> columns);

    std::size_t column_count() const { return result_.columns.size(); }
    // True (and truncated marked) once 1000 rows are held and another row exists.
    bool at_row_limit();
    // Appends the row if it fits the cell and byte budgets; otherwise marks truncated and returns false.
    bool try_append(Row&& row);
    // For an engine that had to stop reading rows before the collector's own limits did.
    void mark_truncated() { result_.truncated = true; }
    QueryResult finish(std::chrono::steady_clock::time_point start) &&;

private:
    QueryResult result_;
    std::size_t cells_ = 0;
    std::size_t bytes_ = 0;
};

}  // namespace dbc
