#pragma once
// The command palette: an overlay that stays installed for the window's life. Closed, it
// draws nothing and lets every event through except Control+K and Control+Shift+P, which open
// it. Open, it is modal: a query box, ranked results (title, subtitle, kind and source), the
// actions of a result, a field for an action's text, a confirmation before destructive
// actions, and the progress and outcome of the operation it started.
//
// Keys: Up/Down choose; Enter runs the default action (or the chosen one, or submits);
// Tab or Right (at the end of the query) lists a result's actions; Escape steps back, and
// while an operation runs asks to cancel it.

#include <memory>
#include <optional>

#include "kesu_ui/palette/palette_model.h"
#include "kesu_ui/widget.h"
#include "kesu_ui/widgets/text_input.h"

namespace kesu_ui::palette {

class CommandPalette final : public Widget {
public:
    explicit CommandPalette(std::shared_ptr<PaletteHost> host);

    PaletteModel& model() { return model_; }
    const PaletteModel& model() const { return model_; }
    void open();
    void close();

    std::string_view type_name() const override { return "CommandPalette"; }
    void update(FrameContext& cx) override;
    void apply_layout(const Rect& rect, LayoutContext& cx) override;
    void draw(PaintContext& cx) override;
    bool handle_event(const Event& event, FrameContext& cx) override;
    bool wants_text_input() const override { return model_.is_open(); }
    bool needs_animation_frame() const override;
    bool captures_pointer() const override { return model_.is_open(); }
    std::optional<AccessNode> accessibility() const override;
    bool perform_semantic_action(std::string_view id, const SemanticArg& arg, FrameContext& cx) override;

    // Geometry of the last frame, for tests and pointer hits.
    const Rect& panel_rect() const { return panel_; }
    std::optional<Rect> row_rect(std::size_t index) const;

private:
    struct Layout;
    bool handle_key(const KeyEvent& key, FrameContext& cx);
    bool handle_pointer(const PointerButton& press);
    void sync_inputs();
    void submit();
    void set_query(std::string text);
    std::size_t list_size() const;
    void compute_layout(TextRenderer& text, const Theme& theme);

    PaletteModel model_;
    TextInput query_input_;
    TextInput argument_input_;
    Stage seen_stage_ = Stage::Closed;
    Rect window_;
    Rect panel_;
    Rect input_rect_;
    Rect list_rect_;
    std::size_t first_visible_ = 0;
    double row_height_ = 44;
    TimePoint now_{};
};

}  // namespace kesu_ui::palette
