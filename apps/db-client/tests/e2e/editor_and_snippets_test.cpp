// The SQL editor through the real binary: snippets, the run shortcut, the divider and its
// menu, and typing seen by a second copy of the program on the same workspace folder.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

#include "client_process.h"

namespace dbc::test {
namespace {

// Reads a fresh tree on each call; a missing node and a node without a value both give an empty
// string.
std::string value_of(Client& client, const std::string& id) {
    const json tree = client.tree();
    const json* node = find_node(tree, id);
    return node && node->contains("value") ? (*node)["value"].get<std::string>() : std::string();
}

TEST(EditorEndToEnd, SnippetFromTheMenuReplacesTheTextAndControlEnterRunsIt) {
    Client client({"--automation", "--size", "1280x800"});
    ASSERT_TRUE(client.started());
    const json tree = client.tree();
    const json* button = find_node(tree, "db.query.snippets");
    ASSERT_TRUE(button);
    // Clicking the button's centre opens the snippet menu, which the tree shows as expanded.
    const auto [bx, by] = centre(button);
    client.click(bx, by);
    ASSERT_TRUE(has_state(find_node(client.tree(), "db.query.snippets"), "expanded"));

    // The second row, "Albums with artist", sits 28 below the first, under the button.
    const double row_y = (*button)["bounds"][3].get<double>() + 2 + 28 + 14;
    // With bounds[3] as the button's lower edge, y is 2 below it, past the 28-high first row and
    // 14 into the second; an edge at 40 gives 84. x is 40 in from the button's left.
    client.click((*button)["bounds"][0].get<double>() + 40, row_y);
    const std::string sql = value_of(client, "db.editor.sql");
    // rfind at position 0 is a prefix test: the editor text must start with the snippet's first
    // line.
    EXPECT_EQ(sql.rfind("SELECT al.title AS album, ar.name AS artist, al.rating\n", 0), 0u) << sql;
    EXPECT_FALSE(has_state(find_node(client.tree(), "db.query.snippets"), "expanded")) << "choosing closes the menu";

    // Control Enter runs the editor text, and wait_idle is called before the results are read.
    client.key("Enter", {"control"});
    client.wait_idle();
    const json after = client.tree();
    const json* results = find_node(after, "db.query-results");
    ASSERT_TRUE(results);
    const std::string summary = (*results)["description"];
    const std::string status = (*find_node(after, "db.status"))["label"];
    // The status label must end with the results' description, so its tail of that length is
    // compared.
    EXPECT_GE(status.size(), summary.size());
    EXPECT_EQ(status.substr(status.size() - summary.size()), summary) << status;
    EXPECT_EQ(client.finish(), 0);
}

TEST(EditorEndToEnd, TypingIsSeenByASecondProgramOnTheSameFolder) {
    // Both programs use one workspace folder in a temporary directory; the viewer starts with the
    // default workspace, the writer with --empty.
    QTemporaryDir dir;
    const QString folder = dir.filePath("workspace");
    Client viewer({"--automation", "--workspace", folder});
    ASSERT_TRUE(viewer.started());
    viewer.wait_idle();
    Client writer({"--automation", "--empty", "--workspace", folder});
    ASSERT_TRUE(writer.started());
    writer.wait_idle();

    const std::string text = "SELECT 'shared' AS word, 2 AS copies";
    // act_text sets only the writer's editor, so the text can reach the viewer only through the
    // shared folder.
    ASSERT_TRUE(writer.act_text("db.editor.sql", text));
    // Polls the viewer every 50 ms for up to 1 s; the assignment in the loop condition leaves seen
    // holding the last text read, and the elapsed check after it asserts the text arrived within
    // that second.
    QElapsedTimer clock;
    clock.start();
    std::string seen;
    while (clock.elapsed() < 1000 && (seen = value_of(viewer, "db.editor.sql")) != text) QThread::msleep(50);
    EXPECT_EQ(seen, text);
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(writer.finish(), 0);
    EXPECT_EQ(viewer.finish(), 0);
}

std::string divider_value(Client& client) { return value_of(client, "db.query-divider"); }

// Parses the number after the first ", ", so "Manual, 204 pixels" gives 204, since stoi stops at
// the space.
int pixels_in(const std::string& value) { return std::stoi(value.substr(value.find(", ") + 2)); }

TEST(EditorEndToEnd, DividerKeysMenuItemsAndClamps) {
    Client client({"--automation", "--size", "1280x800"});
    ASSERT_TRUE(client.started());
    const json tree = client.tree();
    const auto [dx, dy] = centre(find_node(tree, "db.query-divider"));
    const std::string automatic = divider_value(client);
    ASSERT_EQ(automatic.rfind("Automatic, ", 0), 0u) << automatic;
    // start is the automatic height; each step below moves it by 24, so expected values are start,
    // start + 24 or the automatic text itself.
    const int start = pixels_in(automatic);

    // A secondary press focuses the divider and opens its menu.
    client.click(dx, dy, "secondary");
    json now = client.tree();
    ASSERT_TRUE(find_node(now, "db.query-resize-menu"));
    EXPECT_TRUE(has_state(find_node(now, "db.query-divider"), "focused"));
    // Menu items are triggered by id, and each choice closes the menu, so every later step reopens
    // it first.
    EXPECT_TRUE(client.act("db.increase-query-height"));
    EXPECT_EQ(divider_value(client), "Manual, " + std::to_string(start + 24) + " pixels");
    EXPECT_FALSE(find_node(client.tree(), "db.query-resize-menu")) << "choosing closes the menu";

    client.key("Enter");  // the focused divider opens its menu
    ASSERT_TRUE(find_node(client.tree(), "db.query-resize-menu"));
    EXPECT_TRUE(client.act("db.decrease-query-height"));
    EXPECT_EQ(divider_value(client), "Manual, " + std::to_string(start) + " pixels");

    // The automation's activate key action opens the menu just as Enter does.
    EXPECT_TRUE(client.act("kesu.key-action:activate"));
    ASSERT_TRUE(find_node(client.tree(), "db.query-resize-menu"));
    EXPECT_TRUE(client.act("db.reset-query-height"));
    EXPECT_EQ(divider_value(client), automatic);

    // ArrowDown adds 24 and switches to Manual, Home returns to the automatic value, and the
    // increment and decrement actions step like the arrow keys.
    client.key("ArrowDown");
    EXPECT_EQ(divider_value(client), "Manual, " + std::to_string(start + 24) + " pixels");
    client.key("Home");
    EXPECT_EQ(divider_value(client), automatic);
    EXPECT_TRUE(client.act("kesu.key-action:increment"));
    EXPECT_EQ(divider_value(client), "Manual, " + std::to_string(start + 24) + " pixels");
    EXPECT_TRUE(client.act("kesu.key-action:decrement"));
    EXPECT_EQ(divider_value(client), "Manual, " + std::to_string(start) + " pixels");

    // Far below zero the editor still keeps three lines of 16.875.
    for (int i = 0; i < 30; ++i) client.key("ArrowUp");
    // 3 × 16.875 = 50.625, shown as 51 pixels.
    EXPECT_EQ(divider_value(client), "Manual, 51 pixels");
    // Far above the window it stops at the room there is.
    for (int i = 0; i < 60; ++i) client.key("ArrowDown");
    // 60 steps of 24 is 1440, well past the 800-high window, so tall is the clamp: one more step
    // must leave it unchanged, and it must stay below the window height.
    const int tall = pixels_in(divider_value(client));
    client.key("ArrowDown");
    EXPECT_EQ(pixels_in(divider_value(client)), tall);
    EXPECT_LT(tall, 800);
    EXPECT_EQ(client.finish(), 0);
}

}  // namespace
}  // namespace dbc::test
