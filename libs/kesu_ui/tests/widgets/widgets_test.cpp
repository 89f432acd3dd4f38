/*
 * Exercises single widgets without a window by feeding them built KeyEvent and PointerButton
 * values: a text input's masking and character-wise editing, the status bubble's hold and fade
 * timing, the flap's easing and docking breakpoint, a context menu's keyboard and pointer choice,
 * and the empty state's button. render draws a text input into a small black image so two fields
 * can be compared pixel for pixel. Tests that lay out or draw text first make sure the shared
 * QApplication exists.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QImage>
#include <QPainter>

#include "../../src/automation/automation_channel.h"
#include "kesu_ui/app.h"
#include "kesu_ui/scene.h"
#include "mergedoc/document.h"
#include "kesu_ui/text_renderer.h"
#include "kesu_ui/theme.h"
#include "kesu_ui/widgets/context_menu.h"
#include "kesu_ui/widgets/empty_state.h"
#include "kesu_ui/widgets/flap_state.h"
#include "kesu_ui/widgets/status_bubble.h"
#include "kesu_ui/widgets/text_input.h"
#include "support/qt_app.h"

using namespace kesu_ui;
using namespace std::chrono_literals;

namespace {

QImage render(const TextInput& input) {
    // Shared across calls and built on the first one, which comes after the calling test has
    // ensured the QApplication.
    static TextRenderer text;
    QImage image(240, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter painter(&image);
    Scene scene(painter);
    input.draw(scene, text, Theme::dark());
    return image;
}

// Builds a key event carrying only typed text, everything else left at its defaults.
KeyEvent typed(std::string text) {
    KeyEvent k;
    k.text = std::move(text);
    return k;
}

TEST(TextInput, MaskedInputDrawsDotsAndKeepsTheSecret) {
    test_support::ensure_qt_app();
    TextRenderer text;
    TextInput secret = TextInput::local().with_id("pw").with_masked(true);
    secret.apply_layout_external({10, 6, 230, 34});
    secret.set_focused(true);
    // The é is two bytes but one character, so six characters give six dots, not seven.
    for (const char* ch : {"s", "3", "c", "r", "\xC3\xA9", "t"}) secret.handle_event(typed(ch), text);
    EXPECT_EQ(secret.text(), "s3cr\xC3\xA9t");
    EXPECT_EQ(secret.display_text(), "\u2022\u2022\u2022\u2022\u2022\u2022");

    // What is drawn is exactly what a plain field holding six dots draws.
    TextInput dots = TextInput::local().with_initial_value("\u2022\u2022\u2022\u2022\u2022\u2022");
    dots.apply_layout_external({10, 6, 230, 34});
    dots.set_focused(true);
    // Both fields are unfocused so that they are compared in the same focus state and only their
    // contents can differ.
    secret.set_focused(false);
    dots.set_focused(false);
    EXPECT_EQ(render(secret), render(dots));
    TextInput plain = TextInput::local().with_initial_value("s3cr\xC3\xA9t");
    plain.apply_layout_external({10, 6, 230, 34});
    // The plain field holding the secret itself must draw differently, which shows the mask
    // changed the pixels.
    EXPECT_NE(render(secret), render(plain));

    // Accessibility and automation dumps carry no value, not even through the node.
    const AccessNode node = secret.accessibility("db.modal.field:password", "Password");
    EXPECT_EQ(node.role, Role::PasswordInput);
    EXPECT_FALSE(node.value.has_value());
    EXPECT_FALSE(access_node_json(node).contains("value"));
    // Even with a value forced onto the node, the JSON for a password node leaves it out.
    AccessNode forged = node;
    forged.value = "s3cr\xC3\xA9t";
    EXPECT_FALSE(access_node_json(forged).contains("value"));

    // Nor does copying hand it to the clipboard.
    QGuiApplication::clipboard()->setText("unchanged");
    secret.set_focused(true);
    KeyEvent select_all = typed("a"), copy = typed("c");
    select_all.modifiers.control = copy.modifiers.control = true;
    secret.handle_event(select_all, text);
    secret.handle_event(copy, text);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "unchanged");
}

TEST(TextInput, EditingKeysWorkOnCharactersNotBytes) {
    test_support::ensure_qt_app();
    TextRenderer text;
    TextInput input = TextInput::local().with_initial_value("a\xC3\xA9z");
    input.set_focused(true);
    KeyEvent left;
    left.key = NamedKey::ArrowLeft;
    KeyEvent back;
    back.key = NamedKey::Backspace;
    input.handle_event(left, text);
    // One step left puts the cursor before z, so Backspace removes the two-byte é whole, giving
    // "az".
    input.handle_event(back, text);
    EXPECT_EQ(input.text(), "az");
    // The four-byte emoji goes in at the cursor, between a and z.
    input.handle_event(typed("\xF0\x9F\x98\x80"), text);
    EXPECT_EQ(input.text(), "a\xF0\x9F\x98\x80z");
    // take_changed reports an edit once, then resets.
    EXPECT_TRUE(input.take_changed());
    EXPECT_FALSE(input.take_changed());
    KeyEvent enter;
    enter.key = NamedKey::Enter;
    // handle_event returns false for Enter, leaving it to the owning widget.
    EXPECT_FALSE(input.handle_event(enter, text)) << "Enter belongs to the owner";
}

TEST(StatusBubble, FadesToZeroAndThenStopsAskingForFrames) {
    StatusBubble bubble;
    const TimePoint t0 = Clock::now();
    // A fresh bubble is invisible and asks for no frames.
    EXPECT_EQ(bubble.alpha(t0), 0.0);
    EXPECT_FALSE(bubble.needs_frame());
    bubble.poke(t0, "Connected");
    // One second after a poke is within the hold, so alpha is still full.
    EXPECT_EQ(bubble.alpha(t0 + 1s), 1.0);
    EXPECT_TRUE(bubble.needs_frame());
    const auto half_fade = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(StatusBubble::hold_seconds + StatusBubble::fade_seconds / 2));
    // Halfway through the fade alpha is 0.5, so the fade is linear from the end of the hold.
    EXPECT_NEAR(bubble.alpha(t0 + half_fade), 0.5, 1e-6);
    EXPECT_TRUE(bubble.needs_frame());
    // By ten seconds the fade has ended and the bubble stops asking for frames.
    EXPECT_EQ(bubble.alpha(t0 + 10s), 0.0);
    EXPECT_FALSE(bubble.needs_frame());

    // Hovering holds it; leaving starts the hold again.
    bubble.poke(t0 + 20s);
    // Hovering from 21 s keeps it fully visible at 60 s, long past the hold.
    bubble.set_hover(true, t0 + 21s);
    EXPECT_EQ(bubble.alpha(t0 + 60s), 1.0);
    EXPECT_FALSE(bubble.needs_frame()) << "a held pill is still";
    // Leaving at 60 s restarts the hold there: still full at 61 s, gone by 70 s.
    bubble.set_hover(false, t0 + 60s);
    EXPECT_EQ(bubble.alpha(t0 + 61s), 1.0);
    EXPECT_EQ(bubble.alpha(t0 + 70s), 0.0);
    EXPECT_FALSE(bubble.needs_frame());
}

TEST(FlapState, SnapsAtTheEndsAndSwitchesDockingAtTheBreakpoint) {
    struct Case {
        double progress;
        double reveal;
    };
    // Progress within a hair of either end snaps to 0 or 1, and values outside [0, 1] clamp.
    for (const Case& c : {Case{0, 0}, Case{0.0003, 0}, Case{0.9999999, 1}, Case{1, 1}, Case{-1, 0}, Case{2, 1}}) {
        FlapState flap{c.progress};
        EXPECT_EQ(flap.reveal(1280, 268, 820), c.reveal) << c.progress;
        EXPECT_EQ(flap.slide(), c.reveal) << c.progress;
    }
    FlapState half{0.5};
    // Half progress reveals more than half, showing the easing.
    EXPECT_GT(half.reveal(1280, 268, 820), 0.5);  // eased out
    EXPECT_LT(half.reveal(1280, 268, 820), 1.0);
    double last = 0;
    // Reveal must never decrease as progress rises in steps of 0.01.
    for (int i = 1; i <= 100; ++i) {
        const double r = FlapState{i / 100.0}.reveal(1280, 268, 820);
        EXPECT_GE(r, last);
        last = r;
    }
    // Docking starts when the width reaches the 820 breakpoint exactly.
    EXPECT_FALSE(FlapState::docked(819, 820));
    EXPECT_TRUE(FlapState::docked(820, 820));
    EXPECT_EQ(FlapState{1}.reveal(1280, 0, 820), 0.0);
}

TEST(ContextMenu, KeyboardAndPointerChooseEnabledItems) {
    ContextMenu menu("db.query-resize-menu", 240);
    menu.push({"db.increase-query-height", "Increase query height"});
    menu.push({"db.disabled", "Disabled", false});
    menu.push({"db.reset-query-height", "Reset automatic query height"});
    // The anchor sits at 700–710 in bounds 760 high, so the menu lacks room below and must open
    // above.
    menu.open_anchored({100, 700, 300, 710}, {0, 0, 800, 760});
    EXPECT_LE(menu.rect().y1, 760) << "no room below: opens above";
    menu.focus_first_action();
    EXPECT_EQ(menu.focused_item(), 0u);
    KeyEvent down;
    down.key = NamedKey::ArrowDown;
    menu.handle_event(down);
    // ArrowDown passes over the disabled item at index 1.
    EXPECT_EQ(menu.focused_item(), 2u) << "disabled items are skipped";
    // Clicking a disabled item chooses nothing and leaves the menu open.
    EXPECT_FALSE(menu.click_item(1));
    EXPECT_TRUE(menu.is_open());
    const Point p = menu.item_rect(2).center();
    // A press at the centre of item 2 chooses it and closes the menu.
    auto result = menu.handle_event(PointerButton{p, 1, 0, true, 1, {}});
    EXPECT_EQ(result.chosen, 2u);
    EXPECT_FALSE(menu.is_open());

    menu.open_anchored({100, 100, 300, 110}, {0, 0, 800, 760});
    // A press outside closes the menu without consuming the press.
    auto outside = menu.handle_event(PointerButton{{700, 700}, 1, 0, true, 1, {}});
    EXPECT_FALSE(outside.consumed) << "the press goes on to what is under it";
    EXPECT_TRUE(outside.closed);
    const AccessNode node = menu.accessibility();
    EXPECT_EQ(node.id, "db.query-resize-menu");
    // The disabled item stays in the tree, marked disabled.
    ASSERT_EQ(node.children.size(), 3u);
    EXPECT_TRUE(node.children[1].states.disabled);
}

TEST(EmptyState, ButtonActivatesByClickAndByItsId) {
    test_support::ensure_qt_app();
    TextRenderer text;
    const Theme theme = Theme::dark();
    EmptyState empty("No connection yet", "Connect to a database.", "New connection", "db.new-connection");
    LayoutContext lcx{text, theme, Clock::now()};
    // Layout gives the button its rectangle, which the presses below need.
    empty.apply_layout({0, 0, 800, 600}, lcx);
    mergedoc::Document doc;
    App app(doc);
    FrameContext cx = app.frame_context(Clock::now());
    // A press at (5,5) misses the button and is not handled.
    EXPECT_FALSE(empty.handle_event(PointerButton{{5, 5}, 1, 0, true, 1, {}}, cx));
    EXPECT_TRUE(empty.handle_event(PointerButton{empty.button_rect().center(), 1, 0, true, 1, {}}, cx));
    // take_activated reports an activation once, then resets.
    EXPECT_TRUE(empty.take_activated());
    EXPECT_FALSE(empty.take_activated());
    // The semantic action by the button's id activates it as a click does.
    EXPECT_TRUE(empty.perform_semantic_action("db.new-connection", Activate{}, cx));
    EXPECT_TRUE(empty.take_activated());
    auto node = empty.accessibility();
    ASSERT_TRUE(node && node->find("db.new-connection"));
}

}  // namespace
