#pragma once
// The divider's menu: increase, decrease or reset the editor height. The chosen item waits
// in `chosen` until the workspace applies it.
#include <optional>
#include <utility>

#include "kesu_ui/widget.h"
#include "kesu_ui/widgets/context_menu.h"

namespace dbc {

enum class ResizeItem { Increase = 0, Decrease = 1, Reset = 2 };

class QueryResizeMenu final : public kesu_ui::Widget {
public:
    static constexpr std::string_view kId = "db.query-resize-menu";

    QueryResizeMenu();

    bool is_open() const { return menu_.is_open(); }
    void open(const kesu_ui::Rect& anchor, const kesu_ui::Rect& within);
    void reanchor(const kesu_ui::Rect& anchor, const kesu_ui::Rect& within) { menu_.reanchor(anchor, within); }
    void close() { menu_.close(); }
    const kesu_ui::ContextMenu& menu() const { return menu_; }
    std::optional<ResizeItem> take_chosen() { return std::exchange(chosen_, std::nullopt); }
    // Chooses the item at `index` (0 to 2); false for any other index or a closed menu.
    bool click(std::size_t index);

    std::string_view type_name() const override { return "QueryResizeMenu"; }
    kesu_ui::Size measure(kesu_ui::SizeOffer, kesu_ui::LayoutContext&) override { return {0, 0}; }
    void apply_layout(const kesu_ui::Rect&, kesu_ui::LayoutContext&) override {}  // anchored by the workspace
    kesu_ui::Rect bounds() const override { return menu_.rect(); }
    void draw(kesu_ui::PaintContext& cx) override { menu_.draw(cx); }
    bool handle_event(const kesu_ui::Event& event, kesu_ui::FrameContext& cx) override;
    std::optional<kesu_ui::AccessNode> accessibility() const override;
    bool perform_action(const kesu_ui::WidgetAction& action, kesu_ui::FrameContext& cx) override;
    bool perform_semantic_action(std::string_view id, const kesu_ui::SemanticArg& arg, kesu_ui::FrameContext& cx) override;

private:
    kesu_ui::ContextMenu menu_;
    std::optional<ResizeItem> chosen_;
};

}  // namespace dbc
