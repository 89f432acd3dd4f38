// Our execute of a 1000-row, 10-column SELECT against a bare libpq loop fetching the same rows
// in binary, single-row mode and keeping them (see fetch_bare); and the catalog load of 300 and
// of 3000 tables, against the same catalog read relation by relation.
// Needs the test server (DBC_TEST_PG_*); prints "ratio pg_collect" and the catalog figures.
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <malloc.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <map>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>
#include <string>
#include <variant>

#include "engines/postgres/pg_engine.h"

namespace {

constexpr const char* kSelect = "SELECT * FROM bench_rows ORDER BY id";

struct Server {
    std::string host, port, user, password, database, superuser;
};

std::optional<Server> server_from_env() {
    auto get = [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    };
    auto host = get("DBC_TEST_PG_HOST"), port = get("DBC_TEST_PG_PORT"), user = get("DBC_TEST_PG_USER"),
         password = get("DBC_TEST_PG_PASSWORD"), database = get("DBC_TEST_PG_DATABASE");
    if (!host || !port || !user || !password || !database) return std::nullopt;
    return Server{*host, *port, *user, *password, *database, get("DBC_TEST_PG_SUPERUSER").value_or("postgres")};
}

PGconn* connect_raw(const Server& server, const std::string& user, const char* password, const std::string& database) {
    const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
    const char* values[] = {server.host.c_str(), server.port.c_str(), user.c_str(), password, database.c_str(), nullptr};
    PGconn* conn = PQconnectdbParams(keys, values, 0);
    if (PQstatus(conn) != CONNECTION_OK) {
        std::fprintf(stderr, "connect failed: %s", PQerrorMessage(conn));
        std::exit(1);
    }
    return conn;
}

void must(PGconn* conn, const std::string& sql) {
    PGresult* result = PQexec(conn, sql.c_str());
    ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "%s: %s", sql.c_str(), PQresultErrorMessage(result));
        std::exit(1);
    }
    PQclear(result);
}

dbc::PgEngine open_engine(const Server& server, const std::string& database) {
    dbc::ConnectRequest request;
    request.host = server.host;
    request.port = static_cast<std::uint16_t>(std::stoi(server.port));
    request.user = server.user;
    request.password = server.password;
    request.database = database;
    auto engine = dbc::open_postgres(request);
    if (!engine) {
        std::fprintf(stderr, "open failed: %s\n", engine.error().c_str());
        std::exit(1);
    }
    return std::move(engine).value();
}

// `count` small tables, each with a key, a foreign key, a second index and a default, as
// one text per hundred tables.
void create_catalog_tables(PGconn* conn, int first, int count) {
    std::string ddl;
    for (int i = first; i < first + count; ++i) {
        ddl += "CREATE TABLE t" + std::to_string(i) +
               " (id serial PRIMARY KEY, name text NOT NULL, value numeric, parent int REFERENCES bench_rows (id), "
               "created timestamptz DEFAULT now()); CREATE INDEX t" + std::to_string(i) + "_name ON t" +
               std::to_string(i) + " (name, value);";
        if ((i - first) % 100 == 99 || i + 1 == first + count) {
            must(conn, ddl);
            ddl.clear();
        }
    }
}

// Databases of their own: one with the 1000-row table and 300 small tables, one with 3000.
struct Fixture {
    Server server;
    std::string database = "dbc_pg_bench_" + std::to_string(::getpid());
    std::string database_3000 = database + "_3000";

    explicit Fixture(Server s) : server(std::move(s)) {
        PGconn* admin = connect_raw(server, server.superuser, "", server.database);
        for (const std::string& name : {database, database_3000}) {
            must(admin, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
            must(admin, "CREATE DATABASE " + name + " OWNER " + server.user);
        }
        PQfinish(admin);
        PGconn* conn = connect_raw(server, server.user, server.password.c_str(), database);
        must(conn,
             "CREATE TABLE bench_rows (id int4 PRIMARY KEY, big int8, score float8, name text, label varchar(20), "
             "flag bool, amount numeric(12, 2), created timestamptz, day date, ident uuid)");
        must(conn,
             "INSERT INTO bench_rows SELECT g, g * 1000003, g / 7.0, 'name number ' || g, 'label ' || (g % 50), "
             "g % 2 = 0, (g * 12.34)::numeric(12, 2), timestamptz '2024-01-01 00:00:00+00' + g * interval '1 minute 1.5 "
             "second', date '2020-01-01' + g, md5(g::text)::uuid FROM generate_series(1, 1000) g");
        // Settled before measuring: hint bits set and statistics taken now, so that neither a
        // first reader nor an autovacuum worker does that work in the middle of a fetch.
        must(conn, "ALTER TABLE bench_rows SET (autovacuum_enabled = false)");
        must(conn, "VACUUM ANALYZE bench_rows");
        create_catalog_tables(conn, 1, 299);
        PQfinish(conn);
        PGconn* large = connect_raw(server, server.user, server.password.c_str(), database_3000);
        must(large, "CREATE TABLE bench_rows (id int4 PRIMARY KEY)");
        create_catalog_tables(large, 1, 2999);
        must(large, "SET client_min_messages = error");  // the shared catalogs are skipped, with a warning each
        must(large, "VACUUM ANALYZE");
        PQfinish(large);
    }
    ~Fixture() {
        PGconn* admin = connect_raw(server, server.superuser, "", server.database);
        for (const std::string& name : {database, database_3000}) must(admin, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
        PQfinish(admin);
    }
};

Fixture* fixture = nullptr;

// What the bare loop keeps of a value: a text column's value as its own string, an integer
// or float8 as its number, any other value as a checksum of its bytes.
using BareCell = std::variant<std::monostate, std::int64_t, double, std::string, std::uint64_t>;

enum class BareColumn { Text, Integer, Float8, Other };

BareColumn bare_column(Oid type) {
    switch (type) {
        case 25: case 1043: case 1042: case 19: return BareColumn::Text;  // text, varchar, bpchar, name
        case 20: case 21: case 23: return BareColumn::Integer;           // int8, int2, int4
        case 701: return BareColumn::Float8;
        default: return BareColumn::Other;
    }
}

std::uint64_t read_big_endian(const char* bytes, int length) {
    std::uint64_t value = 0;
    for (int i = 0; i < length; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

// The baseline: one fetch of the rows in binary, single-row mode. It reads every value and
// keeps the rows, as any client must once PQclear frees each single-row result: text values
// are copied into strings (our cells are strings too), integers and floats are decoded, and
// the other binary values (numeric, timestamptz, date, uuid, bool) are only touched, not
// formatted. Our side does that and more: it formats those values as display text, checks
// text is UTF-8 and counts the result limits.
std::vector<std::vector<BareCell>> fetch_bare(PGconn* conn) {
    std::vector<std::vector<BareCell>> rows;
    if (!PQsendQueryParams(conn, kSelect, 0, nullptr, nullptr, nullptr, nullptr, 1)) return rows;
    PQsetSingleRowMode(conn);
    std::vector<BareColumn> columns;
    while (PGresult* result = PQgetResult(conn)) {
        const int fields = PQnfields(result);
        if (columns.empty())
            for (int column = 0; column < fields; ++column) columns.push_back(bare_column(PQftype(result, column)));
        for (int row = 0; row < PQntuples(result); ++row) {
            std::vector<BareCell>& cells = rows.emplace_back();
            cells.reserve(static_cast<std::size_t>(fields));
            for (int column = 0; column < fields; ++column) {
                const int length = PQgetlength(result, row, column);
                const char* value = PQgetvalue(result, row, column);
                if (length == 0 && PQgetisnull(result, row, column)) {
                    cells.emplace_back(std::monostate{});
                    continue;
                }
                switch (columns[static_cast<std::size_t>(column)]) {
                    case BareColumn::Text: cells.emplace_back(std::in_place_type<std::string>, value, static_cast<std::size_t>(length)); break;
                    case BareColumn::Integer: {
                        std::uint64_t raw = read_big_endian(value, length);
                        if (length == 4) raw = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(raw)));
                        if (length == 2) raw = static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int16_t>(raw)));
                        cells.emplace_back(static_cast<std::int64_t>(raw));
                        break;
                    }
                    case BareColumn::Float8: cells.emplace_back(std::bit_cast<double>(read_big_endian(value, length))); break;
                    case BareColumn::Other:
                        cells.emplace_back(static_cast<std::uint64_t>(length) + (length > 0 ? static_cast<unsigned char>(value[length - 1]) : 0u));
                        break;
                }
            }
        }
        PQclear(result);
    }
    return rows;
}

bool fetch_ours(dbc::PgEngine& engine) {
    auto result = dbc::execute_postgres(engine, kSelect);
    bool complete = result && result.value().rows.size() == 1000;
    benchmark::DoNotOptimize(result);
    return complete;
}

void BM_pg_collect_bare(benchmark::State& state) {
    PGconn* conn = connect_raw(fixture->server, fixture->server.user, fixture->server.password.c_str(), fixture->database);
    for (auto _ : state)
        if (fetch_bare(conn).size() != 1000) state.SkipWithError("unexpected result");
    PQfinish(conn);
}

void BM_pg_collect_ours(benchmark::State& state) {
    dbc::PgEngine engine = open_engine(fixture->server, fixture->database);
    for (auto _ : state)
        if (!fetch_ours(engine)) state.SkipWithError("unexpected result");
}

// What one catalog load sent: statements and waits for the server, by benchmark name.
struct CatalogTraffic {
    std::uint64_t statements = 0, round_trips = 0;
};
std::map<std::string, CatalogTraffic> catalog_traffic;

void measure_catalog(benchmark::State& state, const std::string& name, const std::string& database,
                     dbc::Expected<dbc::Catalog> (*load)(dbc::PgEngine&), std::size_t relations) {
    dbc::PgEngine engine = open_engine(fixture->server, database);
    for (auto _ : state) {
        const std::uint64_t statements = dbc::postgres_statements_sent(engine);
        const std::uint64_t round_trips = dbc::postgres_round_trips(engine);
        auto catalog = load(engine);
        if (!catalog) {
            state.SkipWithError(catalog.error().c_str());
            break;
        }
        if (dbc::table_count(catalog.value()) != relations) state.SkipWithError("unexpected relation count");
        catalog_traffic[name] = {dbc::postgres_statements_sent(engine) - statements, dbc::postgres_round_trips(engine) - round_trips};
        benchmark::DoNotOptimize(catalog);
    }
}

void BM_pg_catalog_300(benchmark::State& state) {
    measure_catalog(state, "BM_pg_catalog_300", fixture->database, dbc::load_postgres_catalog, 300);
}
void BM_pg_catalog_300_per_relation(benchmark::State& state) {
    measure_catalog(state, "BM_pg_catalog_300_per_relation", fixture->database, dbc::load_postgres_catalog_per_relation, 300);
}
void BM_pg_catalog_3000(benchmark::State& state) {
    measure_catalog(state, "BM_pg_catalog_3000", fixture->database_3000, dbc::load_postgres_catalog, 3000);
}

BENCHMARK(BM_pg_collect_bare)->Unit(benchmark::kMicrosecond)->Repetitions(5)->MinTime(0.5);
BENCHMARK(BM_pg_collect_ours)->Unit(benchmark::kMicrosecond)->Repetitions(5)->MinTime(0.5);
BENCHMARK(BM_pg_catalog_300)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_pg_catalog_300_per_relation)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_pg_catalog_3000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

// The two fetches alternate, so that load from other processes falls on both alike; the ratio
// is taken between the medians of wall time. The client's own CPU time and its page faults
// are reported beside it: on a loaded machine the CPU time varies far less.
double interleaved_collect_ratio(int rounds) {
    PGconn* conn = connect_raw(fixture->server, fixture->server.user, fixture->server.password.c_str(), fixture->database);
    dbc::PgEngine engine = open_engine(fixture->server, fixture->database);
    std::vector<double> bare, ours, bare_cpu, ours_cpu;
    long bare_faults = 0, ours_faults = 0;
    struct Sample {
        double wall, cpu;
        long faults;
    };
    auto measure = [](auto&& fetch) {
        auto t0 = std::chrono::steady_clock::now();
        double c0 = thread_cpu_seconds();
        long f0 = minor_faults();
        fetch();
        return Sample{std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), thread_cpu_seconds() - c0,
                      minor_faults() - f0};
    };
    auto run_bare = [&] { return measure([&] { if (fetch_bare(conn).size() != 1000) std::abort(); }); };
    auto run_ours = [&] { return measure([&] { fetch_ours(engine); }); };
    for (int round = 0; round < rounds; ++round) {
        // The order swaps every round, so that neither side always runs on the heap the other left.
        Sample b{}, o{};
        if (round % 2 == 0) {
            b = run_bare();
            o = run_ours();
        } else {
            o = run_ours();
            b = run_bare();
        }
        bare.push_back(b.wall);
        ours.push_back(o.wall);
        bare_cpu.push_back(b.cpu);
        ours_cpu.push_back(o.cpu);
        bare_faults += b.faults;
        ours_faults += o.faults;
    }
    PQfinish(conn);
    std::printf("figure pg_collect_faults_ours: %.1f count\nfigure pg_collect_faults_bare: %.1f count\n",
                static_cast<double>(ours_faults) / rounds, static_cast<double>(bare_faults) / rounds);
    std::printf("figure pg_collect_ours: %.1f us\nfigure pg_collect_bare: %.1f us\n", median(ours) * 1e6, median(bare) * 1e6);
    std::printf("figure pg_collect_ours_cpu: %.1f us\nfigure pg_collect_bare_cpu: %.1f us\n", median(ours_cpu) * 1e6,
                median(bare_cpu) * 1e6);
    std::printf("ratio pg_collect_cpu: %.3f\n", median(ours_cpu) / median(bare_cpu));
    return median(ours) / median(bare);
}

// Keeps the fastest repetition of each benchmark: the one least disturbed by other work.
class FastestRunReporter : public benchmark::ConsoleReporter {
public:
    // Plain text: colour codes would stick to the start of the summary lines printed after.
    FastestRunReporter() : ConsoleReporter(OO_Tabular) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            std::string name = run.run_name.function_name;
            double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
            auto [it, inserted] = fastest.emplace(name, seconds);
            if (!inserted) it->second = std::min(it->second, seconds);
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> fastest;
};

}  // namespace

int main(int argc, char** argv) {
    // Freed result memory stays in the allocator between fetches. Otherwise one side's frees
    // return it to the system and the other side pays the page faults of taking it back.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    auto server = server_from_env();
    if (!server) {
        std::fprintf(stderr, "DBC_TEST_PG_* is not set: the PostgreSQL test server is needed\n");
        return 1;
    }
    Fixture setup(*server);
    fixture = &setup;
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    auto& fastest = reporter.fastest;
    std::printf("ratio pg_collect: %.3f\n", interleaved_collect_ratio(1000));
    auto print_catalog = [&](const char* bench, const char* figure) {
        if (!fastest.count(bench)) return;
        const CatalogTraffic& traffic = catalog_traffic[bench];
        std::printf("figure %s: %.1f ms\n", figure, fastest[bench] * 1000.0);
        std::printf("figure %s_statements: %llu count\n", figure, static_cast<unsigned long long>(traffic.statements));
        std::printf("figure %s_round_trips: %llu count\n", figure, static_cast<unsigned long long>(traffic.round_trips));
    };
    print_catalog("BM_pg_catalog_300", "pg_catalog_300");
    print_catalog("BM_pg_catalog_300_per_relation", "pg_catalog_300_per_relation");
    print_catalog("BM_pg_catalog_3000", "pg_catalog_3000");
    if (fastest.count("BM_pg_catalog_300") && fastest.count("BM_pg_catalog_300_per_relation"))
        std::printf("ratio pg_catalog_vs_per_relation: %.3f\n",
                    fastest["BM_pg_catalog_300"] / fastest["BM_pg_catalog_300_per_relation"]);
    return 0;
}
