// Every row of the type table, read back from the real server in binary format.
#include "pg_test_support.h"

namespace dbc::test {
namespace {

using PgTypes = PgSchemaTest;

// One probe for the scalar and array tables: an expression spliced after SELECT, and the cell the
// engine must return for it. CellValue is a std::variant, so equality also compares the held
// alternative. A bool must therefore come back as std::string("true"), every integer width as
// std::int64_t, and both float widths as double.
struct Case {
    std::string expression;
    CellValue expected;
};

// Unwraps a text cell so tests can measure or slice it. Any other alternative, NullCell included,
// becomes a marker string that simply fails the later comparisons, so nothing throws
// std::bad_variant_access.
std::string text_of(const CellValue& cell) { return std::holds_alternative<std::string>(cell) ? std::get<std::string>(cell) : "<not text>"; }

// Integers of every width widen to int64, and float4 widens to double. That is why 0.1::float4 is
// expected as static_cast<double>(0.1f) and not 0.1. Numeric stays text with its scale, so
// numeric(10,6) turns -0.00012 into -0.000120, and bytea yields only its byte count. A BC date
// uses astronomical years: 44 BC becomes -0043.
TEST_F(PgTypes, ScalarValuesBecomeTheirCells) {
    // Fractions of a second get three digits when they fit milliseconds (.5 gives .500, .99 gives
    // .990) and six otherwise (.000100). Timestamptz is shown in UTC with an explicit +00:00, so
    // 14:00+02 reads 12:00. Decoded types give NullCell for NULL, while undecoded ones show their
    // name even when NULL.
    const std::vector<Case> cases = {
        {"true", std::string("true")},
        {"false", std::string("false")},
        {"NULL::bool", NullCell{}},
        {"(-32768)::int2", std::int64_t{-32768}},
        {"2147483647::int4", std::int64_t{2147483647}},
        {"(-9223372036854775808)::int8", std::int64_t(INT64_MIN)},
        {"NULL::int8", NullCell{}},
        {"1.5::float4", 1.5},
        {"0.1::float4", static_cast<double>(0.1f)},
        {"'-Infinity'::float8", -std::numeric_limits<double>::infinity()},
        {"0.1::float8", 0.1},
        {"1.50::numeric", std::string("1.50")},
        {"'NaN'::numeric", std::string("NaN")},
        {"'Infinity'::numeric", std::string("Infinity")},
        {"'-Infinity'::numeric", std::string("-Infinity")},
        {"(-0.00012)::numeric(10,6)", std::string("-0.000120")},
        {"123456789012345678901234567890.000000001::numeric", std::string("123456789012345678901234567890.000000001")},
        {"NULL::numeric", NullCell{}},
        {"'héllo'::text", std::string("h\u00e9llo")},
        {"'ab'::varchar(5)", std::string("ab")},
        {"'ab'::char(4)", std::string("ab  ")},
        {"'pg'::name", std::string("pg")},
        {"NULL::text", NullCell{}},
        {"'\\x010203'::bytea", ByteCount{3}},
        {"''::bytea", ByteCount{0}},
        {"NULL::bytea", NullCell{}},
        {"'{\"b\": 1, \"a\": [true, null], \"c\": {\"z\": \"x\", \"y\": 2.5}}'::json",
         std::string(R"({"b":1,"a":[true,null],"c":{"z":"x","y":2.5}})")},
        // json keeps duplicates as sent: the first position wins, the last value wins.
        {"'{\"k\": 1, \"j\": 2, \"k\": 3}'::json", std::string(R"({"k":3,"j":2})")},
        // jsonb orders keys its own way (shorter first) and we keep that order.
        {"'{\"bb\": 1, \"a\": 2}'::jsonb", std::string(R"({"a":2,"bb":1})")},
        {"'\"caf\u00e9\"'::jsonb", std::string("\"caf\u00e9\"")},
        {"NULL::jsonb", NullCell{}},
        {"'A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A11'::uuid", std::string("a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11")},
        {"'2024-02-29'::date", std::string("2024-02-29")},
        {"'1999-12-31'::date", std::string("1999-12-31")},
        {"'0044-03-15 BC'::date", std::string("-0043-03-15")},
        {"'infinity'::date", std::string("infinity")},
        {"NULL::date", NullCell{}},
        {"'13:04:05'::time", std::string("13:04:05")},
        {"'13:04:05.5'::time", std::string("13:04:05.500")},
        {"'13:04:05.123456'::time", std::string("13:04:05.123456")},
        {"'24:00:00'::time", std::string("24:00:00")},
        {"'2024-05-01 12:00:00'::timestamp", std::string("2024-05-01 12:00:00")},
        {"'1970-01-01 00:00:00.000001'::timestamp", std::string("1970-01-01 00:00:00.000001")},
        {"'1900-03-01 23:59:59.99'::timestamp", std::string("1900-03-01 23:59:59.990")},
        {"'-infinity'::timestamp", std::string("-infinity")},
        {"'2024-05-01 12:00:00.25+00'::timestamptz", std::string("2024-05-01T12:00:00.250+00:00")},
        {"'2024-05-01 14:00:00+02'::timestamptz", std::string("2024-05-01T12:00:00+00:00")},
        {"'2024-05-01 12:00:00.000100+00'::timestamptz", std::string("2024-05-01T12:00:00.000100+00:00")},
        {"NULL::timestamptz", NullCell{}},
        // Types without a decoder show their name, NULL or not.
        {"'1 day'::interval", std::string("<interval: binary value>")},
        {"NULL::interval", std::string("<interval: binary value>")},
        {"'1.2.3.4'::inet", std::string("<inet: binary value>")},
        {"42::oid", std::string("<oid: binary value>")},
        {"'x'::\"char\"", std::string("<char: binary value>")},
        {"'12:00+01'::timetz", std::string("<timetz: binary value>")},
        {"int4range(1, 5)", std::string("<int4range: binary value>")},
        {"12.5::money", std::string("<money: binary value>")},
    };
    // Each expression runs as its own one-row, one-column query through cell(). It is streamed
    // into the message, so a mismatch names its case. EXPECT_EQ is non-fatal, so later cases still
    // run.
    for (const auto& c : cases) EXPECT_EQ(cell("SELECT " + c.expression), c.expected) << c.expression;
}

// User-defined types have no fixed OID, so their names must come from pg_type. Enums and
// composites show that name with the no-decoder marker. A domain value is decoded as its base
// type.
TEST_F(PgTypes, UserDefinedTypesAreNamedFromPgType) {
    must_run("CREATE TYPE mood AS ENUM ('sad', 'happy')");
    must_run("CREATE DOMAIN positive AS int4 CHECK (VALUE > 0)");
    must_run("CREATE TYPE pair AS (a int4, b text)");
    EXPECT_EQ(cell("SELECT 'happy'::mood"), CellValue(std::string("<mood: binary value>")));
    // A NULL of an undecoded user type is still labelled by name, as for built-in interval.
    EXPECT_EQ(cell("SELECT NULL::mood"), CellValue(std::string("<mood: binary value>")));
    // The server describes a domain column by its base type.
    EXPECT_EQ(cell("SELECT 5::positive"), CellValue(std::int64_t{5}));
    EXPECT_EQ(cell("SELECT ROW(1, 'x')::pair"), CellValue(std::string("<pair: binary value>")));
    // Unlike the scalar domain, an array of the domain keeps the domain's own name, both in the
    // array label and as the element type.
    EXPECT_EQ(cell("SELECT ARRAY['sad', 'happy']::mood[]"), CellValue(std::string("<mood[]: unsupported array element type mood>")));
    EXPECT_EQ(cell("SELECT ARRAY[3::positive]"), CellValue(std::string("<positive[]: unsupported array element type positive>")));
    // Once cached, the type is still named right.
    EXPECT_EQ(cell("SELECT 'sad'::mood"), CellValue(std::string("<mood: binary value>")));
}

// Elements are joined into one text, with numbers bare and strings and temporal values JSON-quoted
// with escapes. NULL elements appear as NULL, and json elements are inlined compactly. Floats
// never use an exponent, so 1e21 gives 1000000000000000000000 and 1e-7 gives 0.0000001. int2vector
// decodes like int2[], but oidvector does not, because oid has no decoder.
TEST_F(PgTypes, ArraysOfEveryElementType) {
    const std::vector<Case> cases = {
        {"ARRAY[1, NULL, -3]::int4[]", std::string("[1, NULL, -3]")},
        {"'{}'::int4[]", std::string("[]")},
        {"NULL::int4[]", NullCell{}},
        {"ARRAY[true, false]", std::string("[true, false]")},
        {"ARRAY[1, -2]::int2[]", std::string("[1, -2]")},
        {"ARRAY[9223372036854775807]::int8[]", std::string("[9223372036854775807]")},
        {"ARRAY[1.5, 0.1, 3, 1e21, 'NaN', '-Infinity']::float8[]",
         std::string("[1.5, 0.1, 3, 1000000000000000000000, NaN, -inf]")},
        {"ARRAY[0.1, 1e-7]::float4[]", std::string("[0.1, 0.0000001]")},
        {"ARRAY['a', 'b\"c', NULL, E'\\n']::text[]", std::string(R"(["a", "b\"c", NULL, "\n"])")},
        {"ARRAY['x']::varchar[]", std::string(R"(["x"])")},
        {"ARRAY['x']::char(2)[]", std::string(R"(["x "])")},
        {"ARRAY['n']::name[]", std::string(R"(["n"])")},
        {"ARRAY['2024-01-02']::date[]", std::string(R"(["2024-01-02"])")},
        {"ARRAY['01:02:03.5']::time[]", std::string(R"(["01:02:03.500"])")},
        {"ARRAY['2024-01-02 03:04:05']::timestamp[]", std::string(R"(["2024-01-02 03:04:05"])")},
        {"ARRAY['2024-01-02 03:04:05+00']::timestamptz[]", std::string(R"(["2024-01-02T03:04:05+00:00"])")},
        {"ARRAY[1.50, 'NaN']::numeric[]", std::string("[1.50, NaN]")},
        {"ARRAY['a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11']::uuid[]", std::string(R"(["a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"])")},
        {"ARRAY['{\"b\": 1, \"a\": 2}']::json[]", std::string(R"([{"b":1,"a":2}])")},
        {"ARRAY['[1, \"x\"]']::jsonb[]", std::string(R"([[1,"x"]])")},
        {"ARRAY[[1, 2], [3, 4]]::int4[]", std::string("<int4[]: 2-dimensional array unsupported>")},
        {"ARRAY['1 day']::interval[]", std::string("<interval[]: unsupported array element type interval>")},
        {"ARRAY['\\x01']::bytea[]", std::string("<bytea[]: unsupported array element type bytea>")},
        {"'1 2 -3'::int2vector", std::string("[1, 2, -3]")},
        {"'1 2'::oidvector", std::string("<oidvector: unsupported array element type oid>")},
    };
    // As in the scalar test, every array case is checked even after an earlier one fails.
    for (const auto& c : cases) EXPECT_EQ(cell("SELECT " + c.expression), c.expected) << c.expression;
}

// The count limit is checked before decoding. 100001 elements give only a marker quoting both
// numbers, while exactly 100000 are decoded.
TEST_F(PgTypes, ArrayElementLimitIsOneHundredThousand) {
    EXPECT_EQ(cell("SELECT array_agg(g) FROM generate_series(1, 100001) g"),
              CellValue(std::string("<int4[]: 100001 elements exceeds display limit of 100000>")));
    // Each element is a single digit followed by a separator, about 300000 bytes in all, so the
    // length cap must cut the text. The closing bracket then comes before the truncation mark.
    std::string decoded = text_of(cell("SELECT array_agg(g % 10) FROM generate_series(1, 100000) g"));
    // rfind lands at size minus the suffix length only when the suffix is the very last thing in
    // the text.
    EXPECT_EQ(decoded.rfind("]\u2026 [truncated]"), decoded.size() - std::string("]\u2026 [truncated]").size());
}

TEST_F(PgTypes, ArrayOutputCapNeverSplitsACharacter) {
    // 3-byte characters: the cap of 16368 bytes falls inside an element and between characters.
    std::string text = text_of(cell("SELECT array_agg(repeat('\u20ac', 100)) FROM generate_series(1, 100)"));
    // The array suffix is 16 bytes: the bracket, a three-byte ellipsis, and the 12 bytes of "
    // [truncated]". Together with a body of at most 16368 bytes, that keeps the whole cell within
    // 16384.
    const std::string suffix = "]\u2026 [truncated]";
    ASSERT_GT(text.size(), suffix.size());
    EXPECT_LE(text.size(), 16384u);
    EXPECT_EQ(text.substr(text.size() - suffix.size()), suffix);
    std::string body = text.substr(0, text.size() - suffix.size());
    EXPECT_LE(body.size(), 16368u);
    // The body must come within 3 bytes of the cap without exceeding it. Only a cut that backs off
    // to the last whole character meets both bounds, and is_valid_utf8 confirms no sequence was
    // split.
    EXPECT_GT(body.size(), 16368u - 3);
    EXPECT_TRUE(is_valid_utf8(body));
    // The body still begins with the first element's bracket and quote, so only the end was cut.
    EXPECT_EQ(body.substr(0, 2), "[\"");
}

TEST_F(PgTypes, LongTextIsTruncatedAtACharacterBoundary) {
    // The text is 16383 ASCII bytes plus ten two-byte é, 16403 bytes in all. A cut at 16384 would
    // split the first é, so the text stops at 16383 bytes and gets the suffix.
    std::string text = text_of(cell("SELECT repeat('a', 16383) || repeat('\u00e9', 10)"));
    EXPECT_EQ(text, std::string(16383, 'a') + "\u2026 [truncated]");
    // to_json gives 20002 ASCII bytes, so the cut is exactly 16384 bytes plus the suffix.
    std::string json = text_of(cell("SELECT to_json(repeat('b', 20000))"));
    EXPECT_EQ(json.size(), 16384 + std::string("\u2026 [truncated]").size());
    // A numeric of 20001 digits is a text like any other.
    EXPECT_EQ(text_of(cell("SELECT 1e20000::numeric")), "1" + std::string(16383, '0') + "\u2026 [truncated]");
}

// A single row mixes decoders. The quoted alias keeps its case, a NULL float8 becomes NullCell,
// '\x00' becomes ByteCount{1}, and the SELECT is flagged as returning rows.
TEST_F(PgTypes, ColumnNamesAndMixedRow) {
    QueryResult result = must_run("SELECT 1 AS id, 'x' AS \"Label\", NULL::float8 AS score, '\\x00'::bytea AS raw");
    EXPECT_TRUE(result.returns_rows);
    EXPECT_EQ(result.columns, (std::vector<std::string>{"id", "Label", "score", "raw"}));
    ASSERT_EQ(result.rows.size(), 1u);
    EXPECT_EQ(result.rows[0], (Row{std::int64_t{1}, std::string("x"), NullCell{}, ByteCount{1}}));
}

}  // namespace
}  // namespace dbc::test
