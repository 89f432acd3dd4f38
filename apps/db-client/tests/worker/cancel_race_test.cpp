// A cancel that lands just as its statement ends must not reach the statement after it.
// On the network engines the cancel names a connection, not a statement, so the race is
// repeated many times with the cancel timed around the end of a short statement.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "server_env.h"
#include "worker/worker.h"

namespace dbc {
namespace {

ConnectRequest server_request(EngineKind engine, const test::ServerEnv& env) {
    auto profile = make_profile(engine, "race");
    test::aim_at_server(profile, env);
    return make_connect_request(profile, env.password);
}

struct RaceCase {
    EngineKind engine;
    std::optional<test::ServerEnv> (*env)();
    const char* short_statement;  // ends after a few milliseconds
    const char* next_statement;   // its single cell reads "0" unless it was interrupted
};

void repeat_cancel_at_the_end(const RaceCase& race, int rounds) {
    auto env = race.env();
    if (!env) GTEST_SKIP() << "no test server";
    auto request = server_request(race.engine, *env);
    Uuid id = request.id;
    WorkerHandle worker = WorkerHandle::start();
    worker.send(command::Connect{request});
    auto connected = worker.drain();
    ASSERT_EQ(connected.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<event::Connected>(connected[0]));

    std::mt19937 random(2026);
    int cancels_sent = 0;
    std::uint64_t generation = 0;
    for (int round = 0; round < rounds; ++round) {
        QueryIdentity ending{id, ++generation};
        worker.send(command::RunStatement{race.short_statement, id, ending.generation});
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 8000));
        if (worker.cancel(ending)) ++cancels_sent;
        worker.send(command::RunStatement{race.next_statement, id, ++generation});
        auto answers = worker.drain();
        ASSERT_EQ(answers.size(), 2u);
        auto& next = std::get<event::QueryFinished>(answers[1]);
        ASSERT_TRUE(next.outcome.ok()) << "round " << round << ": the next statement failed: " << next.outcome.error();
        ASSERT_EQ(next.outcome->rows.size(), 1u);
        ASSERT_EQ(display_text(next.outcome->rows[0][0]), "0")
            << "round " << round << ": the cancel of the statement before reached this one";
    }
    // The timing must actually have produced cancels, or the test proves nothing.
    EXPECT_GT(cancels_sent, rounds / 10);
}

// The other edge of the race: a cancel sent the moment the worker takes the statement up
// can reach the server before the statement does, where it is ignored. It must still stop
// the statement well within the grace time, leaving the connection usable.
void repeat_cancel_at_the_start(const RaceCase& race, const char* slow_statement, int rounds) {
    auto env = race.env();
    if (!env) GTEST_SKIP() << "no test server";
    auto request = server_request(race.engine, *env);
    Uuid id = request.id;
    WorkerHandle worker = WorkerHandle::start();
    worker.send(command::Connect{request});
    ASSERT_EQ(worker.drain().size(), 1u);

    std::uint64_t generation = 0;
    for (int round = 0; round < rounds; ++round) {
        QueryIdentity slow{id, ++generation};
        auto start = std::chrono::steady_clock::now();
        worker.send(command::RunStatement{slow_statement, id, slow.generation});
        while (!worker.cancel(slow)) std::this_thread::yield();
        auto answers = worker.drain();
        auto took = std::chrono::steady_clock::now() - start;
        ASSERT_LT(took, std::chrono::seconds(3)) << "round " << round << ": the cancel was lost";
        worker.send(command::RunStatement{race.next_statement, id, ++generation});
        answers = worker.drain();
        auto& next = std::get<event::QueryFinished>(answers.at(0));
        ASSERT_TRUE(next.outcome.ok()) << "round " << round << ": " << next.outcome.error();
    }
}

TEST(CancelRace, EarlyMysqlKillStillStopsTheStatement) {
    repeat_cancel_at_the_start({EngineKind::MySQL, test::mysql_env, "", "SELECT SLEEP(0)"}, "SELECT SLEEP(30)", 30);
}

TEST(CancelRace, EarlyPostgresCancelStillStopsTheStatement) {
    repeat_cancel_at_the_start({EngineKind::PostgreSQL, test::postgres_env, "", "SELECT 0"}, "SELECT pg_sleep(30)", 30);
}

TEST(CancelRace, MysqlKillNeverReachesTheNextStatement) {
    repeat_cancel_at_the_end({EngineKind::MySQL, test::mysql_env, "SELECT SLEEP(0.004)", "SELECT SLEEP(0.03)"}, 300);
}

TEST(CancelRace, PostgresCancelNeverReachesTheNextStatement) {
    repeat_cancel_at_the_end(
        {EngineKind::PostgreSQL, test::postgres_env, "SELECT pg_sleep(0.004)", "SELECT pg_sleep(0.03)::text || '0'"},
        300);
}

}  // namespace
}  // namespace dbc
