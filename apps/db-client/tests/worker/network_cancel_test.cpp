// Cancelling a statement on the network engines goes through a short-lived thread; these
// run against the real test servers.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "session/session.h"
#include "server_env.h"

namespace dbc {
namespace {

ConnectionProfile server_profile(EngineKind engine, const test::ServerEnv& env) {
    auto profile = make_profile(engine, "Test server");
    test::aim_at_server(profile, env);
    return profile;
}

// Connects with the password kept in the session's memory store, runs one statement,
// then cancels a slow one: the session ends Idle with only the first run in its history.
void cancel_slow_statement(EngineKind engine, const test::ServerEnv& env, const std::string& slow) {
    Session session = Session::start();
    auto profile = server_profile(engine, env);
    session.store_password(profile.id, env.password);
    session.connections.push_back(profile);
    session.connect();
    session.drain();
    ASSERT_TRUE(session.connected) << status_message(session.status);
    session.run_query("SELECT 1 AS one");
    session.drain();
    ASSERT_TRUE(session.query_result.has_value()) << status_message(session.status);

    auto start = std::chrono::steady_clock::now();
    session.run_query(slow);
    bool sent = false;
    while (!sent && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        sent = session.cancel();
        if (!sent) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(sent);
    session.drain();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "the statement sleeps 30 s";
    EXPECT_EQ(session.status, SessionStatus{StatusIdle{}});
    EXPECT_EQ(session.history.size(), 1u);
    EXPECT_EQ(session.result_generation, 1u);

    session.run_query("SELECT 2 AS two");
    session.drain();
    EXPECT_EQ(session.history.size(), 2u) << "the connection is usable after the cancel: " << status_message(session.status);
}

TEST(NetworkCancel, PostgresStatementIsCancelled) {
    auto env = test::postgres_env();
    if (!env) GTEST_SKIP() << "no PostgreSQL test server";
    cancel_slow_statement(EngineKind::PostgreSQL, *env, "SELECT pg_sleep(30)");
}

TEST(NetworkCancel, MysqlStatementIsKilled) {
    auto env = test::mysql_env();
    if (!env) GTEST_SKIP() << "no MySQL test server";
    cancel_slow_statement(EngineKind::MySQL, *env, "SELECT SLEEP(30)");
}

}  // namespace
}  // namespace dbc
