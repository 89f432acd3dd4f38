// Server faults against real servers (private ones, see private_servers.h): the server
// stopped during a statement, during a catalog load and between statements, a closed port,
// a refused login, and a server that stops answering. Every time the session ends with an
// Error carrying the client library's text, keeps the result it had, its worker keeps
// answering, and connecting again once the server is back works.
#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <mysql.h>

#include <chrono>
#include <thread>

#include "faults/private_servers.h"
#include "session/session.h"

namespace dbc {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

class ServerFaults : public ::testing::TestWithParam<EngineKind> {
protected:
    void SetUp() override {
        ASSERT_TRUE(servers_.start(engine())) << "the private server did not start";
    }
    void TearDown() override { servers_.start(engine()); }

    EngineKind engine() const { return GetParam(); }

    // A session whose connect to the private server has been sent, not yet answered.
    Session connecting_session() {
        Session session = Session::start();
        auto profile = servers_.profile(engine());
        session.store_password(profile.id, test::PrivateServers::password());
        session.connections.push_back(profile);
        session.connect();
        return session;
    }

    // A session connected to the private server, with one result on show.
    Session connected_session() {
        Session session = connecting_session();
        session.drain();
        EXPECT_TRUE(session.connected) << status_message(session.status);
        run(session, "SELECT 41 + 1 AS answer");
        EXPECT_TRUE(session.query_result.has_value()) << status_message(session.status);
        return session;
    }

    static void run(Session& session, const std::string& sql) {
        session.run_query(sql);
        session.drain();
    }

    std::string long_statement() const {
        return engine() == EngineKind::PostgreSQL ? "SELECT pg_sleep(60)" : "SELECT SLEEP(60)";
    }

    // The server is stopped, then back: everything the fault left behind must hold.
    void expect_error_kept_result_and_recovery(Session& session, std::uint64_t generation_before) {
        ASSERT_TRUE(std::holds_alternative<StatusError>(session.status)) << status_message(session.status);
        EXPECT_FALSE(status_message(session.status).empty());
        expect_result_kept(session, generation_before);
        // The worker keeps answering while the server is away.
        run(session, "SELECT 1");
        EXPECT_TRUE(std::holds_alternative<StatusError>(session.status)) << status_message(session.status);
        expect_result_kept(session, generation_before);
        expect_reconnect_works(session);
    }

    static void expect_result_kept(const Session& session, std::uint64_t generation_before) {
        ASSERT_TRUE(session.query_result.has_value()) << "the previous result was cleared";
        EXPECT_EQ(session.result_generation, generation_before);
        EXPECT_EQ(display_text(session.query_result->rows.at(0).at(0)), "42");
    }

    void expect_reconnect_works(Session& session) {
        ASSERT_TRUE(servers_.start(engine()));
        session.connect();
        session.drain();
        ASSERT_TRUE(session.connected) << status_message(session.status);
        run(session, "SELECT 7 AS seven");
        ASSERT_TRUE(session.query_result.has_value()) << status_message(session.status);
        EXPECT_EQ(display_text(session.query_result->rows.at(0).at(0)), "7");
    }

    // Another session of our own holds a lock on a table of the given name; a COUNT(*)
    // of the catalog load waits for it.
    struct LockHolder {
        PGconn* pg = nullptr;
        MYSQL* my = nullptr;
        ~LockHolder() {
            if (pg) PQfinish(pg);
            if (my) mysql_close(my);
        }
    };

    void hold_table_lock(LockHolder& holder, const std::string& table) {
        auto password = test::PrivateServers::password();
        auto port = std::to_string(servers_.port(engine()));
        if (engine() == EngineKind::PostgreSQL) {
            std::string conninfo = "host=127.0.0.1 port=" + port + " dbname=dbc_test user=dbc_user password=" + password;
            holder.pg = PQconnectdb(conninfo.c_str());
            ASSERT_EQ(PQstatus(holder.pg), CONNECTION_OK) << PQerrorMessage(holder.pg);
            PQsetNoticeProcessor(holder.pg, [](void*, const char*) {}, nullptr);
            for (std::string sql : {"CREATE TABLE IF NOT EXISTS " + table + " (i int)", std::string("BEGIN"),
                                    "LOCK TABLE " + table + " IN ACCESS EXCLUSIVE MODE"}) {
                PGresult* result = PQexec(holder.pg, sql.c_str());
                ASSERT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQerrorMessage(holder.pg);
                PQclear(result);
            }
        } else {
            holder.my = mysql_init(nullptr);
            ASSERT_TRUE(mysql_real_connect(holder.my, "127.0.0.1", "dbc_user", password.c_str(), "dbc_test",
                                           servers_.port(engine()), nullptr, 0))
                << mysql_error(holder.my);
            for (std::string sql : {"CREATE TABLE IF NOT EXISTS " + table + " (i int)", "LOCK TABLES " + table + " WRITE"})
                ASSERT_EQ(mysql_query(holder.my, sql.c_str()), 0) << mysql_error(holder.my);
        }
    }

    test::PrivateServers servers_;
};

TEST_P(ServerFaults, StoppedDuringALongStatement) {
    Session session = connected_session();
    auto generation = session.result_generation;
    session.run_query(long_statement());
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(servers_.stop(engine()));
    session.drain();
    expect_error_kept_result_and_recovery(session, generation);
}

TEST_P(ServerFaults, StoppedBetweenStatements) {
    Session session = connected_session();
    auto generation = session.result_generation;
    ASSERT_TRUE(servers_.stop(engine()));
    run(session, "SELECT 2");
    expect_error_kept_result_and_recovery(session, generation);
}

TEST_P(ServerFaults, StoppedDuringTheCatalogLoad) {
    LockHolder holder;
    hold_table_lock(holder, "fault_locked");
    Session session = connecting_session();
    std::this_thread::sleep_for(1000ms);  // the load is now waiting on the lock
    ASSERT_EQ(session.worker.in_flight(), 1u) << "the catalog load did not wait on the lock";
    ASSERT_TRUE(servers_.stop(engine()));
    session.drain();
    ASSERT_TRUE(std::holds_alternative<StatusError>(session.status)) << status_message(session.status);
    EXPECT_FALSE(session.connected);
    expect_reconnect_works(session);
}

TEST_P(ServerFaults, PortClosedAndLoginRefused) {
    Session session = connected_session();
    auto generation = session.result_generation;
    auto good = session.connections.front();

    auto refused = servers_.profile(engine());
    refused.name = "Refused";
    session.store_password(refused.id, "not the password");
    auto closed = servers_.profile(engine());
    closed.name = "Closed";
    closed.port = 1;  // nothing listens on port 1 of loopback
    for (const auto& profile : {refused, closed}) {
        session.connections = {good, profile};
        session.active = 1;
        session.connect();
        session.drain();
        EXPECT_FALSE(session.connected) << profile.name;
        ASSERT_TRUE(std::holds_alternative<StatusError>(session.status)) << profile.name;
        EXPECT_FALSE(status_message(session.status).empty());
        run(session, "SELECT 1");
        EXPECT_TRUE(std::holds_alternative<StatusError>(session.status)) << "the worker answers after " << profile.name;
    }
    (void)generation;
    session.connections = {good};
    session.active = 0;
    expect_reconnect_works(session);
}

TEST_P(ServerFaults, FrozenServerStatementEndsOnCancel) {
    Session session = connected_session();
    auto generation = session.result_generation;
    session.run_query(long_statement());
    std::this_thread::sleep_for(500ms);
    servers_.freeze(engine());
    auto start = Clock::now();
    ASSERT_TRUE(session.cancel());
    session.drain();
    auto took = Clock::now() - start;
    servers_.thaw(engine());
    EXPECT_LT(took, 15s) << "a cancel against a server that stopped answering must end the statement";
    EXPECT_FALSE(session.running.has_value());
    expect_result_kept(session, generation);
    // The connection was given up: the next statement says so with the library's text.
    run(session, "SELECT 1");
    ASSERT_TRUE(std::holds_alternative<StatusError>(session.status)) << status_message(session.status);
    expect_result_kept(session, generation);
    expect_reconnect_works(session);
}

TEST_P(ServerFaults, CatalogLoadWaitingOnALockIsCancelled) {
    LockHolder holder;
    hold_table_lock(holder, "fault_locked");
    Session session = connecting_session();
    std::this_thread::sleep_for(1000ms);
    ASSERT_EQ(session.worker.in_flight(), 1u) << "the catalog load did not wait on the lock";
    auto start = Clock::now();
    ASSERT_TRUE(session.cancel());
    session.drain();
    EXPECT_LT(Clock::now() - start, 5s);
    ASSERT_TRUE(session.connected) << status_message(session.status);
    // The locked table is listed without a row count; the connection is usable.
    const RelationInfo* locked = nullptr;
    for (const auto& schema : session.catalog.schemas)
        for (const auto& relation : schema.relations)
            if (relation.name == "fault_locked") locked = &relation;
    ASSERT_NE(locked, nullptr);
    EXPECT_FALSE(locked->row_count.has_value());
    run(session, "SELECT 3");
    EXPECT_TRUE(session.query_result.has_value()) << status_message(session.status);
}

INSTANTIATE_TEST_SUITE_P(Engines, ServerFaults, ::testing::Values(EngineKind::PostgreSQL, EngineKind::MySQL),
                         [](const auto& info) { return std::string(engine_label(info.param)); });

}  // namespace
}  // namespace dbc
