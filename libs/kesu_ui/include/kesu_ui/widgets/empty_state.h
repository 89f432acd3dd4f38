#pragma once
// A centred message for a view with nothing to show: title, explanation and one action button.

#include <string>

#include "kesu_ui/widget.h"

namespace kesu_ui {

class EmptyState : public Widget {
public:
    EmptyState(std::string title, std::string text, std::string action_label, std::string action_id);

    // True once after the button was clicked, activated by key or by its semantic action.
    bool take_activated();
    const std::string& action_id() const { return action_id_; }
    const Rect& button_rect() const { return button_rect_; }

    std::string_view type_name() const override { return "EmptyState"; }
    void apply_layout(const Rect& rect, LayoutContext& cx) override;
    void draw(PaintContext& cx) override;
    bool handle_event(const Event& event, FrameContext& cx) override;
    std::optional<CursorShape> cursor_shape(Point p) const override;
    std::optional<AccessNode> accessibility() const override;
    bool perform_action(const WidgetAction& action, FrameContext& cx) override;
    bool perform_semantic_action(std::string_view id, const SemanticArg& arg, FrameContext& cx) override;

private:
    void layout_content(TextRenderer& text);
    std::string title_, text_, action_label_, action_id_;
    Rect button_rect_;
    double content_top_ = 0;
    bool hovered_ = false;
    bool activated_ = false;
    bool focused_ = false;
};

}  // namespace kesu_ui
