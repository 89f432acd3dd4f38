// The MySQL engine against the bare client library, over the same rows of the same server:
// collecting a 1000-row, 10-column result, and loading the catalog of 300 tables.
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

void create_catalog_tables(MysqlEngine& engine) {
    for (int i = 0; i < 300; ++i) {
        run(engine, fmt::format("CREATE TABLE t{:03} (id INT PRIMARY KEY, parent_id INT, label VARCHAR(40) NOT NULL "
                                "DEFAULT 'x', amount DECIMAL(10,2), KEY k_label (label){})",
                                i, i > 0 ? fmt::format(", FOREIGN KEY (parent_id) REFERENCES t{:03} (id)", i - 1) : ""));
    }
}

struct Fixture {
    std::string database;
    std::string catalog_database;
    std::optional<MysqlEngine> admin;
    std::optional<MysqlEngine> engine;
    std::optional<MysqlEngine> catalog_engine;
};

Fixture* fixture = nullptr;

using Clock = std::chrono::steady_clock;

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
    MYSQL* handle = fixture->engine->connection->handle;
    std::vector<std::vector<std::optional<std::string>>> rows;
    if (mysql_real_query(handle, kWideSelect, std::strlen(kWideSelect)) != 0) std::exit(1);
    MYSQL_RES* result = mysql_use_result(handle);
    unsigned count = mysql_num_fields(result);
    while (MYSQL_ROW values = mysql_fetch_row(result)) {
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
std::vector<double> our_ms, bare_ms, catalog_ms;

void BM_CollectOursAgainstBare(benchmark::State& state) {
    std::size_t round = 0;
    for (auto _ : state) {
        bool ours_first = round++ % 2 == 0;
        for (int pass = 0; pass < 2; ++pass) {
            bool ours = (pass == 0) == ours_first;
            auto start = Clock::now();
            ours ? our_collect() : bare_collect();
            (ours ? our_ms : bare_ms).push_back(ms_since(start));
        }
    }
    state.counters["ours_ms"] = median(our_ms);
    state.counters["bare_ms"] = median(bare_ms);
}

void BM_Catalog300(benchmark::State& state) {
    for (auto _ : state) {
        auto start = Clock::now();
        auto catalog = load_mysql_catalog(*fixture->catalog_engine);
        catalog_ms.push_back(ms_since(start));
        if (!catalog || catalog->schemas.at(0).relations.size() != 300) state.SkipWithError("catalog failed");
        benchmark::DoNotOptimize(catalog);
    }
    state.counters["median_ms"] = median(catalog_ms);
}

BENCHMARK(BM_CollectOursAgainstBare)->Unit(benchmark::kMicrosecond)->Iterations(400);
BENCHMARK(BM_Catalog300)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    auto admin_request = request_from_env("");
    if (!admin_request) {
        std::fprintf(stderr, "DBC_TEST_MYSQL_* is not set: start the test servers first\n");
        return 1;
    }
    Fixture state;
    state.database = fmt::format("dbc_bench_{}", getpid());
    state.catalog_database = state.database + "_catalog";
    state.admin.emplace(must_open(*admin_request));
    run(*state.admin, "CREATE DATABASE " + state.database);
    run(*state.admin, "CREATE DATABASE " + state.catalog_database);
    state.engine.emplace(must_open(*request_from_env(state.database)));
    state.catalog_engine.emplace(must_open(*request_from_env(state.catalog_database)));
    fill_wide_table(*state.engine);
    create_catalog_tables(*state.catalog_engine);
    fixture = &state;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    run(*state.admin, "DROP DATABASE " + state.database);
    run(*state.admin, "DROP DATABASE " + state.catalog_database);

    if (!our_ms.empty() && !bare_ms.empty()) std::printf("ratio mysql_collect: %.3f\n", median(our_ms) / median(bare_ms));
    if (!catalog_ms.empty()) std::printf("figure mysql_catalog_300: %.1f ms\n", median(catalog_ms));
    return 0;
}
