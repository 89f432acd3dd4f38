// The Data tab's band and the Structure tab's prompt. The table grid and the structure
// view paint their own regions (regions.table_grid, regions.structure).
#include "kesu_ui/scene.h"
#include "kesu_ui/surfaces.h"
#include "kesu_ui/text_renderer.h"
#include "shell/band_texts.h"
#include "shell/db_client_app.h"
#include "shell/paint.h"

namespace dbc {

using namespace kesu_ui;

// Without band text a muted 14 px prompt is shown; otherwise the text is drawn at 13 px. Both
// start 12 px in and are truncated 12 px before the right edge.
void paint_data_band(DbClientApp& app, PaintContext& cx) {
    const Colors& c = cx.theme.colors;
    const Rect& band = app.regions.data_band;
    cx.scene.fill_rect(band, c.background);
    edge_on(cx.scene, cx.theme, band, Edge::Bottom);
    const auto text = data_band_text(app.session());
    if (!text) {
        constexpr std::string_view prompt = "Select a table in the schema browser to view its rows.";
        const double h = cx.text.measure(14, prompt).height;
        cx.text.draw_text(cx.scene, prompt, c.muted, {band.x0 + 12, band.y0 + (band.height() - h) / 2}, band.width() - 24, 14);
        return;
    }
    const double h = cx.text.measure(13, *text).height;
    cx.text.draw_text(cx.scene, *text, c.text, {band.x0 + 12, band.y0 + (band.height() - h) / 2}, band.width() - 24, 13);
}

// The prompt is drawn only when no relation info exists; otherwise the structure view fills the
// region alone.
void paint_structure_tab(DbClientApp& app, PaintContext& cx) {
    if (selected_relation_info(app.session())) return;
    const Rect& area = app.regions.structure;
    cx.text.draw_text(cx.scene, "Select a table to inspect its structure.", cx.theme.colors.muted, {area.x0 + 8, area.y0 + 8},
                      area.width() - 16, 14);
}

}  // namespace dbc
