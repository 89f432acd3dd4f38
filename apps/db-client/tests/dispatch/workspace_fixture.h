/*
 * Supplies TempDir, a uniquely named scratch directory removed with its contents on destruction.
 * It also supplies WorkspaceHarness, which registers the actions on a dispatcher and builds a
 * Workspace over a mergedoc document and either the demo session or a freshly started one. Tests
 * reach both through ws() and session(), and poll tracked operations to completion with
 * report_until_done.
 */
#pragma once
// A workspace on a real session and a real document, for the dispatch tests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <unistd.h>

#include "actions/encoded_payloads.h"
#include "actions/payload_json.h"
#include "actions/register_actions.h"
#include "actions/workspace.h"
#include "session/demo_session.h"
#include "state/shared_document.h"

namespace dbc::test {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "dbc-dispatch-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in the string's own buffer and creates the
        // directory, so pattern must be a writable string.
        path_ = ::mkdtemp(pattern.data());
    }
    // Removes the directory and everything the test wrote into it.
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

struct WorkspaceHarness {
    // Declared before workspace, so document and dispatcher are built first and destroyed after
    // it; the Workspace constructor is handed both.
    mergedoc::Document document;
    kesu_actions::DocumentDispatcher dispatcher;
    std::unique_ptr<Workspace> workspace;

    explicit WorkspaceHarness(bool demo) {
        // Actions are registered before the Workspace is built over the dispatcher.
        register_actions(dispatcher);
        workspace = std::make_unique<Workspace>(demo ? build_demo_session() : Session::start(), document, dispatcher,
                                                demo);
    }
    Workspace& ws() { return *workspace; }
    Session& session() { return workspace->session; }

    // Needs a session with an active connection, which every test here gets from the demo session.
    std::string active_id() { return session().active_connection()->id.to_string(); }

    // Takes in answers until the worker owes none.
    void settle() { session().drain(); }

    Status run(const DbClientOperation& operation) { return ws().execute_operation(operation); }

    // Polls every 2 ms for up to 20 seconds; on timeout it records a non-fatal failure and returns
    // Running, so a caller's check for a finished alternative also fails.
    kesu_actions::CompletionReport report_until_done(const kesu_actions::OperationId& id) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            auto report = ws().report_operation(id, false);
            if (kesu_actions::is_finished(report)) return report;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ADD_FAILURE() << "operation never finished";
        return kesu_actions::report::Running{};
    }
};

// Maps success to "<ok>" so an EXPECT_EQ against an expected error prints something readable when
// no error occurred.
inline std::string error_of(const Status& status) { return status ? std::string("<ok>") : status.error(); }

}  // namespace dbc::test
