#pragma once
// Scratch schemas, databases and roles on the PostgreSQL test server, each with a unique
// name so that tests can run side by side, removed again when the test ends.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <optional>
#include <string>

#include "model/uuid.h"
#include "engines/postgres/pg_engine.h"
#include "server_env.h"

namespace dbc::test {

inline std::string unique_name(const std::string& prefix) {
    std::string hex = Uuid::random_v4().to_string();
    std::string compact;
    for (char c : hex)
        if (c != '-') compact.push_back(c);
    return prefix + "_" + compact.substr(0, 16);
}

inline ConnectRequest pg_request(const ServerEnv& env, const std::string& database = "") {
    ConnectRequest request;
    request.engine = EngineKind::PostgreSQL;
    aim_at_server(request, env);
    request.password = env.password;
    if (!database.empty()) request.database = database;
    return request;
}

// Runs setup statements as the superuser, which connects without a password from 127.0.0.1.
class PgAdmin {
public:
    PgAdmin(const ServerEnv& env, const std::string& database) {
        const char* superuser = std::getenv("DBC_TEST_PG_SUPERUSER");
        const char* keys[] = {"host", "port", "user", "dbname", nullptr};
        const char* values[] = {env.host.c_str(), env.port.c_str(), superuser ? superuser : "postgres", database.c_str(), nullptr};
        conn_ = PQconnectdbParams(keys, values, 0);
        EXPECT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
    }
    ~PgAdmin() { PQfinish(conn_); }
    PgAdmin(const PgAdmin&) = delete;
    PgAdmin& operator=(const PgAdmin&) = delete;

    void run(const std::string& sql) {
        PGresult* result = PQexec(conn_, sql.c_str());
        ExecStatusType status = PQresultStatus(result);
        EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << sql << ": " << PQresultErrorMessage(result);
        PQclear(result);
    }

private:
    PGconn* conn_ = nullptr;
};

// A database of its own, owned by the test user, dropped at the end.
class ScratchDatabase {
public:
    explicit ScratchDatabase(const ServerEnv& env) : env_(env), name_(unique_name("dbc_pg")) {
        PgAdmin(env_, env_.database).run("CREATE DATABASE " + name_ + " OWNER " + env_.user);
    }
    ~ScratchDatabase() { PgAdmin(env_, env_.database).run("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)"); }
    const std::string& name() const { return name_; }
    PgAdmin admin() const { return PgAdmin(env_, name_); }

private:
    ServerEnv env_;
    std::string name_;
};

// Test body helper: an engine whose search_path is a fresh schema of the test database.
class PgSchemaTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto env = postgres_env();
        if (!env) GTEST_SKIP() << "PostgreSQL test server not configured";
        env_ = *env;
        schema_ = unique_name("pgt");
        auto opened = open_postgres(pg_request(env_));
        ASSERT_TRUE(opened.ok()) << opened.error();
        engine_ = std::move(opened).value();
        must_run("CREATE SCHEMA " + schema_);
        must_run("SET search_path TO " + schema_);
    }
    void TearDown() override {
        if (engine_) must_run("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
    }

    QueryResult must_run(const std::string& sql) {
        auto result = execute_postgres(*engine_, sql);
        EXPECT_TRUE(result.ok()) << sql << ": " << (result.ok() ? "" : result.error());
        return result.ok() ? std::move(result).value() : QueryResult{};
    }
    // The single cell of a one-row, one-column SELECT.
    CellValue cell(const std::string& sql) {
        QueryResult result = must_run(sql);
        if (result.rows.size() != 1 || result.rows[0].size() != 1) {
            ADD_FAILURE() << sql << " gave " << result.rows.size() << " rows";
            return NullCell{};
        }
        return result.rows[0][0];
    }
    std::string error_of(const std::string& sql) {
        auto result = execute_postgres(*engine_, sql);
        EXPECT_FALSE(result.ok()) << sql << " succeeded";
        return result.ok() ? std::string() : result.error();
    }

    ServerEnv env_;
    std::string schema_;
    std::optional<PgEngine> engine_;
};

}  // namespace dbc::test
