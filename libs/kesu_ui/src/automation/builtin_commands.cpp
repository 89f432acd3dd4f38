/*
 * Defines the toolkit's built-in automation commands and the JSON form of access nodes. Each
 * command checks its fields and answers with an error at the first problem, then injects
 * synthesized events into the App. It runs a frame through settle so the answer reflects that
 * input, and then responds. The click, move and wheel commands come from one shared factory keyed
 * by kind. wait_idle answers later, polling on a timer.
 */
#include <QTimer>

#include "../launch/host_window.h"
#include "../text/utf8.h"
#include "automation_channel.h"
#include "kesu_ui/scene.h"

namespace kesu_ui {
namespace {

using nlohmann::json;

// Matching is exact and case-sensitive; "Return" is an alias for Enter. No match lets the caller
// send the name as text.
std::optional<NamedKey> key_from_name(const std::string& name) {
    static const std::pair<const char*, NamedKey> names[] = {
        {"Enter", NamedKey::Enter},         {"Return", NamedKey::Enter},       {"Tab", NamedKey::Tab},
        {"Escape", NamedKey::Escape},       {"Backspace", NamedKey::Backspace}, {"Delete", NamedKey::Delete},
        {"Home", NamedKey::Home},           {"End", NamedKey::End},             {"PageUp", NamedKey::PageUp},
        {"PageDown", NamedKey::PageDown},   {"ArrowLeft", NamedKey::ArrowLeft}, {"ArrowRight", NamedKey::ArrowRight},
        {"ArrowUp", NamedKey::ArrowUp},     {"ArrowDown", NamedKey::ArrowDown}, {"Space", NamedKey::Space},
        {"ContextMenu", NamedKey::ContextMenu}, {"Insert", NamedKey::Insert},
        {"F1", NamedKey::F1}, {"F2", NamedKey::F2}, {"F3", NamedKey::F3}, {"F4", NamedKey::F4}, {"F5", NamedKey::F5},
        {"F6", NamedKey::F6}, {"F7", NamedKey::F7}, {"F8", NamedKey::F8}, {"F9", NamedKey::F9}, {"F10", NamedKey::F10},
        {"F11", NamedKey::F11}, {"F12", NamedKey::F12},
    };
    for (const auto& [n, k] : names)
        if (name == n) return k;
    return std::nullopt;
}

// A missing list means no modifiers; repeated names are harmless. A non-string item is reported as
// an unknown modifier along with its JSON.
std::optional<Modifiers> modifiers_from(const json& request, std::string& error) {
    Modifiers m;
    if (!request.contains("modifiers")) return m;
    const json& list = request["modifiers"];
    if (!list.is_array()) {
        error = "\"modifiers\" must be a list";
        return std::nullopt;
    }
    for (const json& item : list) {
        const std::string name = item.is_string() ? item.get<std::string>() : "";
        if (name == "shift") m.shift = true;
        else if (name == "control" || name == "ctrl") m.control = true;
        else if (name == "alt") m.alt = true;
        else if (name == "super" || name == "meta") m.super = true;
        else {
            error = "unknown modifier: " + item.dump();
            return std::nullopt;
        }
    }
    return m;
}

// Both coordinates are required numbers, taken as logical pixels.
std::optional<Point> point_from(const json& request, std::string& error) {
    if (!request.contains("x") || !request.contains("y") || !request["x"].is_number() || !request["y"].is_number()) {
        error = "needs numbers \"x\" and \"y\" (logical pixels)";
        return std::nullopt;
    }
    return Point{request["x"].get<double>(), request["y"].get<double>()};
}

// Runs a frame at once so the answer reflects the input just given.
void settle(HostWindow& window) { window.run_frame(); }

// The check function holds a shared pointer to itself so it survives across timers; setting it to
// null after answering breaks that cycle. It polls every 10 ms. With a timeout of 0, a busy window
// gets the error by the first retry at the latest.
void wait_idle(App& app, HostWindow& window, int timeout_ms, AutomationRespond respond) {
    const TimePoint deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    auto check = std::make_shared<std::function<void()>>();
    *check = [&app, &window, deadline, respond, check] {
        (void)app;
        if (window.idle()) {
            respond(automation_ok({{"frames", window.frames_run()}}));
            *check = nullptr;
            return;
        }
        if (Clock::now() > deadline) {
            respond(automation_error("still busy after the timeout"));
            *check = nullptr;
            return;
        }
        // The window is the timer's context, so no retry runs once the window is destroyed.
        QTimer::singleShot(10, &window, [check] {
            if (*check) (*check)();
        });
    };
    (*check)();
}

}  // namespace

// Bounds are written as [x0, y0, x1, y1]; absent description, value or bounds are left out, and
// children are written recursively.
json access_node_json(const AccessNode& node) {
    json out = {{"id", node.id}, {"role", role_name(node.role)}, {"label", node.label}, {"states", state_names(node.states)}};
    if (node.description) out["description"] = *node.description;
    // Masked inputs never carry their text, whatever the widget put in the node.
    if (node.value && node.role != Role::PasswordInput && !node.states.protected_text) out["value"] = *node.value;
    if (node.bounds) out["bounds"] = {node.bounds->x0, node.bounds->y0, node.bounds->x1, node.bounds->y1};
    json children = json::array();
    for (const AccessNode& child : node.children) children.push_back(access_node_json(child));
    out["children"] = std::move(children);
    return out;
}

// Each command captures the window by pointer.
void register_builtin_automation(App& app, HostWindow& window) {
    AutomationRegistry& r = app.automation();
    HostWindow* w = &window;

    r.add("tree", [w](const json&, App& app, AutomationRespond respond) {
        settle(*w);
        respond(automation_ok({{"tree", access_node_json(app.accessibility_tree())}}));
    });

    // With "text" the action is SetText, otherwise Activate.
    r.add("action", [w](const json& request, App& app, AutomationRespond respond) {
        if (!request.contains("target") || !request["target"].is_string())
            return respond(automation_error("needs \"target\": the node or action id"));
        const std::string target = request["target"].get<std::string>();
        SemanticArg arg = Activate{};
        if (request.contains("text")) {
            if (!request["text"].is_string()) return respond(automation_error("\"text\" must be text"));
            arg = SetText{request["text"].get<std::string>()};
        }
        bool handled = app.perform_semantic_action(target, arg);
        // "kesu.key-action:{}" with a "node": the widget's own action on that node.
        if (!handled && request.contains("node") && request["node"].is_string())
            if (auto action = parse_key_action_id(target))
                handled = app.perform_control_action(request["node"].get<std::string>(), *action);
        // Settles even when nothing handled the action.
        settle(*w);
        respond(automation_ok({{"handled", handled}}));
    });

    // Sends a press and then a release of the same key.
    r.add("key", [w](const json& request, App& app, AutomationRespond respond) {
        std::string error;
        auto mods = modifiers_from(request, error);
        if (!mods) return respond(automation_error(error));
        if (!request.contains("key") || !request["key"].is_string() || request["key"].get<std::string>().empty())
            return respond(automation_error("needs \"key\": a key name (Enter, ArrowDown, ...) or one character"));
        const std::string name = request["key"].get<std::string>();
        KeyEvent key;
        key.modifiers = *mods;
        if (auto named = key_from_name(name)) {
            key.key = named;
            // Space also carries text, so it can type a space.
            if (*named == NamedKey::Space) key.text.assign(1, ' ');
        } else {
            key.text = name;
            // With a command modifier an uppercase letter is lowered: control with "S" sends "s".
            if (mods->any_command() && name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') key.text = char(name[0] - 'A' + 'a');
        }
        app.dispatch_event(key);
        key.released = key.repeat_or_release = true;
        app.dispatch_event(key);
        settle(*w);
        respond(automation_ok());
    });

    // Pieces are cut at utf8::next_boundary; a "\r" is sent as text.
    r.add("text", [w](const json& request, App& app, AutomationRespond respond) {
        if (!request.contains("text") || !request["text"].is_string()) return respond(automation_error("needs \"text\""));
        const std::string text = request["text"].get<std::string>();
        // One key press per character, as typing would give (line breaks press Enter).
        for (std::size_t i = 0; i < text.size();) {
            const std::size_t len = utf8::next_boundary(text, i) - i;
            KeyEvent key;
            const std::string ch = text.substr(i, len);
            if (ch == "\n") key.key = NamedKey::Enter;
            else if (ch == "\t") key.key = NamedKey::Tab;
            else key.text = ch;
            app.dispatch_event(key);
            key.released = key.repeat_or_release = true;
            app.dispatch_event(key);
            i += len;
        }
        settle(*w);
        respond(automation_ok());
    });

    // Logical points are scaled to physical ones: x 100, y 50 at scale 1.5 gives (150, 75). A move
    // is always sent first, even before the button is checked.
    auto pointer_command = [w](const char* kind) {
        return [w, kind = std::string(kind)](const json& request, App& app, AutomationRespond respond) {
            std::string error;
            auto p = point_from(request, error);
            if (!p) return respond(automation_error(error));
            auto mods = modifiers_from(request, error);
            if (!mods) return respond(automation_error(error));
            const double scale = app.scale_factor();
            const Point physical{p->x * scale, p->y * scale};
            app.dispatch_event(PointerMoved{physical, scale});
            if (kind == "click") {
                const std::string button = request.value("button", std::string("primary"));
                if (button != "primary" && button != "secondary" && button != "middle")
                    return respond(automation_error("\"button\" is primary, secondary or middle"));
                // Primary, secondary and middle become buttons 0, 1 and 2.
                const int index = button == "primary" ? 0 : button == "secondary" ? 1 : 2;
                // A count of 2 sends a press and release numbered 1 and then a pair numbered 2.
                const int count = std::clamp(request.value("count", 1), 1, 3);
                for (int c = 1; c <= count; ++c) {
                    app.dispatch_event(PointerButton{physical, scale, index, true, c, *mods});
                    app.dispatch_event(PointerButton{physical, scale, index, false, c, *mods});
                }
            } else if (kind == "wheel") {
                Wheel wheel;
                wheel.position = physical;
                wheel.scale_factor = scale;
                wheel.modifiers = *mods;
                const double dx = request.value("dx", 0.0), dy = request.value("dy", 0.0);
                // Any unit other than "pixels" is taken as lines.
                if (request.value("unit", std::string("lines")) == "pixels") wheel.delta = PixelDelta{dx, dy};
                else wheel.delta = LineDelta{dx, dy};
                app.dispatch_event(wheel);
            }
            settle(*w);
            respond(automation_ok());
        };
    };
    r.add("click", pointer_command("click"));
    r.add("move", pointer_command("move"));
    r.add("wheel", pointer_command("wheel"));

    r.add("wait_idle", [w](const json& request, App& app, AutomationRespond respond) {
        // Defaults to 10 seconds, limited to between 0 and 10 minutes.
        const int timeout = std::clamp(request.value("timeout_ms", 10000), 0, 600000);
        wait_idle(app, *w, timeout, std::move(respond));
    });

    // Settles first so the file shows the latest frame; the size comes from the window's image.
    r.add("screenshot", [w](const json& request, App& app, AutomationRespond respond) {
        if (!request.contains("path") || !request["path"].is_string()) return respond(automation_error("needs \"path\""));
        settle(*w);
        std::string error;
        const std::string path = request["path"].get<std::string>();
        if (!app.save_screenshot(path, error)) return respond(automation_error(error));
        respond(automation_ok({{"path", path}, {"width", w->image().width()}, {"height", w->image().height()}}));
    });

    r.add("commands", [](const json&, App& app, AutomationRespond respond) {
        respond(automation_ok({{"commands", app.automation().names()}}));
    });

    // Responds before quitting so the answer is written.
    r.add("quit", [](const json&, App& app, AutomationRespond respond) {
        respond(automation_ok());
        app.quit(0);
    });
}

}  // namespace kesu_ui
