/*
 * Wraps a CodeEditor as a widget and forwards nearly every query to it: measuring, events, cursor
 * shape, text input and IME position, pointer capture, accessibility, actions, commit state and
 * saved state. apply_layout ignores the rect it is given, so the editor keeps whatever rect it was
 * placed at, and bounds reports that rect. paint_query_editor reaches the inner editor through
 * editor() to paint it, which is why both a mutable and a const accessor exist.
 */
#pragma once
// The SQL editor as a child widget. The workspace paints it itself (with draw_embedded,
// between its own regions), so `draw` does nothing; everything else is the editor's.
#include "kesu_ui/widgets/code_editor.h"

namespace dbc {

class QueryEditorChild final : public kesu_ui::Widget {
public:
    // Used by the constructor when it builds the editor, so the text size is set in one place.
    static constexpr double kFontSize = 13.5;

    QueryEditorChild();

    kesu_ui::CodeEditor& editor() { return editor_; }
    const kesu_ui::CodeEditor& editor() const { return editor_; }

    std::string_view type_name() const override { return "QueryEditorChild"; }
    kesu_ui::Size measure(kesu_ui::SizeOffer offer, kesu_ui::LayoutContext& cx) override { return editor_.measure(offer, cx); }
    void apply_layout(const kesu_ui::Rect&, kesu_ui::LayoutContext&) override {}  // placed by the workspace
    void draw(kesu_ui::PaintContext&) override {}
    bool handle_event(const kesu_ui::Event& event, kesu_ui::FrameContext& cx) override { return editor_.handle_event(event, cx); }
    // Hit testing then matches where the editor actually sits and was painted, not the rect that
    // apply_layout discards.
    kesu_ui::Rect bounds() const override { return editor_.rect(); }
    std::optional<kesu_ui::CursorShape> cursor_shape(kesu_ui::Point p) const override { return editor_.cursor_shape(p); }
    bool wants_text_input() const override { return editor_.wants_text_input(); }
    std::optional<kesu_ui::Rect> ime_cursor_rect() const override { return editor_.ime_cursor_rect(); }
    bool captures_pointer() const override { return editor_.captures_pointer(); }
    std::optional<kesu_ui::AccessNode> accessibility() const override { return editor_.accessibility(); }
    bool perform_action(const kesu_ui::WidgetAction& action, kesu_ui::FrameContext& cx) override {
        return editor_.perform_action(action, cx);
    }
    bool perform_semantic_action(std::string_view id, const kesu_ui::SemanticArg& arg, kesu_ui::FrameContext& cx) override {
        return editor_.perform_semantic_action(id, arg, cx);
    }
    std::vector<kesu_ui::ControlBinding> control_action_bindings() const override { return editor_.control_action_bindings(); }
    // Commit, get_state and set_state go straight to the editor, so its saved text and state
    // round-trip through this wrapper unchanged.
    bool needs_commit() const override { return editor_.needs_commit(); }
    std::optional<std::string> get_state() const override { return editor_.get_state(); }
    bool set_state(std::string_view state) override { return editor_.set_state(state); }
    std::optional<kesu_ui::TextReview> text_review() const override { return editor_.text_review(); }

private:
    kesu_ui::CodeEditor editor_;
};

}  // namespace dbc
