// Drives the demo program the way end-to-end tests drive a real binary: through --automation
// on its standard input and output, and --screenshot.

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>

#include "support/qt_app.h"

using nlohmann::json;

namespace {

// Runs the demo binary, whose path comes from KESU_UI_DEMO, on the offscreen Qt platform. It
// writes one JSON request per line to the program's standard input and reads one JSON answer per
// line from its standard output.
class Demo {
public:
    explicit Demo(QStringList args) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process_.setProcessEnvironment(env);
        process_.setProgram(KESU_UI_DEMO);
        process_.setArguments(args);
        process_.start();
        // Waits up to 10 s; the result is kept so each test can assert on it.
        started_ = process_.waitForStarted(10000);
    }
    // Kills a process still running so a failed test leaves nothing behind.
    ~Demo() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool started() const { return started_; }

    // Answers are paired with requests by order: one line is written and the next whole line is
    // read. A timeout gives a made-up error object. Parsing with exceptions off gives a discarded
    // value for bad output instead of throwing.
    json ask(const json& request) {
        process_.write(QByteArray::fromStdString(request.dump() + "\n"));
        process_.waitForBytesWritten(5000);
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(15000)) return json{{"ok", false}, {"error", "no answer"}};
        return json::parse(process_.readLine().toStdString(), nullptr, false);
    }
    // Closing standard input tells the program its input has ended; -1 means it did not exit
    // within 15 s.
    int finish() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(15000)) return -1;
        return process_.exitCode();
    }
    QProcess& process() { return process_; }

private:
    QProcess process_;
    bool started_ = false;
};

// Searches depth first and returns the first node whose "id" matches.
const json* find_node(const json& node, const std::string& id) {
    if (node.value("id", "") == id) return &node;
    for (const json& child : node["children"])
        if (const json* hit = find_node(child, id)) return hit;
    return nullptr;
}

TEST(DemoAutomation, DumpsTheTreeAndPerformsSemanticActions) {
    kesu_ui::test_support::ensure_qt_app();
    Demo demo({"--automation", "--size", "800x500"});
    ASSERT_TRUE(demo.started());

    json tree = demo.ask({{"cmd", "tree"}, {"id", 7}});
    ASSERT_EQ(tree["ok"], true) << tree.dump();
    // The request's id comes back in the answer.
    EXPECT_EQ(tree["id"], 7);
    const json* run = find_node(tree["tree"], "demo.run");
    ASSERT_TRUE(run);
    EXPECT_EQ((*run)["label"], "Run query");
    EXPECT_EQ((*run)["role"], "button");
    EXPECT_EQ((*run)["description"], "Shortcut: Control Enter");
    const json run_bounds = (*run)["bounds"];
    EXPECT_EQ(run_bounds.size(), 4u);
    const json* secret = find_node(tree["tree"], "demo.secret");
    ASSERT_TRUE(secret);
    EXPECT_FALSE(secret->contains("value")) << "a masked field never shows its text";
    // The root's bounds equal the size given with --size.
    EXPECT_EQ(tree["tree"]["bounds"], json({0.0, 0.0, 800.0, 500.0}));

    EXPECT_EQ(demo.ask({{"cmd", "action"}, {"target", "demo.run"}})["handled"], true);
    // An unknown target is answered with handled false, not an error.
    EXPECT_EQ(demo.ask({{"cmd", "action"}, {"target", "demo.nothing"}})["handled"], false);
    tree = demo.ask({{"cmd", "tree"}});
    EXPECT_EQ((*find_node(tree["tree"], "demo.status"))["label"], "Ran 1 time");

    // Text value through a semantic action, then typing and keys into the focused editor.
    EXPECT_EQ(demo.ask({{"cmd", "action"}, {"target", "demo.editor"}})["handled"], true);  // focus
    EXPECT_EQ(demo.ask({{"cmd", "action"}, {"target", "demo.editor"}, {"text", "SELECT 1"}})["handled"], true);
    // Control End puts the caret at the end, so " + 1" is appended.
    EXPECT_EQ(demo.ask({{"cmd", "key"}, {"key", "End"}, {"modifiers", {"control"}}})["ok"], true);
    EXPECT_EQ(demo.ask({{"cmd", "text"}, {"text", " + 1"}})["ok"], true);
    tree = demo.ask({{"cmd", "tree"}});
    EXPECT_EQ((*find_node(tree["tree"], "demo.editor"))["value"], "SELECT 1 + 1");
    // Control Enter runs the query just as the button does, so the count goes to 2.
    EXPECT_EQ(demo.ask({{"cmd", "key"}, {"key", "Enter"}, {"modifiers", {"control"}}})["ok"], true);
    tree = demo.ask({{"cmd", "tree"}});
    EXPECT_EQ((*find_node(tree["tree"], "demo.status"))["label"], "Ran 2 times");

    // A click on the button, found through its bounds.
    const json& b = run_bounds;
    // Clicks the centre of the run button, with the bounds read as x0, y0, x1, y1.
    EXPECT_EQ(demo.ask({{"cmd", "click"}, {"x", (b[0].get<double>() + b[2].get<double>()) / 2}, {"y", (b[1].get<double>() + b[3].get<double>()) / 2}})["ok"], true);
    tree = demo.ask({{"cmd", "tree"}});
    EXPECT_EQ((*find_node(tree["tree"], "demo.status"))["label"], "Ran 3 times");

    // Bad requests get an error answer and the channel goes on.
    EXPECT_EQ(demo.ask({{"cmd", "no-such-command"}})["ok"], false);
    EXPECT_EQ(demo.ask({{"cmd", "key"}})["ok"], false);
    EXPECT_EQ(demo.ask({{"cmd", "click"}, {"x", "left"}, {"y", 3}})["ok"], false);
    // After the error answers, wait_idle still succeeds, showing the channel kept working.
    EXPECT_EQ(demo.ask({{"cmd", "wait_idle"}, {"timeout_ms", 20000}})["ok"], true);

    QTemporaryDir dir;
    const std::string shot = dir.filePath("shot.png").toStdString();
    json answer = demo.ask({{"cmd", "screenshot"}, {"path", shot}});
    ASSERT_EQ(answer["ok"], true) << answer.dump();
    EXPECT_EQ(QImage(QString::fromStdString(shot)).size(), QSize(800, 500));
    // finish closes standard input, which must end the program with status 0.
    EXPECT_EQ(demo.finish(), 0) << "end of input ends the program";
}

TEST(DemoScreenshot, WritesAPngOfTheAskedSize) {
    kesu_ui::test_support::ensure_qt_app();
    QTemporaryDir dir;
    const QString path = dir.filePath("demo.png");
    // Without --automation, the program writes the screenshot and exits by itself.
    Demo demo({"--size", "640x480", "--screenshot", path});
    ASSERT_TRUE(demo.started());
    EXPECT_EQ(demo.finish(), 0) << demo.process().readAllStandardError().toStdString();
    const QImage image(path);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(640, 480));
}

TEST(DemoWorkspace, EditsPersistAcrossRuns) {
    kesu_ui::test_support::ensure_qt_app();
    QTemporaryDir dir;
    const QString folder = dir.filePath("ws");
    {
        Demo demo({"--automation", "--workspace", folder});
        ASSERT_TRUE(demo.started());
        EXPECT_EQ(demo.ask({{"cmd", "action"}, {"target", "demo.editor"}, {"text", "SELECT 'kept'"}})["handled"], true);
        EXPECT_EQ(demo.finish(), 0);
    }
    Demo again({"--automation", "--workspace", folder});
    ASSERT_TRUE(again.started());
    const json tree = again.ask({{"cmd", "tree"}});
    const json* editor = find_node(tree["tree"], "demo.editor");
    ASSERT_TRUE(editor) << tree.dump();
    EXPECT_EQ((*editor)["value"], "SELECT 'kept'");
    EXPECT_EQ(again.finish(), 0);
}

TEST(DemoLaunch, RejectsUnknownOptionsAndBadSizes) {
    kesu_ui::test_support::ensure_qt_app();
    // Each bad command line must exit with status 2 and write something to standard error.
    for (const QStringList& args : {QStringList{"--frobnicate"}, QStringList{"--size", "12"}, QStringList{"--size"},
                                    QStringList{"--screenshot"}}) {
        Demo demo(args);
        ASSERT_TRUE(demo.started());
        EXPECT_EQ(demo.finish(), 2) << args.join(' ').toStdString();
        EXPECT_FALSE(demo.process().readAllStandardError().isEmpty());
    }
}

}  // namespace
