// The palette driven through the real automation channel: this test program starts itself
// again as a toolkit program (--automation, offscreen), writes JSON lines to its standard
// input and reads the answers from its standard output.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>

#include "kesu_ui/launch.h"
#include "kesu_ui/palette/install.h"
#include "palette/test_host.h"
#include "palette/workspace_widget.h"

// Declared so spawn_self can copy the parent's environment into the child.
extern char** environ;

namespace {

// If this environment variable is present, this same executable runs the toolkit program instead
// of the tests.
constexpr const char* child_flag = "KESU_PALETTE_E2E_CHILD";

// In the child: run the toolkit program and leave before any test starts.
int run_child_when_asked() {
    // When the flag is absent, the test binary carries on normally and child_hook is just 0.
    if (!std::getenv(child_flag)) return 0;
    kesu_ui::launch::LaunchConfig config;
    config.application_id = "org.kesu.PaletteTest";
    config.window_title = "Palette test";
    config.flags.persist_document = false;
    // Mirrors the command_palette_test fixture: the test document decoder is registered on the App
    // and the palette is installed.
    config.setup = [](kesu_ui::App& app) {
        app.action_registry_mut().register_decoder(palette_test::document_type, palette_test::decode_document_action);
        kesu_ui::palette::install_command_palette(app);
    };
    config.make_workspace = [] {
        auto host = std::make_shared<palette_test::TestHost>();
        host->polls_needed = 20;  // long enough to be seen running, short enough for wait_idle
        return std::make_unique<palette_test::Workspace>(host);
    };
    // launch::run takes char**, so argv is built from writable arrays. The count 4 excludes the
    // trailing null.
    char arg0[] = "palette-e2e";
    char arg1[] = "--automation";
    char arg2[] = "--size";
    char arg3[] = "900x600";
    char* argv[] = {arg0, arg1, arg2, arg3, nullptr};
    int code = kesu_ui::launch::run(std::move(config), 4, argv);
    // std::_Exit skips atexit handlers and stdio flushing. Without this flush, buffered answers on
    // standard output could be lost.
    std::cout.flush();
    std::_Exit(code);
}
// The namespace-scope initialiser runs before main. The child therefore runs the program and exits
// before gtest sees any test.
const int child_hook = run_child_when_asked();

// A pid and descriptors of -1 mark a child that was not started.
struct Child {
    pid_t pid = -1;
    int in = -1;   // its standard input
    int out = -1;  // its standard output
};

// Runs /proc/self/exe with the parent's environment plus the child flag and the offscreen Qt
// platform. Its standard input is wired to the read end of to_child and its standard output to the
// write end of from_child.
Child spawn_self() {
    int to_child[2], from_child[2];
    // If a pipe cannot be made, a default Child is returned, and the test's pid check fails.
    if (pipe(to_child) != 0 || pipe(from_child) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
    // The child drops the parent's ends of both pipes, so its input reaches end-of-file once the
    // parent closes child.in.
    posix_spawn_file_actions_addclose(&actions, to_child[1]);
    posix_spawn_file_actions_addclose(&actions, from_child[0]);
    std::vector<std::string> env_storage;
    for (char** e = environ; *e; ++e) env_storage.emplace_back(*e);
    env_storage.push_back(std::string(child_flag) + "=1");
    env_storage.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> env;
    for (auto& s : env_storage) env.push_back(s.data());
    env.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* argv[] = {self, nullptr};
    Child child;
    // On a failed spawn, pid becomes -1, but the parent still closes and returns the pipe ends.
    if (posix_spawn(&child.pid, self, &actions, nullptr, argv, env.data()) != 0) child.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent must close the child's ends. Otherwise its own copy of the write end would keep
    // read() from ever seeing end-of-file after the child exits.
    close(to_child[0]);
    close(from_child[1]);
    child.in = to_child[1];
    child.out = from_child[0];
    return child;
}

// Reads answers until one carries every id asked for, or the time runs out.
std::map<int, nlohmann::json> read_answers(int fd, std::size_t expected, std::chrono::seconds limit) {
    // Answers are keyed by id. A later line with the same id replaces the earlier one, and lines
    // that are not JSON objects with an id are skipped.
    std::map<int, nlohmann::json> answers;
    std::string buffer;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (answers.size() < expected && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // The 200 ms poll slices let the deadline be rechecked. A timeout or poll error simply
        // loops again.
        if (poll(&p, 1, 200) <= 0) continue;
        char chunk[4096];
        ssize_t n = read(fd, chunk, sizeof chunk);
        // End-of-file or a read error ends the wait early, possibly with fewer answers than
        // expected.
        if (n <= 0) break;
        buffer.append(chunk, std::size_t(n));
        // Only complete lines are parsed. An unfinished tail stays in buffer until the next chunk
        // completes it.
        for (std::size_t nl; (nl = buffer.find('\n')) != std::string::npos;) {
            auto line = nlohmann::json::parse(buffer.substr(0, nl), nullptr, false);
            buffer.erase(0, nl + 1);
            if (line.is_object() && line.contains("id")) answers[line["id"].get<int>()] = line;
        }
    }
    return answers;
}

// Depth-first search through "children" arrays for a node whose "id" matches. It returns the first
// hit or nullptr.
const nlohmann::json* find_node(const nlohmann::json& node, const std::string& id) {
    if (node.value("id", "") == id) return &node;
    if (node.contains("children"))
        for (const auto& child : node["children"])
            if (auto* hit = find_node(child, id)) return hit;
    return nullptr;
}

}  // namespace

TEST(PaletteAutomation, TrackedOperationThroughTheProtocol) {
    Child child = spawn_self();
    ASSERT_GT(child.pid, 0);
    // Opens the palette with Ctrl+K and types a misspelled query, then runs the tracked browse
    // with Enter. A tree snapshot is taken after each step, and again after waiting for idle. The
    // script then searches, starts a tracked run that fails, and quits.
    const std::vector<nlohmann::json> requests = {
        {{"id", 1}, {"cmd", "key"}, {"key", "k"}, {"modifiers", {"control"}}},
        {{"id", 2}, {"cmd", "text"}, {"text", "custmers"}},
        {{"id", 3}, {"cmd", "tree"}},
        {{"id", 4}, {"cmd", "key"}, {"key", "Enter"}},
        {{"id", 5}, {"cmd", "tree"}},
        {{"id", 6}, {"cmd", "wait_idle"}, {"timeout_ms", 20000}},
        {{"id", 7}, {"cmd", "tree"}},
        {{"id", 8}, {"cmd", "search"}, {"query", "chinook"}},
        {{"id", 9}, {"cmd", "run_action"}, {"key", "query/broken"}, {"action", "run"}},
        {{"id", 10}, {"cmd", "quit"}},
    };
    std::string input;
    for (const auto& r : requests) input += r.dump() + "\n";
    ASSERT_EQ(write(child.in, input.data(), input.size()), ssize_t(input.size()));
    // All ten requests go out in one write. Closing the write end then gives the child
    // end-of-input.
    close(child.in);

    auto answers = read_answers(child.out, requests.size(), std::chrono::seconds(90));
    close(child.out);
    int status = 0;
    // If answers are missing, the child is killed so that waitpid cannot block.
    if (answers.size() < requests.size()) kill(child.pid, SIGKILL);
    waitpid(child.pid, &status, 0);
    ASSERT_EQ(answers.size(), requests.size());
    for (auto& [id, a] : answers)
        if (id != 9) {
            EXPECT_TRUE(a["ok"].get<bool>()) << a.dump();
        }

    // Answer 3 is the tree after typing "custmers". The misspelling must still list the customers
    // result.
    const auto& results_tree = answers[3]["tree"];
    const auto* item = find_node(results_tree, "kesu.palette.result:relation/customers");
    ASSERT_TRUE(item) << results_tree.dump();

    // Answer 5 is the tree taken right after Enter, while the tracked browse is still running.
    const auto* status_node = find_node(answers[5]["tree"], "kesu.palette.status");
    ASSERT_TRUE(status_node) << answers[5]["tree"].dump();
    EXPECT_EQ(status_node->value("value", ""), "Browse rows…");

    // Once reported, the palette stepped out of the way.
    EXPECT_FALSE(find_node(answers[7]["tree"], "kesu.palette"));

    ASSERT_FALSE(answers[8]["results"].empty());
    // The "chinook" search ranks the saved connection first.
    EXPECT_EQ(answers[8]["results"][0]["key"], "connection:1");

    // A tracked failure is answered once reported, with its text.
    EXPECT_FALSE(answers[9]["ok"].get<bool>());
    EXPECT_EQ(answers[9]["state"], "failed");
    EXPECT_EQ(answers[9]["error"], "no such table: broken");
    // The child must have exited normally with code 0 after handling quit.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}
