#pragma once
// The running application as the program's hooks and the toolkit's own parts see it: the
// shared document, the action registry, the window title, the theme, the text renderer, the
// widget tree (root plus overlays) and the automation commands.
// UI thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kesu_ui/access.h"
#include "kesu_ui/automation.h"
#include "kesu_ui/context.h"
#include "kesu_ui/events.h"
#include "kesu_ui/launch_args.h"
#include "kesu_ui/theme.h"
#include "kesu_ui/widget.h"

namespace mergedoc {
class Document;
}
namespace kesu_actions {
class ActionRegistry;
struct DocumentDispatcher;
}

namespace kesu_ui {

class TextRenderer;

// What the window host lends the App; absent in tests without a window.
struct HostHooks {
    std::function<void(const std::string&)> title_changed;
    std::function<void()> wake;                                    // schedule a frame
    std::function<bool(const std::string& path, std::string& error)> save_screenshot;
    std::function<void(const Event&)> dispatch_event;              // as if it came from Qt
};

class App {
public:
    App(mergedoc::Document& doc, launch::LaunchArgs args = {}, std::string application_id = {});
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    void set_window_title(std::string title);
    const std::string& window_title() const;
    const std::string& application_id() const;
    const launch::LaunchArgs& args() const;

    kesu_actions::ActionRegistry& action_registry_mut();
    const kesu_actions::ActionRegistry& action_registry() const;
    // The one dispatcher of the App's document: its decoders, its stored context and the
    // history of every action applied, whoever dispatched it (palette or window).
    kesu_actions::DocumentDispatcher& dispatcher();

    mergedoc::Document& document();
    const Theme& theme() const;
    void set_theme(Theme theme);
    TextRenderer& text();
    AutomationRegistry& automation();

    // ---- the widget tree ----
    void set_root(WidgetPtr root);
    Widget* root();
    // Overlays sit above the root: drawn after it, offered events first (top-most first),
    // their accessibility nodes appended to the tree.
    void push_overlay(WidgetPtr overlay);
    WidgetPtr remove_overlay(Widget* overlay);
    std::vector<Widget*> overlays();

    // ---- frame requests ----
    void request_frame();             // one more frame soon, even when nothing animates
    bool take_frame_request();
    void request_layout();
    bool take_layout_request();

    // ---- the whole tree, as automation and assistive technology drive it ----
    FrameContext frame_context(TimePoint now);
    AccessNode accessibility_tree();
    // Offers the action to overlays (top-most first), then the root. True when handled.
    bool perform_semantic_action(std::string_view id, const SemanticArg& arg);
    // Runs a widget's own action bound to `node_id` (see control_action_bindings).
    bool perform_control_action(std::string_view node_id, ControlAction action);
    // Feeds an input event through the host (or straight to the tree without a host).
    void dispatch_event(const Event& event);
    bool save_screenshot(const std::string& path, std::string& error);

    double scale_factor() const;
    Size window_size() const;

    void quit(int exit_code);
    std::optional<int> quit_requested() const;

    // Host side.
    void set_host_hooks(HostHooks hooks);
    void set_window_metrics(Size logical_size, double scale_factor);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Offers an event to the tree the way the host does: overlays top-most first, then the root.
bool route_event(App& app, const Event& event, FrameContext& cx);

}  // namespace kesu_ui
