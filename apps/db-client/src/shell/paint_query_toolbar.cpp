// The Query tab's band: Run and Snippets buttons, then the editor with its divider, and
// the snippets menu when open.
#include <algorithm>

#include "kesu_ui/scene.h"
#include "kesu_ui/surfaces.h"
#include "kesu_ui/text_renderer.h"
#include "session/snippets.h"
#include "shell/db_client_app.h"
#include "shell/paint.h"
#include "shell/shell_colors.h"
#include "shell/snippets_menu.h"

namespace dbc {

using namespace kesu_ui;

namespace {

constexpr std::string_view kRunLabel = "\u25B6  Run";
constexpr std::string_view kRunShortcut = "\u2318\u21B5";
constexpr std::string_view kSnippetsLabel = "Snippets \u25BE";

// Width is the measured label plus shortcut plus 44 px of padding, but never under 150: a 50 px
// label and 20 px shortcut give 114, so 150 is used. The button sits 10 px in from the band's left
// and 6 px in from its top and bottom. Its rect is returned so the Snippets button can be placed
// after it.
Rect paint_run_button(DbClientApp& app, PaintContext& cx, const Rect& band) {
    const Colors& c = cx.theme.colors;
    const double width = std::max(cx.text.measure(13, kRunLabel).width + cx.text.measure(12, kRunShortcut).width + 44, 150.0);
    const Rect r{band.x0 + 10, band.y0 + 6, band.x0 + 10 + width, band.y1 - 6};
    const Color fill = app.pointer.run_hovered ? c.accent_hover : c.accent;
    cx.scene.fill_rounded_rect(r, fitted_radius(r, 6), fill);
    const TextMetrics label = cx.text.measure(13, kRunLabel);
    cx.text.draw_text(cx.scene, kRunLabel, Color::white(), {r.x0 + 14, r.y0 + (r.height() - label.height) / 2}, std::nullopt, 13);
    const TextMetrics keys = cx.text.measure(12, kRunShortcut);
    // The shortcut is right-aligned 14 px from the button's right edge, coloured for contrast
    // against whichever fill was chosen.
    cx.text.draw_text(cx.scene, kRunShortcut, c.on_surface(fill), {r.x1 - 14 - keys.width, r.y0 + (r.height() - keys.height) / 2},
                      std::nullopt, 12);
    return r;
}

// Placed 8 px right of Run with the same top and bottom, at least 110 px wide; it shows as raised
// while its menu is open or the pointer is over it.
Rect paint_snippets_button(DbClientApp& app, PaintContext& cx, const Rect& run) {
    const double width = std::max(cx.text.measure(12.5, kSnippetsLabel).width + 24, 110.0);
    const Rect r{run.x1 + 8, run.y0, run.x1 + 8 + width, run.y1};
    card(cx.scene, cx.theme, r, 6, app.snippets_open || r.contains(app.pointer.pointer));
    const TextMetrics label = cx.text.measure(12.5, kSnippetsLabel);
    cx.text.draw_text(cx.scene, kSnippetsLabel, cx.theme.colors.text, {r.x0 + 12, r.y0 + (r.height() - label.height) / 2},
                      std::nullopt, 12.5);
    return r;
}

}  // namespace

void paint_query_toolbar(DbClientApp& app, PaintContext& cx) {
    const Rect& band = app.regions.query_toolbar;
    cx.scene.fill_rect(band, cx.theme.colors.background);
    edge_on(cx.scene, cx.theme, band, Edge::Bottom);
    // Run is recorded first because the Snippets button is placed from its rect.
    app.hits.run_button = paint_run_button(app, cx, band);
    app.hits.snippets_button = paint_snippets_button(app, cx, app.hits.run_button);
}

void paint_query_editor(DbClientApp& app, PaintContext& cx) {
    const Rect& r = app.regions.editor;
    // An empty editor region skips the editor, but the divider is still asked to draw and returns
    // early itself if its own bounds are empty.
    if (!r.is_empty()) {
        const double radius = fitted_radius(r, 6);
        cx.scene.fill_rounded_rect(r, radius, cx.theme.colors.code_background);
        panel_border(cx.scene, cx.theme, r, radius);
        app.editor.editor().draw_embedded(cx);
    }
    app.divider.draw(cx);
}

void paint_snippets_menu(DbClientApp& app, PaintContext& cx) {
    if (!app.snippets_open) return;
    const Colors& c = cx.theme.colors;
    // The panel and its rows are derived from the Snippets button rect recorded earlier this
    // frame, so paint_query_toolbar must run before this.
    const Rect panel = snippets_menu_rect(app.hits.snippets_button);
    app.hits.snippets_menu = panel;
    const double radius = fitted_radius(panel, 8);
    edge_outline(cx.scene, cx.theme, panel, radius);
    panel_ground(cx.scene, cx.theme, panel, radius);
    panel_border(cx.scene, cx.theme, panel, radius);
    // One height measured from "Ag" centres every row the same way, whatever letters a snippet
    // name holds.
    const double text_height = cx.text.measure(12, "Ag").height;
    for (std::size_t i = 0; i < kSnippets.size(); ++i) {
        const Rect row = snippet_row_rect(app.hits.snippets_button, i);
        // The hover fill is clipped to the panel inset by 1 px so it does not paint over the
        // border.
        if (row.contains(app.pointer.pointer)) cx.scene.fill_rect(row.intersect(panel.inset(1)), hover_color(cx.theme));
        cx.text.draw_text(cx.scene, kSnippets[i].name, c.text, {row.x0 + 12, row.y0 + (row.height() - text_height) / 2},
                          row.width() - 24, 12);
    }
}

}  // namespace dbc
