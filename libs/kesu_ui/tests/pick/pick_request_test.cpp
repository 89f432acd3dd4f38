/*
 * Tests the PickRequest builder and its asynchronous answer channel. send() returns a PendingPick
 * that the test polls with try_take until something other than NoAnswerYet arrives. The answer
 * comes from an answerer injected with set_pick_answerer, from the KESU_PICK_SAVE_PATH environment
 * variable, or from a real QFileDialog shown on the GUI thread. The injected answerer is
 * process-wide, so each test that sets it holds an AnswererReset to clear it when the test ends.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "kesu_ui/pick/pick_request.h"

using namespace kesu_ui;

namespace {

PickRequest csv_request() {
    return PickRequest::save("Export query results", "Export CSV", "query-results.csv")
        .filter(FileFilter::named("CSV (comma-separated values)").glob("*.csv"))
        .thread_name("db-client-export-csv");
}

// Polls without blocking, as the UI thread does, until an answer (or a time limit).
PickPoll wait_for_answer(PendingPick& pending, const std::function<void()>& between = {}) {
    // On expiry the loop returns NoAnswerYet, so the caller's holds_alternative check fails
    // instead of the test hanging.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        PickPoll poll = pending.try_take();
        // Picked, Cancelled, Failed or ChannelClosed all end the wait; only NoAnswerYet keeps
        // polling.
        if (!std::holds_alternative<pick::NoAnswerYet>(poll)) return poll;
        // The dialog test passes a callback here that pumps Qt events on this thread between
        // polls.
        if (between) between();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return pick::NoAnswerYet{};
}

struct AnswererReset {
    // Runs even when an ASSERT leaves the test early, so a later test never inherits this test's
    // answerer.
    ~AnswererReset() { set_pick_answerer({}); }
};

}  // namespace

TEST(PickRequest, BuilderKeepsWhatTheDialogShows) {
    auto request = csv_request();
    EXPECT_EQ(request.title(), "Export query results");
    EXPECT_EQ(request.button_label(), "Export CSV");
    EXPECT_EQ(request.suggested_name(), "query-results.csv");
    ASSERT_EQ(request.filters().size(), 1u);
    EXPECT_EQ(request.filters()[0].patterns, std::vector<std::string>{"*.csv"});
    EXPECT_EQ(request.worker_thread_name(), "db-client-export-csv");
}

TEST(PickRequest, InjectedAnswerArrivesOnceOnTheNamedThread) {
    AnswererReset reset;
    std::string seen_thread;
    set_pick_answerer([&](const PickRequest&) -> PickAnswer {
        char name[16] = {};
        // Reads the name of the thread running the answerer, which is the request's worker thread.
        pthread_getname_np(pthread_self(), name, sizeof name);
        seen_thread = name;
        return pick::Picked{"/tmp/out.csv"};
    });
    PendingPick pending = csv_request().send();
    PickPoll first = wait_for_answer(pending);
    ASSERT_TRUE(std::holds_alternative<pick::Picked>(first));
    EXPECT_EQ(std::get<pick::Picked>(first).path, "/tmp/out.csv");
    // "db-client-export-csv" is cut to its first 15 bytes, leaving room in the 16-byte buffer for
    // the terminating null.
    EXPECT_EQ(seen_thread, "db-client-expor");  // 15 bytes is the system's limit
    // After one answer the channel reports ChannelClosed, so each answer is delivered once.
    EXPECT_TRUE(std::holds_alternative<pick::ChannelClosed>(pending.try_take()));
}

TEST(PickRequest, CancelFailureAndAThrowingAnswerer) {
    AnswererReset reset;
    set_pick_answerer([](const PickRequest&) -> PickAnswer { return pick::Cancelled{}; });
    auto pending = csv_request().send();
    EXPECT_TRUE(std::holds_alternative<pick::Cancelled>(wait_for_answer(pending)));

    set_pick_answerer([](const PickRequest&) -> PickAnswer { return pick::Failed{"no portal"}; });
    pending = csv_request().send();
    auto failed = wait_for_answer(pending);
    ASSERT_TRUE(std::holds_alternative<pick::Failed>(failed));
    EXPECT_EQ(std::get<pick::Failed>(failed).message, "no portal");

    // An answerer that throws gives ChannelClosed, not Failed, and the exception does not reach
    // the polling thread.
    set_pick_answerer([](const PickRequest&) -> PickAnswer { throw std::runtime_error("boom"); });
    pending = csv_request().send();
    EXPECT_TRUE(std::holds_alternative<pick::ChannelClosed>(wait_for_answer(pending)));
}

TEST(PickRequest, EnvironmentAnswersForAutomation) {
    // The third argument 1 overwrites any existing value; the special value "cancel" below is read
    // as a cancellation rather than as a path.
    setenv("KESU_PICK_SAVE_PATH", "/tmp/auto.csv", 1);
    auto pending = csv_request().send();
    auto picked = wait_for_answer(pending);
    ASSERT_TRUE(std::holds_alternative<pick::Picked>(picked));
    EXPECT_EQ(std::get<pick::Picked>(picked).path, "/tmp/auto.csv");
    setenv("KESU_PICK_SAVE_PATH", "cancel", 1);
    pending = csv_request().send();
    EXPECT_TRUE(std::holds_alternative<pick::Cancelled>(wait_for_answer(pending)));
    unsetenv("KESU_PICK_SAVE_PATH");
}

TEST(PickRequest, WithoutAnApplicationTheDialogFails) {
    // Precondition: no QApplication exists here; the dialog test's application is a local that is
    // destroyed when that test ends.
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    auto pending = csv_request().send();
    auto failed = wait_for_answer(pending);
    ASSERT_TRUE(std::holds_alternative<pick::Failed>(failed));
    EXPECT_FALSE(std::get<pick::Failed>(failed).message.empty());
}

// The real dialog, shown on the GUI thread while the request's thread waits for it.
TEST(PickRequest, FileDialogRunsOnTheGuiThread) {
    int argc = 1;
    char arg0[] = "pick_test";
    char* argv[] = {arg0, nullptr};
    // QApplication keeps argc by reference, so argc and argv are locals that live for the whole
    // test.
    QApplication app(argc, argv);

    // Answers the first visible QFileDialog among the top-level widgets and returns false while
    // none is shown yet, so the timer retries on its next tick.
    auto answer_dialog = [&](bool accept, const QString& path) {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(widget);
            if (!dialog || !dialog->isVisible()) continue;
            EXPECT_EQ(dialog->windowTitle(), "Export query results");
            EXPECT_EQ(dialog->labelText(QFileDialog::Accept), "Export CSV");
            // Qt's filter text is the filter's name followed by its globs in parentheses.
            EXPECT_TRUE(dialog->nameFilters().contains("CSV (comma-separated values) (*.csv)"));
            if (accept) {
                dialog->selectFile(path);
                static_cast<QDialog*>(dialog)->accept();  // QFileDialog hides it
            } else {
                dialog->reject();
            }
            return true;
        }
        return false;
    };

    // The dialog runs a nested event loop; a timer on the GUI thread answers it from inside.
    const QString target = QDir::tempPath() + "/kesu-pick-test.csv";
    bool accept = true;
    QTimer answerer;
    // The timer fires every 10 ms on the GUI thread, including inside the dialog's nested loop. It
    // reads accept and target by reference, so setting accept to false before the second request
    // makes it reject that dialog.
    QObject::connect(&answerer, &QTimer::timeout, [&] { answer_dialog(accept, target); });
    answerer.start(10);

    auto pending = csv_request().send();
    // processEvents on this thread runs the queued work that shows the dialog and the timer ticks
    // that answer it.
    auto picked = wait_for_answer(pending, [] { QApplication::processEvents(); });
    ASSERT_TRUE(std::holds_alternative<pick::Picked>(picked));
    EXPECT_EQ(std::get<pick::Picked>(picked).path, target.toStdString());

    accept = false;
    pending = csv_request().send();
    auto cancelled = wait_for_answer(pending, [] { QApplication::processEvents(); });
    EXPECT_TRUE(std::holds_alternative<pick::Cancelled>(cancelled));
}
