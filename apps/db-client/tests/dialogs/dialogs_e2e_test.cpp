// The connection dialog and the confirmation panel driven in the real program through its
// automation channel, against real SQLite files and the PostgreSQL and MySQL test servers.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/client_process.h"
#include "server_env.h"

namespace dbc::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The program on a workspace folder of its own (or a shared one), keeping every answer it
// gave so that the output can be searched afterwards.
class DbClient {
public:
    // Each program runs with "--automation" and its workspace folder, with the test's own
    // arguments appended after them.
    DbClient(const std::string& workspace, std::vector<std::string> args) {
        QStringList list{"--automation", "--workspace", QString::fromStdString(workspace)};
        for (const auto& a : args) list << QString::fromStdString(a);
        client_ = std::make_unique<Client>(list);
    }
    bool running() const { return client_->started(); }
    // Each answer is appended to `output_` as one line of JSON, so later checks can search
    // everything the program sent back.
    json request(const json& message) {
        json answer = client_->ask(message);
        output_ += answer.dump() + "\n";
        return answer;
    }
    json tree() { return request({{"cmd", "tree"}})["tree"]; }
    // Reports the answer's "handled" field; an answer without that field counts as false.
    bool action(const std::string& target) {
        return request({{"cmd", "action"}, {"target", target}}).value("handled", false);
    }
    // The same request with a "text" field, used to set editor and dialog field contents.
    bool action(const std::string& target, const std::string& text) {
        return request({{"cmd", "action"}, {"target", target}, {"text", text}}).value("handled", false);
    }
    json key(const std::string& name, std::vector<std::string> modifiers = {}) {
        return request({{"cmd", "key"}, {"key", name}, {"modifiers", modifiers}});
    }
    // Asks the program to report once it is idle, waiting up to 20000 ms.
    json wait_idle() { return request({{"cmd", "wait_idle"}, {"timeout_ms", 20000}}); }
    // Ends the process and returns its exit code. Standard error is collected only here, so
    // `error_output` stays empty until `finish` has run.
    int finish() {
        int code = client_->finish();
        error_output_ += client_->stderr_text();
        return code;
    }
    const std::string& output() const { return output_; }
    const std::string& error_output() const { return error_output_; }

private:
    std::unique_ptr<Client> client_;
    std::string output_;
    std::string error_output_;
};

// True when `needle` occurs in any file under `folder`, read as bytes.
bool folder_contains(const fs::path& folder, const std::string& needle) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (bytes.find(needle) != std::string::npos) return true;
    }
    return false;
}

// Connection row ids consist of this prefix followed by the connection's id. The remove action
// uses that id.
constexpr std::string_view kConnectionPrefix = "db.connection:";

// Every connection row of the tree.
std::vector<const json*> connections(const json& tree) {
    std::vector<const json*> out;
    std::function<void(const json&)> walk = [&](const json& node) {
        if (node.value("id", "").starts_with(kConnectionPrefix)) out.push_back(&node);
        if (node.contains("children"))
            for (const auto& child : node["children"]) walk(child);
    };
    walk(tree);
    return out;
}

// Returns the first connection row whose label matches exactly, or nullptr when none does.
const json* connection_named(const json& tree, const std::string& name) {
    for (const json* node : connections(tree))
        if (node->value("label", "") == name) return node;
    return nullptr;
}

// The status as the tree tells it: the status line text and, when there is one, its message.
std::string status_of(const json& tree) {
    // Without a status node this returns a fixed text, so searches for "error" or a driver message
    // find nothing and the checks fail with that text shown.
    const json* node = find_node(tree, "db.status");
    if (!node) return "<no status node>";
    return node->value("label", "") + " | " + node->value("description", "") + " | " + node->value("value", "");
}

// Collects the labels of nodes whose id starts with "db.table:", at any depth.
std::vector<std::string> table_names(const json& tree) {
    std::vector<std::string> names;
    std::function<void(const json&)> walk = [&](const json& node) {
        if (node.value("id", "").starts_with("db.table:")) names.push_back(node.value("label", ""));
        if (node.contains("children"))
            for (const auto& child : node["children"]) walk(child);
    };
    walk(tree);
    return names;
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Asks for the tree until `done` holds or the time runs out; the last tree either way.
json tree_until(DbClient& client, const std::function<bool(const json&)>& done, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    json tree = client.tree();
    while (!done(tree) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        tree = client.tree();
    }
    return tree;
}

struct Program {
    // `temp` is declared before `workspace` because the workspace path is built from it during
    // member initialisation. The folder is removed when the Program is destroyed.
    QTemporaryDir temp;
    fs::path workspace = fs::path(temp.path().toStdString()) / "workspace";
    std::unique_ptr<DbClient> client;

    // The constructor waits until the program is idle, so each test starts from a settled window.
    // It uses EXPECT, so a failed start is recorded and the test continues.
    explicit Program(std::vector<std::string> args) {
        ensure_qt_core();
        fs::create_directories(workspace);
        client = std::make_unique<DbClient>(workspace.string(), std::move(args));
        EXPECT_TRUE(client->running());
        EXPECT_TRUE(client->wait_idle().value("ok", false));
    }
    DbClient& operator*() { return *client; }
    DbClient* operator->() { return client.get(); }
};

// Fills the dialog through its "db.modal." actions and saves.
void add_connection(DbClient& client, const std::string& engine, const std::vector<std::pair<std::string, std::string>>& fields) {
    ASSERT_TRUE(client.action("db.new-connection"));
    ASSERT_TRUE(find_node(client.tree(), "db.modal"));
    ASSERT_TRUE(client.action("db.modal.engine:" + engine));
    for (const auto& [key, value] : fields) ASSERT_TRUE(client.action("db.modal.field:" + key, value)) << key;
    ASSERT_TRUE(client.action("db.modal.save"));
}

// Two programs share one workspace folder. The second is already running when the first saves, so
// it must notice the saved connection, and later its removal, within 1 s.
TEST(DialogsEndToEnd, SqliteConnectionIsSharedThroughTheWorkspaceFolder) {
    Program first({"--empty"});
    // The second program on the same folder, started before the edit.
    DbClient second(first.workspace.string(), {"--empty"});
    ASSERT_TRUE(second.wait_idle().value("ok", false));

    const fs::path file = fs::path(first.temp.path().toStdString()) / "new.db";
    // The name is given with surrounding spaces and is listed trimmed, as "Local file".
    add_connection(*first, "sqlite", {{"name", "  Local file  "}, {"file-path", file.string()}});
    json tree = tree_until(*first, [](const json& t) { return has_state(connection_named(t, "Local file"), "connected"); }, 10s);
    const json* row = connection_named(tree, "Local file");
    ASSERT_TRUE(row) << tree.dump();
    EXPECT_TRUE(has_state(row, "connected"));
    // The status text joins the engine and the connection name with a middle-dot separator padded
    // by two spaces.
    EXPECT_NE(status_of(tree).find("SQLite  \u00B7  Local file"), std::string::npos) << status_of(tree);
    EXPECT_TRUE(fs::exists(file)) << "a missing file is created";
    EXPECT_FALSE(find_node(tree, "db.modal"));

    auto started = std::chrono::steady_clock::now();
    json seen = tree_until(second, [](const json& t) { return connection_named(t, "Local file") != nullptr; }, 3s);
    ASSERT_TRUE(connection_named(seen, "Local file"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);

    // `row` still points into `tree`, which lives until the end of the test, so reading its id
    // here is valid.
    const std::string id = row->value("id", "").substr(kConnectionPrefix.size());
    ASSERT_TRUE(first->action("db.connection.remove:" + id));
    EXPECT_FALSE(connection_named(tree_until(*first, [](const json& t) { return !connection_named(t, "Local file"); }, 3s),
                                  "Local file"));
    started = std::chrono::steady_clock::now();
    seen = tree_until(second, [](const json& t) { return connection_named(t, "Local file") == nullptr; }, 3s);
    EXPECT_FALSE(connection_named(seen, "Local file"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

// Skipped unless both test servers are reachable. Both accounts share one password, so a single
// search covers every place it could leak.
TEST(DialogsEndToEnd, ServerPasswordsLeaveNoTrace) {
    auto pg = postgres_env();
    auto my = mysql_env();
    if (!pg || !my) GTEST_SKIP() << "test servers are not running";
    ASSERT_EQ(pg->password, my->password) << "the search below looks for one password";
    Program program({"--empty"});

    struct Server {
        std::string engine, name;
        ServerEnv env;
    };
    // For each server the test adds a connection, waits until it is connected, and runs a query so
    // the password is actually used.
    for (const Server& server : {Server{"postgres", "PG test", *pg}, Server{"mysql", "MySQL test", *my}}) {
        add_connection(*program, server.engine,
                       {{"name", server.name}, {"host", server.env.host}, {"port", server.env.port},
                        {"database", server.env.database}, {"user", server.env.user}, {"password", server.env.password}});
        json tree = tree_until(*program, [&](const json& t) { return has_state(connection_named(t, server.name), "connected"); }, 20s);
        ASSERT_TRUE(has_state(connection_named(tree, server.name), "connected")) << status_of(tree);

        ASSERT_TRUE(program->action("db.editor.sql", "SELECT 40 + 2 AS answer"));
        ASSERT_TRUE(program->action("db.query.run"));
        tree = tree_until(*program, [](const json& t) { return find_node(t, "db.query-results") != nullptr; }, 20s);
        ASSERT_TRUE(find_node(tree, "db.query-results")) << status_of(tree);
        EXPECT_EQ(status_of(tree).find("error"), std::string::npos) << status_of(tree);
    }

    const std::string secret = pg->password;
    const std::string tree_text = program->tree().dump();
    // `finish` must run before standard error is searched, because `error_output` is filled only
    // there.
    EXPECT_EQ(program->finish(), 0);
    EXPECT_EQ(tree_text.find(secret), std::string::npos);
    EXPECT_EQ(program->output().find(secret), std::string::npos);
    EXPECT_EQ(program->error_output().find(secret), std::string::npos);
    // Any file the program wrote into its workspace must not contain the password bytes.
    EXPECT_FALSE(folder_contains(program.workspace, secret));
    // Not its length either: the masked field's node never has a value.
    EXPECT_EQ(program->output().find("\"role\":\"password-input\",\"states\":[\"focusable\"],\"value\""), std::string::npos);
}

// "--connect" starts with the dialog open. Setting the password also focuses it, as the final
// check shows.
TEST(DialogsEndToEnd, PasswordNodeHasNoValue) {
    Program program({"--connect"});
    ASSERT_TRUE(program->action("db.modal.field:password", "s3cret!"));
    json tree = program->tree();
    const json* node = find_node(tree, "db.modal.field:password");
    ASSERT_TRUE(node) << tree.dump();
    EXPECT_EQ(node->value("role", ""), "password-input");
    EXPECT_FALSE(node->contains("value"));
    EXPECT_EQ(tree.dump().find("s3cret!"), std::string::npos);
    EXPECT_TRUE(has_state(node, "focused"));
}

// `spoil` changes a copy of the server settings to break the login. `library_text` is a fragment
// expected in the status message that reports the failure.
struct FailedLogin {
    const char* what;
    std::function<void(ServerEnv&)> spoil;
    const char* engine;
    const char* library_text;
};

// Each case polls the tree until the status mentions "error" or 15 s pass. The slowest single tree
// request must stay under 100 ms, showing that the connection attempt does not block the window.
TEST(DialogsEndToEnd, RefusedConnectionsEndAsErrorsWhileTheWindowAnswers) {
    auto pg = postgres_env();
    auto my = mysql_env();
    if (!pg || !my) GTEST_SKIP() << "test servers are not running";
    const std::vector<FailedLogin> cases{
        {"wrong port", [](ServerEnv& e) { e.port = "1"; }, "postgres", "Connection refused"},
        {"wrong password", [](ServerEnv& e) { e.password = "not-the-password"; }, "postgres", "password authentication failed"},
        {"wrong port", [](ServerEnv& e) { e.port = "1"; }, "mysql", "Can't connect"},
        {"wrong password", [](ServerEnv& e) { e.password = "not-the-password"; }, "mysql", "Access denied"},
    };
    Program program({"--empty"});
    for (const FailedLogin& c : cases) {
        // A copy is made so that one case's spoiled setting cannot leak into the next case.
        ServerEnv env = std::string(c.engine) == "postgres" ? *pg : *my;
        c.spoil(env);
        const std::string name = std::string(c.engine) + " " + c.what;
        add_connection(*program, c.engine,
                       {{"name", name}, {"host", env.host}, {"port", env.port}, {"database", env.database},
                        {"user", env.user}, {"password", env.password}});
        // Throughout the attempt the window answers at once.
        auto deadline = std::chrono::steady_clock::now() + 15s;
        json tree;
        std::chrono::steady_clock::duration slowest{};
        do {
            auto asked = std::chrono::steady_clock::now();
            tree = program->tree();
            slowest = std::max(slowest, std::chrono::steady_clock::now() - asked);
        } while (status_of(tree).find("error") == std::string::npos && std::chrono::steady_clock::now() < deadline);
        EXPECT_LT(slowest, 100ms) << name;
        const std::string status = status_of(tree);
        EXPECT_NE(status.find("error"), std::string::npos) << name << ": " << status;
        EXPECT_NE(status.find(c.library_text), std::string::npos) << name << ": " << status;
        EXPECT_FALSE(has_state(connection_named(tree, name), "connected")) << name;
    }
}

// For 1.5 s every tree request must answer within 100 ms, and the new row stays listed the whole
// time.
TEST(DialogsEndToEnd, AnUnreachableHostNeverHoldsUpTheWindow) {
    Program program({"--empty"});
    // A documentation-only address: the connect waits for its timeout (or fails at once).
    add_connection(*program, "postgres", {{"name", "Far away"}, {"host", "192.0.2.1"}, {"port", "5432"}});
    auto until = std::chrono::steady_clock::now() + 1500ms;
    std::chrono::steady_clock::duration slowest{};
    while (std::chrono::steady_clock::now() < until) {
        auto asked = std::chrono::steady_clock::now();
        json tree = program->tree();
        slowest = std::max(slowest, std::chrono::steady_clock::now() - asked);
        EXPECT_TRUE(connection_named(tree, "Far away"));
    }
    EXPECT_LT(slowest, 100ms);
}

// "--confirm" starts with the confirmation panel already shown. Control+Enter confirms it, which
// removes "albums" and leaves "artists".
TEST(DialogsEndToEnd, ConfirmWithControlEnterRunsTheDrop) {
    Program program({"--confirm"});
    json tree = program->tree();
    ASSERT_TRUE(find_node(tree, "db.confirmation")) << tree.dump();
    ASSERT_TRUE(contains(table_names(tree), "albums"));
    program->key("Enter", {"control"});
    program->wait_idle();
    tree = tree_until(*program, [](const json& t) { return !contains(table_names(t), "albums"); }, 10s);
    EXPECT_FALSE(contains(table_names(tree), "albums")) << status_of(tree);
    EXPECT_TRUE(contains(table_names(tree), "artists"));
    EXPECT_FALSE(find_node(tree, "db.confirmation"));
}

// Escape discards the held statement, so "albums" survives. The following Control+Enter runs the
// editor's query instead, which also leaves "albums" in place.
TEST(DialogsEndToEnd, EscapeDropsTheHeldStatement) {
    Program program({"--confirm"});
    program->key("Escape");
    program->wait_idle();
    json tree = program->tree();
    EXPECT_FALSE(find_node(tree, "db.confirmation"));
    EXPECT_TRUE(contains(table_names(tree), "albums"));
    // Nothing is left to confirm: Control+Enter now runs the editor's own query.
    program->key("Enter", {"control"});
    program->wait_idle();
    EXPECT_TRUE(contains(table_names(program->tree()), "albums"));
}

// "DROP TABLE" typed into the editor is held for confirmation rather than run. The panel shows the
// statement, and the run action carries it out.
TEST(DialogsEndToEnd, TypedDestructiveStatementWaitsForConfirmation) {
    Program program({});
    ASSERT_TRUE(program->action("db.editor.sql", "DROP TABLE artists"));
    ASSERT_TRUE(program->action("db.query.run"));
    program->wait_idle();
    json tree = program->tree();
    ASSERT_TRUE(find_node(tree, "db.confirmation"));
    EXPECT_EQ(find_node(tree, "db.confirmation.sql")->value("label", ""), "DROP TABLE artists");
    EXPECT_TRUE(contains(table_names(tree), "artists")) << "nothing runs before the confirmation";
    ASSERT_TRUE(program->action("db.confirmation.run"));
    program->wait_idle();
    tree = tree_until(*program, [](const json& t) { return !contains(table_names(t), "artists"); }, 10s);
    EXPECT_FALSE(contains(table_names(tree), "artists")) << status_of(tree);
}

// The statement is far longer than 220 characters, and the panel label shows only its first 220.
// Super+Enter also confirms.
TEST(DialogsEndToEnd, LongStatementShowsItsStartAndRunsWhole) {
    Program program({});
    const std::string filler(480, 'x');
    const std::string sql = "DELETE FROM tracks WHERE name = '" + filler + "'";
    ASSERT_TRUE(program->action("db.editor.sql", sql));
    ASSERT_TRUE(program->action("db.query.run"));
    json tree = program->tree();
    ASSERT_TRUE(find_node(tree, "db.confirmation.sql"));
    EXPECT_EQ(find_node(tree, "db.confirmation.sql")->value("label", ""), sql.substr(0, 220));
    program->key("Enter", {"super"});
    program->wait_idle();
    tree = program->tree();
    // Cut at 220 characters the statement would not parse; whole, it deletes nothing.
    EXPECT_EQ(status_of(tree).find("error"), std::string::npos) << status_of(tree);
    // "0 rows" with no error shows that the full statement ran and matched nothing.
    EXPECT_NE(status_of(tree).find("0 rows"), std::string::npos) << status_of(tree);
}

// In a 400x800 window the panel spans the full width and is 238 high, centred at y = (281 + 519) /
// 2 = 400. The run button ends 20 from the right edge.
TEST(DialogsEndToEnd, ConfirmationPanelFitsANarrowWindow) {
    Program program({"--confirm", "--size", "400x800"});
    json tree = program->tree();
    const json* panel = find_node(tree, "db.confirmation");
    ASSERT_TRUE(panel && panel->contains("bounds"));
    EXPECT_EQ((*panel)["bounds"], json::array({0, 281, 400, 519}));
    EXPECT_EQ((*find_node(tree, "db.confirmation.run"))["bounds"][2], 380);
    // A click on the panel's Cancel button drops the statement.
    const json& cancel = (*find_node(tree, "db.confirmation.cancel"))["bounds"];
    // The click lands at the centre of the Cancel button's reported bounds.
    program->request({{"cmd", "click"}, {"x", (cancel[0].get<double>() + cancel[2].get<double>()) / 2},
                      {"y", (cancel[1].get<double>() + cancel[3].get<double>()) / 2}});
    EXPECT_FALSE(find_node(program->tree(), "db.confirmation"));
}

// With "--empty" there is no connection. Confirming closes the panel, runs nothing, and the
// program still exits with code 0.
TEST(DialogsEndToEnd, ConfirmingWithoutAConnectionRunsNothing) {
    Program program({"--empty"});
    ASSERT_TRUE(program->action("db.editor.sql", "DROP TABLE albums"));
    program->action("db.query.run");
    json tree = program->tree();
    ASSERT_TRUE(find_node(tree, "db.confirmation")) << tree.dump();
    program->key("Enter", {"control"});
    program->wait_idle();
    tree = program->tree();
    EXPECT_FALSE(find_node(tree, "db.confirmation"));
    // Nothing ran: still no connection, and the program answers; the status message itself is
    // checked where the workspace runs SQL (tests/dispatch).
    EXPECT_TRUE(find_node(tree, "db.new-connection")) << tree.dump();
    EXPECT_FALSE(find_node(tree, "db.connections"));
    EXPECT_EQ(program->finish(), 0);
}

// While the dialog is open, actions outside it report unhandled. After cancelling, the main
// window's actions are reachable again.
TEST(DialogsEndToEnd, WhileTheDialogIsOpenOnlyItsActionsAreHandled) {
    Program program({"--connect"});
    EXPECT_TRUE(find_node(program->tree(), "db.modal"));
    EXPECT_FALSE(program->action("db.query.run"));
    EXPECT_FALSE(program->action("db.new-connection"));
    EXPECT_TRUE(program->action("db.modal.cancel"));
    json tree = program->tree();
    EXPECT_FALSE(find_node(tree, "db.modal"));
    EXPECT_TRUE(find_node(tree, "db.query.run"));
}

TEST(DialogsEndToEnd, DialogFieldRules) {
    Program program({"--empty"});
    // Enter with every field empty still saves, as "Untitled".
    ASSERT_TRUE(program->action("db.new-connection"));
    for (const char* key : {"name", "host", "port", "database", "user"}) ASSERT_TRUE(program->action(std::string("db.modal.field:") + key, ""));
    program->key("Enter");
    json tree = program->tree();
    EXPECT_FALSE(find_node(tree, "db.modal"));
    const json* untitled = connection_named(tree, "Untitled");
    ASSERT_TRUE(untitled) << tree.dump();
    // Host and database are empty, so the row description holds only the default port between
    // separators.
    EXPECT_EQ(untitled->value("description", ""), ":5432/");

    // Ports: bad texts give the engine's default, "+5433" gives 5433.
    struct PortCase {
        std::string engine, text, shown;
    };
    // Each expected description is host, a colon, the port actually saved, and a slash.
    const std::vector<PortCase> ports{{"postgres", "70000", "127.0.0.1:5432/"}, {"postgres", "12a", "127.0.0.1:5432/"},
                                      {"mysql", "-5", "127.0.0.1:3306/"}, {"mysql", "70000", "127.0.0.1:3306/"},
                                      {"postgres", "+5433", "127.0.0.1:5433/"}};
    int n = 0;
    for (const PortCase& c : ports) {
        // Numbered names keep every row distinct, so `connection_named` finds the one just added.
        const std::string name = "port " + std::to_string(++n);
        add_connection(*program, c.engine, {{"name", name}, {"host", "127.0.0.1"}, {"port", c.text}});
        const json listed = tree_until(*program, [&](const json& t) { return connection_named(t, name) != nullptr; }, 3s);
        const json* row = connection_named(listed, name);
        ASSERT_TRUE(row) << name;
        EXPECT_EQ(row->value("description", ""), c.shown) << c.engine << " " << c.text;
    }

    // Switching engines: a typed port stays, an empty one takes the new default.
    ASSERT_TRUE(program->action("db.new-connection"));
    ASSERT_TRUE(program->action("db.modal.engine:mysql"));
    EXPECT_EQ(find_node(program->tree(), "db.modal.field:port")->value("value", ""), "5432");
    ASSERT_TRUE(program->action("db.modal.field:port", ""));
    ASSERT_TRUE(program->action("db.modal.engine:mysql"));
    EXPECT_EQ(find_node(program->tree(), "db.modal.field:port")->value("value", ""), "3306");

    // Tab with SQLite alternates between its two fields.
    ASSERT_TRUE(program->action("db.modal.engine:sqlite"));
    std::vector<std::string> focused;
    for (int i = 0; i < 3; ++i) {
        program->key("Tab");
        json t = program->tree();
        for (const char* key : {"name", "file-path"})
            if (has_state(find_node(t, std::string("db.modal.field:") + key), "focused")) focused.push_back(key);
    }
    EXPECT_EQ(focused, (std::vector<std::string>{"file-path", "name", "file-path"}));
    EXPECT_FALSE(find_node(program->tree(), "db.modal.field:host"));
    program->key("Escape");
    EXPECT_FALSE(find_node(program->tree(), "db.modal"));
}

}  // namespace
}  // namespace dbc::test
