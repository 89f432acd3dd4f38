/*
 * Launches the client as a child QProcess in a cleaned environment, with its data directory inside
 * a temporary folder. It then exchanges JSON lines with the client through ask and the helpers
 * built on it for tree reads, actions, keys, clicks and idle waits. The Client constructor calls
 * ensure_qt_core so a QCoreApplication exists before the process is set up. find_node, has_state
 * and centre read the returned tree: they locate a node by id, test its states and find the point
 * a click should hit.
 */
#pragma once
// The real db-client binary driven through --automation: one JSON request per line in, one
// answer per line out.
#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <map>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace dbc::test {

using nlohmann::json;

inline void ensure_qt_core() {
    // Static so the argc and argv handed to QCoreApplication stay valid for its whole lifetime, as
    // Qt requires.
    static int argc = 1;
    static char name[] = "dbc_e2e_test";
    static char* argv[] = {name, nullptr};
    // Creates the application only when none exists; the function-local static makes this run
    // once.
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    (void)app;
}

class Client {
public:
    explicit Client(QStringList args, std::map<QString, QString> env = {}) {
        ensure_qt_core();
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("QT_QPA_PLATFORM", "offscreen");
        // Clears these variables so settings in the test runner's environment don't reach the
        // child.
        for (const char* name : {"DB_CLIENT_TABLE", "DB_CLIENT_TAB", "DB_CLIENT_MODAL", "DB_CLIENT_ERROR", "DB_CLIENT_CONFIRM"})
            e.remove(name);
        // Never the user's own workspace folder.
        e.insert("XDG_DATA_HOME", home_.path() + "/data");
        // A null value takes the variable out.
        for (const auto& [k, v] : env) v.isNull() ? e.remove(k) : e.insert(k, v);
        // Caller overrides were applied last, so they win over both the inherited and the fixed
        // values above.
        process_.setProcessEnvironment(e);
        process_.setProgram(DBC_CLIENT_BINARY);
        process_.setArguments(args);
        process_.start();
        // Waits up to 10 seconds; started() reports the result instead of the constructor failing.
        started_ = process_.waitForStarted(10000);
    }
    // Kills a child that is still running before home_ goes away; process_ is declared after
    // home_, so it is destroyed first.
    ~Client() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool started() const { return started_; }

    // Sends one request line, then waits in 30-second slices until a whole answer line is
    // buffered; a wait that times out returns an ok:false object. Parsing with exceptions off
    // yields a discarded value instead of throwing on a malformed line.
    json ask(const json& request) {
        process_.write(QByteArray::fromStdString(request.dump() + "\n"));
        process_.waitForBytesWritten(5000);
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(30000)) return json{{"ok", false}, {"error", "no answer"}};
        return json::parse(process_.readLine().toStdString(), nullptr, false);
    }
    json tree() { return ask({{"cmd", "tree"}})["tree"]; }
    // handled defaults to false when the answer lacks it, as the "no answer" object does.
    bool act(const std::string& target) { return ask({{"cmd", "action"}, {"target", target}}).value("handled", false); }
    bool act_text(const std::string& target, const std::string& text) {
        return ask({{"cmd", "action"}, {"target", target}, {"text", text}}).value("handled", false);
    }
    json key(const std::string& key, std::vector<std::string> modifiers = {}) {
        return ask({{"cmd", "key"}, {"key", key}, {"modifiers", modifiers}});
    }
    json click(double x, double y, const std::string& button = "primary") {
        return ask({{"cmd", "click"}, {"x", x}, {"y", y}, {"button", button}});
    }
    json wait_idle() { return ask({{"cmd", "wait_idle"}, {"timeout_ms", 20000}}); }
    // Closing stdin ends the request stream; returns -1 if the child hasn't exited within 20
    // seconds.
    int finish() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(20000)) return -1;
        return process_.exitCode();
    }
    std::string stderr_text() { return process_.readAllStandardError().toStdString(); }

private:
    QTemporaryDir home_;
    QProcess process_;
    bool started_ = false;
};

// Depth-first search that checks a parent before its children and returns the first node whose id
// matches.
inline const json* find_node(const json& node, const std::string& id) {
    if (node.value("id", "") == id) return &node;
    if (!node.contains("children")) return nullptr;
    for (const json& child : node["children"])
        if (const json* hit = find_node(child, id)) return hit;
    return nullptr;
}

// Returns false for a null node, so a failed find_node result can be passed straight in.
inline bool has_state(const json* node, const std::string& state) {
    if (!node || !node->contains("states")) return false;
    for (const json& s : (*node)["states"])
        if (s == state) return true;
    return false;
}

// The centre of a node's bounds.
inline std::pair<double, double> centre(const json* node) {
    // Bounds are read as two corners [x1, y1, x2, y2], so [10, 20, 30, 60] gives (20, 40).
    const json& b = (*node)["bounds"];
    return {(b[0].get<double>() + b[2].get<double>()) / 2, (b[1].get<double>() + b[3].get<double>()) / 2};
}

}  // namespace dbc::test
