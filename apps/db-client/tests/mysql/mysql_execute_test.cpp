// Statements against the real server: value conversion, multi-statement texts, limits, errors.
#include <gtest/gtest.h>

#include <string>

#include "mysql/mysql_test_database.h"

namespace dbc::test {
namespace {

using MysqlExecute = MysqlTest;

CellValue text(std::string s) { return CellValue(std::move(s)); }
CellValue integer(std::int64_t v) { return CellValue(v); }

TEST_F(MysqlExecute, ColumnTypesConvertToCells) {
    run("CREATE TABLE v (i INT, u BIGINT UNSIGNED, d DECIMAL(10,2), db DOUBLE, f FLOAT, vb VARBINARY(10), "
        "vt VARBINARY(10), dt DATE, dtm DATETIME(6), tn TIME, tl TIME(1), j JSON, y YEAR, ti TINYINT, n INT, "
        "s VARCHAR(20))");
    run("INSERT INTO v VALUES (-42, 18446744073709551615, 12.50, 1e300, 0.1, 0xFF00, 'abc', '2024-02-29', "
        "'2024-02-29 13:14:15.000016', '-838:59:59', '100:00:00.5', '{\"a\": [1, 2]}', 2024, -128, NULL, "
        "'h\xC3\xA9llo')");
    auto result = run("SELECT * FROM v");
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_TRUE(result.returns_rows);
    EXPECT_FALSE(result.truncated);
    EXPECT_EQ(result.columns, (std::vector<std::string>{"i", "u", "d", "db", "f", "vb", "vt", "dt", "dtm", "tn", "tl",
                                                        "j", "y", "ti", "n", "s"}));
    // The unsigned maximum does not fit in int64, so it stays text. DECIMAL keeps its exact text.
    // The VARBINARY bytes 0xFF00 are not UTF-8 and become a count of 2, while 'abc' in VARBINARY
    // is valid text. YEAR and TINYINT become integers, and SQL NULL becomes NullCell.
    Row expected = {integer(-42),
                    text("18446744073709551615"),
                    text("12.50"),
                    CellValue(1e300),
                    CellValue(0.1),
                    CellValue(ByteCount{2}),
                    text("abc"),
                    text("2024-02-29"),
                    text("2024-02-29 13:14:15.000016"),
                    text("-838:59:59"),
                    text("100:00:00.5"),
                    text("{\"a\": [1, 2]}"),
                    integer(2024),
                    integer(-128),
                    CellValue(NullCell{}),
                    text("h\xC3\xA9llo")};
    EXPECT_EQ(result.rows[0], expected);
}

TEST_F(MysqlExecute, OnlyTheFirstStatementIsReportedAndTheConnectionStaysUsable) {
    auto result = run("SELECT 1; SELECT 1; SELECT 2");
    // Only the first statement's result is kept, and the other two results are consumed.
    EXPECT_EQ(result.columns, std::vector<std::string>{"1"});
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0], Row{integer(1)});

    // A later statement that fails still leaves the connection ready.
    result = run("SELECT 5 AS five; SELECT * FROM no_such_table");
    // A failure in a later statement does not turn the first statement's result into an error.
    EXPECT_EQ(result.rows, std::vector<Row>{Row{integer(5)}});

    result = run("SELECT 3 AS three");
    EXPECT_EQ(result.columns, std::vector<std::string>{"three"});
    EXPECT_EQ(result.rows, std::vector<Row>{Row{integer(3)}});
}

TEST_F(MysqlExecute, StatementWithoutColumnsReportsAffectedRows) {
    auto created = run("CREATE TABLE t (i INT)");
    EXPECT_FALSE(created.returns_rows);
    // Leading spaces and a trailing newline around the statement do not stop it from counting its
    // affected rows.
    auto inserted = run("  INSERT INTO t VALUES (1), (2), (3)\n");
    EXPECT_FALSE(inserted.returns_rows);
    EXPECT_TRUE(inserted.columns.empty());
    EXPECT_EQ(inserted.affected_rows, std::optional<std::uint64_t>(3));
    // A write followed by a query reports the write.
    auto updated = run("UPDATE t SET i = i + 1 WHERE i > 1; SELECT * FROM t");
    // Rows 2 and 3 match i > 1, which gives 2 affected rows. The SELECT that follows is not
    // reported.
    EXPECT_EQ(updated.affected_rows, std::optional<std::uint64_t>(2));
    EXPECT_FALSE(updated.returns_rows);
    auto empty = run("SELECT * FROM t WHERE i > 100");
    // A SELECT that matches nothing still reports its columns and returns_rows.
    EXPECT_TRUE(empty.returns_rows);
    EXPECT_EQ(empty.columns, std::vector<std::string>{"i"});
    EXPECT_TRUE(empty.rows.empty());
}

TEST_F(MysqlExecute, ErrorsCarryTheLibraryTextAndLeaveTheConnectionUsable) {
    auto missing = execute_mysql(*engine_, "SELECT * FROM no_such_table");
    ASSERT_FALSE(missing.ok());
    // The server qualifies the missing table with the test database's name.
    EXPECT_EQ(missing.error(), "Table '" + name_ + ".no_such_table' doesn't exist");
    auto syntax = execute_mysql(*engine_, "SELEC 1");
    ASSERT_FALSE(syntax.ok());
    EXPECT_NE(syntax.error().find("SQL syntax"), std::string::npos) << syntax.error();
    EXPECT_EQ(run("SELECT 1").rows.size(), 1u);
}

TEST_F(MysqlExecute, RowLimitTruncatesAndTheRestIsDrained) {
    const char* sequence = "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < {}) SELECT n FROM s";
    // Exactly 1000 rows come back untruncated, so reaching the limit exactly does not mark
    // truncation.
    auto exact = run(fmt::format(fmt::runtime(sequence), 1000));
    EXPECT_EQ(exact.rows.size(), 1000u);
    EXPECT_FALSE(exact.truncated);

    auto over = run(fmt::format(fmt::runtime(sequence), 5000));
    EXPECT_EQ(over.rows.size(), 1000u);
    EXPECT_TRUE(over.truncated);
    // The first 1000 rows are kept, so the last row kept is n = 1000.
    EXPECT_EQ(over.rows.back(), Row{integer(1000)});
    // Truncation shows in the summary as a "+" after the row count.
    EXPECT_EQ(summary(over).rfind("1000 rows+ \u00B7 ", 0), 0u);

    // The rows left unread did not stay on the wire.
    EXPECT_EQ(run("SELECT 'next'").rows, std::vector<Row>{Row{text("next")}});
}

TEST_F(MysqlExecute, ByteBudgetStopsLargeTextRows) {
    auto result = run(
        "WITH RECURSIVE s(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM s WHERE n < 513) SELECT REPEAT('a', 16384) FROM s");
    // 512 rows of 16384 bytes carry 8388608 bytes of text. Stopping at 512 of 513 rows, well below
    // the 1000-row limit, shows that a byte budget ended the read.
    EXPECT_EQ(result.rows.size(), 512u);
    EXPECT_TRUE(result.truncated);
}

TEST_F(MysqlExecute, PageOfTableWithBacktickInName) {
    run("CREATE TABLE `we``ird` (i INT)");
    run("INSERT INTO `we``ird` VALUES (1), (2)");
    // quote_backtick makes the name with a backtick usable as an identifier, and OFFSET 1 skips
    // the first of the two rows.
    std::string page = "SELECT * FROM " + quote_backtick(name_) + "." + quote_backtick("we`ird") + " LIMIT 100 OFFSET 1";
    auto result = run(page);
    EXPECT_EQ(result.rows, std::vector<Row>{Row{integer(2)}});
}

}  // namespace
}  // namespace dbc::test
