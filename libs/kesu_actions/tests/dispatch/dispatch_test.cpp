/*
 * Exercises dispatching document actions through a fixture dispatcher that has one decoder
 * registered for "test.action", whose JSON payload picks either a name write that succeeds or an
 * action that writes and then fails. The one-call path must apply, commit and record a history
 * entry, and that entry's context takes its empty fields from the dispatcher's stored context.
 * Apply, decode and unknown-type failures must carry their display text and leave heads, partial
 * writes and history untouched. Further tests run the host's explicit steps (decode, snapshot,
 * dispatch_by, report), the actor-mismatch refusal, recording switched off, and how sequences and
 * heads chain across dispatches.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "kesu_actions/dispatch.h"

using namespace kesu_actions;

namespace {

// A small document action of this test's own: {"SetName":{"name":"..."}} puts root.name;
// {"Fail":{}} fails after writing, so a rollback is visible.
struct SetName {
    std::string name;
    // Returns the put's own status, so a failing write would surface as an apply error.
    mergedoc::Status apply(mergedoc::Document& doc) { return doc.put(mergedoc::Document::root(), "name", name); }
};
struct FailAfterWrite {
    // The write to "half" comes first and its status is ignored, so any trace of it after the
    // Error shows whether the dispatcher undid work done before a failure.
    mergedoc::Status apply(mergedoc::Document& doc) {
        doc.put(mergedoc::Document::root(), "half", std::string("written"));
        return mergedoc::Error{"the name is taken"};
    }
};

// Parsing with no callback and exceptions off yields a discarded value on bad input, so "not json"
// becomes the "expected an object with one member" DecodeError instead of throwing; any object
// without exactly one member fails the same way.
DecodeResult decode_test_action(const EncodedAction& action) {
    auto json = nlohmann::json::parse(action.payload, nullptr, false);
    if (json.is_discarded() || !json.is_object() || json.size() != 1)
        return DecodeError{action.action_type, "expected an object with one member"};
    // A SetName without "name" decodes to an empty name through value()'s default.
    if (json.contains("SetName")) return box_action(SetName{json["SetName"].value("name", "")});
    if (json.contains("Fail")) return box_action(FailAfterWrite{});
    // The object has exactly one member here, so begin().key() is its name: {"Drop":{}} gives
    // "unknown variant `Drop`".
    return DecodeError{action.action_type, "unknown variant `" + json.begin().key() + "`"};
}

// Yields the text only when the key holds a string scalar; an absent key, an object reference or a
// non-string scalar all give nullopt.
std::optional<std::string> name_of(const mergedoc::Document& doc, const char* key = "name") {
    auto value = doc.get(mergedoc::Document::root(), key);
    if (!value) return std::nullopt;
    auto* scalar = std::get_if<mergedoc::Scalar>(&*value);
    auto* text = scalar ? std::get_if<std::string>(scalar) : nullptr;
    return text ? std::optional(*text) : std::nullopt;
}

struct DispatchFixture : ::testing::Test {
    DispatchFixture() {
        // The stored context's second and third fields are what the first test expects to fill the
        // empty fields of a dispatch's own context.
        dispatcher.registry.register_decoder("test.action", decode_test_action);
        dispatcher.context = ActionContext{"", "org.kesu.Test", "Test"};
    }
    DocumentDispatcher dispatcher;
    mergedoc::Document doc;
};

}  // namespace

TEST_F(DispatchFixture, SuccessAppliesCommitsAndRecords) {
    auto before = doc.heads();
    auto result = dispatch_document_action(dispatcher, doc, {"test.action", R"({"SetName":{"name":"Ada"}})"},
                                           ActionContext{"Set name", "", ""});
    // The error's display text is streamed only when the assertion fails.
    ASSERT_TRUE(dispatch_ok(result)) << std::get<ActionError>(result).display();
    EXPECT_EQ(name_of(doc), "Ada");
    // No pending operations means the applied write was committed, not left open.
    EXPECT_EQ(doc.pending_ops(), 0u);
    EXPECT_TRUE(std::get<Dispatched>(result).change);

    ASSERT_EQ(dispatcher.history.entries().size(), 1u);
    const auto& entry = dispatcher.history.entries()[0];
    // Sequence numbers start at 1, not 0.
    EXPECT_EQ(entry.sequence, 1u);
    // The dispatch supplied only the first field; the other two come from the fixture's stored
    // context.
    EXPECT_EQ(entry.context, (ActionContext{"Set name", "org.kesu.Test", "Test"}));
    EXPECT_EQ(entry.heads_before, before);
    EXPECT_EQ(entry.heads_after, doc.heads());
    EXPECT_NE(entry.heads_after, entry.heads_before);
    EXPECT_EQ(entry.actor_hex, doc.actor().to_hex());
}

TEST_F(DispatchFixture, FailuresCarryTheirTextAndLeaveTheDocumentAlone) {
    auto heads = doc.heads();
    struct Case {
        EncodedAction action;
        ActionError::Kind kind;
        std::string display;
    };
    const Case cases[] = {
        {{"test.action", R"({"Fail":{}})"}, ActionError::Kind::Apply, "\"test.action\" action failed: the name is taken"},
        {{"test.action", R"({"Drop":{}})"}, ActionError::Kind::Decode,
         "could not decode \"test.action\" action: unknown variant `Drop`"},
        {{"test.action", "not json"}, ActionError::Kind::Decode,
         "could not decode \"test.action\" action: expected an object with one member"},
        {{"other.action", "{}"}, ActionError::Kind::UnknownActionType,
         "no decoder is registered for action type \"other.action\""},
    };
    // Every case runs against the same document, so the heads check after the loop covers all four
    // failures together.
    for (const auto& c : cases) {
        auto result = dispatch_document_action(dispatcher, doc, c.action);
        ASSERT_FALSE(dispatch_ok(result)) << c.action.payload;
        const auto& error = std::get<ActionError>(result);
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_EQ(error.display(), c.display);
    }
    EXPECT_EQ(doc.heads(), heads);
    EXPECT_FALSE(name_of(doc, "half"));  // the failed action's write was rolled back
    EXPECT_TRUE(dispatcher.history.entries().empty());
}

TEST_F(DispatchFixture, ExplicitStepsAsAHostRunsThem) {
    EncodedAction encoded{"test.action", R"({"SetName":{"name":"Grace"}})"};
    auto decoded = dispatcher.registry.decode(encoded);
    ASSERT_TRUE(std::holds_alternative<BoxedAction>(decoded));
    auto& typed = *std::get<BoxedAction>(decoded);

    // The snapshot is taken before anything is applied; it is empty when recording is off, as the
    // last check shows.
    auto snapshot = bound_dispatch::typed_action_before(dispatcher.history, doc, encoded);
    ASSERT_TRUE(snapshot);
    // Passing the document's own actor bytes is what lets this call apply; a different actor is
    // refused below.
    auto result = executor::dispatch_by(doc, typed, encoded, doc.actor().bytes);
    ASSERT_TRUE(dispatch_ok(result));
    // Recording needs the snapshot plus the heads after the apply to build the entry.
    bound_dispatch::report_typed_action(dispatcher.history, doc, *snapshot, doc.heads());
    EXPECT_EQ(dispatcher.history.entries().size(), 1u);
    EXPECT_EQ(name_of(doc), "Grace");

    // Another replica's actor id is refused before anything is applied.
    auto other = mergedoc::ActorId::random();
    auto refused = executor::dispatch_by_with_context(doc, typed, encoded, ActionContext{}, other.bytes);
    ASSERT_FALSE(dispatch_ok(refused));
    EXPECT_EQ(std::get<ActionError>(refused).kind, ActionError::Kind::ActorMismatch);

    dispatcher.history.set_recording(false);
    EXPECT_FALSE(bound_dispatch::typed_action_before(dispatcher.history, doc, encoded));
}

TEST_F(DispatchFixture, HistoryListsEveryDispatchInOrder) {
    for (const char* name : {"a", "b", "c"})
        ASSERT_TRUE(dispatch_ok(dispatch_document_action(
            dispatcher, doc, {"test.action", std::string(R"({"SetName":{"name":")") + name + "\"}}"})));
    const auto& entries = dispatcher.history.entries();
    ASSERT_EQ(entries.size(), 3u);
    // Starts at 1 so each entry can be compared with the one before it: the third entry has
    // sequence 3 and its heads_before equals the second entry's heads_after.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].sequence, i + 1);
        EXPECT_EQ(entries[i].heads_before, entries[i - 1].heads_after);
    }
    // The last of the three writes wins.
    EXPECT_EQ(name_of(doc), "c");
}
