#pragma once
// A freshly created database per test, so that tests can run in parallel; dropped at the end.
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>

#include <fmt/format.h>

#include "engines/mysql/mysql_engine.h"
#include "server_env.h"

namespace dbc::test {

inline ConnectRequest mysql_request(const ServerEnv& env, std::string database) {
    ConnectRequest request;
    request.engine = EngineKind::MySQL;
    request.name = "test";
    aim_at_server(request, env);
    request.password = env.password;
    request.database = std::move(database);
    return request;
}

inline std::string unique_database_name() {
    static std::atomic<unsigned> counter{0};
    std::random_device random;
    return fmt::format("dbc_t_{}_{}_{:08x}", getpid(), counter++, random());
}

// Opens an engine without a default database, creates the test database, and opens a second
// engine inside it.
class MysqlTest : public ::testing::Test {
protected:
    void SetUp() override {
        env_ = mysql_env();
        if (!env_) GTEST_SKIP() << "MySQL test server not configured";
        name_ = unique_database_name();
        auto admin = open_mysql(mysql_request(*env_, ""));
        ASSERT_TRUE(admin.ok()) << admin.error();
        admin_.emplace(std::move(admin.value()));
        ASSERT_TRUE(execute_mysql(*admin_, "CREATE DATABASE `" + name_ + "` CHARACTER SET utf8mb4").ok());
        auto engine = open_mysql(mysql_request(*env_, name_));
        ASSERT_TRUE(engine.ok()) << engine.error();
        engine_.emplace(std::move(engine.value()));
    }

    void TearDown() override {
        engine_.reset();
        if (admin_) execute_mysql(*admin_, "DROP DATABASE IF EXISTS `" + name_ + "`");
    }

    // Runs a statement that must succeed.
    QueryResult run(std::string_view sql) {
        auto result = execute_mysql(*engine_, sql);
        EXPECT_TRUE(result.ok()) << sql << ": " << (result.ok() ? "" : result.error());
        return result.ok() ? std::move(result.value()) : QueryResult{};
    }

    ConnectRequest request() const { return mysql_request(*env_, name_); }

    std::optional<ServerEnv> env_;
    std::string name_;
    std::optional<MysqlEngine> admin_;
    std::optional<MysqlEngine> engine_;
};

}  // namespace dbc::test
