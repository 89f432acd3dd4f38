/*
 * Tests PaletteModel against TestHost with no window, calling its methods directly. open and
 * set_query build ranked rows, and activate moves between stages such as Results, Actions,
 * Argument, Confirm, Running, Outcome and Closed. back steps back or asks to cancel. poll collects
 * the host's reports for a tracked operation, whether or not the palette is open. run_action is
 * the automation entry, and it reports each RunResult through a callback.
 */
#include <gtest/gtest.h>

#include "kesu_ui/palette/palette_model.h"
#include "palette/test_host.h"

using namespace kesu_ui::palette;
using palette_test::TestHost;

namespace {

struct PaletteModelTest : ::testing::Test {
    std::shared_ptr<TestHost> host = std::make_shared<TestHost>();
    PaletteModel model{host};

    // A failing ASSERT inside this helper returns only from the helper, so the calling test
    // continues after the recorded failure.
    void search(const std::string& query) {
        model.open();
        model.set_query(query);
        ASSERT_FALSE(model.rows().empty()) << query;
    }
};

}  // namespace

TEST_F(PaletteModelTest, ListsWorkspaceActionsAndRankedResults) {
    model.open();
    EXPECT_EQ(model.stage(), Stage::Results);
    ASSERT_EQ(model.rows().size(), 5u);  // Run SQL + four resources
    // The first row is the host's workspace action. Its kind comes from the "database" group, and
    // its subtitle carries the unavailable reason.
    EXPECT_EQ(model.rows()[0].kind, "database.workspace");
    EXPECT_EQ(model.rows()[0].source, "Database");
    EXPECT_EQ(model.rows()[0].subtitle, "Open a saved connection before running SQL");

    model.set_query("custmers");  // a typo still finds it
    ASSERT_EQ(model.rows().size(), 1u);
    EXPECT_EQ(model.rows()[0].title, "customers");
    EXPECT_EQ(model.rows()[0].source, "Test");
    // The default action is the resource's first action.
    EXPECT_EQ(model.rows()[0].default_action, "browse");
}

TEST(PaletteKindLabel, ReadsAsWords) {
    // The examples show the part after the dot becoming the label, with hyphens turned into spaces
    // and the first letter capitalised.
    EXPECT_EQ(kind_label("database.query-history-entry"), "Query history entry");
    EXPECT_EQ(kind_label("database.table"), "Table");
    EXPECT_EQ(kind_label("plain"), "Plain");
}

TEST_F(PaletteModelTest, TrackedOperationShowsProgressUntilReported) {
    search("customers");
    model.activate();
    EXPECT_EQ(model.stage(), Stage::Running);
    ASSERT_TRUE(model.status());
    EXPECT_EQ(model.status()->text, "Browse rows…");
    // Keys come out in order because nlohmann::json stores objects sorted by key, so "arg"
    // precedes "op".
    EXPECT_EQ(host->started.back().payload, R"({"arg":"customers","op":"browse"})");

    // With polls_needed at 2, polls_left goes from 2 to 1 and from 1 to 0 while still Running. The
    // third report finds 0 and completes.
    model.poll();
    model.poll();
    EXPECT_EQ(model.stage(), Stage::Running);
    model.poll();
    EXPECT_FALSE(model.operation_running());
    EXPECT_EQ(model.stage(), Stage::Closed);  // success steps out of the way
    EXPECT_EQ(model.last_result()->state, RunResult::State::Succeeded);
}

TEST_F(PaletteModelTest, TrackedFailureTextIsShown) {
    search("broken");
    model.activate();
    // The broken query's op is "fail", so the third report is Failed, and the palette stays on
    // Outcome showing the host's text.
    for (int i = 0; i < 3; ++i) model.poll();
    EXPECT_EQ(model.stage(), Stage::Outcome);
    EXPECT_EQ(model.status()->text, "no such table: broken");
    EXPECT_EQ(model.status()->tone, Tone::Danger);
    EXPECT_EQ(model.last_result()->code, "test.operation_failed");
    // Activating on the Outcome stage closes the palette.
    model.activate();
    EXPECT_FALSE(model.is_open());
}

TEST_F(PaletteModelTest, EscapeCancelsARunningOperation) {
    host->polls_needed = 100;
    host->cancellable = false;
    search("customers");
    model.activate();
    // The host refuses to cancel with a Failed report. The model shows that text but keeps the
    // operation Running.
    model.back();  // refused: shown, still running
    EXPECT_EQ(model.stage(), Stage::Running);
    EXPECT_EQ(model.status()->text, "Nothing to cancel yet");
    EXPECT_TRUE(model.operation_running());

    host->cancellable = true;
    model.close();
    // Closing does not drop the operation, so reopening returns straight to Running.
    model.open();  // reopening shows the operation still under way
    EXPECT_EQ(model.stage(), Stage::Running);
    model.back();
    EXPECT_EQ(model.stage(), Stage::Outcome);
    EXPECT_EQ(model.last_result()->state, RunResult::State::Cancelled);
    EXPECT_EQ(model.status()->text, "Cancellation requested");
}

TEST_F(PaletteModelTest, ClosedPaletteKeepsPollingUntilTheReport) {
    search("customers");
    model.activate();
    model.close();
    // Polling continues while closed, and the third poll clears the host's tracked id.
    for (int i = 0; i < 3; ++i) model.poll();
    EXPECT_FALSE(model.operation_running());
    EXPECT_FALSE(host->tracked);
}

TEST_F(PaletteModelTest, ActionListTextArgumentAndDocumentDispatch) {
    search("chinook");
    model.show_actions();
    ASSERT_EQ(model.stage(), Stage::Actions);
    ASSERT_EQ(model.actions().size(), 3u);
    // The connection has three actions, so moving 5 stops at index 2.
    model.move_selection(5);  // clamps to the last action, Rename
    EXPECT_EQ(model.actions()[model.selected()].name, "rename");
    model.activate();
    ASSERT_EQ(model.stage(), Stage::Argument);
    EXPECT_EQ(model.asked_argument()->label, "Connection name");
    EXPECT_EQ(model.asked_argument()->sample, "Chinook sample");

    // An argument of only spaces counts as empty and keeps the Argument stage.
    model.set_argument("   ");
    model.activate();
    EXPECT_EQ(model.stage(), Stage::Argument);
    EXPECT_EQ(model.status()->text, "“Connection name” cannot be empty");

    model.set_argument("Music store");
    model.activate();
    EXPECT_FALSE(model.is_open());
    EXPECT_EQ(host->doc_text("conn1"), "Music store");
    // The rename goes through TestHost's own dispatcher onto its document, which records one
    // history entry.
    EXPECT_EQ(host->dispatcher.history.entries().size(), 1u);
}

TEST_F(PaletteModelTest, DestructiveActionAsksFirst) {
    search("chinook");
    model.show_actions();
    // Index 1 is remove, which is destructive and so stops at Confirm.
    model.move_selection(1);
    model.activate();
    ASSERT_EQ(model.stage(), Stage::Confirm);
    EXPECT_EQ(model.confirmation_text(), "Remove saved connection “Chinook sample”?");
    model.back();
    EXPECT_EQ(model.stage(), Stage::Actions);
    EXPECT_TRUE(host->executed.empty());

    // The first activate confirms and the second runs remove. Remove is immediate, so it lands in
    // executed with an empty arg.
    model.activate();
    model.activate();
    EXPECT_FALSE(model.is_open());
    ASSERT_EQ(host->executed.size(), 1u);
    EXPECT_EQ(host->executed[0].payload, R"({"arg":"","op":"remove"})");
}

TEST_F(PaletteModelTest, UnavailableActionShowsItsMessageAndDoesNotRun) {
    search("run sql");
    model.activate();
    EXPECT_EQ(model.stage(), Stage::Results);
    EXPECT_EQ(model.status()->text, "Open a saved connection before running SQL");
    EXPECT_TRUE(host->started.empty());

    // Once connected, the same query is set again, and Run SQL now asks for its text.
    host->connected = true;
    model.set_query("run sql");
    model.activate();
    ASSERT_EQ(model.stage(), Stage::Argument);
    model.set_argument("SELECT 1");
    model.activate();
    ASSERT_EQ(model.stage(), Stage::Confirm);  // destructive: asks after the text
    model.activate();
    EXPECT_EQ(model.stage(), Stage::Running);
    EXPECT_EQ(host->started.back().payload, R"({"arg":"SELECT 1","op":"sql"})");
}

TEST_F(PaletteModelTest, AutomationRunsRefusesAndReportsLater) {
    std::vector<RunResult> results;
    auto record = [&](const RunResult& r) { results.push_back(r); };

    // The fourth argument false leaves destructive actions unconfirmed, so remove is refused at
    // once with a reason.
    model.run_action("connection:1", "remove", std::nullopt, false, record);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].state, RunResult::State::Refused);
    EXPECT_EQ(results[0].message, "“Remove saved connection” is destructive and needs a confirmation");

    model.run_action("connection:1", "rename", std::nullopt, false, record);
    EXPECT_EQ(results.back().message, "“Rename” needs a text: Connection name");
    model.run_action("connection:1", "nope", std::nullopt, false, record);
    EXPECT_EQ(results.back().message, "no action “nope” on “connection:1”");

    // An immediate action is answered Done synchronously.
    model.run_action("schema/public", "focus", std::nullopt, false, record);
    EXPECT_EQ(results.back().state, RunResult::State::Done);

    model.run_action("relation/customers", "browse", std::nullopt, false, record);
    std::size_t before = results.size();
    model.poll();
    EXPECT_EQ(results.size(), before);  // still running
    // The refusal text comes from the model, not from the host's "already running" failure,
    // because the browse is still tracked.
    model.run_action("connection:1", "connect", std::nullopt, false, record);
    EXPECT_EQ(results.back().message, "Wait for “Browse rows” to finish first");
    model.poll();
    // Together with the first poll, these make three, so the browse reports Succeeded.
    model.poll();
    EXPECT_EQ(results.back().state, RunResult::State::Succeeded);
    EXPECT_FALSE(model.is_open());  // automation never opened the palette
}
