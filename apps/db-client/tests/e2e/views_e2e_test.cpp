// The result grid, the schema tree and CSV export in the real program, driven through the
// automation channel: what a user sees is read back from the accessibility tree and files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/client_process.h"

namespace dbc::test {
namespace {

// A copy of the node with that id in a fresh tree; null when there is none.
json node(Client& client, const std::string& id) {
    // Returns a copy because the tree is local to this call; a missing id yields a null json,
    // which value_of and description_of turn into "".
    const json tree = client.tree();
    const json* found = find_node(tree, id);
    return found ? *found : json();
}

json results(Client& client) { return node(client, "db.query-results"); }

// One label per child row, "" for a child without a label; a node without children, a null one
// included, gives an empty list.
std::vector<std::string> row_labels(const json& node) {
    std::vector<std::string> labels;
    if (!node.contains("children")) return labels;
    for (const json& child : node["children"]) labels.push_back(child.value("label", ""));
    return labels;
}

std::string value_of(const json& node) { return node.is_object() ? node.value("value", "") : ""; }
std::string description_of(const json& node) { return node.is_object() ? node.value("description", "") : ""; }

// Splits on " | ", so "gamma | 100" gives {"gamma", "100"}; a label without the separator comes
// back as one cell, making the cell count the separator count plus one.
std::vector<std::string> split_cells(const std::string& label) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (std::size_t at; (at = label.find(" | ", start)) != std::string::npos; start = at + 3) {
        cells.push_back(label.substr(start, at - start));
    }
    cells.push_back(label.substr(start));
    return cells;
}

// Runs `sql` from the editor and waits for its answer.
void run_sql(Client& client, const std::string& sql) {
    EXPECT_TRUE(client.act_text("db.editor.sql", sql));
    EXPECT_TRUE(client.act("db.query.run"));
    client.wait_idle();
    EXPECT_EQ(node(client, "db.status").value("label", "").find("error"), std::string::npos) << sql;
}

// Sends a wheel turn of dy lines at a point. A negative dy scrolls toward later rows, one notch
// being three rows; with shift the same turn scrolls sideways by 40 pixels a notch instead.
json wheel(Client& client, std::pair<double, double> at, double dy, bool shift = false) {
    json request{{"cmd", "wheel"}, {"x", at.first}, {"y", at.second}, {"dx", 0}, {"dy", dy}, {"unit", "lines"}};
    if (shift) request["modifiers"] = {"shift"};
    return client.ask(request);
}

TEST(ViewsEndToEnd, SnippetRowsAreDescribedInTheQueryResults) {
    Client client({"--automation", "--size", "1280x800"});
    ASSERT_TRUE(client.started());
    client.wait_idle();
    ASSERT_TRUE(client.act("db.query.snippets"));
    const json snippets = node(client, "db.query.snippets");
    ASSERT_TRUE(snippets.contains("bounds"));
    const json& b = snippets["bounds"];
    // "Top tracks by price" is the first row of the menu (rows of 28 under the button).
    client.click(b[0].get<double>() + 40, b[3].get<double>() + 2 + 14);
    // The chosen snippet replaces the editor text, which must read from tracks.
    const std::string sql = value_of(node(client, "db.editor.sql"));
    ASSERT_NE(sql.find("FROM tracks"), std::string::npos) << sql;
    ASSERT_TRUE(client.act("db.query.run"));
    client.wait_idle();

    const json grid = results(client);
    const std::string description = description_of(grid);
    ASSERT_FALSE(description.empty());
    // The description begins with the row count, which stoi reads up to the first non-digit, so
    // "10 rows" gives 10.
    const int rows = std::stoi(description);
    ASSERT_GT(rows, 1) << description;
    const std::vector<std::string> labels = row_labels(grid);
    // Every row is listed as a child, so the labels and the count agree.
    ASSERT_EQ(int(labels.size()), rows);
    // Starts above any price so the first row always passes; each next price must be no higher
    // than the one before.
    double previous = 1e300;
    for (const std::string& label : labels) {
        const std::vector<std::string> cells = split_cells(label);
        ASSERT_EQ(cells.size(), 3u) << label;  // name, unit_price, duration_ms
        EXPECT_FALSE(cells[0].empty());
        const double price = std::stod(cells[1]);
        EXPECT_LE(price, previous) << "ordered by price, highest first";
        previous = price;
    }
    EXPECT_EQ(client.finish(), 0);
}

TEST(ViewsEndToEnd, HeaderClicksSortAscendingThenDescending) {
    Client client({"--automation", "--size", "1280x800"});
    ASSERT_TRUE(client.started());
    client.wait_idle();
    // The starting order comes from ORDER BY n DESC in the SQL, so the first check is made before
    // any click.
    run_sql(client, "SELECT name, n FROM (SELECT 'beta' AS name, 10 AS n UNION ALL SELECT 'Alpha', 9 "
                    "UNION ALL SELECT 'gamma', 100) ORDER BY n DESC");
    json grid = results(client);
    ASSERT_TRUE(grid.contains("bounds"));
    const json b = grid["bounds"];
    // The header band is the top of the grid; the second column starts past the first.
    const double header_y = b[1].get<double>() + 10;
    const double n_header_x = b[0].get<double>() + 75;  // "name" is 70 wide: just inside "n"
    EXPECT_EQ(row_labels(grid), (std::vector<std::string>{"gamma | 100", "beta | 10", "Alpha | 9"}));

    // The first click on a column sorts it ascending, and the description says so; a second click
    // on the same column turns it descending.
    client.click(n_header_x, header_y);
    grid = results(client);
    EXPECT_NE(description_of(grid).find("sorted by n ascending"), std::string::npos);
    EXPECT_EQ(row_labels(grid), (std::vector<std::string>{"Alpha | 9", "beta | 10", "gamma | 100"}));

    client.click(n_header_x, header_y);
    grid = results(client);
    EXPECT_NE(description_of(grid).find("sorted by n descending"), std::string::npos);
    EXPECT_EQ(row_labels(grid), (std::vector<std::string>{"gamma | 100", "beta | 10", "Alpha | 9"}));

    // 10 in from the grid's left edge lands in the name header; a first click on a new column
    // sorts it ascending.
    client.click(b[0].get<double>() + 10, header_y);  // "name": text, case ignored
    EXPECT_EQ(row_labels(results(client)), (std::vector<std::string>{"Alpha | 9", "beta | 10", "gamma | 100"}));
    EXPECT_EQ(client.finish(), 0);
}

TEST(ViewsEndToEnd, WheelScrollsRowsAndSidewaysAndStopsAtTheEnds) {
    Client client({"--automation", "--size", "1280x800"});
    ASSERT_TRUE(client.started());
    client.wait_idle();
    // 100 rows (1 to 100, from the 15 × 15 track pairs) of 20 wide columns.
    std::string columns;
    // Twenty extra text columns make rows much wider than the grid, so sideways scrolling has
    // room.
    for (int c = 0; c < 20; ++c) columns += ", 'a fairly wide cell text number " + std::to_string(c) + "' AS column_" + std::to_string(c);
    // With track ids 1 to 15, (a − 1) × 15 + b numbers the 225 pairs 1 to 225 once each; ORDER BY
    // and LIMIT 100 keep 1 to 100.
    run_sql(client, "SELECT (a.track_id - 1) * 15 + b.track_id AS i" + columns +
                        " FROM tracks a CROSS JOIN tracks b ORDER BY i LIMIT 100");
    json node = results(client);
    ASSERT_TRUE(node.contains("bounds"));
    const std::pair<double, double> grid = centre(&node);
    // visible is how many rows fit, and the value names the shown span with an en dash, as in
    // "Rows 1–20 of 100" when 20 fit.
    const std::size_t visible = row_labels(node).size();
    ASSERT_GT(visible, 3u);
    EXPECT_EQ(value_of(node), "Rows 1\u2013" + std::to_string(visible) + " of 100");

    wheel(client, grid, -1);  // one notch toward the end: three rows
    node = results(client);
    // After one notch the first shown row is 4, and the span moves by 3 at both ends.
    EXPECT_EQ(split_cells(row_labels(node).front())[0], "4");
    EXPECT_EQ(value_of(node), "Rows 4\u2013" + std::to_string(visible + 3) + " of 100");

    wheel(client, grid, -1, true);  // with Shift: 40 pixels sideways, rows stay
    node = results(client);
    EXPECT_EQ(value_of(node), "Rows 4\u2013" + std::to_string(visible + 3) + " of 100, scrolled 40 pixels right");

    wheel(client, grid, -1000);  // past the end: the last row sits at the bottom
    node = results(client);
    // The last shown row is 100 and the number of shown rows is unchanged, so scrolling stops with
    // row 100 at the bottom, leaving no gap.
    EXPECT_EQ(split_cells(row_labels(node).back())[0], "100");
    EXPECT_EQ(row_labels(node).size(), visible);
    // A huge sideways turn reaches the right end; its value, whatever offset it names, must hold
    // when scrolled further right.
    wheel(client, grid, -1000, true);
    const std::string far_right = value_of(results(client));
    EXPECT_NE(far_right.find("scrolled"), std::string::npos);
    wheel(client, grid, -5, true);
    EXPECT_EQ(value_of(results(client)), far_right) << "the right end holds";

    // Scrolling far back both ways returns to the top and the left edge, and the value loses its
    // "scrolled" part.
    wheel(client, grid, 1000);
    wheel(client, grid, 1000, true);
    EXPECT_EQ(value_of(results(client)), "Rows 1\u2013" + std::to_string(visible) + " of 100");
    EXPECT_EQ(client.finish(), 0);
}

TEST(ViewsEndToEnd, ClickingARelationShowsItsFirstPageOnTheDataTab) {
    Client client({"--automation", "--size", "1280x800"});
    ASSERT_TRUE(client.started());
    client.wait_idle();
    // Table ids join schema and relation with a NUL byte, appended here as a char.
    const std::string tracks_id = std::string("db.table:main") + '\0' + "tracks";
    const json relation = node(client, tracks_id);
    ASSERT_TRUE(relation.contains("bounds"));
    // Clicking the centre of the table's row in the schema tree selects it.
    const auto [x, y] = centre(&relation);
    client.click(x, y);
    client.wait_idle();
    const json selected = node(client, tracks_id);
    EXPECT_TRUE(has_state(&selected, "selected"));
    ASSERT_TRUE(client.act("db.tab:data"));
    client.wait_idle();
    const json rows = node(client, "db.table-rows");
    // The data tab shows the first page: its description begins with the relation and its 15 rows,
    // and the first row's first cell is 1.
    EXPECT_EQ(description_of(rows).rfind("main.tracks, 15 rows", 0), 0u) << rows.dump();
    ASSERT_FALSE(row_labels(rows).empty());
    EXPECT_EQ(split_cells(row_labels(rows).front())[0], "1");
    EXPECT_EQ(client.finish(), 0);
}

// Python's csv module reads the file; each row comes back as a JSON list.
std::vector<std::vector<std::string>> read_csv_with_python(const QString& path) {
    // The Python program is the single-quoted argument to -c, the \n in the C++ literal splitting
    // it into two lines, and the path follows as sys.argv[1]. json.dumps escapes newlines inside a
    // cell, so each CSV row arrives as one line fgets can read, up to 65535 characters.
    const std::string command = "python3 -c 'import csv,json,sys\n"
                                "for row in csv.reader(open(sys.argv[1], newline=\"\", encoding=\"utf-8\")): print(json.dumps(row))' " +
                                path.toStdString();
    std::vector<std::vector<std::string>> rows;
    // popen runs the command through the shell; if it cannot start, rows stays empty and the
    // comparison fails.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return rows;
    char line[65536];
    while (std::fgets(line, sizeof line, pipe)) rows.push_back(json::parse(line).get<std::vector<std::string>>());
    // A nonzero status means Python failed, for example on a missing file.
    EXPECT_EQ(::pclose(pipe), 0);
    return rows;
}

TEST(ViewsEndToEnd, PaletteExportsTheShownResultAsCsv) {
    QTemporaryDir dir;
    const QString path = dir.path() + "/export.csv";
    // The program is given the export path through KESU_PICK_SAVE_PATH.
    Client client({"--automation", "--size", "1280x800"}, {{"KESU_PICK_SAVE_PATH", path}});
    ASSERT_TRUE(client.started());
    client.wait_idle();
    // The rows hold a text with quotes and a comma, NULL, a negative number, a real, a
    // formula-like text and a line break.
    run_sql(client, "SELECT 1 AS id, 'say \"hi\", then' AS text, NULL AS missing, -5 AS negative, 2.5 AS real "
                    "UNION ALL SELECT 2, '=SUM(A1)', 'line\nbreak', 0, 3");

    // Searches the palette for "query result" and takes the key of a row offering export_csv; if
    // several rows offer it, the last one wins.
    const json found = client.ask({{"cmd", "search"}, {"query", "query result"}});
    std::string key;
    for (const json& row : found["results"]) {
        for (const json& action : row["actions"])
            if (action.value("name", "") == "export_csv") key = row.value("key", "");
    }
    ASSERT_FALSE(key.empty()) << found.dump();
    const json answer = client.ask({{"cmd", "run_action"}, {"key", key}, {"action", "export_csv"}});
    EXPECT_TRUE(answer.value("ok", false)) << answer.dump();
    client.wait_idle();

    const std::string status = node(client, "db.status").value("label", "");
    EXPECT_NE(status.find("Exported 2 rows to " + path.toStdString()), std::string::npos) << status;
    // NULL is written as the text NULL; here the cells starting with - and = get a leading
    // apostrophe, while 0 and 3 stay as they are; quotes, the comma and the line break survive CSV
    // quoting.
    const std::vector<std::vector<std::string>> expected = {
        {"id", "text", "missing", "negative", "real"},
        {"1", "say \"hi\", then", "NULL", "'-5", "2.5"},
        {"2", "'=SUM(A1)", "line\nbreak", "0", "3"},
    };
    EXPECT_EQ(read_csv_with_python(path), expected);

    // A second export to the same path fails and leaves the first file as it was.
    const json again = client.ask({{"cmd", "run_action"}, {"key", key}, {"action", "export_csv"}});
    // The second run_action answers with ok false, and the status reports an error.
    EXPECT_FALSE(again.value("ok", true)) << again.dump();
    client.wait_idle();
    const std::string failed = node(client, "db.status").value("label", "");
    EXPECT_NE(failed.find("error"), std::string::npos) << failed;
    // The file must read back exactly as before, so the failed export wrote nothing into it.
    EXPECT_EQ(read_csv_with_python(path), expected);
    // Hidden files are listed too, so a leftover temporary file beside the export would also fail
    // here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1) << "nothing else left beside it";
    EXPECT_EQ(client.finish(), 0);
}

}  // namespace
}  // namespace dbc::test
