/*
 * Checks the pure helpers of the actions library: identifier humanizing, argument lookup, the
 * ActionSpec builder, address encoding, context merging, operation type forcing, operation id hex
 * and error texts.
 */
#include <gtest/gtest.h>

#include <set>

#include "kesu_actions/action_definition.h"
#include "kesu_actions/errors.h"
#include "kesu_actions/operation.h"

using namespace kesu_actions;

TEST(HumanizeIdentifier, Cases) {
    struct Case {
        const char* in;
        const char* out;
    };
    // Covers separators, camel case, acronyms kept in capitals, digits staying with the word
    // before them, a single letter, empty input, and leading and trailing separators.
    const Case cases[] = {
        {"AddConnection", "Add connection"},
        {"RemoveQuery", "Remove query"},
        {"SaveQuery", "Save query"},
        {"export_csv", "Export csv"},
        {"run-history", "Run history"},
        {"HTTPServer", "HTTP server"},
        {"ExportCSV", "Export CSV"},
        {"Query2Name", "Query2 name"},
        {"x", "X"},
        {"", ""},
        {"__Update__", "Update"},
    };
    // The input is streamed into the failure message so that a failing case names itself.
    for (const auto& c : cases) EXPECT_EQ(humanize_identifier(c.in), c.out) << c.in;
}

TEST(ActionArgs, MissingReadsEmpty) {
    ActionArgs none;
    EXPECT_EQ(none.text("value"), "");
    EXPECT_EQ(ActionArgs::text_value("abc").text("value"), "abc");
    // text_value stores only under "value", so any other name reads empty.
    EXPECT_EQ(ActionArgs::text_value("abc").text("other"), "");
}

TEST(ActionSpec, BuilderAndEncode) {
    // The chain runs on a temporary, so each step takes its rvalue overload before the spec is
    // moved into action_def.
    ActionSpec action_def = ActionSpec("rename", "Rename",
                                 [](const ActionArgs& args) {
                                     return EncodedAction{"t", "{\"n\":\"" + args.text("value") + "\"}"};
                                 })
                          .execution(ExecutionMode::Tracked)
                          .destructive()
                          .with_text_argument("Connection name", "old");
    EXPECT_EQ(action_def.mode, ExecutionMode::Tracked);
    EXPECT_TRUE(action_def.is_destructive);
    ASSERT_TRUE(action_def.text_argument);
    EXPECT_EQ(action_def.text_argument->sample, "old");
    EXPECT_TRUE(action_def.is_available());
    // The maker splices the "value" argument into the payload, so "x" yields {"n":"x"}.
    EXPECT_EQ(action_def.encode(ActionArgs::text_value("x")).payload, "{\"n\":\"x\"}");

    action_def.unavailable_because("not_connected", "Open a saved connection before running SQL");
    EXPECT_FALSE(action_def.is_available());
    // A default spec has no maker, so encode gives an empty type and payload.
    EXPECT_EQ(ActionSpec{}.encode(), EncodedAction{});
}

TEST(ActionAddress, RoundTripsAnyKey) {
    // The cases include '#' and '%' in both parts, text that already looks escaped, empty parts
    // and an embedded NUL byte.
    const std::pair<std::string, std::string> cases[] = {
        {"relation/1/public/users", "browse"},
        {"a#b", "c#d"},
        {"%23", "%"},
        {"", ""},
        {"##%%", "#"},
        {std::string("nul\0byte", 8), "x"},
    };
    std::set<std::string> seen;
    for (const auto& [key, name] : cases) {
        std::string text = ActionAddress::encode(key, name);
        // A repeat here would mean that two different pairs share one encoded text.
        EXPECT_TRUE(seen.insert(text).second) << text;
        auto back = ActionAddress::decode(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(back->resource_key, key);
        EXPECT_EQ(back->action_name, name);
    }
    // These encode to "a%23b#c" and "a#b%23c", so moving a '#' between the parts changes the text.
    EXPECT_NE(ActionAddress::encode("a#b", "c"), ActionAddress::encode("a", "b#c"));
    EXPECT_FALSE(ActionAddress::decode("no separator"));
    EXPECT_FALSE(ActionAddress::decode("a#b#c"));
    // "%zz" is not a known escape, so the key fails to unescape.
    EXPECT_FALSE(ActionAddress::decode("a%zz#b"));
}

TEST(ActionContext, EnrichedByFillsOnlyBlanks) {
    ActionContext stored{"Stored", "org.kesu.Database", "Database"};
    ActionContext given{"Add connection", "", ""};
    EXPECT_EQ(given.enriched_by(stored), (ActionContext{"Add connection", "org.kesu.Database", "Database"}));
    // Every field is blank, so the result equals the stored context.
    EXPECT_EQ(ActionContext{}.enriched_by(stored), stored);
}

TEST(Resource, EnforceOperationTypeKeepsPayload) {
    auto out = resource::enforce_operation_type({"something", "{\"RunQuery\":{}}"}, "db_client.operation");
    EXPECT_EQ(out.action_type, "db_client.operation");
    EXPECT_EQ(out.payload, "{\"RunQuery\":{}}");
}

TEST(OperationId, RandomAndHex) {
    auto a = OperationId::random(), b = OperationId::random();
    // Two 128-bit random draws being equal is practically impossible, so a match points to a
    // broken generator.
    EXPECT_NE(a, b);
    EXPECT_EQ(a.to_hex().size(), 32u);
    EXPECT_EQ(OperationId::from_hex(a.to_hex()), a);
    // Refused for its length before any digit is read.
    EXPECT_FALSE(OperationId::from_hex("zz"));
}

TEST(ActionError, DisplayTexts) {
    EXPECT_EQ((ActionError{ActionError::Kind::Decode, "db_client.action", "unknown variant"}).display(),
              "could not decode \"db_client.action\" action: unknown variant");
    EXPECT_EQ((ActionError{ActionError::Kind::UnknownActionType, "x.y", ""}).display(),
              "no decoder is registered for action type \"x.y\"");
}
