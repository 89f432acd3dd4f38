/*
 * A centred placeholder with a title, up to two lines of explanation and one action button.
 * layout_content derives content_top_ and button_rect_ from bounds_. draw reruns it with the
 * paint-time text renderer, so hit-testing uses the rectangle last painted. Pointer, keyboard,
 * accessibility and semantic activations all only raise activated_, which the owner polls and
 * clears with take_activated.
 */
#include "kesu_ui/widgets/empty_state.h"

#include <utility>

#include "kesu_ui/scene.h"
#include "kesu_ui/text_renderer.h"
#include "kesu_ui/theme.h"
#include "kesu_ui/widgets/button.h"

namespace kesu_ui {
namespace {
constexpr double title_size = 18;
constexpr double body_size = 13;
constexpr double max_text_width = 460;
constexpr double button_height = 34;
}  // namespace

EmptyState::EmptyState(std::string title, std::string text, std::string action_label, std::string action_id)
    : title_(std::move(title)), text_(std::move(text)), action_label_(std::move(action_label)), action_id_(std::move(action_id)) {}

// Returns the flag and resets it, so each activation is reported once.
bool EmptyState::take_activated() { return std::exchange(activated_, false); }

void EmptyState::apply_layout(const Rect& rect, LayoutContext& cx) {
    bounds_ = rect;
    layout_content(cx.text);
}

void EmptyState::layout_content(TextRenderer& text) {
    const double title_h = text.line_height(title_size);
    // Room is always reserved for two body lines plus a 4-unit gap, whatever the text length.
    const double body_h = text.line_height(body_size) * 2 + 4;
    const double total = title_h + 10 + body_h + 20 + button_height;
    // The block is centred vertically but kept at least 16 below the top. Example: height 300,
    // title_h 24, body_h 40 gives total 128 and offset 86.
    content_top_ = bounds_.y0 + std::max(16.0, (bounds_.height() - total) / 2);
    // The button is at least 140 wide, otherwise label width plus 40.
    const double button_w = std::max(140.0, text.measure(13, action_label_).width + 40);
    const double cx = bounds_.center().x;
    const double by = content_top_ + title_h + 10 + body_h + 20;
    button_rect_ = {cx - button_w / 2, by, cx + button_w / 2, by + button_height};
}

void EmptyState::draw(PaintContext& cx) {
    layout_content(cx.text);
    const Colors& c = cx.theme.colors;
    const double centre = bounds_.center().x;
    // Text is capped at 460 wide and keeps a 16-unit margin each side.
    const double width = std::min(max_text_width, bounds_.width() - 32);
    const TextMetrics tm = cx.text.measure(title_size, title_);
    // The measured width is capped at the column width, so a title too long to fit starts at the
    // column's left edge.
    cx.text.draw_text(cx.scene, title_, c.text, {centre - std::min(tm.width, width) / 2, content_top_}, width,
                      TextStyle{title_size, FontFamily::Sans, FontWeight::Medium});

    // The explanation wraps onto at most two centred lines at word boundaries.
    double y = content_top_ + tm.height + 10;
    std::string line, rest = text_;
    for (int i = 0; i < 2 && !rest.empty(); ++i) {
        std::size_t cut = rest.size();
        // cut steps back to each earlier space until the prefix fits. A single over-wide word
        // stays uncut.
        while (cx.text.measure(body_size, rest.substr(0, cut)).width > width) {
            const std::size_t space = rest.rfind(' ', cut - 1);
            // Breaking at position 0 would produce an empty line, so it stops instead.
            if (space == std::string::npos || space == 0) break;
            cut = space;
        }
        // The second line takes the whole remainder rather than the cut prefix, leaving
        // draw_text's width limit to bound it.
        line = i == 1 ? rest : rest.substr(0, cut);
        // Skips the space at the cut, which would otherwise begin the next line.
        rest = cut < rest.size() ? rest.substr(cut + 1) : std::string();
        const double w = std::min(cx.text.measure(body_size, line).width, width);
        cx.text.draw_text(cx.scene, line, c.muted, {centre - w / 2, y}, width, body_size);
        y += cx.text.line_height(body_size) + 4;
    }
    Button{action_label_, ButtonVariant::Primary, 13, 6}.paint(cx.scene, cx.text, cx.theme, button_rect_,
                                                               {hovered_, false, focused_, false});
}

bool EmptyState::handle_event(const Event& event, FrameContext&) {
    if (auto* move = std::get_if<PointerMoved>(&event)) {
        // Hover is tracked but the move is never consumed.
        hovered_ = button_rect_.contains(move->logical());
        return false;
    }
    if (auto* press = std::get_if<PointerButton>(&event)) {
        if (press->is_primary_press() && button_rect_.contains(press->logical())) {
            activated_ = true;
            return true;
        }
        return false;
    }
    if (auto* key = std::get_if<KeyEvent>(&event)) {
        if (!key->is_press()) return false;
        if (key->is(NamedKey::Tab)) {
            // With one control, Tab toggles focus on and off the button and is consumed either
            // way.
            focused_ = !focused_;
            return true;
        }
        if (focused_ && (key->is(NamedKey::Enter) || key->is(NamedKey::Space) || key->text == " ")) {
            activated_ = true;
            return true;
        }
    }
    // Losing window or widget focus drops the focus flag without consuming the event.
    if (auto* focus = std::get_if<FocusChange>(&event); focus && !focus->gained) focused_ = false;
    return false;
}

std::optional<CursorShape> EmptyState::cursor_shape(Point p) const {
    if (button_rect_.contains(p)) return CursorShape::Pointer;
    return std::nullopt;
}

std::optional<AccessNode> EmptyState::accessibility() const {
    AccessNode button = AccessNode::make(Role::Button, action_id_, action_label_).with_bounds(button_rect_);
    button.states.focused = focused_;
    button.states.focusable = true;
    // The group carries the title as its label and the full explanation as its description.
    return AccessNode::make(Role::Group, "", title_)
        .with_description(text_)
        .with_bounds(bounds_)
        .with_children({std::move(button)});
}

bool EmptyState::perform_action(const WidgetAction& action, FrameContext&) {
    if (action.action != ControlAction::Activate) return false;
    activated_ = true;
    return true;
}

bool EmptyState::perform_semantic_action(std::string_view id, const SemanticArg& arg, FrameContext&) {
    // Only an Activate argument aimed at this state's action id is accepted.
    if (id != action_id_ || !std::holds_alternative<Activate>(arg)) return false;
    activated_ = true;
    return true;
}

}  // namespace kesu_ui
