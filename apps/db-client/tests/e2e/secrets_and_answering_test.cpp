// The real program, driven through automation: a password typed into the connection dialog
// never shows in the accessibility tree, the automation answers, standard error or the
// workspace folder; and the window keeps answering while a statement runs on a server.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include "client_process.h"
#include "server_env.h"

namespace dbc::test {
namespace {

// Fills in the dialog for the PostgreSQL test server and saves it.
void add_postgres_connection(Client& client, const ServerEnv& env, const std::string& password) {
    ASSERT_TRUE(client.act("db.new-connection"));
    ASSERT_TRUE(client.act("db.modal.engine:postgres"));
    for (auto [field, value] : {std::pair<std::string, std::string>{"name", "Secret server"},
                                {"host", env.host},
                                {"port", env.port},
                                {"database", env.database},
                                {"user", env.user},
                                {"password", password}})
        ASSERT_TRUE(client.act_text("db.modal.field:" + field, value)) << field;
    ASSERT_TRUE(client.act("db.modal.save"));
    client.wait_idle();
}

std::string status_of(Client& client) {
    json answer = client.ask({{"cmd", "tree"}});
    if (!answer.contains("tree")) return answer.dump();
    const json* status = find_node(answer["tree"], "db.status");
    return status ? status->dump() : std::string("no status node");
}

TEST(WindowSecrets, PasswordNeverLeavesTheProcess) {
    auto env = postgres_env();
    if (!env) GTEST_SKIP() << "no PostgreSQL test server";
    QTemporaryDir workspace;
    Client client({"--automation", "--empty", "--workspace", workspace.path()});
    ASSERT_TRUE(client.started());
    std::string answers;
    auto keep = [&](const json& answer) { answers += answer.dump(); };

    add_postgres_connection(client, *env, env->password);
    keep(client.tree());
    ASSERT_TRUE(client.act_text("db.editor.sql", "SELECT current_user AS who"));
    ASSERT_TRUE(client.act("db.query.run"));
    keep(client.wait_idle());
    json tree = client.tree();
    keep(tree);
    const json* results = find_node(tree, "db.query-results");
    ASSERT_TRUE(results);
    EXPECT_EQ((*results)["description"].get<std::string>().rfind("1 row", 0), 0u) << results->dump();
    // The dialog once more, with the password typed and the tree read while it is open.
    ASSERT_TRUE(client.act("db.new-connection"));
    ASSERT_TRUE(client.act_text("db.modal.field:password", env->password));
    keep(client.tree());
    keep(client.ask({{"cmd", "commands"}}));
    ASSERT_TRUE(client.act("db.modal.cancel"));
    EXPECT_EQ(client.finish(), 0);

    EXPECT_EQ(answers.find(env->password), std::string::npos) << "in the automation answers or the tree";
    EXPECT_EQ(client.stderr_text().find(env->password), std::string::npos) << "on standard error";
    bool connection_written = false;
    QDirIterator files(workspace.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains(QByteArray::fromStdString(env->password))) << file.fileName().toStdString();
        connection_written = connection_written || bytes.contains("Secret server");
    }
    EXPECT_TRUE(connection_written) << "the connection never reached the workspace folder";
}

TEST(WindowAnswering, TreeAnswersWhileAStatementRuns) {
    auto env = postgres_env();
    if (!env) GTEST_SKIP() << "no PostgreSQL test server";
    QTemporaryDir workspace;
    Client client({"--automation", "--empty", "--workspace", workspace.path()});
    ASSERT_TRUE(client.started());
    add_postgres_connection(client, *env, env->password);
    ASSERT_TRUE(client.act_text("db.editor.sql", "SELECT pg_sleep(20)"));
    ASSERT_TRUE(client.act("db.query.run"));
    // The window answers while the worker is busy: the tree shows the statement running.
    std::string running = status_of(client);
    EXPECT_NE(running.find("Running"), std::string::npos) << running;
    EXPECT_TRUE(client.act("db.sidebar.toggle")) << "the window takes actions meanwhile";
    EXPECT_NE(status_of(client).find("Running"), std::string::npos) << "the statement ended too soon to tell";
    client.key("Escape");
}

}  // namespace
}  // namespace dbc::test
