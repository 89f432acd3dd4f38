/*
 * Drives start_operation, execute_operation_now and report_operation through a WorkspaceHarness on
 * the demo session. It checks which execution modes and action types are handled, that only one
 * tracked operation runs at a time, and how reports move from Running to Succeeded, Failed or
 * Cancelled. A tracked start answers Pending and fills ws().tracked. Each later report_operation
 * polls that slot, and a finished plain report clears it. The CSV-export tests swap the
 * save-dialog answerer through AnswererGuard so the dialog's answer can be held back, chosen or
 * made to throw, then check the session status, the written file and the cleared pending_export.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <mutex>
#include <stdexcept>

#include <fmt/format.h>

#include "dispatch/workspace_fixture.h"

namespace dbc::test {
namespace {

using kesu_actions::ExecutionMode;
using kesu_actions::OperationId;
namespace outcome = kesu_actions::outcome;
namespace report = kesu_actions::report;

// Turns a typed operation into the encoded form that start_operation and execute_operation_now
// take, so tests build payloads from structs rather than JSON text.
kesu_actions::EncodedAction encoded(const DbClientOperation& operation) { return encode_operation(operation); }

// Restores the default save-dialog answerer when a test ends.
struct AnswererGuard {
    // Installs the answerer for the guard's lifetime; tests declare the guard before the
    // WorkspaceHarness so the harness, destroyed first, is torn down while the answerer is still
    // installed.
    explicit AnswererGuard(kesu_ui::PickAnswerer answerer) { kesu_ui::set_pick_answerer(std::move(answerer)); }
    ~AnswererGuard() { kesu_ui::set_pick_answerer({}); }
};

// The same id is reused throughout: mode None and a foreign action_type both answer NotHandled,
// Immediate answers Done without tracking, a payload missing a field or naming a bad connection id
// is Failed, and reporting when nothing is tracked answers Running.
TEST(StartOperation, ModesAndTypes) {
    WorkspaceHarness h(true);
    auto payload = encoded(op::FocusCatalog{h.active_id(), std::nullopt});
    auto id = OperationId::random();
    EXPECT_TRUE(std::holds_alternative<outcome::NotHandled>(h.ws().start_operation(id, ExecutionMode::None, payload)));
    auto other_type = payload;
    // Only the action type changes, so NotHandled here comes from the type check alone, even in
    // Tracked mode.
    other_type.action_type = "something.else";
    EXPECT_TRUE(std::holds_alternative<outcome::NotHandled>(h.ws().start_operation(id, ExecutionMode::Tracked, other_type)));
    EXPECT_TRUE(std::holds_alternative<outcome::NotHandled>(h.ws().execute_operation_now(ExecutionMode::None, payload)));
    EXPECT_TRUE(std::holds_alternative<outcome::Done>(h.ws().start_operation(id, ExecutionMode::Immediate, payload)));
    EXPECT_TRUE(std::holds_alternative<outcome::Done>(h.ws().execute_operation_now(ExecutionMode::Immediate, payload)));
    EXPECT_FALSE(h.ws().tracked.has_value()) << "immediate execution is never tracked";

    // The JSON names the Connect variant but omits connection_id, so decoding fails and the
    // message carries the decoder's field name.
    auto bad = kesu_actions::EncodedAction{"db_client.operation", R"({"Connect":{}})"};
    auto refused = h.ws().start_operation(id, ExecutionMode::Tracked, bad);
    ASSERT_TRUE(std::holds_alternative<outcome::Failed>(refused));
    EXPECT_NE(std::get<outcome::Failed>(refused).message.find("missing field `connection_id`"), std::string::npos);
    // Decoding succeeds here; the refusal comes from "x" not being a valid connection id.
    auto invalid = h.ws().execute_operation_now(ExecutionMode::Immediate, encoded(op::Connect{"x"}));
    ASSERT_TRUE(std::holds_alternative<outcome::Failed>(invalid));
    EXPECT_EQ(std::get<outcome::Failed>(invalid).message, "invalid database connection id");
    // Running is the answer for an id that isn't being tracked, not an error.
    EXPECT_TRUE(std::holds_alternative<report::Running>(h.ws().report_operation(id, false))) << "nothing tracked";
}

// A tracked query is Pending with connects_or_browses false; while it runs a second tracked start
// is refused, and the final report is Succeeded with tracked false and clears the slot.
TEST(StartOperation, TrackedQueryLifecycle) {
    WorkspaceHarness h(true);
    auto id = OperationId::random();
    auto started = h.ws().start_operation(id, ExecutionMode::Tracked, encoded(op::RunQuery{h.active_id(), "SELECT 1"}));
    ASSERT_TRUE(std::holds_alternative<outcome::Pending>(started));
    ASSERT_TRUE(h.ws().tracked.has_value());
    EXPECT_FALSE(h.ws().tracked->connects_or_browses);

    auto second = h.ws().start_operation(OperationId::random(), ExecutionMode::Tracked,
                                         encoded(op::FocusCatalog{h.active_id(), std::nullopt}));
    ASSERT_TRUE(std::holds_alternative<outcome::Failed>(second));
    EXPECT_EQ(std::get<outcome::Failed>(second).message, "another database operation is already running");
    // A random id doesn't match the tracked one, so this report neither finishes nor clears it.
    EXPECT_TRUE(std::holds_alternative<report::Running>(h.ws().report_operation(OperationId::random(), false)));

    auto done = h.report_until_done(id);
    ASSERT_TRUE(std::holds_alternative<report::Succeeded>(done));
    EXPECT_FALSE(std::get<report::Succeeded>(done).tracked);
    EXPECT_FALSE(h.ws().tracked.has_value());
}

TEST(StartOperation, BusyWorkerRefusesATrackedStart) {
    WorkspaceHarness h(true);
    std::string schema = h.session().catalog.schemas.at(0).name;
    h.session().browse(schema, "tracks");  // a page fetch is now owed
    // Nothing is tracked, yet the start is refused with the same message because the session's
    // worker still owes the browse's page fetch.
    auto refused = h.ws().start_operation(OperationId::random(), ExecutionMode::Tracked,
                                          encoded(op::Connect{h.active_id()}));
    ASSERT_TRUE(std::holds_alternative<outcome::Failed>(refused));
    EXPECT_EQ(std::get<outcome::Failed>(refused).message, "another database operation is already running");
    // Drains the owed fetch so no answer is still outstanding when the test ends.
    h.settle();
}

TEST(StartOperation, FailedStatementIsReportedWithTheSessionError) {
    WorkspaceHarness h(true);
    auto id = OperationId::random();
    ASSERT_TRUE(std::holds_alternative<outcome::Pending>(h.ws().start_operation(
        id, ExecutionMode::Tracked, encoded(op::RunQuery{h.active_id(), "SELECT * FROM no_such_table"}))));
    auto done = h.report_until_done(id);
    ASSERT_TRUE(std::holds_alternative<report::Failed>(done));
    const auto& failed = std::get<report::Failed>(done);
    EXPECT_EQ(failed.code, "db_client.operation_failed");
    // The report's message is the session status rendered by status_message, so the database's own
    // error text, naming the missing table, reaches the caller.
    EXPECT_EQ(failed.message, status_message(h.session().status));
    EXPECT_NE(failed.message.find("no_such_table"), std::string::npos);
}

TEST(StartOperation, BrowseReportsAnEarlierErrorStillOnShow) {
    WorkspaceHarness h(true);
    // The error is set before starting, so the browse report picks up whatever error the status
    // holds when it finishes.
    h.session().status = StatusError{"earlier trouble"};
    auto id = OperationId::random();
    std::string schema = h.session().catalog.schemas.at(0).name;
    ASSERT_TRUE(std::holds_alternative<outcome::Pending>(
        h.ws().start_operation(id, ExecutionMode::Tracked, encoded(op::BrowseTable{h.active_id(), schema, "albums"}))));
    // BrowseTable, unlike RunQuery, sets connects_or_browses; the finished report's tracked flag
    // is true here and false for the query in TrackedQueryLifecycle.
    EXPECT_TRUE(h.ws().tracked->connects_or_browses);
    auto done = h.report_until_done(id);
    ASSERT_TRUE(std::holds_alternative<report::Failed>(done));
    EXPECT_EQ(std::get<report::Failed>(done).message, "earlier trouble");
    EXPECT_TRUE(std::get<report::Failed>(done).tracked);
}

TEST(StartOperation, CancelAfterTheQueryFinished) {
    WorkspaceHarness h(true);
    auto id = OperationId::random();
    ASSERT_TRUE(std::holds_alternative<outcome::Pending>(
        h.ws().start_operation(id, ExecutionMode::Tracked, encoded(op::RunQuery{h.active_id(), "SELECT 1"}))));
    // Draining first ensures the statement has completed before the cancel request arrives.
    h.settle();
    // A cancel on a completed query is refused with cancel_not_active but keeps the operation
    // tracked; only the plain report afterwards yields Succeeded and clears it.
    auto cancel = h.ws().report_operation(id, true);
    ASSERT_TRUE(std::holds_alternative<report::Failed>(cancel));
    EXPECT_EQ(std::get<report::Failed>(cancel).code, "db_client.cancel_not_active");
    EXPECT_EQ(std::get<report::Failed>(cancel).message,
              "The requested query already completed; no newer query was cancelled");
    EXPECT_TRUE(h.ws().tracked.has_value()) << "stays tracked until a normal report";
    EXPECT_TRUE(std::holds_alternative<report::Succeeded>(h.ws().report_operation(id, false)));
    EXPECT_FALSE(h.ws().tracked.has_value());
}

TEST(StartOperation, CancelOfARunningQuery) {
    WorkspaceHarness h(true);
    auto id = OperationId::random();
    // A statement that runs long enough to be cancelled.
    std::string slow =
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000000) SELECT count(*) FROM c";
    ASSERT_TRUE(std::holds_alternative<outcome::Pending>(
        h.ws().start_operation(id, ExecutionMode::Tracked, encoded(op::RunQuery{h.active_id(), slow}))));
    // The worker takes a moment to start the statement; until then there is nothing to
    // cancel and the answer is "cancel_not_active".
    auto report = h.ws().report_operation(id, true);
    // Polls the cancel request every millisecond for up to ten seconds; every answer before
    // Cancelled must be a Failed with cancel_not_active.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::holds_alternative<report::Cancelled>(report) && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(std::get<report::Failed>(report).code, "db_client.cancel_not_active");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        report = h.ws().report_operation(id, true);
    }
    ASSERT_TRUE(std::holds_alternative<report::Cancelled>(report));
    EXPECT_EQ(std::get<report::Cancelled>(report).message, "Cancellation requested for this query");
    // A successful cancel clears tracking at once, with no plain report needed, unlike the refused
    // cancel in CancelAfterTheQueryFinished.
    EXPECT_FALSE(h.ws().tracked.has_value());
    // Once the worker's answers drain, the cancelled statement leaves the status Idle rather than
    // an error.
    h.settle();
    EXPECT_EQ(h.session().status, SessionStatus(StatusIdle{}));
}

// Holds the dialog answer back with a promise so the export can be observed mid-selection, then
// releases it and checks the file against the result snapshot taken at start.
TEST(ExportCsv, TrackedExportWritesTheSnapshotWhenTheDialogAnswers) {
    TempDir dir;
    std::string path = (dir.path() / "albums.csv").string();
    // The answerer blocks on this until release.set_value(); the shared_future is copied into the
    // lambda so its wait keeps its own handle.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::vector<kesu_ui::PickRequest> seen;
    // Guards seen, which the answerer appends to from whichever thread runs the dialog.
    std::mutex seen_mutex;
    AnswererGuard answerer([&, released](const kesu_ui::PickRequest& request) -> kesu_ui::PickAnswer {
        {
            std::lock_guard lock(seen_mutex);
            seen.push_back(request);
        }
        released.wait();
        return kesu_ui::pick::Picked{path};
    });

    WorkspaceHarness h(true);
    // Copied before starting, since the query run further down replaces the session's
    // query_result.
    auto snapshot = *h.session().query_result;
    auto id = OperationId::random();
    ASSERT_TRUE(std::holds_alternative<outcome::Pending>(h.ws().start_operation(
        id, ExecutionMode::Tracked, encoded(op::ExportCsv{h.active_id(), h.session().result_generation}))));
    EXPECT_EQ(h.session().status, SessionStatus(StatusWorking{"Choose where to save the CSV\u2026"}));
    // A second export while the first dialog is open is refused through the direct
    // execute_operation path, and the seen.size() check below shows no second dialog was
    // requested.
    EXPECT_EQ(error_of(h.run(op::ExportCsv{h.active_id(), h.session().result_generation})),
              "an export destination is already being selected");

    // A newer result arriving meanwhile does not change what is written.
    h.session().run_query("SELECT 1 AS other");
    h.settle();
    // All five polls stay Running because the answerer is still blocked, so the report neither
    // finishes nor gives up on its own.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(std::holds_alternative<report::Running>(h.ws().report_operation(id, false)));

    release.set_value();
    auto done = h.report_until_done(id);
    ASSERT_TRUE(std::holds_alternative<report::Succeeded>(done));
    // The row count comes from the snapshot, not from the newer SELECT 1 AS other result.
    EXPECT_EQ(h.session().status,
              SessionStatus(StatusInfo{fmt::format("Exported {} rows to {}", snapshot.rows.size(), path)}));
    std::ifstream in(path);
    std::string header;
    std::getline(in, header);
    // Compares only as many characters as getline returned, so a line terminator on the encoded
    // record doesn't affect the check.
    EXPECT_EQ(header, encode_csv_record(snapshot.columns).substr(0, header.size()));
    std::size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    EXPECT_EQ(lines, snapshot.rows.size());

    // Exactly one dialog request was made; its fields fix the title, button, suggested name,
    // single CSV filter and worker thread name.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title(), "Export query results");
    EXPECT_EQ(seen[0].button_label(), "Export CSV");
    EXPECT_EQ(seen[0].suggested_name(), "query-results.csv");
    ASSERT_EQ(seen[0].filters().size(), 1u);
    EXPECT_EQ(seen[0].filters()[0].name, "CSV (comma-separated values)");
    EXPECT_EQ(seen[0].filters()[0].patterns, std::vector<std::string>{"*.csv"});
    EXPECT_EQ(seen[0].worker_thread_name(), "db-client-export-csv");
}

// Each answer runs through a fresh harness: Cancelled ends Succeeded with the status back to Idle,
// while a dialog failure and a pick of an existing file end Failed with operation_failed and an
// error status. Every case clears pending_export and its snapshot.
TEST(ExportCsv, EveryDialogAnswer) {
    TempDir dir;
    std::string existing = (dir.path() / "existing.csv").string();
    // Pre-creates the file so the Picked case hits an existing path; the check after the loop
    // shows it is left as written.
    std::ofstream(existing) << "keep";
    struct Case {
        kesu_ui::PickAnswer answer;
        SessionStatus status;
        bool succeeded;
    };
    std::vector<Case> cases{
        {kesu_ui::pick::Cancelled{}, StatusIdle{}, true},
        {kesu_ui::pick::Failed{"no display"}, StatusError{"Couldn't open the save dialog: no display"}, false},
        {kesu_ui::pick::Picked{existing}, StatusError{"CSV export failed: File exists"}, false},
    };
    for (const auto& c : cases) {
        // Captures c by reference, valid for this iteration; the guard comes before the harness so
        // the answerer stays installed while the harness is torn down.
        AnswererGuard answerer([&](const kesu_ui::PickRequest&) { return c.answer; });
        WorkspaceHarness h(true);
        auto id = OperationId::random();
        ASSERT_TRUE(std::holds_alternative<outcome::Pending>(h.ws().start_operation(
            id, ExecutionMode::Tracked, encoded(op::ExportCsv{h.active_id(), h.session().result_generation}))));
        auto done = h.report_until_done(id);
        EXPECT_EQ(h.session().status, c.status);
        EXPECT_EQ(std::holds_alternative<report::Succeeded>(done), c.succeeded);
        if (!c.succeeded) {
            ASSERT_TRUE(std::holds_alternative<report::Failed>(done));
            EXPECT_EQ(std::get<report::Failed>(done).code, "db_client.operation_failed");
        }
        EXPECT_FALSE(h.ws().pending_export.is_pending());
        EXPECT_FALSE(h.ws().pending_export.snapshot.has_value());
    }
    // Reads the whole file; "keep" shows the failed export neither overwrote nor appended.
    std::ifstream in(existing);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "keep");
}

TEST(ExportCsv, ADialogThreadThatDiesWithoutAnswering) {
    // The toolkit treats an answerer that throws like a dialog thread that ended early.
    AnswererGuard answerer([](const kesu_ui::PickRequest&) -> kesu_ui::PickAnswer { throw std::runtime_error("gone"); });
    WorkspaceHarness h(true);
    auto id = OperationId::random();
    ASSERT_TRUE(std::holds_alternative<outcome::Pending>(h.ws().start_operation(
        id, ExecutionMode::Tracked, encoded(op::ExportCsv{h.active_id(), h.session().result_generation}))));
    auto done = h.report_until_done(id);
    ASSERT_TRUE(std::holds_alternative<report::Failed>(done));
    // The status names the early close, not the exception text, and the pending snapshot is
    // dropped.
    EXPECT_EQ(h.session().status, SessionStatus(StatusError{"CSV save dialog closed unexpectedly"}));
    EXPECT_FALSE(h.ws().pending_export.snapshot.has_value());
}

}  // namespace
}  // namespace dbc::test
