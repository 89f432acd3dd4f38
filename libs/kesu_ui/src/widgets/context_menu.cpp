/*
 * A pop-up list of menu items, placed against an anchor rectangle inside a bounding area, painted
 * while open and driven by keyboard and pointer events. Item rows are derived on demand from
 * rect_, padding and item_height, so place has to run through open_anchored or reanchor before
 * drawing or hit-testing means anything. Focus and hover are indices into items_ and are reset on
 * open, close and clear. While closed, every event is ignored. handle_event otherwise returns a
 * MenuEventResult saying whether the event was consumed, whether the menu closed, and which index
 * was chosen.
 */
#include "kesu_ui/widgets/context_menu.h"

#include <algorithm>

#include "kesu_ui/scene.h"
#include "kesu_ui/surfaces.h"
#include "kesu_ui/text_renderer.h"
#include "kesu_ui/theme.h"

namespace kesu_ui {

ContextMenu::ContextMenu(std::string id, double width) : id_(std::move(id)), width_(width) {}

void ContextMenu::push(MenuItem item) { items_.push_back(std::move(item)); }

void ContextMenu::clear() {
    items_.clear();
    focused_.reset();
    hovered_.reset();
}

void ContextMenu::place(const Rect& anchor, const Rect& within) {
    const double height = padding * 2 + item_height * double(items_.size());
    // The std::max keeps clamp's upper bound at or above its lower one when the area is narrower
    // than the menu. In that case the menu pins to within.x0. Example: within 0..300, width 200,
    // anchor.x0 250 gives x = 100.
    double x = std::clamp(anchor.x0, within.x0, std::max(within.x0, within.x1 - width_));
    double y = anchor.y1 + 2;
    // The menu flips above the anchor only if it fits there. Example: within.y1 500, height 100,
    // anchor 420..440: below would end at 542, above starts at 318 >= within.y0, so y = 318.
    if (y + height > within.y1 && anchor.y0 - 2 - height >= within.y0) y = anchor.y0 - 2 - height;
    // The final clamp keeps it inside. When the menu is taller than the area, max wins and the top
    // aligns with within.y0.
    y = std::max(within.y0, std::min(y, within.y1 - height));
    rect_ = {x, y, x + width_, y + height};
}

void ContextMenu::open_anchored(const Rect& anchor, const Rect& within) {
    open_ = true;
    focused_.reset();
    hovered_.reset();
    place(anchor, within);
}

void ContextMenu::reanchor(const Rect& anchor, const Rect& within) {
    if (open_) place(anchor, within);
}

void ContextMenu::close() {
    open_ = false;
    focused_.reset();
    hovered_.reset();
}

// If no item is enabled, focus is left as it was.
void ContextMenu::focus_first_action() {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].enabled) {
            focused_ = i;
            return;
        }
}

// The index is not range-checked. Rows stack below the top padding, inset by padding on both
// sides.
Rect ContextMenu::item_rect(std::size_t index) const {
    const double y = rect_.y0 + padding + item_height * double(index);
    return {rect_.x0 + padding, y, rect_.x1 - padding, y + item_height};
}

// A refused index returns nullopt and leaves the menu open.
std::optional<std::size_t> ContextMenu::click_item(std::size_t index) {
    if (index >= items_.size() || !items_[index].enabled) return std::nullopt;
    close();
    return index;
}

void ContextMenu::draw(PaintContext& cx) const {
    if (!open_) return;
    const Colors& c = cx.theme.colors;
    const double r = fitted_radius(rect_, 8);
    edge_outline(cx.scene, cx.theme, rect_, r);
    panel_ground(cx.scene, cx.theme, rect_, r);
    panel_border(cx.scene, cx.theme, rect_, r);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const Rect ir = item_rect(i);
        const MenuItem& item = items_[i];
        // The focus highlight wins over hover, and hover is shown only on enabled items.
        if (focused_ == i) cx.scene.fill_rounded_rect(ir, 5, with_alpha(c.accent, 60));
        else if (hovered_ == i && item.enabled) cx.scene.fill_rounded_rect(ir, 5, with_alpha(c.overlay, 18));
        const TextMetrics m = cx.text.measure(12.5, item.label);
        const Color color = item.enabled ? c.text : with_alpha(c.muted, 150);
        // The shortcut is right-aligned 10 units in from the row edge. The label's width limit
        // stops 12 units short of the shortcut.
        double right = ir.x1 - 10;
        if (!item.shortcut.empty()) {
            const double w = cx.text.measure(12, item.shortcut).width;
            right -= w;
            cx.text.draw_text(cx.scene, item.shortcut, c.muted, {right, ir.y0 + (item_height - m.height) / 2}, std::nullopt, 12);
            right -= 12;
        }
        cx.text.draw_text(cx.scene, item.label, color, {ir.x0 + 10, ir.y0 + (item_height - m.height) / 2},
                          right - ir.x0 - 10, 12.5);
    }
}

MenuEventResult ContextMenu::handle_event(const Event& event) {
    if (!open_) return {};
    if (auto* key = std::get_if<KeyEvent>(&event)) return on_key(*key);
    if (auto* move = std::get_if<PointerMoved>(&event)) return on_pointer_move(*move);
    if (auto* button = std::get_if<PointerButton>(&event))
        return button->pressed ? on_pointer_press(*button) : on_pointer_release(*button);
    // Wheel events are swallowed while open so that content underneath does not scroll.
    if (std::holds_alternative<Wheel>(event)) return {.consumed = true};
    return {};
}

// Moves the focus `step` items on, wrapping and skipping disabled items; with no focus it
// starts from the first (forward) or the last (backward) item.
void ContextMenu::move_focus(int step) {
    const int n = int(items_.size());
    if (n == 0) return;
    // Starting at -1 or n makes the first step land on item 0 or item n-1.
    int i = focused_ ? int(*focused_) : (step > 0 ? -1 : n);
    // At most n steps, so a list with every item disabled ends the loop with focus unchanged.
    for (int k = 0; k < n; ++k) {
        // The double modulo corrects C++'s negative remainder. Example: n 4, i 0, step -1 gives
        // (-1 + 4) % 4 = 3.
        i = ((i + step) % n + n) % n;
        if (items_[std::size_t(i)].enabled) {
            focused_ = std::size_t(i);
            return;
        }
    }
}

MenuEventResult ContextMenu::on_key(const KeyEvent& key) {
    MenuEventResult out;
    if (key.released) return out;
    out.consumed = true;
    if (key.is(NamedKey::ArrowDown) || (key.is(NamedKey::Tab) && !key.modifiers.shift)) move_focus(1);
    else if (key.is(NamedKey::ArrowUp) || (key.is(NamedKey::Tab) && key.modifiers.shift)) move_focus(-1);
    else if (key.is(NamedKey::Home)) focused_.reset(), move_focus(1);
    else if (key.is(NamedKey::End)) focused_.reset(), move_focus(-1);
    else if (key.is(NamedKey::Escape)) {
        close();
        out.closed = true;
    } else if ((key.is(NamedKey::Enter) || key.is(NamedKey::Space) || key.text == " ") && focused_) {
        out.chosen = click_item(*focused_);
        out.closed = out.chosen.has_value();
    } else {
        // Keys the menu does not handle are passed on to others.
        out.consumed = false;
    }
    return out;
}

MenuEventResult ContextMenu::on_pointer_move(const PointerMoved& move) {
    hovered_.reset();
    const Point p = move.logical();
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (item_rect(i).contains(p)) hovered_ = i;
    return {.consumed = rect_.contains(p)};
}

// A press outside closes the menu and goes on to whatever is under it; a primary press on
// an item chooses it.
MenuEventResult ContextMenu::on_pointer_press(const PointerButton& press) {
    const Point p = press.logical();
    if (!rect_.contains(p)) {
        close();
        // consumed stays false, so the caller can deliver the same press beneath the menu.
        return {.closed = true};
    }
    MenuEventResult out{.consumed = true};
    // Non-primary presses inside the menu are swallowed without choosing anything.
    if (!press.is_primary_press()) return out;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (item_rect(i).contains(p)) {
            out.chosen = click_item(i);
            out.closed = out.chosen.has_value();
        }
    return out;
}

MenuEventResult ContextMenu::on_pointer_release(const PointerButton& release) {
    return {.consumed = rect_.contains(release.logical())};
}

AccessNode ContextMenu::accessibility() const {
    std::vector<AccessNode> items;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        AccessNode n = AccessNode::make(Role::MenuItem, items_[i].id, items_[i].label).with_bounds(item_rect(i));
        n.states.disabled = !items_[i].enabled;
        n.states.focused = focused_ == i;
        // Every item is reported focusable, disabled ones included.
        n.states.focusable = true;
        items.push_back(std::move(n));
    }
    return AccessNode::make(Role::Menu, id_, "").with_bounds(rect_).with_children(std::move(items));
}

}  // namespace kesu_ui
