#pragma once
// Toolkit input events. Pointer positions arrive in physical pixels together with the window
// scale factor; `logical()` divides them, which is what hit tests use.

#include <optional>
#include <string>
#include <variant>

#include "kesu_ui/geometry.h"

namespace kesu_ui {

enum class NamedKey {
    Enter,
    Tab,
    Escape,
    Backspace,
    Delete,
    Home,
    End,
    PageUp,
    PageDown,
    ArrowLeft,
    ArrowRight,
    ArrowUp,
    ArrowDown,
    Space,
    ContextMenu,
    Insert,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
};

struct Modifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool super = false;  // the Meta/Windows key; Command on a Mac keyboard
    bool any_command() const { return control || super; }
    bool none() const { return !shift && !control && !alt && !super; }
    bool operator==(const Modifiers&) const = default;
};

struct KeyEvent {
    std::optional<NamedKey> key;  // set for named keys (Space is also given as text " ")
    // The character the key stands for, as UTF-8: the typed text, or with Control/Super held
    // the key's own lower-case character ("n" for Control+N), so shortcuts can match on it.
    std::string text;
    Modifiers modifiers;
    // Set for releases and auto-repeats: handlers that act once per press test it clear.
    bool repeat_or_release = false;
    bool released = false;

    bool is_press() const { return !repeat_or_release; }
    bool is(NamedKey k) const { return key && *key == k; }
};

struct PointerMoved {
    Point position;          // physical pixels
    double scale_factor = 1;
    Point logical() const { return {position.x / scale_factor, position.y / scale_factor}; }
};

enum class PointerButtonIndex { Primary = 0, Secondary = 1, Middle = 2 };

struct PointerButton {
    Point position;          // physical pixels
    double scale_factor = 1;
    int button = 0;          // 0 primary, 1 secondary, 2 middle
    bool pressed = true;     // false on release
    int click_count = 1;     // 2 for a double click
    Modifiers modifiers;
    Point logical() const { return {position.x / scale_factor, position.y / scale_factor}; }
    bool is_primary_press() const { return pressed && button == 0; }
    bool is_secondary_press() const { return pressed && button == 1; }
};

struct LineDelta {
    double x = 0;
    double y = 0;
};
struct PixelDelta {
    double x = 0;
    double y = 0;
};

// Positive y scrolls the content toward its start (the wheel turned away from the user).
struct Wheel {
    std::variant<LineDelta, PixelDelta> delta;
    Point position;          // physical pixels
    double scale_factor = 1;
    Modifiers modifiers;
    Point logical() const { return {position.x / scale_factor, position.y / scale_factor}; }
};

struct FocusChange {
    bool gained = false;
};

// Composed text from an input method. `commit` is final text; `preedit` is shown but not yet
// part of the content.
struct ImeEvent {
    std::string commit;
    std::string preedit;
    int preedit_cursor = 0;
};

struct PointerLeft {};

using Event = std::variant<KeyEvent, PointerMoved, PointerButton, Wheel, FocusChange, ImeEvent, PointerLeft>;

// Wheel deltas in the workspace's units: horizontal pixels and vertical lines.
// A pixel delta counts dy / 24 lines; a line delta counts 40·lx pixels.
struct WheelAmount {
    double pixels_x = 0;
    double lines_y = 0;
};
inline WheelAmount wheel_amount(const Wheel& w) {
    if (auto* l = std::get_if<LineDelta>(&w.delta)) return {40.0 * l->x, l->y};
    auto& p = std::get<PixelDelta>(w.delta);
    return {p.x, p.y / 24.0};
}

enum class CursorShape { Default, Pointer, Text, RowResize, ColumnResize, Move, NotAllowed, Wait };

}  // namespace kesu_ui
