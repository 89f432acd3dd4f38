// Painting the confirmation panel, top to bottom, and matching clicks to its buttons.
#include <algorithm>
#include <cmath>

#include "dialogs/confirmation_panel.h"
#include "dialogs/text_lines.h"
#include "kesu_ui/scene.h"
#include "kesu_ui/surfaces.h"
#include "kesu_ui/text_renderer.h"
#include "kesu_ui/theme.h"
#include "kesu_ui/widgets/button.h"

namespace dbc {

namespace {

using kesu_ui::Rect;

// The panel is at most 520 wide, and its height stays 238 even in a shorter window.
constexpr double kMaxWidth = 520;
constexpr double kHeight = 238;
constexpr double kInset = 24;
constexpr double kSqlSize = 12;
constexpr double kSqlPadding = 10;
constexpr double kButtonHeight = 32;
constexpr std::string_view kTitle = "Run destructive statement?";
constexpr std::string_view kWarning = "This cannot be undone by the database client.";

Rect centred_panel(const Rect& window) {
    const double width = std::min(window.width(), kMaxWidth);
    // Example: in an 800 by 600 window the panel is 520 wide at x0 140 and y0 181. A window
    // narrower than 520 gets a panel as wide as itself.
    const double x0 = window.x0 + (window.width() - width) / 2;
    const double y0 = window.y0 + (window.height() - kHeight) / 2;
    return {x0, y0, x0 + width, y0 + kHeight};
}

void paint_sql_box(kesu_ui::Scene& scene, kesu_ui::TextRenderer& text, const kesu_ui::Theme& theme, const Rect& box,
                   std::string_view sql) {
    scene.fill_rounded_rect(box, kesu_ui::fitted_radius(box, 6), theme.colors.code_background);
    const Rect inner = box.inset(kSqlPadding);
    std::string_view preview = confirmation_preview(sql);
    // A statement longer than the preview says so with an ellipsis.
    std::string shown = preview.size() < sql.size() ? std::string(preview) + "\u2026" : std::string(preview);
    const kesu_ui::TextStyle style{kSqlSize, kesu_ui::FontFamily::Mono};
    // Line height is measured from "Ag", which has both a tall letter and a descender. It sets the
    // row spacing and how many wrapped rows fit.
    const double line = text.measure(style, "Ag").height;
    // At least one row is always drawn. The box that paint passes in is 70 tall, which leaves 50
    // for text after the padding.
    const auto max_lines = static_cast<std::size_t>(std::max(1.0, std::floor(inner.height() / line)));
    // Clipping to the box keeps an overlong wrapped row from spilling into the warning text;
    // pop_layer closes that clip.
    scene.push_clip(box);
    double y = inner.y0;
    for (const std::string& row : wrap_lines(shown, inner.width(), max_lines, style, text)) {
        text.draw_text(scene, row, theme.colors.text, {inner.x0, y}, inner.width(), style);
        y += line;
    }
    scene.pop_layer();
}

}  // namespace

void ConfirmationPanel::paint(kesu_ui::Scene& scene, kesu_ui::TextRenderer& text, const kesu_ui::Theme& theme,
                              const Rect& window, std::string_view sql, std::string_view connection_line,
                              kesu_ui::Point pointer) {
    const auto& colors = theme.colors;
    // The scrim covers the whole window, behind the panel, every time the panel is painted.
    scene.fill_rect(window, colors.scrim);

    // The panel, Run and Cancel rectangles are stored on each paint, and hit and accessibility
    // read them, so both reflect only the last paint.
    panel_ = centred_panel(window);
    const Rect& p = panel_;
    const double radius = kesu_ui::fitted_radius(p, 10);
    kesu_ui::edge_outline(scene, theme, p, radius);
    kesu_ui::panel_ground(scene, theme, p, radius);
    kesu_ui::panel_border(scene, theme, p, radius);

    const double content_width = std::max(0.0, p.width() - 2 * kInset);
    text.draw_text(scene, kTitle, colors.text, {p.x0 + kInset, p.y0 + 22}, content_width,
                   kesu_ui::TextStyle{18, kesu_ui::FontFamily::Sans, kesu_ui::FontWeight::Medium});
    text.draw_text(scene, connection_line, colors.muted, {p.x0 + kInset, p.y0 + 52}, content_width, 12);
    paint_sql_box(scene, text, theme, {p.x0 + kInset, p.y0 + 74, p.x1 - kInset, p.y0 + 144}, sql);
    text.draw_text(scene, kWarning, colors.danger, {p.x0 + kInset, p.y0 + 162}, content_width, 11.5);

    const double button_y1 = p.y1 - 16;
    // The buttons are aligned to the right and sit 16 above the panel's bottom edge. Cancel is 88
    // wide and Run is 76 wide, with a gap of 10 between them and a margin of 20 on the right.
    cancel_ = {p.x1 - 194, button_y1 - kButtonHeight, p.x1 - 106, button_y1};
    run_ = {p.x1 - 96, button_y1 - kButtonHeight, p.x1 - 20, button_y1};
    kesu_ui::Button{"Cancel", kesu_ui::ButtonVariant::Secondary}.paint(scene, text, theme, cancel_,
                                                                       {.hovered = cancel_.contains(pointer)});
    kesu_ui::Button{"Run", kesu_ui::ButtonVariant::Primary}.paint(scene, text, theme, run_,
                                                                  {.hovered = run_.contains(pointer)});
}

std::optional<ConfirmChoice> ConfirmationPanel::hit(kesu_ui::Point point) const {
    // Run is tested before Cancel; the two rectangles do not overlap, so the order only matters if
    // the layout changes.
    if (run_.contains(point)) return ConfirmChoice::Run;
    if (cancel_.contains(point)) return ConfirmChoice::Cancel;
    return std::nullopt;
}

// Resetting to a default-built panel leaves empty rectangles, so neither hit nor accessibility
// bounds match anything until the next paint.
void ConfirmationPanel::forget() { *this = ConfirmationPanel{}; }

kesu_ui::AccessNode ConfirmationPanel::accessibility(std::string_view sql, std::string_view connection_line) const {
    using kesu_ui::AccessNode;
    using kesu_ui::Role;
    auto button = [](std::string id, std::string label, const Rect& rect) {
        AccessNode node = AccessNode::make(Role::Button, std::move(id), std::move(label));
        // Before the first paint or after forget the rectangles are empty, and the nodes carry no
        // bounds.
        if (!rect.is_empty()) node.bounds = rect;
        return node;
    };
    std::vector<AccessNode> children;
    // The label holds the plain preview, without the ellipsis that the painted box may add.
    children.push_back(AccessNode::make(Role::Label, "db.confirmation.sql", std::string(confirmation_preview(sql))));
    children.push_back(button("db.confirmation.cancel", "Cancel", cancel_));
    children.push_back(button("db.confirmation.run", "Run", run_));
    AccessNode node = AccessNode::make(Role::Dialog, "db.confirmation", std::string(kTitle))
                          .with_description(std::string(connection_line))
                          .with_children(std::move(children));
    if (!panel_.is_empty()) node.bounds = panel_;
    return node;
}

}  // namespace dbc
