// The array and numeric decoders on hand-built bytes: the layouts a server never sends.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "engines/postgres/pg_array.h"
#include "engines/postgres/pg_numeric.h"
#include "engines/postgres/pg_statement_text.h"
#include "engines/postgres/pg_values.h"

namespace dbc {
namespace {

using namespace std::string_literals;

// Casts to uint32 first, so a negative value becomes its two's-complement bit pattern (-1 gives ff
// ff ff ff). The four bytes are then emitted most significant first, which is the network byte
// order of PostgreSQL's binary format.
std::string be32(std::int64_t value) {
    auto v = static_cast<std::uint32_t>(value);
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}
// Works like be32 with 16 bits: -1 gives ff ff, and only the low 16 bits of a larger value
// survive.
std::string be16(std::int64_t value) {
    auto v = static_cast<std::uint16_t>(value);
    return {char(v >> 8), char(v)};
}

// Builds a binary NUMERIC: four 16-bit header fields, then one base-10000 digit group per entry.
// count is written as given, not taken from groups, so a header can disagree with the digits that
// follow. Example: numeric(3, 1, 0, 3, {1, 2345, 6780}) with weight 1 is 1×10000 + 2345 +
// 6780/10000, shown at scale 3 as 12345.678.
std::string numeric(int count, int weight, int sign, int scale, std::initializer_list<int> groups) {
    std::string bytes = be16(count) + be16(weight) + be16(sign) + be16(scale);
    for (int g : groups) bytes += be16(g);
    return bytes;
}

// Header of a one-dimensional array, then the given elements (nullopt for NULL).
std::string array1(std::uint32_t element_oid, std::initializer_list<std::optional<std::string>> elements) {
    // Writes the header: one dimension, a zero flags word, the element OID, then the single
    // dimension's length (the element count) and lower bound 1.
    std::string bytes = be32(1) + be32(0) + be32(element_oid) + be32(static_cast<std::int64_t>(elements.size())) + be32(1);
    // Each element is a signed 32-bit length followed by its bytes. A NULL element is length -1
    // with no bytes after it.
    for (const auto& e : elements) bytes += e ? be32(static_cast<std::int64_t>(e->size())) + *e : be32(-1);
    return bytes;
}

// Every array type built here shares the type OID 1000. Only the element OID and name vary, and
// the element OID check and the error texts depend on those.
PgType array_type(std::string name, PgOid element_oid, std::string element_name) {
    return PgType{1000, std::move(name), PgTypeKind::Array, element_oid, std::move(element_name)};
}

// The element OIDs in these descriptors match the 23 and 16 written into the hand-built headers
// below, so only the cases that write another OID fail the match.
const PgType kInt4Array = array_type("_int4", pg_oid::kInt4, "int4");
const PgType kBoolArray = array_type("_bool", pg_oid::kBool, "bool");

// Worked examples: weight -1 puts group 10 at 10/10000 = 0.001. {1, 9999} at weight 0 is 1.9999,
// shown at scale 1 as 1.9, which is cut rather than rounded. Sign 0x4000 is negative, and 0xC000,
// 0xD000 and 0xF000 are the three special values.
TEST(PgNumeric, ExamplesAndSpecialValues) {
    struct Case {
        std::string bytes, text;
    };
    const Case cases[] = {
        {numeric(3, 1, 0, 3, {1, 2345, 6780}), "12345.678"},
        {numeric(1, -1, 0, 3, {10}), "0.001"},
        {numeric(1, 1, 0, 0, {1}), "10000"},
        {numeric(0, 0, 0, 2, {}), "0.00"},
        {numeric(0, 0, 0, 0, {}), "0"},
        {numeric(1, -1, 0x4000, 1, {5000}), "-0.5"},
        {numeric(1, 0, 0x4000, 0, {0}), "0"},  // negative zero shows no sign
        {numeric(1, 0, 0, 2, {1}), "1.00"},
        {numeric(2, 0, 0, 1, {1, 9999}), "1.9"},  // the display scale cuts the digits
        {numeric(0, 0, 0xC000, 0, {}), "NaN"},
        {numeric(0, 0, 0xD000, 0, {}), "Infinity"},
        {numeric(0, 0, 0xF000, 0, {}), "-Infinity"},
    };
    // ASSERT stops at the first case that fails to decode and streams its expected text with the
    // decoder's error.
    for (const auto& c : cases) {
        auto text = decode_pg_numeric(c.bytes);
        ASSERT_TRUE(text.ok()) << c.text << ": " << text.error();
        EXPECT_EQ(text.value(), c.text);
    }
}

// The cases fail in turn because: 7 bytes are shorter than the 8-byte header; the count is read as
// signed 16-bit; two groups are declared but one follows; one trailing byte follows a valid value;
// 0x8000 is not a known sign; and 10000 is above the base-10000 maximum of 9999.
TEST(PgNumeric, MalformedValues) {
    struct Case {
        std::string bytes, error;
    };
    const Case cases[] = {
        {std::string(7, '\0'), "invalid PostgreSQL numeric"},
        {be16(-1) + be16(0) + be16(0) + be16(0), "negative numeric digit count"},
        {numeric(2, 0, 0, 0, {1}), "invalid PostgreSQL numeric length"},
        {numeric(1, 0, 0, 0, {1}) + "x", "invalid PostgreSQL numeric length"},
        {numeric(1, 0, 0x8000, 0, {1}), "invalid PostgreSQL numeric sign"},
        {numeric(1, 0, 0, 0, {10000}), "invalid PostgreSQL numeric digit"},
    };
    for (const auto& c : cases) {
        auto text = decode_pg_numeric(c.bytes);
        ASSERT_FALSE(text.ok()) << c.error;
        EXPECT_EQ(text.error(), c.error);
    }
}

// The cases check, in order: a truncated header; a negative dimension count; a huge dimension
// count, which reports a truncated header; a wrong type kind; a bad element OID or one that does
// not match; trailing bytes after a zero-dimension array; then length and element errors. The last
// three cases show that errors from the numeric, UUID and text decoders surface unchanged. The
// UTF-8 index counts from the start of the failing element, not from the array.
TEST(PgArray, MalformedValues) {
    struct Case {
        PgType type;
        std::string bytes, error;
    };
    // Has an array-shaped header but a Simple kind, so the decoder rejects the type itself.
    const PgType not_array{23, "int4", PgTypeKind::Simple};
    // One int4 element with value 1: four big-endian bytes.
    const std::string int4_1 = be32(1);
    const Case cases[] = {
        {kInt4Array, "\0\0\0"s, "truncated PostgreSQL array header"},
        {kInt4Array, be32(-1) + be32(0) + be32(23), "invalid PostgreSQL array dimensions"},
        {kInt4Array, be32(1) + be32(0) + be32(23) + be32(1), "truncated PostgreSQL array header"},
        {kInt4Array, be32(0x7fffffff) + be32(0) + be32(23), "truncated PostgreSQL array header"},
        {not_array, be32(0) + be32(0) + be32(23), "expected PostgreSQL array type"},
        {kInt4Array, be32(0) + be32(0) + be32(-5), "invalid PostgreSQL array element OID"},
        {kInt4Array, be32(0) + be32(0) + be32(20), "PostgreSQL array element OID does not match its declared type"},
        {kInt4Array, be32(0) + be32(0) + be32(23) + "x", "invalid PostgreSQL empty array length"},
        {kInt4Array, be32(1) + be32(0) + be32(23) + be32(-1) + be32(1), "negative PostgreSQL array length"},
        {kInt4Array, be32(1) + be32(0) + be32(23) + be32(1) + be32(1) + "\0\0"s, "truncated PostgreSQL array element length"},
        {kInt4Array, be32(1) + be32(0) + be32(23) + be32(1) + be32(1) + be32(-2), "negative PostgreSQL array element length"},
        {kInt4Array, be32(1) + be32(0) + be32(23) + be32(1) + be32(1) + be32(4) + "\0\0"s, "truncated PostgreSQL array element"},
        {kInt4Array, array1(23, {"\0\0\1"s}), "invalid int4 array element length"},
        {kInt4Array, array1(23, {int4_1}) + "z", "invalid trailing PostgreSQL array bytes"},
        {kBoolArray, array1(16, {"\2"s}), "invalid PostgreSQL bool array element"},
        {array_type("_float4", pg_oid::kFloat4, "float4"), array1(700, {"\0\0"s}), "invalid float4 array element length"},
        {array_type("_numeric", pg_oid::kNumeric, "numeric"), array1(1700, {"\0"s}), "invalid PostgreSQL numeric"},
        {array_type("_uuid", pg_oid::kUuid, "uuid"), array1(2950, {"short"s}), "invalid UUID length: expected 16 bytes, found 5"},
        {array_type("_text", pg_oid::kText, "text"), array1(25, {"ok"s, "\xff"s}), "invalid utf-8 sequence from index 0"},
    };
    // gtest evaluates the streamed message only when the assertion fails, so text.value() is read
    // only when decoding wrongly succeeded.
    for (const auto& c : cases) {
        auto text = decode_pg_array(c.type, c.bytes);
        ASSERT_FALSE(text.ok()) << c.error << " gave " << text.value();
        EXPECT_EQ(text.error(), c.error);
    }
}

TEST(PgArray, DisplayTextsThatAreValues) {
    // Two dimensions, each of length 1 with lower bound 1, and no element bytes. The display text
    // comes back without a truncation error, so no element is read for this layout.
    std::string two_dimensional = be32(2) + be32(0) + be32(23) + be32(1) + be32(1) + be32(1) + be32(1);
    EXPECT_EQ(decode_pg_array(kInt4Array, two_dimensional).value(), "<int4[]: 2-dimensional array unsupported>");
    // Over the element limit nothing past the header is read, so no elements need to follow.
    std::string huge = be32(1) + be32(0) + be32(23) + be32(100001) + be32(1);
    // 100001 is one more than the limit named in the message.
    EXPECT_EQ(decode_pg_array(kInt4Array, huge).value(), "<int4[]: 100001 elements exceeds display limit of 100000>");
    // A NULL element shows as NULL, and be32(-7) decodes as a signed int4.
    EXPECT_EQ(decode_pg_array(kInt4Array, array1(23, {be32(-7), std::nullopt, be32(3)})).value(), "[-7, NULL, 3]");
}

TEST(PgArray, TailAfterTheCapIsStillChecked) {
    const PgType text_array = array_type("_text", pg_oid::kText, "text");
    std::string long_text(20000, 'a');
    // The 20000-byte first element alone is longer than the display cap.
    auto capped = decode_pg_array(text_array, array1(25, {long_text, "b"s}));
    ASSERT_TRUE(capped.ok());
    // The capped text is exactly 16384 bytes long, even though the input is over 20000 bytes.
    EXPECT_EQ(capped.value().size(), 16384u);
    // The element after the cap ends in a lone UTF-8 lead byte, and it is still rejected even
    // though it is never shown.
    auto bad_tail = decode_pg_array(text_array, array1(25, {long_text, "\xc3"s}));
    ASSERT_FALSE(bad_tail.ok());
}

// Shortest round-trip digits in plain notation, with no exponent even at 1e21. 0.1f gives "0.1",
// not the digits the float would have once widened to double.
TEST(PgValues, FloatTextIsShortestAndPlain) {
    EXPECT_EQ(pg_float_text(1e21), "1000000000000000000000");
    EXPECT_EQ(pg_float_text(0.1), "0.1");
    EXPECT_EQ(pg_float_text(3.0), "3");
    EXPECT_EQ(pg_float_text(0.1f), "0.1");
    EXPECT_EQ(pg_float_text(-2.5e-5), "-0.000025");
}

TEST(PgValues, TimestampsFarFromTheEpoch) {
    // Encodes a signed 64-bit microsecond count big-endian by shifting its unsigned value down
    // from bit 56 to 0. The expectations place 0 at 2000-01-01 00:00:00.
    auto micros = [](std::int64_t v) {
        std::string bytes;
        for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>(static_cast<std::uint64_t>(v) >> shift));
        return bytes;
    };
    EXPECT_EQ(decode_pg_timestamp(micros(-1)).value(), "1999-12-31 23:59:59.999999");
    EXPECT_EQ(decode_pg_timestamptz(micros(0)).value(), "2000-01-01T00:00:00+00:00");
    // INT64_MAX is shown as infinity rather than as a calendar date.
    EXPECT_EQ(decode_pg_timestamp(micros(INT64_MAX)).value(), "infinity");
    EXPECT_EQ(decode_pg_time(micros(-1)).error(), "time value out of range");
    // With true, the first byte is read as the JSONB version, and version 2 is refused. A
    // truncated JSON text is also refused.
    EXPECT_EQ(decode_pg_json("\2{}", true).error(), "unsupported JSONB encoding version 2");
    EXPECT_FALSE(decode_pg_json("{\"a\":", false).ok());
}

}  // namespace
}  // namespace dbc

namespace dbc {
namespace {

// Only a plain read may have its tail cancelled; anything that could change data must run to its end.
TEST(PgStatementText, PlainReadsAreRecognisedConservatively) {
    struct Case {
        const char* sql;
        bool plain;
    };
    const Case cases[] = {
        {"SELECT 1", true},
        {"  -- note\n/* block */ (select * from t)", true},
        {"VALUES (1), (2)", true},
        {"TABLE t", true},
        {"WITH d AS (DELETE FROM t RETURNING *) SELECT * FROM d", false},
        {"INSERT INTO t SELECT 1 RETURNING *", false},
        {"EXPLAIN ANALYZE SELECT 1", false},
        {"/* unterminated SELECT", false},
        {"SELECTED", false},
    };
    // Leading comments and parentheses are skipped, and VALUES and TABLE count as reads. A WITH
    // holding a DELETE, INSERT ... SELECT, EXPLAIN ANALYZE, an unterminated comment and SELECTED
    // (no word boundary) are not plain reads.
    for (const auto& c : cases) EXPECT_EQ(pg_statement_is_plain_read(c.sql), c.plain) << c.sql;
}

}  // namespace
}  // namespace dbc

namespace dbc {
namespace {

// Long ASCII runs are checked a word at a time; a bad byte must still be found at its index,
// whether it falls inside, right after or well past such a run.
TEST(PgText, InvalidUtf8IsFoundAtItsIndexAroundAsciiRuns) {
    struct Case {
        std::string bytes;
        std::size_t bad_index;  // npos: valid
    };
    const std::string ascii16 = "abcdefghijklmnop";
    // Index arithmetic: 16 ASCII + "xyz" puts \x80 at 19. 16 + 2 (é) + 9 puts the incomplete
    // \xe2\x82 at 27, so the index is where the broken sequence starts.
    const Case cases[] = {
        {ascii16, std::string::npos},
        {ascii16 + "\xc3\xa9" + ascii16, std::string::npos},
        {"abcdefg\xff", 7},
        {"abcdefgh\xff", 8},
        {ascii16 + "xyz\x80", 19},
        {ascii16 + "\xc3\xa9" + "abcdefghi\xe2\x82", 27},
    };
    for (const auto& c : cases) {
        auto text = decode_pg_text(c.bytes);
        if (c.bad_index == std::string::npos) {
            ASSERT_TRUE(text.ok()) << c.bytes;
            // Valid input comes back byte for byte unchanged.
            EXPECT_EQ(text.value(), c.bytes);
        } else {
            ASSERT_FALSE(text.ok()) << c.bytes;
            EXPECT_EQ(text.error(), "invalid utf-8 sequence from index " + std::to_string(c.bad_index));
        }
    }
}

}  // namespace
}  // namespace dbc
