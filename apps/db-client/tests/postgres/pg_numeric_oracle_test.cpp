// The server is the oracle for NUMERIC: our decoding of the binary value must equal the
// server's own text of the same value, fetched in the same row.
#include <random>

#include "engines/postgres/pg_numeric.h"
#include "pg_test_support.h"

namespace dbc::test {
namespace {

// Uses a raw libpq connection that does not go through the engine, so the server's text of each
// value comes from PostgreSQL alone.
class PgNumericOracle : public ::testing::Test {
protected:
    void SetUp() override {
        auto env = postgres_env();
        if (!env) GTEST_SKIP() << "PostgreSQL test server not configured";
        const char* keys[] = {"host", "port", "user", "password", "dbname", nullptr};
        const char* values[] = {env->host.c_str(), env->port.c_str(), env->user.c_str(), env->password.c_str(),
                                env->database.c_str(), nullptr};
        // expand_dbname is 0, so the dbname value is never parsed as a connection string.
        conn_ = PQconnectdbParams(keys, values, 0);
        ASSERT_EQ(PQstatus(conn_), CONNECTION_OK) << PQerrorMessage(conn_);
    }
    void TearDown() override { PQfinish(conn_); }

    // Runs a SELECT of (numeric, its text) in binary format and compares every row in full.
    std::size_t compare_all(const std::string& sql, const std::string& context) {
        // The last argument requests binary results for every column. Column 0 is the binary
        // NUMERIC, and column 1, the text cast, arrives as its plain bytes.
        PGresult* result = PQexecParams(conn_, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1);
        EXPECT_EQ(PQresultStatus(result), PGRES_TUPLES_OK) << PQresultErrorMessage(result);
        std::size_t compared = 0;
        for (int row = 0; row < PQntuples(result); ++row) {
            // Lengths come from PQgetlength because binary values can hold zero bytes.
            std::string_view bytes(PQgetvalue(result, row, 0), static_cast<std::size_t>(PQgetlength(result, row, 0)));
            std::string expected(PQgetvalue(result, row, 1), static_cast<std::size_t>(PQgetlength(result, row, 1)));
            auto decoded = decode_pg_numeric(bytes);
            EXPECT_TRUE(decoded.ok()) << expected << ": " << decoded.error();
            // Stops at the first mismatch, which also leaves compared short so the caller's count
            // check fails too.
            if (!decoded.ok() || decoded.value() != expected) {
                ADD_FAILURE() << "server text " << expected.substr(0, 200) << " decoded as "
                              << (decoded.ok() ? decoded.value().substr(0, 200) : decoded.error()) << " (" << context << ")";
                break;
            }
            ++compared;
        }
        PQclear(result);
        return compared;
    }

    PGconn* conn_ = nullptr;
};

// Covers zeros with scale, negative zero, trailing zeros, the special values, the 9999/10000
// boundary of the digit groups and extreme exponents.
std::vector<std::string> edge_literals() {
    return {"0", "-0", "0.000000", "-0.0000", "1.2300", "1.50", "NaN", "Infinity", "-Infinity", "9999.9999", "10000",
            "0.0001", "0.00001", "-0.5", "1e-1000", "-1e1000", "1e131071", "5e-16383",
            "123456789012345678901234567890.123456789012345678901234567890", "0.000000000000000000000000000001",
            "100000000000000000000000000000000000000", "-99999999999999999999.99999999999999999999"};
}

// Random digits with a random point position, sign and exponent, in the ranges of scale
// 0 to 30 and weights from tiny to huge.
std::string random_literal(std::mt19937_64& random) {
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::string digits;
    const int length = pick(1, 40);
    for (int i = 0; i < length; ++i) digits.push_back(static_cast<char>('0' + pick(0, 9)));
    // The scale is never more than the length, so both substr calls stay in range. Example:
    // "12345" with scale 2 gives "123.45", and scale 5 gives "0.12345" once the empty integer part
    // becomes "0".
    const int scale = pick(0, std::min(30, length));
    std::string literal = pick(0, 1) ? "-" : "";
    literal += digits.substr(0, static_cast<std::size_t>(length - scale));
    if (literal.empty() || literal == "-") literal += "0";
    if (scale > 0) literal += "." + digits.substr(static_cast<std::size_t>(length - scale));
    // Half the picks add an exponent: 0 picks a wide range, 1 a narrow one, and 2 and 3 leave the
    // literal as it is.
    switch (pick(0, 3)) {
        case 0: literal += "e" + std::to_string(pick(-400, 400)); break;
        case 1: literal += "e" + std::to_string(pick(-20, 20)); break;
        default: break;
    }
    return literal;
}

TEST_F(PgNumericOracle, DecodedNumericsEqualTheServersText) {
    // The seed goes into the failure context, so that a failing run can be repeated.
    const auto seed = std::random_device{}();
    std::mt19937_64 random(seed);
    std::vector<std::string> literals = edge_literals();
    while (literals.size() < 4000) literals.push_back(random_literal(random));
    std::string sql = "SELECT v, v::text FROM (VALUES ";
    // All 4000 literals go into one VALUES list, each cast to numeric, so a single query compares
    // them.
    for (std::size_t i = 0; i < literals.size(); ++i) sql += (i ? ", " : "") + std::string("('") + literals[i] + "'::numeric)";
    sql += ") AS t(v)";
    std::size_t compared = compare_all(sql, "seed " + std::to_string(seed));
    EXPECT_EQ(compared, literals.size());
}

TEST_F(PgNumericOracle, ServerComputedValuesWithEveryScale) {
    // 31 scales times 30 random values gives 930 rows, each rounded to its scale by the server.
    EXPECT_EQ(compare_all("SELECT v, v::text FROM (SELECT round(((random() - 0.5) * 10 ^ (random() * 60 - 30)::int)::numeric, s) "
                          "AS v FROM generate_series(0, 30) s, generate_series(1, 30)) t",
                          "server random"),
              930u);
}

}  // namespace
}  // namespace dbc::test
