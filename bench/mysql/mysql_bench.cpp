// The MySQL engine against the bare client library, over the same rows of the same server:
// collecting a 1000-row, 10-column result; and loading the catalog of 300 and of 3000 tables,
// against the same catalog read relation by relation.
#include <benchmark/benchmark.h>
#include <mysql.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engines/mysql/mysql_connection.h"
#include "engines/mysql/mysql_engine.h"

namespace {

using namespace dbc;

constexpr const char* kWideSelect = "SELECT * FROM wide";

// Returns nothing unless all four variables are set; the database name is passed in, and main
// passes an empty one for the administrative connection.
std::optional<ConnectRequest> request_from_env(std::string database) {
    const char* host = std::getenv("DBC_TEST_MYSQL_HOST");
    const char* port = std::getenv("DBC_TEST_MYSQL_PORT");
    const char* user = std::getenv("DBC_TEST_MYSQL_USER");
    const char* password = std::getenv("DBC_TEST_MYSQL_PASSWORD");
    if (!host || !port || !user || !password) return std::nullopt;
    ConnectRequest request;
    request.engine = EngineKind::MySQL;
    request.host = host;
    request.port = static_cast<std::uint16_t>(std::atoi(port));
    request.user = user;
    request.password = password;
    request.database = std::move(database);
    return request;
}

// Any failed statement prints itself with the error and ends the process, so no later step runs on
// a partial setup.
void must(Expected<QueryResult> outcome, const std::string& sql) {
    if (!outcome) {
        std::fprintf(stderr, "%s: %s\n", sql.c_str(), outcome.error().c_str());
        std::exit(1);
    }
}

MysqlEngine must_open(const ConnectRequest& request) {
    auto engine = open_mysql(request);
    if (!engine) {
        std::fprintf(stderr, "cannot connect: %s\n", engine.error().c_str());
        std::exit(1);
    }
    return std::move(engine.value());
}

void run(MysqlEngine& engine, const std::string& sql) { must(execute_mysql(engine, sql), sql); }

// Builds 1000 rows through a recursive CTE; small is NULL when n % 5 == 0. For n = 7, big is
// 7000007 and name is 'name number 7'.
void fill_wide_table(MysqlEngine& engine) {
    run(engine,
        "CREATE TABLE wide (id INT PRIMARY KEY, big BIGINT, ratio DOUBLE, name VARCHAR(40), price DECIMAL(12,2), "
        "made DATETIME, note TEXT, weight FLOAT, code VARCHAR(10), small SMALLINT)");
    run(engine,
        "INSERT INTO wide WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 1000) "
        "SELECT n, n * 1000003, n / 7, CONCAT('name number ', n), n * 1.25, "
        "TIMESTAMP('2024-01-01') + INTERVAL n MINUTE, REPEAT(CONCAT('note ', n, ' '), 6), n / 3, "
        "CONCAT('c', n % 97), IF(n % 5 = 0, NULL, n % 300) FROM s");
}

// `count` tables, each with a key, a second index, a default and (but the first) a foreign
// key to the one before; sent a hundred to a query.
void create_catalog_tables(MysqlEngine& engine, int count) {
    std::string batch;
    for (int i = 0; i < count; ++i) {
        // Names are zero-padded to four digits (t0000 to t2999), so the foreign key of t0003 names
        // t0002.
        batch += fmt::format("CREATE TABLE t{:04} (id INT PRIMARY KEY, parent_id INT, label VARCHAR(40) NOT NULL "
                             "DEFAULT 'x', amount DECIMAL(10,2), KEY k_label (label){});",
                             i, i > 0 ? fmt::format(", FOREIGN KEY (parent_id) REFERENCES t{:04} (id)", i - 1) : "");
        // The batch is sent after every hundredth table (i % 100 == 99) and after the last one, so
        // 300 tables go in three queries of 100.
        if (i % 100 == 99 || i + 1 == count) {
            run(engine, batch);
            batch.clear();
        }
    }
}

// Holds the three database names and one connection per database; the connections are optional so
// main can emplace them after connecting.
struct Fixture {
    std::string database;
    std::string catalog_database;
    std::string catalog_database_3000;
    std::optional<MysqlEngine> admin;
    std::optional<MysqlEngine> engine;
    std::optional<MysqlEngine> catalog_engine;
    std::optional<MysqlEngine> catalog_engine_3000;
};

// Set by main only after every table exists, and points at main's local Fixture for the whole
// benchmark run.
Fixture* fixture = nullptr;

using Clock = std::chrono::steady_clock;

// Sorts a copy and takes the element at size / 2, the upper of the two middles for an even count;
// an empty list gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

void our_collect() {
    auto result = execute_mysql(*fixture->engine, kWideSelect);
    if (!result || result->rows.size() != 1000) {
        std::fprintf(stderr, "collection failed\n");
        std::exit(1);
    }
    benchmark::DoNotOptimize(result);
}

// The baseline: the client library's own streaming loop, copying every text it receives.
void bare_collect() {
    // Uses the engine's own connection handle, so both collections go through the same server
    // session.
    MYSQL* handle = fixture->engine->connection->handle;
    std::vector<std::vector<std::optional<std::string>>> rows;
    if (mysql_real_query(handle, kWideSelect, std::strlen(kWideSelect)) != 0) std::exit(1);
    // mysql_use_result streams rows on demand instead of buffering them all; the loop below reads
    // to the end before the result is freed and the next query can run.
    MYSQL_RES* result = mysql_use_result(handle);
    unsigned count = mysql_num_fields(result);
    while (MYSQL_ROW values = mysql_fetch_row(result)) {
        // The lengths give each value's byte count, so the copy does not depend on a terminating
        // zero.
        const unsigned long* lengths = mysql_fetch_lengths(result);
        std::vector<std::optional<std::string>> row(count);
        for (unsigned i = 0; i < count; ++i)
            if (values[i] != nullptr) row[i].emplace(values[i], lengths[i]);
        rows.push_back(std::move(row));
    }
    mysql_free_result(result);
    benchmark::DoNotOptimize(rows);
}

// Both collections run in every iteration, in alternating order, so that the server's and
// the machine's drift falls on both alike; the ratio compares their medians.
std::vector<double> our_ms, bare_ms;

void BM_CollectOursAgainstBare(benchmark::State& state) {
    std::size_t round = 0;
    for (auto _ : state) {
        // Round 0 runs ours then bare, round 1 bare then ours, and so on.
        bool ours_first = round++ % 2 == 0;
        for (int pass = 0; pass < 2; ++pass) {
            // Ours runs on pass 0 when ours_first holds and on pass 1 when it does not.
            bool ours = (pass == 0) == ours_first;
            auto start = Clock::now();
            ours ? our_collect() : bare_collect();
            (ours ? our_ms : bare_ms).push_back(ms_since(start));
        }
    }
    // These are medians over all iterations of both collections, set once after the loop.
    state.counters["ours_ms"] = median(our_ms);
    state.counters["bare_ms"] = median(bare_ms);
}

// Catalog loads by name: the time of each, and what the last one sent.
struct CatalogRuns {
    std::vector<double> ms;
    // The counts are overwritten on each iteration, so they describe the last load only.
    std::uint64_t statements = 0, round_trips = 0;
};
std::map<std::string, CatalogRuns> catalog_runs;

// The loader is passed as a function pointer so the bulk and the per-relation loads share one
// measurement; relations is the table count the first schema must hold.
void measure_catalog(benchmark::State& state, const std::string& name, MysqlEngine& engine,
                     Expected<Catalog> (*load)(MysqlEngine&), std::size_t relations) {
    CatalogRuns& runs = catalog_runs[name];
    for (auto _ : state) {
        // The engine's counters are read before and after the load, and their difference is what
        // one load sent.
        const std::uint64_t statements = mysql_statements_sent(engine);
        const std::uint64_t round_trips = mysql_round_trips(engine);
        auto start = Clock::now();
        auto catalog = load(engine);
        runs.ms.push_back(ms_since(start));
        // A failed or short catalog marks the benchmark as errored and leaves the loop at once.
        if (!catalog || catalog->schemas.at(0).relations.size() != relations) {
            state.SkipWithError("catalog failed");
            break;
        }
        runs.statements = mysql_statements_sent(engine) - statements;
        runs.round_trips = mysql_round_trips(engine) - round_trips;
        benchmark::DoNotOptimize(catalog);
    }
    state.counters["median_ms"] = median(runs.ms);
}

void BM_Catalog300(benchmark::State& state) {
    measure_catalog(state, "mysql_catalog_300", *fixture->catalog_engine, load_mysql_catalog, 300);
}
void BM_Catalog300PerRelation(benchmark::State& state) {
    measure_catalog(state, "mysql_catalog_300_per_relation", *fixture->catalog_engine, load_mysql_catalog_per_relation, 300);
}
void BM_Catalog3000(benchmark::State& state) {
    measure_catalog(state, "mysql_catalog_3000", *fixture->catalog_engine_3000, load_mysql_catalog, 3000);
}

// Fixed iteration counts keep the slow catalog loads to a few runs each.
BENCHMARK(BM_CollectOursAgainstBare)->Unit(benchmark::kMicrosecond)->Iterations(400);
BENCHMARK(BM_Catalog300)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_Catalog300PerRelation)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Catalog3000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // An empty database name gives a connection with no default database, used to create and drop
    // the three databases.
    auto admin_request = request_from_env("");
    if (!admin_request) {
        std::fprintf(stderr, "DBC_TEST_MYSQL_* is not set: start the test servers first\n");
        return 1;
    }
    Fixture state;
    // The process id in the name keeps concurrent runs against the same server apart.
    state.database = fmt::format("dbc_bench_{}", getpid());
    state.catalog_database = state.database + "_catalog";
    state.catalog_database_3000 = state.database + "_catalog_3000";
    state.admin.emplace(must_open(*admin_request));
    run(*state.admin, "CREATE DATABASE " + state.database);
    run(*state.admin, "CREATE DATABASE " + state.catalog_database);
    run(*state.admin, "CREATE DATABASE " + state.catalog_database_3000);
    // These lookups cannot come back empty, since the administrative request built from the same
    // variables succeeded.
    state.engine.emplace(must_open(*request_from_env(state.database)));
    state.catalog_engine.emplace(must_open(*request_from_env(state.catalog_database)));
    state.catalog_engine_3000.emplace(must_open(*request_from_env(state.catalog_database_3000)));
    fill_wide_table(*state.engine);
    create_catalog_tables(*state.catalog_engine, 300);
    create_catalog_tables(*state.catalog_engine_3000, 3000);
    fixture = &state;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The databases are dropped after the benchmarks; a failed drop ends the process before the
    // remaining drops and summaries.
    run(*state.admin, "DROP DATABASE " + state.database);
    run(*state.admin, "DROP DATABASE " + state.catalog_database);
    run(*state.admin, "DROP DATABASE " + state.catalog_database_3000);

    // Above 1 means our collection took longer than the bare loop in the median.
    if (!our_ms.empty() && !bare_ms.empty()) std::printf("ratio mysql_collect: %.3f\n", median(our_ms) / median(bare_ms));
    for (const auto& [name, runs] : catalog_runs) {
        if (runs.ms.empty()) continue;
        std::printf("figure %s: %.1f ms\n", name.c_str(), median(runs.ms));
        std::printf("figure %s_statements: %llu count\n", name.c_str(), static_cast<unsigned long long>(runs.statements));
        std::printf("figure %s_round_trips: %llu count\n", name.c_str(), static_cast<unsigned long long>(runs.round_trips));
    }
    // operator[] creates an empty entry for a filtered-out benchmark, and the empty check then
    // skips the ratio.
    const auto& bulk = catalog_runs["mysql_catalog_300"].ms;
    const auto& per_relation = catalog_runs["mysql_catalog_300_per_relation"].ms;
    if (!bulk.empty() && !per_relation.empty())
        std::printf("ratio mysql_catalog_vs_per_relation: %.3f\n", median(bulk) / median(per_relation));
    return 0;
}
