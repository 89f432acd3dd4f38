// The frame loop: frames only while something animates or changed; the document poll wakes
// the window only when another copy's changes arrived.

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "../../src/launch/host_window.h"
#include "mergedoc/document.h"
#include "support/qt_app.h"

using namespace kesu_ui;

namespace {

// Each update() counts itself in updates and moves frames_left one step toward zero. The widget
// asks for animation frames only while frames_left is positive, so setting it to 5 keeps the
// window framing until five updates have brought it to zero.
class Countdown : public Widget {
public:
    std::string_view type_name() const override { return "Countdown"; }
    void update(FrameContext&) override {
        ++updates;
        if (frames_left > 0) --frames_left;
    }
    bool needs_animation_frame() const override { return frames_left > 0; }
    int frames_left = 0;
    int updates = 0;
};

// Pumps the Qt event loop for about ms milliseconds. Each processEvents call is bounded to 20 ms,
// so timers and queued frames run in small slices.
void spin(int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

TEST(HostWindow, FramesStopWhenNothingAnimatesAndThePollWakesOnlyOnChange) {
    test_support::ensure_qt_app();
    mergedoc::Document doc;
    App app(doc);
    int polls = 0;
    bool external_change = false;
    DocumentHooks hooks;
    // Counts every poll and hands out external_change once, clearing it. Setting the flag
    // therefore reports exactly one change.
    hooks.poll_external = [&] {
        ++polls;
        return std::exchange(external_change, false);
    };
    HostWindow window(app, hooks);
    auto widget = std::make_unique<Countdown>();
    Countdown* countdown = widget.get();
    app.set_root(std::move(widget));
    window.resize(320, 200);
    window.show();
    window.run_frame();
    // Lets any frames that follow the first one finish before idleness is checked.
    spin(200);
    ASSERT_TRUE(window.idle());

    const std::size_t settled = window.frames_run();
    spin(700);
    EXPECT_EQ(window.frames_run(), settled) << "an idle window runs no frames";
    // The poll keeps running while the window is idle, even though no frames are drawn.
    EXPECT_GE(polls, 1);

    // The next poll returns true and clears the flag, so exactly one frame follows and later polls
    // wake nothing.
    external_change = true;
    spin(400);
    EXPECT_EQ(window.frames_run(), settled + 1) << "one frame for the merged change";

    countdown->frames_left = 5;
    // Only request_frame starts the loop. After that, Countdown's animation request keeps it going
    // until frames_left reaches zero, and then the window must settle again.
    app.request_frame();
    spin(600);
    EXPECT_EQ(countdown->frames_left, 0);
    EXPECT_TRUE(window.idle());
    const std::size_t after_animation = window.frames_run();
    spin(300);
    EXPECT_EQ(window.frames_run(), after_animation);

    // Input runs a frame.
    app.dispatch_event(PointerMoved{{10, 10}, 1});
    spin(100);
    EXPECT_GT(window.frames_run(), after_animation);
}

}  // namespace
