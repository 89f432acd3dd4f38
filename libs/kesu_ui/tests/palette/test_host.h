/*
 * Implements PaletteHost for tests with plain counters and flags that tests read and set directly.
 * start_operation records each action and accepts only one tracked operation of the test type at a
 * time. report_operation then counts down polls_left on each report for that id and returns
 * Succeeded, or Failed when the op was "fail". execute_operation_now records immediate actions.
 * Document actions are decoded by the host's own dispatcher and applied to its doc. Tests steer
 * behaviour through polls_needed, cancellable and connected before or between calls.
 */
#pragma once
// A small window for the palette to serve: a catalog of a few resources, one operation type
// whose tracked operations finish after a set number of polls, and a real document that
// document actions are dispatched onto.

#include <nlohmann/json.hpp>

#include "kesu_actions/dispatch.h"
#include "kesu_ui/palette/host.h"
#include "kesu_ui/search/catalog.h"

namespace palette_test {

using namespace kesu_actions;
using kesu_ui::search::SearchResource;

// operation_type marks actions the host runs as operations. document_type marks those decoded into
// document edits.
inline const char* const operation_type = "test.operation";
inline const char* const document_type = "test.action";

// Builds a test operation whose payload is {"arg","op"}. Because keys are sorted, it dumps as
// {"arg":…,"op":…}.
inline EncodedAction op(const std::string& name, const std::string& arg = {}) {
    return {operation_type, nlohmann::json{{"op", name}, {"arg", arg}}.dump()};
}

// Puts the name under key at the document root.
struct PutName {
    std::string key, name;
    mergedoc::Status apply(mergedoc::Document& doc) { return doc.put(mergedoc::Document::root(), key, name); }
};

// A payload that does not parse, or that has no "rename" object, is a DecodeError.
inline DecodeResult decode_document_action(const EncodedAction& a) {
    auto json = nlohmann::json::parse(a.payload, nullptr, false);
    if (json.is_discarded() || !json.contains("rename")) return DecodeError{a.action_type, "bad payload"};
    return box_action(PutName{json["rename"]["key"], json["rename"]["name"]});
}

// Returns nullopt when the key is missing or holds anything other than a text scalar.
inline std::optional<std::string> text_at(const mergedoc::Document& doc, const char* key) {
    auto v = doc.get(mergedoc::Document::root(), key);
    if (!v) return std::nullopt;
    auto* s = std::get_if<mergedoc::Scalar>(&*v);
    auto* text = s ? std::get_if<std::string>(s) : nullptr;
    return text ? std::optional(*text) : std::nullopt;
}

class TestHost : public kesu_ui::palette::PaletteHost {
public:
    // The decoder is registered on the host's own dispatcher, so document actions sent through
    // this host edit its doc, not an App's.
    TestHost() {
        dispatcher.registry.register_decoder(document_type, decode_document_action);
        catalog->replace(resources());
    }

    // The default address uses actions.front(), so every resource needs at least one action.
    // search_text is just the title, so queries match on titles.
    static SearchResource resource(std::string key, std::string kind, std::string title, std::vector<ActionSpec> actions) {
        SearchResource r;
        r.key = key;
        r.kind = std::move(kind);
        r.title = title;
        r.subtitle = "in test";
        r.search_text = title;
        r.default_address = ActionAddress{key, actions.front().name};
        r.actions = std::move(actions);
        r.source = "Test";
        return r;
    }

    static std::vector<SearchResource> resources() {
        return {
            resource("relation/customers", "database.table", "customers",
                     {ActionSpec::fixed("browse", "Browse rows", op("browse", "customers")).execution(ExecutionMode::Tracked)}),
            resource("connection:1", "database.connection", "Chinook sample",
                     {ActionSpec::fixed("connect", "Connect", op("connect")).execution(ExecutionMode::Tracked),
                      ActionSpec::fixed("remove", "Remove saved connection", op("remove")).execution(ExecutionMode::Immediate).destructive(),
                      ActionSpec("rename", "Rename",
                                 [](const ActionArgs& args) {
                                     // The encoder reads the text argument "value" and always
                                     // writes to the fixed key "conn1".
                                     return EncodedAction{document_type,
                                                          nlohmann::json{{"rename", {{"key", "conn1"}, {"name", args.text("value")}}}}.dump()};
                                 })
                          .with_text_argument("Connection name", "Chinook sample")}),
            resource("schema/public", "database.schema", "public",
                     {ActionSpec::fixed("focus", "Show schema", op("focus")).execution(ExecutionMode::Immediate)}),
            resource("query/broken", "database.saved-query", "broken query",
                     {ActionSpec::fixed("run", "Run saved query", op("fail")).execution(ExecutionMode::Tracked)}),
        };
    }

    // ---- PaletteHost ----
    std::vector<std::shared_ptr<const kesu_ui::search::SearchProvider>> search_providers() override {
        // Each call builds a new provider named "Test" over the same shared catalog.
        return {std::make_shared<kesu_ui::search::CatalogSearchProvider>("Test", catalog)};
    }
    std::vector<OperationType> operation_types() override { return {{operation_type, "test"}}; }
    // Run SQL is rebuilt on every call. It is tracked, destructive and needs text, and it is
    // unavailable until connected is true.
    std::vector<kesu_ui::palette::WorkspaceActions> workspace_actions() override {
        ActionSpec query("query", "Run SQL", [](const ActionArgs& args) { return op("sql", args.text("value")); });
        query.execution(ExecutionMode::Tracked).destructive().with_text_argument("SQL query", "SELECT …");
        if (!connected) query.unavailable_because("not_connected", "Open a saved connection before running SQL");
        return {{"database", {query}}};
    }
    // Every action is recorded in started, even those that are refused or not handled.
    OperationOutcome start_operation(const OperationId& id, ExecutionMode mode, const EncodedAction& action) override {
        started.push_back(action);
        if (mode != ExecutionMode::Tracked || action.action_type != operation_type) return outcome::NotHandled{};
        // Only one tracked operation may run at a time, and a second one fails immediately.
        if (tracked) return outcome::Failed{"another operation is already running"};
        tracked = id;
        polls_left = polls_needed;
        // The fail flag is taken from the payload's op.
        fail_next = nlohmann::json::parse(action.payload)["op"] == "fail";
        return outcome::Pending{};
    }
    OperationOutcome execute_operation_now(ExecutionMode, const EncodedAction& action) override {
        executed.push_back(action);
        if (action.action_type != operation_type) return outcome::NotHandled{};
        return outcome::Done{};
    }
    CompletionReport report_operation(const OperationId& id, bool cancel) override {
        ++reports;
        // Reports for an id other than the one in flight always say Running.
        if (!tracked || *tracked != id) return report::Running{};
        if (cancel) {
            // When cancellable is false, the Failed report with the "Nothing to cancel yet" text
            // leaves tracked set, so the operation keeps running.
            if (!cancellable) return report::Failed{"test.cancel_not_active", "Nothing to cancel yet", true};
            tracked.reset();
            return report::Cancelled{"Cancellation requested"};
        }
        // The post-decrement means a count of N gives N Running reports before the final one.
        if (polls_left-- > 0) return report::Running{};
        tracked.reset();
        if (fail_next) return report::Failed{"test.operation_failed", "no such table: broken", true};
        return report::Succeeded{true};
    }
    std::optional<ActionError> dispatch_document_action(const EncodedAction& action) override {
        auto result = dispatch_document_action_on(action);
        // The full DispatchResult is reduced to just its error, if any.
        if (auto* error = std::get_if<ActionError>(&result)) return *error;
        return std::nullopt;
    }
    DispatchResult dispatch_document_action_on(const EncodedAction& action) {
        return kesu_actions::dispatch_document_action(dispatcher, doc, action);
    }

    std::optional<std::string> doc_text(const char* key) const { return text_at(doc, key); }

    std::shared_ptr<kesu_ui::search::SearchCatalog> catalog = std::make_shared<kesu_ui::search::SearchCatalog>();
    mergedoc::Document doc;
    DocumentDispatcher dispatcher;
    std::vector<EncodedAction> started, executed;
    // Holds the id of the single operation in flight. It is cleared on completion or cancellation.
    std::optional<OperationId> tracked;
    // With the default of 2, the third report completes.
    int polls_needed = 2;
    int polls_left = 0;
    int reports = 0;
    bool fail_next = false;
    bool cancellable = true;
    bool connected = false;
};

}  // namespace palette_test
