/*
 * The divider widget turns keys, accessibility actions and semantic action ids into one pending
 * DividerRequest, and paints itself as a hairline with a centred grip. Every input path overwrites
 * `pending` rather than queueing, so only the latest request is left when take_request reads and
 * clears it. editor_height and automatic are only read here, to build the spoken value text; the
 * height itself is changed elsewhere from the taken request.
 */
#include "shell/query_divider.h"

#include <cmath>

#include <fmt/format.h>

#include "kesu_ui/scene.h"
#include "kesu_ui/theme.h"

namespace dbc {

using namespace kesu_ui;

// Down grows the editor by kHeightStep (24 px) and Up shrinks it by the same amount; Home asks for
// automatic height; Enter, ContextMenu, Space or a typed space opens the menu. Any other key, a
// key release, or any key while unfocused returns false so the event can go elsewhere.
bool QueryDivider::handle_key(const KeyEvent& key) {
    if (!focused || !key.is_press()) return false;
    if (key.is(NamedKey::ArrowDown)) pending = divider_request::ChangeBy{kHeightStep};
    else if (key.is(NamedKey::ArrowUp)) pending = divider_request::ChangeBy{-kHeightStep};
    else if (key.is(NamedKey::Home)) pending = divider_request::ResetAutomatic{};
    else if (key.is(NamedKey::Enter) || key.is(NamedKey::ContextMenu) || key.is(NamedKey::Space) || key.text == " ")
        pending = divider_request::OpenMenu{};
    else return false;
    return true;
}

std::string QueryDivider::value_text() const {
    // For example, automatic mode with editor_height 180.4 reads "Automatic, 180 pixels".
    return fmt::format("{}, {} pixels", automatic ? "Automatic" : "Manual", std::lround(editor_height));
}

void QueryDivider::draw(PaintContext& cx) {
    const Rect& r = bounds_;
    if (r.is_empty()) return;
    const Colors& c = cx.theme.colors;
    const double mid = r.center().y;
    // A 1 px line spans the bounds inset 8 px at each end, and a 48 by 3 px grip sits at the
    // centre, in accent colour only while focused.
    cx.scene.fill_rect({r.x0 + 8, mid - 0.5, r.x1 - 8, mid + 0.5}, c.border);
    const double cx_mid = r.center().x;
    const Rect grip{cx_mid - 24, mid - 1.5, cx_mid + 24, mid + 1.5};
    cx.scene.fill_rounded_rect(grip, 1.5, focused ? c.accent : c.muted);
}

bool QueryDivider::handle_event(const Event& event, FrameContext&) {
    const auto* key = std::get_if<KeyEvent>(&event);
    // Only key events are handled; pointer events return false here, even though cursor_shape
    // shows a row-resize cursor over the bounds.
    return key && handle_key(*key);
}

std::optional<CursorShape> QueryDivider::cursor_shape(Point p) const {
    if (bounds_.contains(p)) return CursorShape::RowResize;
    return std::nullopt;
}

std::optional<AccessNode> QueryDivider::accessibility() const {
    AccessNode node = AccessNode::make(Role::Splitter, std::string(kId), "Query editor height")
                          .with_description("Arrow keys resize. Home resets automatic height. Enter opens resize actions.")
                          .with_value(value_text())
                          .with_bounds(bounds_);
    node.states.focused = focused;
    node.states.focusable = true;
    return node;
}

bool QueryDivider::perform_action(const WidgetAction& action, FrameContext&) {
    switch (action.action) {
        // These mirror the arrow keys; there is no action for resetting to automatic, which is
        // reached by Home or through the menu.
        case ControlAction::Increment: pending = divider_request::ChangeBy{kHeightStep}; return true;
        case ControlAction::Decrement: pending = divider_request::ChangeBy{-kHeightStep}; return true;
        case ControlAction::Activate: pending = divider_request::OpenMenu{}; return true;
        default: return false;
    }
}

bool QueryDivider::perform_semantic_action(std::string_view id, const SemanticArg&, FrameContext& cx) {
    // An id that does not parse is refused; a parsed one goes through perform_action with no item
    // index.
    auto action = parse_key_action_id(id);
    if (!action) return false;
    return perform_action(WidgetAction{*action, std::nullopt}, cx);
}

std::vector<ControlBinding> QueryDivider::control_action_bindings() const {
    const std::string id(kId);
    return {
        {id, ControlAction::Increment, "Increase query height", true},
        {id, ControlAction::Decrement, "Decrease query height", true},
        {id, ControlAction::Activate, "Open resize actions", true},
    };
}

}  // namespace dbc
