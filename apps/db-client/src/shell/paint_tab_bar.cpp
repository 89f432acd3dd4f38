// The tab bar: the sidebar toggle's place, the three tab pills and the selected relation.
#include <array>

#include <fmt/format.h>

#include "kesu_ui/scene.h"
#include "kesu_ui/surfaces.h"
#include "kesu_ui/text_renderer.h"
#include "shell/db_client_app.h"
#include "shell/paint.h"
#include "shell/shell_colors.h"
#include "shell/tab_names.h"

namespace dbc {

using namespace kesu_ui;

// x is a cursor that moves right across the toggle slot and then each pill, so the relation text
// knows where free space starts.
void paint_tab_bar(DbClientApp& app, PaintContext& cx) {
    const Colors& c = cx.theme.colors;
    const Rect& main = app.regions.main;
    const ShellMetrics& m = app.metrics;
    const Rect bar{main.x0, main.y0, main.x1, main.y0 + m.tab_bar_height};
    cx.scene.fill_rect(bar, c.panel);
    edge_on(cx.scene, cx.theme, bar, Edge::Bottom);

    double x = main.x0 + 8;
    // Only the toggle's square rect is recorded here, 10 px in and vertically centred;
    // paint_sidebar_toggle paints it later. When not shown the rect stays empty from the reset in
    // draw.
    if (app.sidebar_toggle_shown()) {
        const double top = bar.y0 + (bar.height() - m.control_height) / 2;
        app.hits.sidebar_toggle = {main.x0 + 10, top, main.x0 + 10 + m.control_height, top + m.control_height};
        x += m.control_height + 14;
    }

    const double label_height = cx.text.measure(13, "Ag").height;
    for (ResultsTab tab : kTabs) {
        const std::string_view label = tab_label(tab);
        // Each pill is its label width plus 28 px, with text 14 px in, and the next pill starts 4
        // px after it.
        const double width = cx.text.measure(13, label).width + 28;
        const Rect pill{x, bar.y0 + m.control_inset, x + width, bar.y1 - m.control_inset};
        const bool active = app.session().tab == tab;
        if (active) cx.scene.fill_rounded_rect(pill, fitted_radius(pill, 6), selection_color(cx.theme));
        else if (pill.contains(app.pointer.pointer)) cx.scene.fill_rounded_rect(pill, fitted_radius(pill, 6), hover_color(cx.theme));
        cx.text.draw_text(cx.scene, label, active ? c.text : c.muted,
                          {pill.x0 + 14, pill.y0 + (pill.height() - label_height) / 2}, std::nullopt, 13);
        app.hits.tabs.emplace_back(tab, pill);
        x = pill.x1 + 4;
    }

    if (const auto& relation = app.session().selected_relation) {
        const std::string text = fmt::format("{} \u00B7 {}", relation->schema, relation->relation);
        const TextMetrics tm = cx.text.measure(12, text);
        // The relation text is right-aligned 14 px from the bar's end and fits in the space after
        // the last pill plus 8 px. For example, with bar.x1 800 and x 300, room is 478; if room is
        // zero nothing is drawn, and longer text is truncated to room.
        const double room = std::max(0.0, bar.x1 - 14 - x - 8);
        const double width = std::min(tm.width, room);
        if (width > 0)
            cx.text.draw_text(cx.scene, text, c.muted, {bar.x1 - 14 - width, bar.y0 + (bar.height() - tm.height) / 2}, room, 12);
    }
}

}  // namespace dbc
