/*
 * Drives the real db-client program from tests over pipes. DbClient starts it with --automation on
 * the offscreen Qt platform, writes one numbered JSON request per line to its standard input, and
 * reads output lines until the answer with the same id arrives. finish, which the destructor also
 * runs, closes standard input, waits for the exit and keeps whatever output is left. The free
 * functions search a returned tree by node id, and search a folder's files for a byte string.
 */
#pragma once
// The real db-client binary under its automation channel: JSON requests on standard input,
// one JSON answer a line on standard output, standard error kept in a file for inspection.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace dbc::test {

namespace fs = std::filesystem;
using nlohmann::json;

// The program sits beside the test programs in the build tree.
inline fs::path db_client_binary() {
    // /proc/self/exe is Linux's link to the running test program, so the path does not depend on
    // the working folder.
    return fs::read_symlink("/proc/self/exe").parent_path() / "db-client";
}

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (fs::temp_directory_path() / "dbc-dialogs-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

class DbClient {
public:
    // `args` after the program name; `env` entries "NAME=value" added to the test's own.
    DbClient(std::vector<std::string> args, std::vector<std::string> env, const fs::path& stderr_file)
        : stderr_file_(stderr_file) {
        int to_child[2], from_child[2];
        // If a pipe cannot be made, pid_ stays -1 and running() reports false.
        if (pipe(to_child) != 0 || pipe(from_child) != 0) return;
        int err = ::open(stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // In the child, the read end of one pipe becomes standard input, the write end of the
        // other becomes standard output, and the file becomes standard error.
        posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err, 2);
        // The child's copies of the parent's ends are closed, so that its standard input sees
        // end-of-file once finish closes in_.
        posix_spawn_file_actions_addclose(&actions, to_child[1]);
        posix_spawn_file_actions_addclose(&actions, from_child[0]);
        std::vector<std::string> env_storage;
        for (char** e = environ; *e; ++e) env_storage.emplace_back(*e);
        // The offscreen platform lets Qt run without a display; the test's own entries are
        // appended after it.
        env_storage.push_back("QT_QPA_PLATFORM=offscreen");
        for (auto& e : env) env_storage.push_back(std::move(e));
        std::vector<char*> envp;
        for (auto& s : env_storage) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string program = db_client_binary().string();
        std::vector<std::string> argv_storage{program, "--automation"};
        for (auto& a : args) argv_storage.push_back(std::move(a));
        std::vector<char*> argv;
        for (auto& s : argv_storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        // A failed spawn leaves pid_ at -1, so running() is false and finish returns -1.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(to_child[0]);
        ::close(from_child[1]);
        ::close(err);
        // The parent's copies of the child's ends were closed just above. Otherwise reading out_
        // would never see end-of-file when the program exits, and request could not tell that the
        // program had closed its output.
        in_ = to_child[1];
        out_ = from_child[0];
    }
    ~DbClient() { finish(); }
    DbClient(const DbClient&) = delete;
    DbClient& operator=(const DbClient&) = delete;

    bool running() const { return pid_ > 0; }

    // Sends one request and waits for its answer; an answer of `{"ok":false,"error":"timeout"}`
    // when none comes within the limit.
    json request(json message, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        // Ids rise by one per request, so an answer left over from an earlier request that timed
        // out carries an older id and is skipped below.
        message["id"] = ++next_id_;
        std::string line = message.dump() + "\n";
        sent_ += line;
        if (::write(in_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return error("write failed");
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            // Complete lines already buffered are examined first. Each one is kept in output_, and
            // lines that are not JSON objects or that carry another id are dropped.
            for (std::size_t nl; (nl = buffer_.find('\n')) != std::string::npos;) {
                std::string text = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                output_ += text + "\n";
                json answer = json::parse(text, nullptr, false);
                if (answer.is_object() && answer.value("id", 0) == next_id_) return answer;
            }
            pollfd p{out_, POLLIN, 0};
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now())
                                            .count());
            // Each wait lasts the time left, capped at 200 ms and never under 1 ms. For example,
            // with 50 ms left it waits 50 ms, and with 5 s left it waits 200 ms. A wait that ends
            // without data just loops to recheck the deadline.
            if (poll(&p, 1, std::max(1, std::min(left, 200))) <= 0) continue;
            char chunk[8192];
            ssize_t n = ::read(out_, chunk, sizeof chunk);
            // Reading zero bytes means end-of-file: the program closed its standard output or
            // exited.
            if (n <= 0) return error("the program closed its output");
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
        return error("timeout");
    }

    json tree() { return request({{"cmd", "tree"}})["tree"]; }
    bool action(const std::string& target) {
        return request({{"cmd", "action"}, {"target", target}}).value("handled", false);
    }
    bool action(const std::string& target, const std::string& text) {
        return request({{"cmd", "action"}, {"target", target}, {"text", text}}).value("handled", false);
    }
    json key(const std::string& name, std::vector<std::string> modifiers = {}) {
        json message{{"cmd", "key"}, {"key", name}};
        if (!modifiers.empty()) message["modifiers"] = modifiers;
        return request(message);
    }
    json wait_idle(int timeout_ms = 20000) {
        // The driver's own limit is 5 seconds longer than the one sent, for example 25000 ms for
        // the default 20000, so the program's own timeout answer can arrive before the driver
        // gives up.
        return request({{"cmd", "wait_idle"}, {"timeout_ms", timeout_ms}}, std::chrono::milliseconds(timeout_ms + 5000));
    }

    // Everything the program wrote on standard output so far.
    const std::string& output() const { return output_; }
    std::string error_output() const {
        std::ifstream file(stderr_file_);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    // Closes standard input and waits for the exit code (killed after ten seconds).
    int finish() {
        // pid_ is -1 after a first finish, so the destructor's later call returns at once with -1.
        if (pid_ <= 0) return -1;
        // Closing standard input tells the program that no more requests will come.
        if (in_ >= 0) ::close(in_), in_ = -1;
        int status = 0;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            // Reading the output while waiting keeps a full pipe from blocking the program's
            // writes, which could otherwise stall its exit until the kill.
            drain_output();
            usleep(20000);
        }
        drain_output();
        if (out_ >= 0) ::close(out_), out_ = -1;
        pid_ = -1;
        // A program ended by a signal, including the kill above, has no exit status and reports
        // -1.
        exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return exit_code_;
    }

private:
    static json error(const std::string& text) { return {{"ok", false}, {"error", text}}; }
    // Reads only what is ready right now, using a zero poll timeout, and appends it straight to
    // output_ without splitting lines.
    void drain_output() {
        if (out_ < 0) return;
        char chunk[8192];
        pollfd p{out_, POLLIN, 0};
        while (poll(&p, 1, 0) > 0) {
            ssize_t n = ::read(out_, chunk, sizeof chunk);
            if (n <= 0) break;
            output_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
    int next_id_ = 0;
    int exit_code_ = -1;
    fs::path stderr_file_;
    std::string buffer_;
    std::string output_;
    std::string sent_;
};

// Depth-first search of an automation tree by node id.
inline const json* find_node(const json& node, const std::string& id) {
    // value("id", "") gives an empty text for a node without an id, so such a node never matches a
    // nonempty id. The search checks each node before its children, taking children left to right.
    if (node.is_object() && node.value("id", "") == id) return &node;
    if (node.is_object() && node.contains("children"))
        for (const auto& child : node["children"])
            if (const json* hit = find_node(child, id)) return hit;
    return nullptr;
}

// The first node whose id starts with `prefix`.
inline const json* find_node_prefix(const json& node, const std::string& prefix) {
    // Uses the same order as find_node, so the hit is the first match in that order.
    if (node.is_object() && node.value("id", "").starts_with(prefix)) return &node;
    if (node.is_object() && node.contains("children"))
        for (const auto& child : node["children"])
            if (const json* hit = find_node_prefix(child, prefix)) return hit;
    return nullptr;
}

// True when `needle` occurs in any file under `folder` (bytes, not just text).
inline bool folder_contains(const fs::path& folder, const std::string& needle) {
    // Each regular file is read whole in binary mode, so the needle is found even inside non-text
    // data. The iterator does not follow symlinks to folders by default.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (bytes.find(needle) != std::string::npos) return true;
    }
    return false;
}

}  // namespace dbc::test
