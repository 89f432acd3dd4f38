#pragma once
// A popup list of actions anchored to a rectangle. Not a widget by itself: the owner keeps it,
// places it, draws it last and offers it events first while it is open.

#include <optional>
#include <string>
#include <vector>

#include "kesu_ui/access.h"
#include "kesu_ui/context.h"
#include "kesu_ui/events.h"
#include "kesu_ui/geometry.h"

namespace kesu_ui {

struct MenuItem {
    std::string id;
    std::string label;
    bool enabled = true;
    std::string shortcut;   // shown right-aligned, e.g. "⌘↵"
};

struct MenuEventResult {
    bool consumed = false;
    std::optional<std::size_t> chosen;   // an enabled item was clicked or activated
    bool closed = false;                 // the menu closed (chosen, Escape, press outside)
};

class ContextMenu {
public:
    static constexpr double item_height = 28;
    static constexpr double padding = 4;

    explicit ContextMenu(std::string id, double width = 240);

    void push(MenuItem item);
    void clear();
    const std::vector<MenuItem>& items() const { return items_; }

    // Opens below `anchor` (above when there is no room below), kept inside `within`.
    void open_anchored(const Rect& anchor, const Rect& within);
    void reanchor(const Rect& anchor, const Rect& within);
    void close();
    bool is_open() const { return open_; }
    const Rect& rect() const { return rect_; }

    void focus_first_action();
    std::optional<std::size_t> focused_item() const { return focused_; }
    Rect item_rect(std::size_t index) const;
    // Chooses an enabled item: closes and returns its index; nullopt for a disabled or absent one.
    std::optional<std::size_t> click_item(std::size_t index);

    void draw(PaintContext& cx) const;
    // Keys: arrows move the focus, Enter/Space choose, Escape closes. Pointer: hover focuses,
    // a primary press on an item chooses it, a press outside closes (and is not consumed).
    MenuEventResult handle_event(const Event& event);
    AccessNode accessibility() const;

private:
    void place(const Rect& anchor, const Rect& within);
    void move_focus(int step);
    // One handler per event kind.
    MenuEventResult on_key(const KeyEvent& key);
    MenuEventResult on_pointer_move(const PointerMoved& move);
    MenuEventResult on_pointer_press(const PointerButton& press);
    MenuEventResult on_pointer_release(const PointerButton& release);
    std::string id_;
    double width_;
    std::vector<MenuItem> items_;
    bool open_ = false;
    Rect rect_;
    std::optional<std::size_t> focused_;
    std::optional<std::size_t> hovered_;
};

}  // namespace kesu_ui
