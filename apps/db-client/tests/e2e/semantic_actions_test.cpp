// Every semantic action of the workspace, through the real binary's automation channel.
#include <gtest/gtest.h>

#include <QThread>

#include "client_process.h"

namespace dbc::test {
namespace {

// Schema and relation are joined by a NUL byte, as in "db.table:main\0albums"; std::string(1,
// '\0') is needed because a "\0" literal added to a string adds nothing.
std::string table_id(const std::string& schema, const std::string& relation) {
    return "db.table:" + schema + std::string(1, '\0') + relation;
}

// Ids of the connection list's children in tree order; empty when the list node is missing.
std::vector<std::string> connection_ids(const json& tree) {
    std::vector<std::string> out;
    const json* list = find_node(tree, "db.connections");
    if (!list) return out;
    for (const json& c : (*list)["children"]) out.push_back(c["id"]);
    return out;
}

TEST(SemanticActions, TreeOfTheDemonstrationWorkspace) {
    Client client({"--automation", "--size", "1280x800"});
    ASSERT_TRUE(client.started());
    const json tree = client.tree();
    EXPECT_EQ(tree["label"], "Database Client");
    EXPECT_EQ(tree["description"], "Collaborative database connections and SQL workspace");
    // The bounds equal the size given with --size, with the window at the origin.
    EXPECT_EQ(tree["bounds"], json({0.0, 0.0, 1280.0, 800.0}));
    for (const char* id : {"db.sidebar", "db.connections", "db.new-connection", "db.schema-tree", "db.workspace", "db.tabs",
                           "db.tab:query", "db.tab:data", "db.tab:structure", "db.tab-panel", "db.query-toolbar",
                           "db.query.run", "db.query.snippets", "db.editor.sql", "db.query-results", "db.status",
                           "db.query-divider", "sql-editor"})
        EXPECT_TRUE(find_node(tree, id)) << id;
    // The toggle appears only once the sidebar hides, which EachActionOfTheWorkspace checks.
    EXPECT_FALSE(find_node(tree, "db.sidebar.toggle")) << "no toggle while the docked sidebar is revealed";

    // Three connections: the built-in sample first, with no children, then analytics, whose sole
    // child is its remove button.
    const auto ids = connection_ids(tree);
    ASSERT_EQ(ids.size(), 3u);
    const json* sample = find_node(tree, ids[0]);
    EXPECT_EQ((*sample)["label"], "Sample \u00B7 chinook");
    EXPECT_EQ((*sample)["description"], "in-memory");
    EXPECT_TRUE(has_state(sample, "connected"));
    EXPECT_TRUE((*sample)["children"].empty()) << "the built-in sample has no remove button";
    const json* analytics = find_node(tree, ids[1]);
    ASSERT_EQ((*analytics)["children"].size(), 1u);
    EXPECT_EQ((*analytics)["children"][0]["label"], "Remove Analytics \u00B7 prod");

    EXPECT_EQ((*find_node(tree, "db.query.run"))["description"], "Shortcut: Control Enter");
    EXPECT_FALSE(has_state(find_node(tree, "db.query.run"), "disabled"));
    EXPECT_EQ((*find_node(tree, "db.new-connection"))["description"], "Shortcut: Control N");
    EXPECT_TRUE(has_state(find_node(tree, "db.tab:query"), "selected"));
    EXPECT_EQ((*find_node(tree, "db.tab-panel"))["label"], "Query");
    const json* editor = find_node(tree, "db.editor.sql");
    EXPECT_NE((*editor)["value"].get<std::string>().find("FROM albums al"), std::string::npos);
    const json* status = find_node(tree, "db.status");
    // rfind at 0 checks that the status starts with the engine and the connection name, parts
    // being separated by two spaces, a middle dot and two spaces.
    EXPECT_EQ((*status)["label"].get<std::string>().rfind("SQLite  \u00B7  Sample \u00B7 chinook  \u00B7  ", 0), 0u);
    const json* divider = find_node(tree, "db.query-divider");
    EXPECT_EQ((*divider)["description"], "Arrow keys resize. Home resets automatic height. Enter opens resize actions.");
    EXPECT_EQ((*divider)["value"].get<std::string>().rfind("Automatic, ", 0), 0u);
    const json* table = find_node(tree, table_id("main", "albums"));
    ASSERT_TRUE(table);
    EXPECT_EQ((*table)["description"], "Table");
    EXPECT_TRUE(has_state(table, "selected")) << "the first table is selected when the catalog arrives";
    EXPECT_EQ(client.finish(), 0);
}

// Each toggle is undone before the next step: the sidebar is shown again, the snippet menu closed,
// and the query tab selected last.
TEST(SemanticActions, EachActionOfTheWorkspace) {
    Client client({"--automation", "--size", "1280x800"});
    ASSERT_TRUE(client.started());
    const auto ids = connection_ids(client.tree());
    ASSERT_EQ(ids.size(), 3u);

    // Hiding the sidebar brings the toggle into the tree, not expanded; the second act shows the
    // sidebar again.
    EXPECT_TRUE(client.act("db.sidebar.toggle"));
    client.wait_idle();
    const json hidden = client.tree();
    const json* toggle = find_node(hidden, "db.sidebar.toggle");
    ASSERT_TRUE(toggle) << "the toggle shows once the sidebar hides";
    EXPECT_FALSE(has_state(toggle, "expanded"));
    EXPECT_TRUE(client.act("db.sidebar.toggle"));
    client.wait_idle();

    EXPECT_TRUE(client.act("db.query.snippets"));
    EXPECT_TRUE(has_state(find_node(client.tree(), "db.query.snippets"), "expanded"));
    EXPECT_TRUE(client.act("db.query.snippets"));
    EXPECT_FALSE(has_state(find_node(client.tree(), "db.query.snippets"), "expanded"));

    // Activating the editor focuses it; act_text then replaces its whole text, as the exact value
    // check shows.
    EXPECT_TRUE(client.act("db.editor.sql"));
    EXPECT_TRUE(has_state(find_node(client.tree(), "db.editor.sql"), "focused"));
    EXPECT_TRUE(client.act_text("db.editor.sql", "SELECT 6 * 7 AS answer"));
    EXPECT_EQ((*find_node(client.tree(), "db.editor.sql"))["value"], "SELECT 6 * 7 AS answer");

    // SELECT 6 * 7 yields one row, so the description must begin with "1 row".
    EXPECT_TRUE(client.act("db.query.run"));
    client.wait_idle();
    json tree = client.tree();
    EXPECT_EQ((*find_node(tree, "db.query-results"))["description"].get<std::string>().rfind("1 row", 0), 0u)
        << find_node(tree, "db.query-results")->dump();

    // Query comes last, leaving the tab the workspace started on selected.
    for (const char* tab : {"db.tab:data", "db.tab:structure", "db.tab:query"}) {
        EXPECT_TRUE(client.act(tab));
        client.wait_idle();
        EXPECT_TRUE(has_state(find_node(client.tree(), tab), "selected")) << tab;
    }

    // tree was read before this act, so comparing the expanded state before and after checks a
    // flip, whichever way the schema started.
    EXPECT_TRUE(client.act("db.schema:main"));
    EXPECT_TRUE(has_state(find_node(client.tree(), "db.schema:main"), "expanded") !=
                has_state(find_node(tree, "db.schema:main"), "expanded"))
        << "activation toggles the schema";

    // Selecting tracks takes the selection away from albums.
    EXPECT_TRUE(client.act(table_id("main", "tracks")));
    client.wait_idle();
    tree = client.tree();
    EXPECT_TRUE(has_state(find_node(tree, table_id("main", "tracks")), "selected"));
    EXPECT_FALSE(has_state(find_node(tree, table_id("main", "albums")), "selected"));

    // The id is rebuilt from the key after the "db.connection:" prefix; acting on the sample,
    // already connected, leaves it connected.
    EXPECT_TRUE(client.act("db.connection:" + ids[0].substr(std::string("db.connection:").size())));
    client.wait_idle();
    EXPECT_TRUE(has_state(find_node(client.tree(), ids[0]), "connected"));

    // The third connection's key is taken the same way, and removing it leaves two.
    const std::string shop_key = ids[2].substr(std::string("db.connection:").size());
    EXPECT_TRUE(client.act("db.connection.remove:" + shop_key));
    EXPECT_EQ(connection_ids(client.tree()).size(), 2u);

    // Last, since the connection dialog it opens takes every action but its own.
    EXPECT_TRUE(client.act("db.new-connection"));
    EXPECT_TRUE(find_node(client.tree(), "db.modal")) << "the connection dialog opens";
    EXPECT_TRUE(client.act("db.modal.cancel"));
    // After cancel, workspace nodes such as Run are back in the tree.
    EXPECT_TRUE(find_node(client.tree(), "db.query.run"));
    EXPECT_EQ(client.finish(), 0);
}

// act returns false for every id that names nothing, and none of them changes the workspace: three
// connections remain.
TEST(SemanticActions, IdsThatNameNothingAreNotHandled) {
    Client client({"--automation"});
    ASSERT_TRUE(client.started());
    // A well-formed UUID that matches no connection.
    const std::string nobody = "1b4e28ba-2fa1-41d2-883f-0016d3cca427";
    const std::string sample_key = connection_ids(client.tree())[0].substr(std::string("db.connection:").size());
    const std::vector<std::string> refused = {
        "db.connection:not-a-uuid",
        "db.connection.remove:" + nobody,
        "db.connection.remove:" + sample_key,  // the built-in sample cannot be removed
        "db.table:main",                        // no separator
        table_id("main", "no_such_table"),
        table_id("nowhere", "albums"),
        "db.schema:nowhere",
        "db.tab:nowhere",
        "db.nothing",
    };
    for (const std::string& id : refused) EXPECT_FALSE(client.act(id)) << id;
    EXPECT_EQ(connection_ids(client.tree()).size(), 3u);
    EXPECT_EQ(client.finish(), 0);
}

}  // namespace
}  // namespace dbc::test

namespace dbc::test {
namespace {

// With nothing animating and no statement running, the window draws nothing, also while
// the status pill is shown and pinned.
TEST(IdleWindow, DrawsNoFramesWhileIdleWithThePillPinned) {
    // --status shows the status pill; wait_idle's answer carries ok and a frame count.
    Client client({"--automation", "--status"});
    ASSERT_TRUE(client.started());
    ASSERT_EQ(client.wait_idle()["ok"], true);
    // The window system's own first events (show, resize) may still ask for one frame.
    QThread::msleep(300);
    // Frame counts read 1.5 s apart must match, so any frame drawn while idle fails the test.
    const json first = client.wait_idle();
    QThread::msleep(1500);
    const json later = client.wait_idle();
    EXPECT_EQ(later["frames"], first["frames"]);
    EXPECT_EQ(client.finish(), 0);
}

}  // namespace
}  // namespace dbc::test

namespace dbc::test {
namespace {

// Choosing a server that is not open yet drops the sample's result and disables Run until a
// connection is open; the window keeps answering meanwhile.
TEST(SemanticActions, ResultsGoAndRunIsDisabledUntilAConnectionIsOpen) {
    Client client({"--automation"});
    ASSERT_TRUE(client.started());
    json tree = client.tree();
    ASSERT_TRUE(find_node(tree, "db.query-results"));
    // The second child of the connection list is analytics, not open at start; acting on it
    // selects it without connecting.
    const std::string analytics = (*find_node(tree, "db.connections"))["children"][1]["id"];
    ASSERT_TRUE(client.act(analytics));
    tree = client.tree();
    EXPECT_FALSE(find_node(tree, "db.query-results")) << "no result is shown";
    EXPECT_TRUE(has_state(find_node(tree, "db.query.run"), "disabled"));
    EXPECT_FALSE(has_state(find_node(tree, analytics), "connected"));
    EXPECT_EQ(client.finish(), 0);
}

}  // namespace
}  // namespace dbc::test
