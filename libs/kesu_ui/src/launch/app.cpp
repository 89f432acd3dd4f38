/*
 * Holds application state behind a pimpl: the document, launch arguments, theme, text renderer,
 * root widget, overlay stack, and pending frame, layout and quit requests. A host installs hooks
 * so that requests wake it, title changes reach its window, and events and screenshots go through
 * it. Without hooks, requests only set flags, which a frame loop clears through take_frame_request
 * and take_layout_request. Overlays are searched newest first, before the root, for events and
 * actions, and the accessibility tree puts the root and overlays under one window node.
 */
#include "kesu_ui/app.h"

#include <algorithm>

#include "kesu_actions/dispatch.h"
#include "kesu_ui/text_renderer.h"
#include "mergedoc/document.h"

namespace kesu_ui {

struct App::Impl {
    // A reference to a document owned elsewhere, so the App must not outlive it.
    mergedoc::Document& doc;
    launch::LaunchArgs args;
    std::string application_id;
    std::string title;
    kesu_actions::DocumentDispatcher dispatcher;
    Theme theme = Theme::from_environment();
    TextRenderer text;
    AutomationRegistry automation;
    WidgetPtr root;
    std::vector<WidgetPtr> overlays;
    bool frame_requested = false;
    // Starts true so the first frame lays out even if nothing has asked yet.
    bool layout_requested = true;
    // Empty until quit is called; after that it holds the exit code a host reads through
    // quit_requested.
    std::optional<int> quit_code;
    HostHooks hooks;
    // Defaults used until a host calls set_window_metrics.
    Size window_size{1280, 800};
    double scale = 1;
};

// Only the first three members are given; the rest keep their default initialisers, so the theme
// comes from Theme::from_environment at construction.
App::App(mergedoc::Document& doc, launch::LaunchArgs args, std::string application_id)
    : impl_(new Impl{doc, std::move(args), std::move(application_id)}) {}

App::~App() {
    // Widgets may hold references into the document; drop them first.
    impl_->overlays.clear();
    impl_->root.reset();
}

void App::set_window_title(std::string title) {
    impl_->title = std::move(title);
    // The hook is optional; with no host installed, the title is only stored.
    if (impl_->hooks.title_changed) impl_->hooks.title_changed(impl_->title);
}
const std::string& App::window_title() const { return impl_->title; }
const std::string& App::application_id() const { return impl_->application_id; }
const launch::LaunchArgs& App::args() const { return impl_->args; }
kesu_actions::ActionRegistry& App::action_registry_mut() { return impl_->dispatcher.registry; }
const kesu_actions::ActionRegistry& App::action_registry() const { return impl_->dispatcher.registry; }
kesu_actions::DocumentDispatcher& App::dispatcher() { return impl_->dispatcher; }
mergedoc::Document& App::document() { return impl_->doc; }
const Theme& App::theme() const { return impl_->theme; }
// A theme change requests a frame but not a layout.
void App::set_theme(Theme theme) {
    impl_->theme = std::move(theme);
    request_frame();
}
TextRenderer& App::text() { return impl_->text; }
AutomationRegistry& App::automation() { return impl_->automation; }

void App::set_root(WidgetPtr root) {
    // A new root has no placements yet, so layout is requested, and that also requests a frame.
    impl_->root = std::move(root);
    request_layout();
}
Widget* App::root() { return impl_->root.get(); }

void App::push_overlay(WidgetPtr overlay) {
    impl_->overlays.push_back(std::move(overlay));
    request_layout();
}

// Matches by pointer identity and hands ownership back to the caller; a pointer not in the list
// returns null and requests nothing.
WidgetPtr App::remove_overlay(Widget* overlay) {
    auto& list = impl_->overlays;
    auto it = std::find_if(list.begin(), list.end(), [&](const WidgetPtr& w) { return w.get() == overlay; });
    if (it == list.end()) return nullptr;
    WidgetPtr out = std::move(*it);
    list.erase(it);
    request_layout();
    return out;
}

// Returns pointers in push order, oldest first; the returned vector owns nothing, so the pointers
// are only good until that overlay is removed.
std::vector<Widget*> App::overlays() {
    std::vector<Widget*> out;
    for (auto& w : impl_->overlays) out.push_back(w.get());
    return out;
}

void App::request_frame() {
    impl_->frame_requested = true;
    // Without a wake hook, the flag waits for whoever polls take_frame_request.
    if (impl_->hooks.wake) impl_->hooks.wake();
}
// Returns whether a frame was requested and clears the flag, so each request is seen once.
bool App::take_frame_request() { return std::exchange(impl_->frame_requested, false); }
void App::request_layout() {
    impl_->layout_requested = true;
    request_frame();
}
bool App::take_layout_request() { return std::exchange(impl_->layout_requested, false); }

FrameContext App::frame_context(TimePoint now) {
    return FrameContext{impl_->doc, *this, now, impl_->theme, impl_->text, impl_->scale, impl_->window_size};
}

AccessNode App::accessibility_tree() {
    // Starts as a window node with the title as its label, covering the full logical window size.
    AccessNode window = AccessNode::make(Role::Window, "", impl_->title);
    window.bounds = Rect{0, 0, impl_->window_size.width, impl_->window_size.height};
    if (impl_->root) {
        if (auto node = collect_accessibility(*impl_->root)) {
            // A root that describes the window itself stands for it.
            if (node->role == Role::Window || (node->id.empty() && node->bounds == window.bounds)) {
                // The merged node keeps its own label if it has one; otherwise it takes the window
                // title.
                if (node->label.empty()) node->label = impl_->title;
                node->role = Role::Window;
                window = std::move(*node);
            } else {
                window.children.push_back(std::move(*node));
            }
        }
    }
    // Overlays are appended after the root in push order, so the newest overlay is the last child.
    for (auto& overlay : impl_->overlays)
        if (auto node = collect_accessibility(*overlay)) window.children.push_back(std::move(*node));
    return window;
}

namespace {
// Widgets in the tree whose control bindings name `node_id`.
Widget* find_binding_owner(Widget& widget, std::string_view node_id, ControlAction action) {
    // Searches depth-first, checking a widget's own bindings before its children, and returns the
    // first widget with an available binding for this node id and action, or null.
    for (const ControlBinding& b : widget.control_action_bindings())
        if (b.node_id == node_id && b.action == action && b.available) return &widget;
    for (Widget* child : widget.children_mut())
        if (Widget* hit = find_binding_owner(*child, node_id, action)) return hit;
    return nullptr;
}
}  // namespace

// Overlays are asked newest first and the root last, and the first widget that handles the action
// stops the search; a frame is requested only when something handled it.
bool App::perform_semantic_action(std::string_view id, const SemanticArg& arg) {
    FrameContext cx = frame_context(Clock::now());
    bool handled = false;
    for (auto it = impl_->overlays.rbegin(); it != impl_->overlays.rend() && !handled; ++it)
        handled = (*it)->perform_semantic_action(id, arg, cx);
    if (!handled && impl_->root) handled = impl_->root->perform_semantic_action(id, arg, cx);
    if (handled) request_frame();
    return handled;
}

// Only the first top-level tree that has a matching binding is tried; if that owner declines the
// action, the result is false without searching the remaining trees.
bool App::perform_control_action(std::string_view node_id, ControlAction action) {
    FrameContext cx = frame_context(Clock::now());
    std::vector<Widget*> order;
    for (auto it = impl_->overlays.rbegin(); it != impl_->overlays.rend(); ++it) order.push_back(it->get());
    if (impl_->root) order.push_back(impl_->root.get());
    for (Widget* top : order)
        if (Widget* owner = find_binding_owner(*top, node_id, action)) {
            // Control actions carry no argument.
            const bool handled = owner->perform_action(WidgetAction{action, std::nullopt}, cx);
            if (handled) request_frame();
            return handled;
        }
    return false;
}

void App::dispatch_event(const Event& event) {
    // With a host installed, routing and frame scheduling are left to the host's handler.
    if (impl_->hooks.dispatch_event) return impl_->hooks.dispatch_event(event);
    FrameContext cx = frame_context(Clock::now());
    route_event(*this, event, cx);
    request_frame();
}

bool App::save_screenshot(const std::string& path, std::string& error) {
    if (!impl_->hooks.save_screenshot) {
        error = "no window to take a screenshot of";
        return false;
    }
    return impl_->hooks.save_screenshot(path, error);
}

double App::scale_factor() const { return impl_->scale; }
Size App::window_size() const { return impl_->window_size; }

void App::quit(int exit_code) {
    impl_->quit_code = exit_code;
    request_frame();
}
std::optional<int> App::quit_requested() const { return impl_->quit_code; }

void App::set_host_hooks(HostHooks hooks) { impl_->hooks = std::move(hooks); }
// Only stores the values; it requests neither a layout nor a frame.
void App::set_window_metrics(Size logical_size, double scale_factor) {
    impl_->window_size = logical_size;
    impl_->scale = scale_factor;
}

// Each overlay, newest first, may consume the event; the root sees it only when no overlay did,
// and the result says whether anything handled it.
bool route_event(App& app, const Event& event, FrameContext& cx) {
    auto overlays = app.overlays();
    for (auto it = overlays.rbegin(); it != overlays.rend(); ++it)
        if ((*it)->handle_event(event, cx)) return true;
    if (Widget* root = app.root()) return root->handle_event(event, cx);
    return false;
}

}  // namespace kesu_ui
