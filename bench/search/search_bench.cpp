// Search index build and query on a catalog shaped like a database's: 20 schemas of 50
// relations with 9 columns each, 10,000 resources in all.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstdio>

#include <fmt/format.h>

#include "kesu_ui/search/catalog.h"

using namespace kesu_ui::search;

namespace {

// Element s names schema s (as "{noun}_s{s}"), and pairs of elements with the index t name the
// relations, so every index used below stays under 20.
const char* const nouns[] = {"customer", "order",   "invoice", "payment", "product", "supplier", "shipment",
                             "employee", "account", "ledger",  "region",  "store",   "inventory", "campaign",
                             "contract", "ticket",  "session", "device",  "review",  "coupon"};
// Parallel with types: entry c of types is written after column c in that column's search text, so
// both arrays need the same 9 entries.
const char* const columns[] = {"id", "name", "email", "created_at", "updated_at", "status", "amount", "owner_id",
                               "note"};
const char* const types[] = {"integer", "text", "text", "timestamp", "timestamp", "varchar", "numeric", "bigint",
                             "text"};

// 20 schemas times 50 relations, each with 1 table and 9 column resources, gives exactly 10,000,
// so the reserve keeps push_back from reallocating.
std::vector<SearchResource> make_resources() {
    std::vector<SearchResource> out;
    out.reserve(10000);
    auto add = [&](std::string key, std::string kind, std::string title, std::string text) {
        SearchResource r;
        r.key = std::move(key);
        r.kind = std::move(kind);
        r.title = std::move(title);
        r.search_text = std::move(text);
        // Each resource gets one fixed "browse" action, and its default address points to that
        // action under the resource's own key.
        r.actions.push_back(kesu_actions::ActionSpec::fixed("browse", "Browse rows", {"bench", "{}"}));
        r.default_address = kesu_actions::ActionAddress{r.key, "browse"};
        r.source = "Database";
        out.push_back(std::move(r));
    };
    for (int s = 0; s < 20; ++s) {
        std::string schema = fmt::format("{}_s{}", nouns[s], s);
        for (int t = 0; t < 50; ++t) {
            // For example, s = 1 and t = 2 give schema "order_s1" and relation "payment_invoice2".
            // The trailing t keeps names unique within a schema.
            std::string relation = fmt::format("{}_{}{}", nouns[(s + t) % 20], nouns[t % 20], t);
            add(fmt::format("relation/{}/{}", schema, relation), "database.table", relation,
                fmt::format("{} {} Table", schema, relation));
            for (int c = 0; c < 9; ++c)
                add(fmt::format("column/{}/{}/{}", schema, relation, columns[c]), "database.column", columns[c],
                    fmt::format("{} {} {} {}", schema, relation, columns[c], types[c]));
        }
    }
    return out;
}

void BM_IndexBuild(benchmark::State& state) {
    auto resources = make_resources();
    for (auto _ : state) {
        // build_index takes its input by move, so each iteration needs a fresh copy. Making it is
        // kept out of the timed part.
        state.PauseTiming();
        auto copy = resources;
        state.ResumeTiming();
        benchmark::DoNotOptimize(build_index(std::move(copy)));
    }
}
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond);

void BM_QueryTwoWords(benchmark::State& state) {
    SearchCatalog catalog;
    catalog.replace(make_resources());
    // The catalog is filled once before the loop, so only query_page is timed.
    for (auto _ : state) benchmark::DoNotOptimize(catalog.query_page("customer email", std::nullopt, 50));
}
BENCHMARK(BM_QueryTwoWords)->Unit(benchmark::kMicrosecond);

double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Median CPU time of this thread per run: the work itself, which other programs on a shared,
// busy machine do not inflate the way they inflate wall-clock time.
template <class F>
double median_seconds(int runs, F&& run) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        double start = thread_cpu_seconds();
        run();
        times.push_back(thread_cpu_seconds() - start);
    }
    // Sorting and taking element size/2 gives the middle value: index 7 of 15 runs, or index 1000
    // of 2001.
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void print_figures() {
    auto resources = make_resources();
    // Each run includes copying the 10,000 resources, because build_index consumes them.
    double build = median_seconds(15, [&] {
        auto copy = resources;
        auto built = build_index(std::move(copy));
        benchmark::DoNotOptimize(built);
    });
    // The copy is part of each run above; time it alone and take it off.
    double copy_only = median_seconds(15, [&] {
        auto copy = resources;
        benchmark::DoNotOptimize(copy);
    });
    SearchCatalog catalog;
    catalog.replace(resources);
    // The odd count of 2001 gives a single middle sample.
    double query = median_seconds(2001, [&] {
        auto page = catalog.query_page("customer email", std::nullopt, 50);
        benchmark::DoNotOptimize(page);
    });
    // The clamp keeps noise from printing a negative time when the copy alone measures longer than
    // build plus copy.
    std::printf("figure search_index_build_10k: %.2f ms\n", std::max(0.0, build - copy_only) * 1e3);
    std::printf("figure search_query_10k: %.1f us\n", query * 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Runs after the library's own benchmarks and prints thread-CPU medians, which load from other
    // programs inflates less than wall time.
    print_figures();
    return 0;
}
