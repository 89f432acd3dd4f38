// Our SQLite execute against a bare sqlite3_step loop reading the same 1000 rows of
// 10 columns into comparable C++ values. Prints "ratio sqlite_collect: X" (ours ÷ bare).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "engines/sqlite/sqlite_engine.h"

namespace {

// Both benchmarks run this same text, so they read identical rows.
constexpr const char* kSelect = "SELECT * FROM wide";

// The engine is a function-local static: it is built on the first call, then shared by both
// benchmarks, and it aborts the process if the in-memory database cannot be opened or filled.
dbc::SqliteEngine& fixture() {
    static dbc::SqliteEngine engine = [] {
        auto opened = dbc::open_sqlite_path(":memory:");
        if (!opened) std::abort();
        // The recursive CTE yields i from 1 to 1000, so the table holds exactly 1000 rows; the
        // note is NULL when i % 5 == 0 (200 rows). For i = 10 the row holds 'City number 10',
        // score 12.5 and code '00000010'.
        auto status = dbc::run_sqlite_script(opened.value(), R"sql(
            CREATE TABLE wide (id INTEGER, name TEXT, city TEXT, score REAL, qty INTEGER,
                               note TEXT, price REAL, code TEXT, flag INTEGER, extra TEXT);
            INSERT INTO wide
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000)
            SELECT i, 'customer ' || i, 'City number ' || (i % 37), i * 1.25, i % 11,
                   CASE WHEN i % 5 = 0 THEN NULL ELSE 'a note about row ' || i || ' that runs a little longer' END,
                   (i % 100) + 0.99, printf('%08d', i), i % 2, 'x' FROM n;
        )sql");
        if (!status) std::abort();
        return std::move(opened).value();
    }();
    return engine;
}

void BM_ours(benchmark::State& state) {
    auto& engine = fixture();
    for (auto _ : state) {
        auto result = dbc::execute_sqlite(engine, kSelect);
        // A failed query or a wrong row count aborts rather than being timed.
        if (!result.ok() || result->rows.size() != 1000) std::abort();
        benchmark::DoNotOptimize(result);
    }
}

using BareValue = std::variant<std::monostate, std::int64_t, double, std::string, std::size_t>;

void BM_bare(benchmark::State& state) {
    // The bare loop reads through the fixture engine's own connection, so both benchmarks query
    // the same database.
    sqlite3* db = fixture().db.get();
    for (auto _ : state) {
        // Prepare, step and finalize all run inside the timed loop, once per iteration.
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, kSelect, -1, &statement, nullptr) != SQLITE_OK) std::abort();
        int columns = sqlite3_column_count(statement);
        std::vector<std::string> names;
        for (int i = 0; i < columns; ++i) names.emplace_back(sqlite3_column_name(statement, i));
        std::vector<std::vector<BareValue>> rows;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<BareValue> row;
            row.reserve(static_cast<std::size_t>(columns));
            for (int i = 0; i < columns; ++i) {
                // The column type is read per value, not per column, so the note column yields
                // NULL on every fifth row and TEXT on the others.
                switch (sqlite3_column_type(statement, i)) {
                    case SQLITE_INTEGER: row.emplace_back(std::int64_t{sqlite3_column_int64(statement, i)}); break;
                    case SQLITE_FLOAT: row.emplace_back(sqlite3_column_double(statement, i)); break;
                    case SQLITE_TEXT: {
                        // The text is fetched before its byte count, so the length describes the
                        // text just returned.
                        auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                        row.emplace_back(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(statement, i))));
                        break;
                    }
                    // Blobs are recorded only by their size; no column of this table holds one.
                    case SQLITE_BLOB: row.emplace_back(static_cast<std::size_t>(sqlite3_column_bytes(statement, i))); break;
                    // Also taken for SQLITE_NULL, which becomes an empty monostate.
                    default: row.emplace_back(std::monostate{});
                }
            }
            rows.push_back(std::move(row));
        }
        // The statement is finalized before the row count is checked, so an abort never happens
        // with it still open.
        sqlite3_finalize(statement);
        if (rows.size() != 1000) std::abort();
        benchmark::DoNotOptimize(rows);
        benchmark::DoNotOptimize(names);
    }
}

// Several short repetitions, the fastest kept: on a shared machine the minimum is the
// figure least disturbed by other processes.
BENCHMARK(BM_ours)->MinTime(0.3)->Repetitions(5);
BENCHMARK(BM_bare)->MinTime(0.3)->Repetitions(5);

// Keeps the console output and remembers each benchmark's fastest CPU time per iteration.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    // Plain text: colour codes would stick to the start of the summary lines printed after.
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}
    // Keyed by function name, holding the smallest per-iteration CPU time in nanoseconds seen
    // across that benchmark's repetitions.
    std::map<std::string, double> nanoseconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        // CPU time: the machine is shared, and wall time mostly measures the neighbours.
        for (const auto& run : runs) {
            // Only iteration runs count; the aggregate rows that Repetitions adds (mean, median
            // and the like) are skipped.
            if (run.run_type != Run::RT_Iteration) continue;
            // The adjusted time is in the run's time unit; dividing by that unit's multiplier
            // gives seconds and 1e9 turns them into nanoseconds, so for kNanosecond the multiplier
            // is 1e9 and the value is unchanged.
            double ns = run.GetAdjustedCPUTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            // The first repetition inserts its time; each later one replaces it only when smaller.
            auto [it, inserted] = nanoseconds.emplace(run.run_name.function_name, ns);
            if (!inserted && ns < it->second) it->second = ns;
        }
        // The runs are still passed to the console reporter, so the usual table is printed as
        // well.
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // operator[] yields 0 for a benchmark excluded by a filter, and the check below then skips the
    // summary.
    double ours = reporter.nanoseconds["BM_ours"];
    double bare = reporter.nanoseconds["BM_bare"];
    if (ours > 0 && bare > 0) {
        std::printf("figure sqlite_collect_ours: %.1f us\n", ours / 1000.0);
        std::printf("figure sqlite_collect_bare: %.1f us\n", bare / 1000.0);
        // Above 1 means ours is slower; 500 ns against 400 ns prints 1.250.
        std::printf("ratio sqlite_collect: %.3f\n", ours / bare);
    }
    benchmark::Shutdown();
    return 0;
}
