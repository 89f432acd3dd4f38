#pragma once
// A workspace window on the real toolkit without a host window: frames are run with the
// offscreen renderer, so tests read what a paint recorded and drive the same entry points
// events and semantic actions use.
#include <QApplication>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "actions/register_actions.h"
#include "kesu_ui/app.h"
#include "kesu_ui/offscreen.h"
#include "mergedoc/document.h"
#include "shell/launch.h"

namespace dbc::test {

inline void ensure_qt_app() {
    static int argc = 1;
    static char name[] = "dbc_shell_test";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
}

// The environment a test hands the demonstration builder instead of the process's own.
inline EnvLookup env_of(std::map<std::string, std::string> values) {
    return [values = std::move(values)](const char* name) -> std::optional<std::string> {
        auto it = values.find(name);
        if (it == values.end()) return std::nullopt;
        return it->second;
    };
}

class Shell {
public:
    // `options` as on the command line ("--empty" ...); `width` as --size gives it.
    explicit Shell(std::vector<std::string> options = {}, kesu_ui::Size size = {1280, 800},
                   std::map<std::string, std::string> env = {})
        : size_(size) {
        ensure_qt_app();
        register_actions(app_.dispatcher());
        kesu_ui::launch::LaunchArgs args;
        args.options = std::move(options);
        args.size = size;
        auto root = choose_start_state(args, app_, env_of(std::move(env)));
        ws_ = root.get();
        app_.set_root(std::move(root));
        frame();
    }

    DbClientApp& ws() { return *ws_; }
    kesu_ui::App& app() { return app_; }
    mergedoc::Document& doc() { return doc_; }

    // One frame `advance_ms` after the previous one.
    QImage frame(double advance_ms = 16) {
        now_ += std::chrono::microseconds(std::int64_t(advance_ms * 1000));
        return kesu_ui::render_frame(app_, size_, now_);
    }
    // Frames until nothing animates (bounded).
    void settle() {
        for (int i = 0; i < 200 && ws_->needs_animation_frame(); ++i) frame(16);
        frame(16);
    }
    void resize(kesu_ui::Size size) { size_ = size; }

    bool act(std::string_view id, kesu_ui::SemanticArg arg = kesu_ui::Activate{}) {
        const bool handled = app_.perform_semantic_action(id, arg);
        frame();
        return handled;
    }
    void send(const kesu_ui::Event& event) {
        kesu_ui::FrameContext cx = app_.frame_context(now_);
        kesu_ui::route_event(app_, event, cx);
        frame();
    }
    void key(kesu_ui::NamedKey key, kesu_ui::Modifiers modifiers = {}) {
        kesu_ui::KeyEvent press;
        press.key = key;
        press.modifiers = modifiers;
        send(press);
    }
    void press(kesu_ui::Point p, int button = 0) {
        kesu_ui::PointerButton b;
        b.position = p;
        b.button = button;
        send(b);
    }
    void release(kesu_ui::Point p) {
        kesu_ui::PointerButton b;
        b.position = p;
        b.pressed = false;
        send(b);
    }
    void move(kesu_ui::Point p) { send(kesu_ui::PointerMoved{p, 1}); }
    kesu_ui::AccessNode tree() { return app_.accessibility_tree(); }

private:
    mergedoc::Document doc_;
    kesu_ui::App app_{doc_, {}, "so.kesu.db-client"};
    DbClientApp* ws_ = nullptr;
    kesu_ui::Size size_;
    kesu_ui::TimePoint now_ = kesu_ui::Clock::now();
};

}  // namespace dbc::test
