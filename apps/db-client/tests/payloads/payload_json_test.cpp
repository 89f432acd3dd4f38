/*
 * Tests the JSON form of operations and actions. operation_to_json and action_to_json write a
 * compact object with a single key, the variant name, holding an object of its fields.
 * operation_from_json and action_from_json parse text back into the variant, or return an error
 * text. The round-trip tests feed the writer's output straight to the reader on text full of
 * characters that need escaping. The reading tests show the other forms the parser accepts, such
 * as positional arrays, omitted optional fields and unknown keys, and check that malformed input
 * is refused with a message naming the problem.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/payload_json.h"

namespace dbc {
namespace {

// Mixes a quote, a backslash, every JSON short escape, two control characters that have no short
// form, DEL, a slash, and non-ASCII letters of two, three and four UTF-8 bytes.
const std::string kHostile = "q\"b\\s\n\t\r\b\f\x01\x1f\x7f/é漢🙂";
// A fixed id, so expected strings can be written out in full.
const std::string kId = "0f8fad5b-d9cb-469f-a165-70867728950e";

TEST(PayloadJson, WritesCompactFormWithOnlyRequiredEscapes) {
    // The output has no spaces, and keys appear in the order shown: connection_id before sql.
    EXPECT_EQ(operation_to_json(op::RunQuery{kId, "SELECT \"a\"\n"}),
              "{\"RunQuery\":{\"connection_id\":\"" + kId + "\",\"sql\":\"SELECT \\\"a\\\"\\n\"}}");
    // An empty optional schema is written as an explicit null, not left out.
    EXPECT_EQ(operation_to_json(op::FocusCatalog{"x", std::nullopt}),
              "{\"FocusCatalog\":{\"connection_id\":\"x\",\"schema\":null}}");
    // The u64 maximum is written out with all its digits, with no exponent or rounding.
    EXPECT_EQ(operation_to_json(op::ExportCsv{"x", 18446744073709551615ull}),
              "{\"ExportCsv\":{\"connection_id\":\"x\",\"result_generation\":18446744073709551615}}");
    // A port of 70000 is written as it is, since the field holds 32 bits, and an empty file_path
    // is written as "".
    EXPECT_EQ(action_to_json(act::AddConnection{"i", "n", "postgres", "h", 70000, "d", "u", ""}),
              "{\"AddConnection\":{\"id\":\"i\",\"name\":\"n\",\"engine\":\"postgres\",\"host\":\"h\",\"port\":70000,"
              "\"database\":\"d\",\"user\":\"u\",\"file_path\":\"\"}}");
    // Control characters: short escapes where JSON has them, lowercase \u00xx otherwise;
    // DEL, "/" and non-ASCII pass through as UTF-8 bytes.
    EXPECT_EQ(action_to_json(act::RemoveQuery{kHostile}),
              "{\"RemoveQuery\":{\"id\":\"q\\\"b\\\\s\\n\\t\\r\\b\\f\\u0001\\u001f\x7f/é漢🙂\"}}");
}

TEST(PayloadJson, InvalidUtf8IsReplacedSoTheTextReadsBack) {
    // A lone 0xff byte is not valid UTF-8. The writer puts the replacement character (bytes EF BF
    // BD) in its place, so the read-back id differs from the input but still parses.
    std::string json = action_to_json(act::RemoveQuery{std::string("a\xff") + "b"});
    auto back = action_from_json(json);
    ASSERT_TRUE(back.ok()) << back.error();
    EXPECT_EQ(std::get<act::RemoveQuery>(back.value()).id, "a\xEF\xBF\xBD" "b");
}

TEST(PayloadJson, EveryOperationRoundTripsWithHostileText) {
    // Covers both forms of schema, generation 0 and the u64 maximum, and a table name with an
    // embedded NUL. That name is built with an explicit length of 2, because a plain literal would
    // end at the NUL.
    std::vector<DbClientOperation> operations{
        op::FocusCatalog{kHostile, kHostile}, op::FocusCatalog{kHostile, std::nullopt},
        op::ShowResult{kHostile, 0},          op::RunHistory{kHostile, 18446744073709551615ull},
        op::RunQuery{kHostile, kHostile},     op::Connect{kHostile},
        op::BrowseTable{kHostile, kHostile, std::string("\0x", 2)},
        op::ExportCsv{kHostile, 42}};
    for (const auto& operation : operations) {
        std::string json = operation_to_json(operation);
        auto back = operation_from_json(json);
        // The JSON is printed on failure, so a broken escape can be seen.
        ASSERT_TRUE(back.ok()) << json << ": " << back.error();
        EXPECT_EQ(back.value(), operation) << json;
    }
}

TEST(PayloadJson, EveryActionRoundTripsWithHostileText) {
    // Port 4294967295 is the u32 maximum and must survive the round trip.
    std::vector<DbAction> actions{
        act::AddConnection{kHostile, kHostile, kHostile, kHostile, 4294967295u, kHostile, kHostile, kHostile},
        act::RemoveConnection{kHostile}, act::RenameConnection{kHostile, kHostile},
        act::SaveQuery{kHostile, kHostile, kHostile}, act::RemoveQuery{kHostile}};
    for (const auto& action : actions) {
        std::string json = action_to_json(action);
        auto back = action_from_json(json);
        ASSERT_TRUE(back.ok()) << json << ": " << back.error();
        EXPECT_EQ(back.value(), action) << json;
    }
}

TEST(PayloadJson, AcceptedReadingForms) {
    struct Case {
        std::string json;
        DbClientOperation expected;
    };
    std::vector<Case> cases{
        {R"({"FocusCatalog":{"connection_id":"c"}})", op::FocusCatalog{"c", std::nullopt}},
        {R"({"FocusCatalog":{"connection_id":"c","schema":null}})", op::FocusCatalog{"c", std::nullopt}},
        {R"({"FocusCatalog":["c","main"]})", op::FocusCatalog{"c", "main"}},
        {R"({"FocusCatalog":["c",null]})", op::FocusCatalog{"c", std::nullopt}},
        {" \n{ \"RunQuery\" :\t{ \"sql\" : \"s\" , \"connection_id\" : \"c\" } } \r\n", op::RunQuery{"c", "s"}},
        {R"({"BrowseTable":["c","s","t"]})", op::BrowseTable{"c", "s", "t"}},
        {R"({"Connect":["c"]})", op::Connect{"c"}},
        {R"({"ShowResult":{"connection_id":"c","result_generation":0,"extra":[1,{"x":true}],"extra":2}})",
         op::ShowResult{"c", 0}},
        {R"({"RunHistory":{"connection_id":"c","generation":-0}})", op::RunHistory{"c", 0}},
        {R"({"Connect":{"connection_id":"\u00e9\ud83d\ude42\/"}})", op::Connect{"é🙂/"}},
    };
    for (const auto& c : cases) {
        auto parsed = operation_from_json(c.json);
        ASSERT_TRUE(parsed.ok()) << c.json << ": " << parsed.error();
        EXPECT_EQ(parsed.value(), c.expected) << c.json;
    }
    // An extra password key is ignored rather than refused. The port is read as 3306.
    auto with_password = action_from_json(
        R"({"AddConnection":{"id":"i","name":"n","engine":"mysql","host":"h","port":3306,"database":"d","user":"u","file_path":"","password":"secret"}})");
    ASSERT_TRUE(with_password.ok()) << with_password.error();
    EXPECT_EQ(std::get<act::AddConnection>(with_password.value()).port, 3306u);
}

TEST(PayloadJson, RefusedOperationsNameTheProblem) {
    struct Case {
        std::string json;
        std::string message_part;
    };
    // Refusal cases: variant names are case sensitive, and a bare string cannot name a struct
    // variant. A repeated known field is refused, though repeated unknown keys pass. An array must
    // match the field count exactly, so FocusCatalog needs two elements even though schema is
    // optional. An unsigned field takes only an integer in u64 range. The list also covers JSON
    // syntax errors, objects with zero or several keys, and 200 nested brackets, which exceed the
    // nesting limit.
    std::vector<Case> cases{
        {R"({"runQuery":{"connection_id":"c","sql":"s"}})",
         "unknown variant `runQuery`, expected one of `FocusCatalog`, `ShowResult`, `RunHistory`, `RunQuery`, "
         "`Connect`, `BrowseTable`, `ExportCsv`"},
        {R"("Connect")", "invalid type: unit variant, expected struct variant"},
        {R"("Nope")", "unknown variant `Nope`"},
        {R"({"RunQuery":{"connection_id":"c","sql":"a","sql":"b"}})", "duplicate field `sql`"},
        {R"({"RunQuery":{"connection_id":"c"}})", "missing field `sql`"},
        {R"({"BrowseTable":["c","s"]})", "invalid length 2, expected struct variant DbClientOperation::BrowseTable with 3 elements"},
        {R"({"Connect":[]})", "struct variant DbClientOperation::Connect with 1 element"},
        {R"({"FocusCatalog":["c"]})", "struct variant DbClientOperation::FocusCatalog with 2 elements"},
        {R"({"Connect":["c","d"]})", "invalid length 2"},
        {R"({"ExportCsv":{"connection_id":"c","result_generation":-1}})", "invalid value: integer `-1`, expected u64"},
        {R"({"ExportCsv":{"connection_id":"c","result_generation":"5"}})", "invalid type: string \"5\", expected u64"},
        {R"({"ExportCsv":{"connection_id":"c","result_generation":1.5}})", "invalid type: floating point `1.5`, expected u64"},
        {R"({"ExportCsv":{"connection_id":"c","result_generation":1e3}})", "expected u64"},
        {R"({"ShowResult":{"connection_id":"c","result_generation":18446744073709551616}})", "invalid value"},
        {R"({"RunQuery":{"connection_id":5,"sql":"s"}})", "invalid type: integer `5`, expected a string"},
        {R"({"RunQuery":"c"})", "expected struct variant DbClientOperation::RunQuery"},
        {R"({"Connect":{"connection_id":"c"}} x)", "trailing characters at line 1 column 35"},
        {R"({"Connect":{"connection_id":"c"}}})", "trailing characters"},
        {R"({"Connect":{"connection_id":"c"},"RunQuery":{}})", "exactly one entry"},
        {R"({})", "exactly one entry"},
        {R"([1])", "expected enum DbClientOperation"},
        {"", "EOF while parsing a value"},
        {R"({"Connect":{"connection_id":"c)", "EOF while parsing a string"},
        {"{\"Connect\":{\"connection_id\":\"a\nb\"}}", "control character"},
        {"{\"Connect\":{\"connection_id\":\"\xff\"}}", "invalid unicode code point"},
        {R"({"Connect":{"connection_id":"\ud800"}})", "lone leading surrogate"},
        {R"({"Connect":{"connection_id":"\q"}})", "invalid escape"},
        {R"({"Connect":{"connection_id":01}})", "expected `,` or `}`"},
        {R"({'Connect':1})", "key must be a string"},
        {std::string(200, '[') + std::string(200, ']'), "recursion limit exceeded"},
    };
    for (const auto& c : cases) {
        auto parsed = operation_from_json(c.json);
        // Each case checks only that its message part appears somewhere in the error text.
        ASSERT_FALSE(parsed.ok()) << c.json;
        EXPECT_NE(parsed.error().find(c.message_part), std::string::npos) << c.json << " gave: " << parsed.error();
    }
}

TEST(PayloadJson, PortIsA32BitField) {
    // Uses the positional array form of AddConnection, with the port in the fifth place.
    auto at = [](std::string port) {
        return action_from_json(R"({"AddConnection":["i","n","sqlite","h",)" + port + R"(,"d","u","f"]})");
    };
    auto big = at("4294967295");
    ASSERT_TRUE(big.ok()) << big.error();
    EXPECT_EQ(std::get<act::AddConnection>(big.value()).port, 4294967295u);
    // One past the u32 maximum, a negative number, a float, a string and null are all refused,
    // each with a message that names u32.
    for (std::string bad : {"4294967296", "-1", "80.0", "\"80\"", "null"}) {
        auto parsed = at(bad);
        ASSERT_FALSE(parsed.ok()) << bad;
        EXPECT_NE(parsed.error().find("u32"), std::string::npos) << parsed.error();
    }
}

TEST(PayloadJson, UnknownActionListsTheFiveNames) {
    // An unknown action's error lists the five action names in the order shown.
    auto parsed = action_from_json(R"({"DeleteEverything":{}})");
    ASSERT_FALSE(parsed.ok());
    EXPECT_NE(parsed.error().find("expected one of `AddConnection`, `RemoveConnection`, `RenameConnection`, "
                                  "`SaveQuery`, `RemoveQuery`"),
              std::string::npos)
        << parsed.error();
}

}  // namespace
}  // namespace dbc
