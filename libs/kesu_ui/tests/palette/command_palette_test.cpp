// The palette on the real toolkit: an App with a root widget that runs operations, keys routed
// as the window routes them, frames driven by hand, drawing on the offscreen platform.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include "kesu_ui/app.h"
#include "kesu_ui/palette/app_host.h"
#include "kesu_ui/palette/install.h"
#include "kesu_ui/scene.h"
#include "kesu_ui/text_renderer.h"
#include "palette/test_host.h"
#include "palette/workspace_widget.h"

using namespace kesu_ui;
using namespace kesu_ui::palette;
using palette_test::TestHost;

namespace {

// Creates one QApplication per process on first use and never deletes it, so it outlives every
// fixture. argc and argv are static because QApplication keeps references to them.
QApplication& qt_app() {
    static int argc = 1;
    static char arg0[] = "palette_test";
    static char* argv[] = {arg0, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Builds a key event for a named key with no text, with optional modifiers.
KeyEvent named(NamedKey key, Modifiers mods = {}) {
    KeyEvent e;
    e.key = key;
    e.modifiers = mods;
    return e;
}
// Builds a text key event with Control held, and Shift optionally held as well.
KeyEvent ctrl(const char* text, bool shift = false) {
    KeyEvent e;
    e.text = text;
    e.modifiers.control = true;
    e.modifiers.shift = shift;
    return e;
}

// Each test gets a fresh App on its own document, sized 1000x700 at scale 1. The test decoder is
// registered, a Workspace over a fresh TestHost is the root, and the palette is installed. Members
// are initialised in declaration order, so host and doc must stay declared before app, and app
// must exist before the constructor body runs.
struct CommandPaletteTest : ::testing::Test {
    CommandPaletteTest() {
        qt_app();
        app.set_window_metrics({1000, 700}, 1);
        app.action_registry_mut().register_decoder(palette_test::document_type, palette_test::decode_document_action);
        app.set_root(std::make_unique<palette_test::Workspace>(host));
        palette = &install_command_palette(app);
    }

    void key(const KeyEvent& e) {
        // Routes the key the way the window would, with a fresh frame context, so the palette sees
        // it as an overlay.
        FrameContext cx = app.frame_context(Clock::now());
        route_event(app, e, cx);
    }
    void type(const std::string& text) {
        // Sends one key event per byte, which is enough for the ASCII queries used here.
        for (char c : text) {
            KeyEvent e;
            e.text = std::string(1, c);
            key(e);
        }
    }
    // One frame: update every overlay, then draw into an image.
    QImage frame() {
        FrameContext cx = app.frame_context(Clock::now());
        // Overlays are updated before they are drawn, so work done in update, such as polling and
        // laying out rows, is reflected in the image and in row_rect.
        for (Widget* overlay : app.overlays()) overlay->update(cx);
        QImage image(1000, 700, QImage::Format_ARGB32_Premultiplied);
        // The black fill makes any darkening by the scrim and the panel's own colour readable from
        // pixels.
        image.fill(Qt::black);
        QPainter painter(&image);
        Scene scene(painter);
        PaintContext paint{scene, app.text(), app.theme(), Clock::now(), 1};
        for (Widget* overlay : app.overlays()) overlay->draw(paint);
        return image;
    }
    const AccessNode* node(const AccessNode& tree, const std::string& id) { return tree.find(id); }

    std::shared_ptr<TestHost> host = std::make_shared<TestHost>();
    mergedoc::Document doc;
    // The application id passed here is what later appears in the history entry's context.
    App app{doc, {}, "org.kesu.Test"};
    CommandPalette* palette = nullptr;
};

}  // namespace

TEST_F(CommandPaletteTest, ShortcutsOpenAndPassOtherKeysThrough) {
    KeyEvent plain;
    plain.text = "k";
    FrameContext cx = app.frame_context(Clock::now());
    // A plain "k" without modifiers is not taken by the palette, and no palette node exists yet.
    EXPECT_FALSE(palette->handle_event(plain, cx));
    EXPECT_FALSE(app.accessibility_tree().find("kesu.palette"));

    key(ctrl("k"));
    EXPECT_TRUE(palette->model().is_open());
    key(named(NamedKey::Escape));
    EXPECT_FALSE(palette->model().is_open());
    // Ctrl+Shift+P is a second way to open the palette. The "P" text is uppercase because Shift is
    // held.
    key(ctrl("P", true));
    EXPECT_TRUE(palette->model().is_open());
}

TEST_F(CommandPaletteTest, TrackedOperationFromKeysToReport) {
    key(ctrl("k"));
    type("custmers");
    // A frame is needed before reading the tree, so that result rows carry laid-out bounds.
    frame();
    AccessNode tree = app.accessibility_tree();
    const AccessNode* dialog = node(tree, "kesu.palette");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->role, Role::Dialog);
    EXPECT_EQ(node(tree, "kesu.palette.query")->value, "custmers");
    const AccessNode* item = node(tree, "kesu.palette.result:relation/customers");
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->states.selected);
    // The value joins the kind label of "database.table" with the resource's source, "Test".
    EXPECT_EQ(item->value, "Table · Test");
    ASSERT_TRUE(item->bounds);
    EXPECT_TRUE(palette->panel_rect().contains(item->bounds->center()));

    key(named(NamedKey::Enter));
    // After Enter starts the tracked browse, the palette asks for frames so that it keeps polling.
    EXPECT_TRUE(palette->needs_animation_frame());
    QImage running = frame();
    tree = app.accessibility_tree();
    const AccessNode* status = node(tree, "kesu.palette.status");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->value, "Browse rows…");
    EXPECT_TRUE(status->states.busy);

    // The scrim darkens the window and the panel is drawn in its own colour.
    Rect panel = palette->panel_rect();
    // The pixel is sampled four pixels inside the panel's lower-left corner, and it must match the
    // theme's panel colour exactly.
    QColor inside = running.pixelColor(int(panel.x0 + 4), int(panel.y1 - 4));
    QColor panel_colour(app.theme().colors.panel.r, app.theme().colors.panel.g, app.theme().colors.panel.b);
    EXPECT_EQ(inside, panel_colour);

    // With TestHost's default of two polls, the third report succeeds. Five frames is enough
    // headroom, and success closes the palette and clears host->tracked.
    for (int i = 0; i < 5 && palette->model().operation_running(); ++i) frame();
    EXPECT_FALSE(palette->model().operation_running());
    EXPECT_FALSE(palette->model().is_open());
    EXPECT_FALSE(host->tracked);
}

TEST_F(CommandPaletteTest, ActionsArgumentAndConfirmationByKeyboard) {
    key(ctrl("k"));
    type("chinook");
    // Tab switches from results to the selected resource's action list.
    key(named(NamedKey::Tab));
    AccessNode tree = app.accessibility_tree();
    ASSERT_TRUE(node(tree, "kesu.palette.action:rename"));
    EXPECT_EQ(node(tree, "kesu.palette.action:remove")->description, "Destructive");

    // ArrowDown moves from connect to remove. Enter asks for confirmation, and the second Enter
    // runs the immediate action once.
    key(named(NamedKey::ArrowDown));
    key(named(NamedKey::Enter));
    tree = app.accessibility_tree();
    ASSERT_TRUE(node(tree, "kesu.palette.confirm"));
    EXPECT_EQ(node(tree, "kesu.palette.question")->label, "Remove saved connection “Chinook sample”?");
    key(named(NamedKey::Enter));
    ASSERT_EQ(host->executed.size(), 1u);

    key(ctrl("k"));
    type("chinook");
    // With the caret already at the end of the query, ArrowRight opens the action list as Tab
    // does. Two ArrowDowns then reach rename.
    key(named(NamedKey::ArrowRight));  // caret at the end: lists the actions too
    key(named(NamedKey::ArrowDown));
    key(named(NamedKey::ArrowDown));
    key(named(NamedKey::Enter));
    tree = app.accessibility_tree();
    const AccessNode* field = node(tree, "kesu.palette.argument");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->label, "Connection name");
    // The argument field shows the sample as its description. The test then expects the typed
    // "Music" alone in the document.
    EXPECT_EQ(field->description, "Chinook sample");
    frame();
    type("Music");
    key(named(NamedKey::Enter));
    EXPECT_FALSE(palette->model().is_open());
    // Document actions go through the App's registry onto the App's document.
    EXPECT_EQ(palette_test::text_at(doc, "conn1"), "Music");
    // The cast relies on install_command_palette having given the model an AppPaletteHost.
    auto& history = static_cast<AppPaletteHost&>(palette->model().host()).history();
    ASSERT_EQ(history.entries().size(), 1u);
    EXPECT_EQ(history.entries()[0].context.application_id, "org.kesu.Test");
}

TEST_F(CommandPaletteTest, UnavailableActionIsShownDisabled) {
    key(ctrl("k"));
    // The host is not connected, so the workspace action Run SQL is listed but unavailable.
    type("run sql");
    key(named(NamedKey::Tab));
    AccessNode tree = app.accessibility_tree();
    const AccessNode* action = node(tree, "kesu.palette.action:query");
    ASSERT_TRUE(action);
    EXPECT_TRUE(action->states.disabled);
    EXPECT_EQ(action->description, "Open a saved connection before running SQL");
    key(named(NamedKey::Enter));
    EXPECT_EQ(node(app.accessibility_tree(), "kesu.palette.status")->value, "Open a saved connection before running SQL");
    // Activating a disabled action only shows its reason as status, and nothing reaches the host.
    EXPECT_TRUE(host->started.empty());
}

TEST_F(CommandPaletteTest, AutomationSearchAndTrackedRunAnswerWhenReported) {
    // The automation commands are called directly, with a reply callback standing in for the
    // output channel.
    const AutomationCommand* search = app.automation().find("search");
    const AutomationCommand* run = app.automation().find("run_action");
    ASSERT_TRUE(search && run);

    nlohmann::json answer;
    (*search)({{"cmd", "search"}, {"query", "customers"}, {"count", 5}}, app, [&](nlohmann::json a) { answer = a; });
    ASSERT_TRUE(answer["ok"].get<bool>());
    ASSERT_FALSE(answer["results"].empty());
    EXPECT_EQ(answer["results"][0]["key"], "relation/customers");
    // The action mode is reported as text, so "tracked" tells a client to expect a delayed answer.
    EXPECT_EQ(answer["results"][0]["actions"][0]["mode"], "tracked");

    (*search)({{"cmd", "search"}}, app, [&](nlohmann::json a) { answer = a; });
    EXPECT_FALSE(answer["ok"].get<bool>());

    std::vector<nlohmann::json> answers;
    (*run)({{"cmd", "run_action"}, {"key", "query/broken"}, {"action", "run"}, {"confirm", true}}, app,
           [&](nlohmann::json a) { answers.push_back(a); });
    EXPECT_TRUE(answers.empty());  // answered only once reported
    // Frames drive polling. The failed report arrives on the third poll, and only then is the
    // single answer sent.
    for (int i = 0; i < 5 && answers.empty(); ++i) frame();
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0]["ok"].get<bool>());
    EXPECT_EQ(answers[0]["state"], "failed");
    EXPECT_EQ(answers[0]["error"], "no such table: broken");
    EXPECT_EQ(answers[0]["code"], "test.operation_failed");

    (*run)({{"cmd", "run_action"}, {"key", "connection:1"}, {"action", "remove"}}, app,
           [&](nlohmann::json a) { answers.push_back(a); });
    EXPECT_EQ(answers.back()["state"], "refused");
}

TEST_F(CommandPaletteTest, PointerChoosesRunsAndDismisses) {
    key(ctrl("k"));
    // Rows only have rectangles after a frame has laid them out.
    frame();  // lays out the rows
    auto rows = palette->model().rows();
    ASSERT_GE(rows.size(), 2u);
    auto customers = std::find_if(rows.begin(), rows.end(), [](auto& r) { return r.key == "relation/customers"; });
    ASSERT_NE(customers, rows.end());
    auto rect = palette->row_rect(std::size_t(customers - rows.begin()));
    ASSERT_TRUE(rect);

    PointerMoved move{rect->center(), 1};
    FrameContext cx = app.frame_context(Clock::now());
    // Hovering a row makes it the selection.
    route_event(app, move, cx);
    EXPECT_EQ(palette->model().selected(), std::size_t(customers - rows.begin()));

    PointerButton press{rect->center(), 1, 0, true, 1, {}};
    route_event(app, press, cx);
    EXPECT_TRUE(palette->model().operation_running());

    // A press outside the panel dismisses the palette without cancelling the running operation.
    PointerButton outside{{5, 5}, 1, 0, true, 1, {}};
    route_event(app, outside, cx);
    EXPECT_FALSE(palette->model().is_open());
    EXPECT_TRUE(palette->model().operation_running());  // still polled while hidden
}
