// Value conversion and statement trimming, without a server.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engines/mysql/mysql_connection.h"
#include "engines/mysql/mysql_engine.h"
#include "engines/mysql/mysql_values.h"

namespace dbc {
namespace {

TEST(MysqlValues, IntegerTextParsesOnlyWholeSignedDecimals) {
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
    };
    const Case cases[] = {
        {"42", 42},
        {"-7", -7},
        {"+7", 7},
        {"0042", 42},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1.0", std::nullopt},
        {"12x", std::nullopt},
    };
    for (const auto& c : cases) {
        std::int64_t value = 0;
        // The parsed number is written through the reference. The bool reports whether the whole
        // text was a valid signed decimal that fits in int64.
        bool parsed = parse_mysql_integer(c.text, value);
        EXPECT_EQ(parsed, c.expected.has_value()) << c.text;
        // value is compared only when parsing succeeded, because it is not meaningful after a
        // failure.
        if (parsed && c.expected) {
            EXPECT_EQ(value, *c.expected) << c.text;
        }
    }
}

TEST(MysqlValues, FloatTextParsesDecimalExponentAndSpecialWords) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"0.1", 0.1},   {"1e300", 1e300}, {"-2.5", -2.5},   {"+1.5", 1.5},     {".5", 0.5},
        {"3", 3.0},     {"1E-7", 1e-7},   {"inf", inf},     {"-Infinity", -inf}, {"INF", inf},
        {"1e400", inf}, {"", std::nullopt}, {"abc", std::nullopt}, {"1e", std::nullopt},
        {"1.0x", std::nullopt}, {"+-1", std::nullopt}, {" 1", std::nullopt},
    };
    for (const auto& c : cases) {
        double value = 0;
        bool parsed = parse_mysql_float(c.text, value);
        EXPECT_EQ(parsed, c.expected.has_value()) << c.text;
        // "1e400" overflows to infinity and is accepted, while "1e" with no exponent digits is
        // rejected.
        if (parsed && c.expected) {
            EXPECT_EQ(value, *c.expected) << c.text;
        }
    }
    // NaN is checked on its own because NaN never compares equal, so EXPECT_EQ would always fail
    // on it.
    double value = 0;
    ASSERT_TRUE(parse_mysql_float("NaN", value));
    EXPECT_TRUE(std::isnan(value));
    ASSERT_TRUE(parse_mysql_float("nan", value));
    EXPECT_TRUE(std::isnan(value));
}

// Adapts a string_view to the pointer-and-length form that mysql_text_cell takes.
CellValue text_cell(std::string_view bytes, unsigned type) { return mysql_text_cell(bytes.data(), bytes.size(), type); }

TEST(MysqlValues, ReceivedBytesBecomeCellsByColumnType) {
    // A null pointer stands for SQL NULL whatever the column type is.
    EXPECT_EQ(mysql_text_cell(nullptr, 0, MYSQL_TYPE_LONG), CellValue(NullCell{}));
    EXPECT_EQ(text_cell("-12", MYSQL_TYPE_LONG), CellValue(std::int64_t{-12}));
    EXPECT_EQ(text_cell("2024", MYSQL_TYPE_YEAR), CellValue(std::int64_t{2024}));
    EXPECT_EQ(text_cell("7", MYSQL_TYPE_INT24), CellValue(std::int64_t{7}));
    // An integer column whose text does not parse stays Text instead of failing.
    EXPECT_EQ(text_cell("12x", MYSQL_TYPE_LONG), CellValue(std::string("12x")));
    // The unsigned maximum overflows int64, so the exact text is kept.
    EXPECT_EQ(text_cell("18446744073709551615", MYSQL_TYPE_LONGLONG), CellValue(std::string("18446744073709551615")));
    EXPECT_EQ(text_cell("0.25", MYSQL_TYPE_FLOAT), CellValue(0.25));
    // A float column whose text does not parse also stays text.
    EXPECT_EQ(text_cell("oops", MYSQL_TYPE_DOUBLE), CellValue(std::string("oops")));
    // Other types keep the exact text, even when it looks like a number.
    EXPECT_EQ(text_cell("12.50", MYSQL_TYPE_NEWDECIMAL), CellValue(std::string("12.50")));
    EXPECT_EQ(text_cell("12", MYSQL_TYPE_VAR_STRING), CellValue(std::string("12")));
    // Bytes that are not UTF-8 are counted, whatever the column says.
    EXPECT_EQ(text_cell(std::string_view("\xFF\x00", 2), MYSQL_TYPE_BLOB), CellValue(ByteCount{2}));
    // Even an integer column gets a byte count when its bytes are not UTF-8.
    EXPECT_EQ(text_cell(std::string_view("1\xFF", 2), MYSQL_TYPE_LONG), CellValue(ByteCount{2}));
    EXPECT_EQ(text_cell("h\xC3\xA9", MYSQL_TYPE_BLOB), CellValue(std::string("h\xC3\xA9")));
}

TEST(MysqlValues, LongTextIsTruncated) {
    std::string long_text(20000, 'a');
    auto cell = text_cell(long_text, MYSQL_TYPE_BLOB);
    // Index 3 is the std::string alternative of the cell variant, which std::get reads on the next
    // line.
    ASSERT_EQ(cell.index(), 3u);
    // Exactly 16384 bytes are kept, followed by a truncation marker.
    EXPECT_EQ(std::get<std::string>(cell), std::string(16384, 'a') + "\u2026 [truncated]");
}

TEST(MysqlValues, TypedNumbers) {
    EXPECT_EQ(mysql_signed_cell(-5), CellValue(std::int64_t{-5}));
    EXPECT_EQ(mysql_unsigned_cell(9223372036854775807ull), CellValue(std::int64_t{9223372036854775807}));
    // One more than the int64 maximum no longer fits, so it becomes decimal text.
    EXPECT_EQ(mysql_unsigned_cell(9223372036854775808ull), CellValue(std::string("9223372036854775808")));
    EXPECT_EQ(mysql_unsigned_cell(18446744073709551615ull), CellValue(std::string("18446744073709551615")));
    EXPECT_EQ(mysql_float_cell(0.5f), CellValue(0.5));
    // The float is widened to double, which does not equal the double literal 0.1.
    EXPECT_EQ(mysql_float_cell(0.1f), CellValue(static_cast<double>(0.1f)));
    EXPECT_EQ(mysql_double_cell(1e300), CellValue(1e300));
}

MYSQL_TIME make_time(unsigned year, unsigned month, unsigned day, unsigned hour, unsigned minute, unsigned second,
                     unsigned long micros, bool neg = false) {
    MYSQL_TIME t{};
    // The comma operator chains the assignments into one statement.
    t.year = year, t.month = month, t.day = day, t.hour = hour, t.minute = minute, t.second = second;
    t.second_part = micros;
    t.neg = neg;
    return t;
}

TEST(MysqlValues, TypedDateTimeText) {
    // With no time of day and no fraction, only the date is written.
    EXPECT_EQ(mysql_datetime_text(make_time(2024, 3, 9, 0, 0, 0, 0)), "2024-03-09");
    // Years are zero-padded to four digits.
    EXPECT_EQ(mysql_datetime_text(make_time(999, 1, 2, 3, 4, 5, 0)), "0999-01-02 03:04:05");
    // Fractions are written as six digits, so 120 microseconds becomes .000120.
    EXPECT_EQ(mysql_datetime_text(make_time(2024, 12, 31, 23, 59, 59, 120)), "2024-12-31 23:59:59.000120");
    EXPECT_EQ(mysql_datetime_text(make_time(2024, 1, 1, 0, 0, 0, 1)), "2024-01-01 00:00:00.000001");
}

TEST(MysqlValues, TypedTimeIntervalText) {
    EXPECT_EQ(mysql_time_interval_text(make_time(0, 0, 0, 0, 0, 0, 0)), "00:00:00");
    EXPECT_EQ(mysql_time_interval_text(make_time(0, 0, 0, 838, 59, 59, 0, true)), "-838:59:59");
    // Days are folded into hours: 2 × 24 + 3 = 51.
    EXPECT_EQ(mysql_time_interval_text(make_time(0, 0, 2, 3, 4, 5, 0)), "51:04:05");
    // The neg flag adds a leading minus, and hours are padded to two digits.
    EXPECT_EQ(mysql_time_interval_text(make_time(0, 0, 0, 1, 2, 3, 500000, true)), "-01:02:03.500000");
}

TEST(MysqlStatementText, BlankStatementIsEmptyResultWithoutServer) {
    // A default engine has no connection, so any attempt to reach the server would fail the test.
    // The blank text here includes a non-ASCII space.
    MysqlEngine engine;  // no connection at all: the server must not be contacted
    auto result = execute_mysql(engine, " \n\u3000\t");
    ASSERT_TRUE(result.ok());
    EXPECT_FALSE(result->returns_rows);
    EXPECT_FALSE(result->affected_rows.has_value());
    EXPECT_EQ(result->elapsed_ms, 0.0);
    // The summary of a blank statement reports zero rows affected and zero milliseconds.
    EXPECT_EQ(summary(result.value()), "0 rows affected \u00B7 0.0 ms");
}

TEST(MysqlOptions, EmptyHostAndPortTakeDefaults) {
    ConnectRequest request;
    request.engine = EngineKind::MySQL;
    auto options = mysql_options_from(request);
    // An empty host falls back to "localhost", and port 0 falls back to 3306.
    EXPECT_EQ(options.host, "localhost");
    EXPECT_EQ(options.port, 3306);
    request.host = "db.example";
    request.port = 3307;
    request.user = "u";
    options = mysql_options_from(request);
    EXPECT_EQ(options.host, "db.example");
    EXPECT_EQ(options.port, 3307);
    EXPECT_EQ(options.user, "u");
    // No database was requested, so the options carry none.
    EXPECT_TRUE(options.database.empty());
}

}  // namespace
}  // namespace dbc
