// The sidebar: scrim, connection rows with badge, dot or remove button, the New connection
// button; then the toggle in the tab bar. The schema tree paints regions.schema_tree.
#include <algorithm>
#include <cmath>

#include "actions/resource_index.h"
#include "kesu_ui/scene.h"
#include "kesu_ui/surfaces.h"
#include "kesu_ui/text_renderer.h"
#include "shell/db_client_app.h"
#include "shell/paint.h"
#include "shell/shell_colors.h"

namespace dbc {

using namespace kesu_ui;

namespace {

// The first row starts 32 px below the sidebar top; rows are 40 px tall on a 44 px pitch, leaving
// 4 px between them; the empty-list text takes 52 px.
constexpr double kRowTop = 32;
constexpr double kRowHeight = 40;
constexpr double kRowPitch = 44;
constexpr double kEmptyListHeight = 52;

// The badge is a 30 by 22 px box at the row's left, from 9 to 31 px down a 40 px row, with the
// engine text centred in it.
void paint_badge(PaintContext& cx, const Rect& row, double y, EngineKind engine) {
    const Rect badge{row.x0 + 8, y + 9, row.x0 + 38, y + 31};
    cx.scene.fill_rounded_rect(badge, 5, engine_color(cx.theme, engine));
    const std::string_view text = engine_badge(engine);
    const TextMetrics m = cx.text.measure(10, text);
    cx.text.draw_text(cx.scene, text, Color::white(),
                      {badge.center().x - m.width / 2, badge.center().y - m.height / 2}, std::nullopt, 10);
}

// Two 8 px diagonals form the cross, drawn in the danger colour only while the pointer is on the
// button.
void paint_remove_button(DbClientApp& app, PaintContext& cx, const Rect& button) {
    const Colors& c = cx.theme.colors;
    const bool on_button = button.contains(app.pointer.pointer);
    if (on_button) cx.scene.fill_rounded_rect(button, fitted_radius(button, 5), hover_color(cx.theme));
    const Color stroke = on_button ? c.danger : c.muted;
    const Point m = button.center();
    cx.scene.line({m.x - 4, m.y - 4}, {m.x + 4, m.y + 4}, stroke, 1.5);
    cx.scene.line({m.x - 4, m.y + 4}, {m.x + 4, m.y - 4}, stroke, 1.5);
}

// Connected profiles get the success colour; an unconnected SQLite profile gets muted; any other
// unconnected engine gets warning.
Color dot_color(const Theme& theme, const ConnectionProfile& profile) {
    if (profile.connected) return theme.colors.success;
    if (profile.engine == EngineKind::SQLite) return theme.colors.muted;
    return theme.colors.warning;
}

// The row spans the sidebar less 8 px each side and is recorded with its index before painting so
// a click maps back to the connection. The active row keeps its selection fill even when hovered.
void paint_connection_row(DbClientApp& app, PaintContext& cx, std::size_t index, double y) {
    const Colors& c = cx.theme.colors;
    const Session& session = app.session();
    const ConnectionProfile& profile = session.connections[index];
    const Rect& side = app.regions.sidebar;
    const Rect row{side.x0 + 8, y, side.x1 - 8, y + kRowHeight};
    app.hits.connections.emplace_back(index, row);
    const bool hovered = app.pointer.hovered_connection == index;
    if (index == session.active) cx.scene.fill_rounded_rect(row, fitted_radius(row, 6), selection_color(cx.theme));
    else if (hovered) cx.scene.fill_rounded_rect(row, fitted_radius(row, 6), hover_color(cx.theme));

    paint_badge(cx, row, y, profile.engine);
    // Text starts 46 px in, past the badge, and gets the row width minus 56, clamped to zero in a
    // very narrow sidebar.
    const double text_width = std::max(row.width() - 56, 0.0);
    cx.text.draw_text(cx.scene, profile.name, c.text, {row.x0 + 46, y + 6}, text_width, 13);
    cx.text.draw_text(cx.scene, location_text(profile), c.muted, {row.x0 + 46, y + 22}, text_width, 10.5);

    // Hovering a non-builtin row replaces its status dot with a remove button; builtin profiles
    // never get one. The early return keeps the dot and the button from overlapping.
    if (hovered && !profile.builtin) {
        const Rect button{row.x1 - 26, y + 4, row.x1 - 6, y + 24};
        app.hits.removes.emplace_back(index, button);
        paint_remove_button(app, cx, button);
        return;
    }
    cx.scene.fill_circle({row.x1 - 12, y + 12}, 3.5, dot_color(cx.theme, profile));
}

void paint_new_connection(DbClientApp& app, PaintContext& cx, double y) {
    const Rect& side = app.regions.sidebar;
    const Rect button{side.x0 + 8, y, side.x1 - 8, y + 30};
    app.hits.new_connection = button;
    const Colors& c = cx.theme.colors;
    cx.scene.fill_rounded_rect(button, fitted_radius(button, 6), button.contains(app.pointer.pointer) ? c.accent_hover : c.accent);
    constexpr std::string_view label = "+  New connection";
    const double h = cx.text.measure(12, label).height;
    cx.text.draw_text(cx.scene, label, Color::white(), {button.x0 + 12, button.y0 + (button.height() - h) / 2},
                      std::max(button.width() - 24, 0.0), 12);
}

}  // namespace

void paint_sidebar(DbClientApp& app, PaintContext& cx) {
    const Colors& c = cx.theme.colors;
    const double reveal = app.sidebar_reveal();
    if (!app.regions.scrim.is_empty())
        cx.scene.fill_rect(app.regions.scrim, with_alpha(c.scrim, std::uint8_t(std::lround(128 * reveal))));
    if (reveal <= 0.001) return;

    const Rect& side = app.regions.sidebar;
    // Clipping to the sidebar keeps rows inside it while it slides; the pop_layer at the end must
    // pair with this push.
    cx.scene.push_clip(side);
    cx.scene.fill_rect(side, c.panel);
    edge_on(cx.scene, cx.theme, side, Edge::Right);
    // A floating sidebar opens under the toggle, so its header starts past it.
    const Rect& toggle = app.hits.sidebar_toggle;
    // The toggle rect was recorded by paint_tab_bar earlier this frame; an empty rect means no
    // toggle is shown.
    const bool under_toggle = !toggle.is_empty() && toggle.x0 < side.x1;
    const double header_x = under_toggle ? std::max(side.x0 + 14, toggle.x1 + 10) : side.x0 + 14;
    cx.text.draw_text(cx.scene, "CONNECTIONS", c.muted, {header_x, side.y0 + 14}, std::nullopt, 10);

    double y = side.y0 + kRowTop;
    const std::size_t count = app.session().connections.size();
    // y moves one pitch per row, so after the loop it marks where the New connection button goes:
    // with three rows, 32 + 3 × 44 = 164 px below the top.
    for (std::size_t i = 0; i < count; ++i, y += kRowPitch) paint_connection_row(app, cx, i, y);
    if (count == 0) {
        cx.text.draw_text(cx.scene, "No connections yet", c.text, {side.x0 + 14, y + 2}, std::nullopt, 12.5);
        cx.text.draw_text(cx.scene, "Add one to get started.", c.muted, {side.x0 + 14, y + 22}, std::nullopt, 11);
        y += kEmptyListHeight;
    }
    paint_new_connection(app, cx, y);
    // The schema tree is painted inside the same clip, below the connection list.
    app.views.paint_schema_tree(cx, app.workspace, app.regions.schema_tree);
    cx.scene.pop_layer();
}

// The rect comes from paint_tab_bar; the icon is three bars up to half revealed and a cross
// beyond, so it flips midway through the slide.
void paint_sidebar_toggle(DbClientApp& app, PaintContext& cx) {
    const Rect& r = app.hits.sidebar_toggle;
    if (r.is_empty()) return;
    const bool hovered = r.contains(app.pointer.pointer);
    card(cx.scene, cx.theme, r, 6, hovered);
    const Color stroke = cx.theme.colors.text;
    const Point m = r.center();
    if (app.sidebar_reveal() <= 0.5) {
        for (double dy : {-5.0, 0.0, 5.0}) cx.scene.line({m.x - 6, m.y + dy}, {m.x + 6, m.y + dy}, stroke, 1.6);
        return;
    }
    cx.scene.line({m.x - 5, m.y - 5}, {m.x + 5, m.y + 5}, stroke, 1.6);
    cx.scene.line({m.x - 5, m.y + 5}, {m.x + 5, m.y - 5}, stroke, 1.6);
}

}  // namespace dbc
