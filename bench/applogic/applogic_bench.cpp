// The application logic's per-frame and per-run costs: a full rebuild of the search index
// for the demonstration workspace, and the statement guard on a 100 KB statement.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "actions/resource_index.h"
#include "actions/statement_guard.h"
#include "session/demo_session.h"

namespace {

// One statement of about 100 KB with quoted runs, doubled quotes and both comment kinds.
std::string large_statement() {
    // The loop appends whole pieces until the size reaches 100 * 1024 bytes, so the statement ends
    // slightly above 100 KB, and every piece ends in a comma that the closing "1 FROM ..."
    // completes.
    std::string sql = "SELECT ";
    // Every semicolon and keyword in the piece sits inside a quoted run or a comment, so a scan
    // that ignores quoting and comments would see separators and keywords the statement does not
    // contain.
    const std::string piece =
        "col_1, 'it''s a text; with DROP inside', \"Quoted\"\"Name\", `tick` -- a comment; DELETE\n"
        "/* block; UPDATE */ a - b / 2, ";
    while (sql.size() < 100 * 1024) sql += piece;
    sql += "1 FROM tracks WHERE name = 'x'";
    return sql;
}

// The benchmark and print_figures both call this, so the library figure and the printed figure
// time the same work; the result goes through DoNotOptimize so the call cannot be dropped.
void full_refresh(dbc::ResourceIndex& index, const dbc::Session& session, const mergedoc::Document& document) {
    index.fingerprint.clear();  // force the rebuild every time
    auto error = index.refresh(session, document, false);
    benchmark::DoNotOptimize(error);
}

// Session and document are built once before the loop, so only the refresh is timed.
void BM_IndexRefreshSample(benchmark::State& state) {
    dbc::Session session = dbc::build_demo_session();
    mergedoc::Document document;
    dbc::ResourceIndex index;
    for (auto _ : state) full_refresh(index, session, document);
}
BENCHMARK(BM_IndexRefreshSample)->Unit(benchmark::kMicrosecond);

// Unlike full_refresh, nothing is cleared here; the untimed first refresh leaves the index as it
// was built, so the loop times refresh calls on inputs that have not changed since.
void BM_IndexRefreshUnchanged(benchmark::State& state) {
    dbc::Session session = dbc::build_demo_session();
    mergedoc::Document document;
    dbc::ResourceIndex index;
    index.refresh(session, document, false);
    for (auto _ : state) benchmark::DoNotOptimize(index.refresh(session, document, false));
}
BENCHMARK(BM_IndexRefreshUnchanged)->Unit(benchmark::kMicrosecond);

// The statement is built before the loop, so its construction is not timed.
void BM_GuardClassify100kb(benchmark::State& state) {
    std::string sql = large_statement();
    for (auto _ : state) benchmark::DoNotOptimize(dbc::classify_statement(sql));
}
BENCHMARK(BM_GuardClassify100kb)->Unit(benchmark::kMicrosecond);

// Sorts the wall times and takes the element at size / 2; with 201 runs that is index 100, the
// exact middle of the sorted times.
template <class F>
double median_seconds(int runs, F&& run) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void print_figures() {
    dbc::Session session = dbc::build_demo_session();
    mergedoc::Document document;
    dbc::ResourceIndex index;
    double refresh = median_seconds(201, [&] { full_refresh(index, session, document); });
    std::string sql = large_statement();
    double guard = median_seconds(201, [&] { benchmark::DoNotOptimize(dbc::classify_statement(sql)); });
    std::printf("figure index_refresh_sample: %.1f us\n", refresh * 1e6);
    std::printf("figure guard_classify_100kb: %.1f us\n", guard * 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Called after Shutdown and outside any benchmark filter, so the two figures are always
    // printed, from their own session and index.
    print_figures();
    return 0;
}
