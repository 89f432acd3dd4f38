#pragma once
// The bar between the SQL editor and the results. It takes keys only while focused and
// turns them into height requests, which the workspace applies (it owns the height).
#include <optional>
#include <utility>
#include <variant>

#include "kesu_ui/widget.h"

namespace dbc {

inline constexpr double kHeightStep = 24;

namespace divider_request {
struct ChangeBy {
    double delta = 0;
    bool operator==(const ChangeBy&) const = default;
};
struct ResetAutomatic {
    bool operator==(const ResetAutomatic&) const = default;
};
struct OpenMenu {
    bool operator==(const OpenMenu&) const = default;
};
}  // namespace divider_request
using DividerRequest = std::variant<divider_request::ChangeBy, divider_request::ResetAutomatic, divider_request::OpenMenu>;

class QueryDivider final : public kesu_ui::Widget {
public:
    static constexpr std::string_view kId = "db.query-divider";

    std::optional<DividerRequest> pending;
    double editor_height = 0;
    bool focused = false;
    bool automatic = true;

    std::optional<DividerRequest> take_request() { return std::exchange(pending, std::nullopt); }
    void set_rect(const kesu_ui::Rect& rect) { bounds_ = rect; }
    // The request a key stands for while the divider is focused; consumed keys store it.
    bool handle_key(const kesu_ui::KeyEvent& key);
    std::string value_text() const;

    std::string_view type_name() const override { return "QueryDivider"; }
    kesu_ui::Size measure(kesu_ui::SizeOffer offer, kesu_ui::LayoutContext&) override { return {offer.width.value_or(0), 10}; }
    void apply_layout(const kesu_ui::Rect&, kesu_ui::LayoutContext&) override {}  // placed by the workspace
    void draw(kesu_ui::PaintContext& cx) override;
    bool handle_event(const kesu_ui::Event& event, kesu_ui::FrameContext& cx) override;
    std::optional<kesu_ui::CursorShape> cursor_shape(kesu_ui::Point p) const override;
    std::optional<kesu_ui::AccessNode> accessibility() const override;
    bool perform_action(const kesu_ui::WidgetAction& action, kesu_ui::FrameContext& cx) override;
    bool perform_semantic_action(std::string_view id, const kesu_ui::SemanticArg& arg, kesu_ui::FrameContext& cx) override;
    std::vector<kesu_ui::ControlBinding> control_action_bindings() const override;
};

}  // namespace dbc
