/*
 * Runs the SQLite engine directly on in-memory or temporary databases. It checks opening files,
 * single-statement execution and its error texts, how values are mapped, the row, column and byte
 * limits with truncation, and cancellation. Results come through the support helpers, and
 * counting_cte(n) builds a CTE n that yields n rows. Cancellation uses a shared handle from
 * sqlite_cancel_handle that another thread may call, and the handle's db becomes null once its
 * engine is gone.
 */
#include <gtest/gtest.h>

#include <thread>

#include "sqlite/sqlite_test_support.h"

namespace dbc {
namespace {

using test::counting_cte;
using test::open_memory;
using test::run_error;
using test::run_ok;

// A request with no path fails with a fixed text, a missing file is created, and a path inside a
// missing folder gets SQLite's open error.
TEST(SqliteOpen, RequiresAFilePathAndCreatesMissingFiles) {
    ConnectRequest request;
    request.engine = EngineKind::SQLite;
    auto missing = open_sqlite(request);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error(), "SQLite connection has no file path");

    test::TempDir dir;
    request.file_path = dir.file("new.db");
    ASSERT_TRUE(open_sqlite(request).ok());
    EXPECT_TRUE(std::filesystem::exists(request.file_path));

    request.file_path = dir.file("no-such-folder/x.db");
    auto unreachable = open_sqlite(request);
    ASSERT_FALSE(unreachable.ok());
    EXPECT_EQ(unreachable.error(), "unable to open database file");
}

// Any text with more than one statement is refused, even when the second part is not valid SQL.
// Unbound parameters are counted, so ?1 and :name make 2.
TEST(SqliteExecute, ErrorTexts) {
    auto engine = open_memory();
    struct Case {
        const char* sql;
        const char* error;
    } cases[] = {
        {"SELECT 1; SELECT 2", "Multiple statements provided"},
        {"SELECT 1; garbage", "Multiple statements provided"},
        {"CREATE TABLE a(x); INSERT INTO a VALUES (1)", "Multiple statements provided"},
        {"SELECT ?", "Wrong number of parameters passed to query. Got 0, needed 1"},
        {"SELECT ?1, :name", "Wrong number of parameters passed to query. Got 0, needed 2"},
        {"SELECT * FROM nope", "no such table: nope"},
        {"SELEC 1", "near \"SELEC\": syntax error"},
    };
    for (const auto& c : cases) EXPECT_EQ(run_error(engine, c.sql), c.error) << c.sql;
    // The refused multi-statement text ran nothing.
    EXPECT_EQ(run_error(engine, "SELECT * FROM a"), "no such table: a");
}

// Trailing semicolons, white space (including no-break and ideographic spaces) and comments do not
// count as a second statement.
TEST(SqliteExecute, TrailingSemicolonsWhiteSpaceAndCommentsAreOneStatement) {
    auto engine = open_memory();
    for (const char* sql : {"SELECT 1;", "SELECT 1;  \n\t", "SELECT 1; -- done", "SELECT 1; /* c */ ;", "\u00A0SELECT 1\u3000"}) {
        auto result = run_ok(engine, sql);
        ASSERT_EQ(result.rows.size(), 1u) << sql;
        EXPECT_EQ(result.rows[0][0], CellValue{std::int64_t{1}});
    }
}

// Text made only of white space, including an em space, runs nothing: it returns no rows flag, no
// affected count and zero elapsed time.
TEST(SqliteExecute, WhiteSpaceOnlyGivesTheEmptyResult) {
    auto engine = open_memory();
    auto result = run_ok(engine, " \n\t\u2003 ");
    EXPECT_FALSE(result.returns_rows);
    EXPECT_FALSE(result.affected_rows.has_value());
    EXPECT_EQ(result.elapsed_ms, 0.0);
    EXPECT_EQ(summary(result), "0 rows affected \u00B7 0.0 ms");
}

// Values follow the storage class of each value, not the declared column type, so DATE gives text
// and BOOLEAN gives the integer 0. A blob becomes a ByteCount of its length.
TEST(SqliteExecute, MapsValuesByStorageClass) {
    auto engine = open_memory();
    run_ok(engine, "CREATE TABLE t(d DATE, b BOOLEAN)");
    run_ok(engine, "INSERT INTO t VALUES ('2024-01-02', 0)");
    auto result = run_ok(engine, "SELECT NULL AS n, 42 AS i, 2.5 AS r, 'héllo' AS s, x'0102' AS blob, d, b FROM t");
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.columns, (std::vector<std::string>{"n", "i", "r", "s", "blob", "d", "b"}));
    Row expected{NullCell{}, std::int64_t{42}, 2.5, std::string("héllo"), ByteCount{2}, std::string("2024-01-02"),
                 std::int64_t{0}};
    EXPECT_EQ(result.rows[0], expected);
    EXPECT_TRUE(result.returns_rows);
    EXPECT_FALSE(result.affected_rows.has_value());
    EXPECT_FALSE(result.truncated);
}

TEST(SqliteExecute, ReplacesInvalidUtf8InValuesAndColumnNames) {
    auto engine = open_memory();
    // Bytes that are not valid UTF-8 become U+FFFD in both the cell and the column name.
    auto result = run_ok(engine, "SELECT CAST(x'61FF62' AS TEXT) AS \"c\xFF\"");
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0][0], CellValue{std::string("a\uFFFDb")});
    EXPECT_EQ(result.columns[0], "c\uFFFD");
}

// affected_rows counts only this statement: CREATE reports 0, even though SQLite's change counter
// still holds the previous INSERT's 3. A SELECT reports no count, and its empty result reads "0
// rows".
TEST(SqliteExecute, AffectedRowsCountOnlyThisStatement) {
    auto engine = open_memory();
    auto created = run_ok(engine, "CREATE TABLE t(x)");
    EXPECT_EQ(created.affected_rows, 0u);
    EXPECT_FALSE(created.returns_rows);
    EXPECT_EQ(run_ok(engine, "INSERT INTO t VALUES (1), (2), (3)").affected_rows, 3u);
    // SQLite keeps reporting the last INSERT's count after DDL; this statement changed nothing.
    EXPECT_EQ(run_ok(engine, "CREATE TABLE u(y)").affected_rows, 0u);
    EXPECT_EQ(run_ok(engine, "UPDATE t SET x = x + 1 WHERE x > 1").affected_rows, 2u);
    EXPECT_EQ(run_ok(engine, "DELETE FROM t WHERE x > 100").affected_rows, 0u);
    auto none = run_ok(engine, "SELECT x FROM t WHERE x > 100");
    EXPECT_TRUE(none.returns_rows);
    EXPECT_EQ(none.columns, std::vector<std::string>{"x"});
    EXPECT_TRUE(none.rows.empty());
    EXPECT_TRUE(summary(none).starts_with("0 rows \u00B7"));
}

// BEGIN and ROLLBACK run like any statement, and the rollback undoes the insert. COMMIT outside a
// transaction returns SQLite's own error.
TEST(SqliteExecute, TransactionsAreOrdinaryStatements) {
    auto engine = open_memory();
    run_ok(engine, "CREATE TABLE t(x)");
    run_ok(engine, "BEGIN");
    run_ok(engine, "INSERT INTO t VALUES (1)");
    run_ok(engine, "ROLLBACK");
    EXPECT_EQ(run_ok(engine, "SELECT count(*) FROM t").rows[0][0], CellValue{std::int64_t{0}});
    EXPECT_EQ(run_error(engine, "COMMIT"), "cannot commit - no transaction is active");
}

// Exactly 1000 rows fit without truncation. A 1001st row keeps rows 1 to 1000, sets truncated and
// adds "+" to the summary.
TEST(SqliteLimits, ThousandRowsAndTruncation) {
    auto engine = open_memory();
    auto exact = run_ok(engine, counting_cte(1000) + "SELECT i FROM n");
    EXPECT_EQ(exact.rows.size(), 1000u);
    EXPECT_FALSE(exact.truncated);
    auto more = run_ok(engine, counting_cte(1001) + "SELECT i FROM n");
    EXPECT_EQ(more.rows.size(), 1000u);
    EXPECT_TRUE(more.truncated);
    EXPECT_TRUE(summary(more).starts_with("1000 rows+ \u00B7 "));
    EXPECT_EQ(more.rows.back()[0], CellValue{std::int64_t{1000}});
}

// With 200 columns the result stops at 500 rows, well under the 1000-row cap, so wider results are
// cut earlier.
TEST(SqliteLimits, TwoHundredColumnsStopAtFiveHundredRows) {
    auto engine = open_memory();
    std::string select = "SELECT i";
    for (int c = 1; c < 200; ++c) select += ", i AS c" + std::to_string(c);
    auto result = run_ok(engine, counting_cte(600) + select + " FROM n");
    EXPECT_EQ(result.columns.size(), 200u);
    EXPECT_EQ(result.rows.size(), 500u);
    EXPECT_TRUE(result.truncated);
}

// 512 texts of 16384 bytes, 8388608 bytes in all, fit exactly. A 513th row sets truncated and is
// dropped, and each kept text is exactly kMaxTextBytes long.
TEST(SqliteLimits, LargeTextsStopAtTheByteBudget) {
    auto engine = open_memory();
    auto at_limit = run_ok(engine, counting_cte(512) + "SELECT printf('%.*c', 16384, 'x') FROM n");
    EXPECT_EQ(at_limit.rows.size(), 512u);
    EXPECT_FALSE(at_limit.truncated);
    auto over = run_ok(engine, counting_cte(513) + "SELECT printf('%.*c', 16384, 'x') FROM n");
    EXPECT_EQ(over.rows.size(), 512u);
    EXPECT_TRUE(over.truncated);
    EXPECT_EQ(std::get<std::string>(over.rows[0][0]).size(), kMaxTextBytes);
}

TEST(SqliteLimits, LongTextIsCutAtACharacterBoundary) {
    auto engine = open_memory();
    // 16383 ASCII bytes, then a two-byte character straddling byte 16384.
    auto result = run_ok(engine, "SELECT printf('%.*c', 16383, 'a') || 'é', printf('%.*c', 100000, 'b'), zeroblob(1048576)");
    const auto& cut = std::get<std::string>(result.rows[0][0]);
    EXPECT_EQ(cut, std::string(16383, 'a') + std::string(kTruncatedSuffix));
    const auto& long_text = std::get<std::string>(result.rows[0][1]);
    EXPECT_EQ(long_text, std::string(kMaxTextBytes, 'b') + std::string(kTruncatedSuffix));
    EXPECT_EQ(display_text(result.rows[0][2]), "\u00AB1048576 bytes\u00BB");
}

TEST(SqliteInterrupt, StopsARunningStatementWithInterrupted) {
    auto engine = open_memory();
    auto handle = sqlite_cancel_handle(engine);
    // A second thread interrupts after 50 ms, long before the four-billion-row count could end,
    // and the statement fails with "interrupted". The join comes before the outcome is read.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        interrupt_sqlite(*handle);
    });
    auto outcome = execute_sqlite(engine, counting_cte(4000000000) + "SELECT count(*) FROM n");
    canceller.join();
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), "interrupted");
}

TEST(SqliteInterrupt, ACancelBeforeTheFirstStepStillStopsTheStatement) {
    auto engine = open_memory();
    auto handle = sqlite_cancel_handle(engine);
    // An interrupt issued before the statement starts still stops it.
    interrupt_sqlite(*handle);
    auto outcome = execute_sqlite(engine, counting_cte(4000000000) + "SELECT count(*) FROM n");
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(outcome.error(), "interrupted");
}

TEST(SqliteInterrupt, ALateCancelDoesNotHitTheNextStatement) {
    auto engine = open_memory();
    auto handle = sqlite_cancel_handle(engine);
    run_ok(engine, "SELECT 1");
    // An interrupt after its statement has ended does not carry over: the next count runs to
    // 100000.
    interrupt_sqlite(*handle);  // the statement it was meant for has ended
    EXPECT_EQ(run_ok(engine, counting_cte(100000) + "SELECT count(*) FROM n").rows[0][0],
              CellValue{std::int64_t{100000}});
}

TEST(SqliteInterrupt, InterruptingAClosedConnectionDoesNothing) {
    std::shared_ptr<SqliteInterrupt> handle;
    {
        auto engine = open_memory();
        handle = sqlite_cancel_handle(engine);
    }
    // Once the engine is destroyed, the handle's db is null and interrupting through it does
    // nothing, so a handle may outlive its engine.
    EXPECT_EQ(handle->db, nullptr);
    interrupt_sqlite(*handle);
}

}  // namespace
}  // namespace dbc
