// The test servers started by scripts/test-servers.sh answer SELECT 1 through the client libraries.
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <mysql.h>

#include <cstdlib>
#include <string>

#include "server_env.h"

namespace {

// Builds a libpq keyword=value connection string from the environment and expects SELECT 1 to come
// back as the text "1".
TEST(TestServers, PostgresAnswersSelectOne) {
    auto env = dbc::test::postgres_env();
    if (!env) GTEST_SKIP() << "PostgreSQL test server not configured";
    std::string conninfo = "host=" + env->host + " port=" + env->port + " user=" + env->user +
                           " password=" + env->password + " dbname=" + env->database;
    // PQconnectdb returns a connection object even when connecting fails, so its status is checked
    // and its error message reported.
    PGconn* conn = PQconnectdb(conninfo.c_str());
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    PGresult* res = PQexec(conn, "SELECT 1");
    ASSERT_EQ(PQresultStatus(res), PGRES_TUPLES_OK);
    EXPECT_STREQ(PQgetvalue(res, 0, 0), "1");
    PQclear(res);
    PQfinish(conn);
}

TEST(TestServers, MysqlAnswersSelectOne) {
    auto env = dbc::test::mysql_env();
    if (!env) GTEST_SKIP() << "MySQL test server not configured";
    MYSQL* conn = mysql_init(nullptr);
    // mysql_real_connect returns NULL on failure; the port arrives as text and is converted with
    // stoul.
    ASSERT_NE(mysql_real_connect(conn, env->host.c_str(), env->user.c_str(), env->password.c_str(),
                                 env->database.c_str(), static_cast<unsigned>(std::stoul(env->port)), nullptr, 0),
              nullptr)
        << mysql_error(conn);
    ASSERT_EQ(mysql_query(conn, "SELECT 1"), 0) << mysql_error(conn);
    MYSQL_RES* res = mysql_store_result(conn);
    MYSQL_ROW row = mysql_fetch_row(res);
    ASSERT_NE(row, nullptr);
    // The client returns row values as text, so the single cell is compared with "1".
    EXPECT_STREQ(row[0], "1");
    mysql_free_result(res);
    mysql_close(conn);
}

}  // namespace
