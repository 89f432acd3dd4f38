// The order of painting: metrics, tab bar, the active tab's body, sidebar, toggle, status
// pill, then whatever floats above everything.
#include "shell/paint.h"

#include "kesu_ui/scene.h"
#include "shell/db_client_app.h"

namespace dbc {

using namespace kesu_ui;

namespace {

// With no connections the empty state replaces the whole body, so no toolbar, editor, grid or
// structure view is painted and none of their hit rectangles are recorded.
void paint_tab_body(DbClientApp& app, PaintContext& cx) {
    if (!app.has_connections()) {
        app.empty_state.draw(cx);
        return;
    }
    switch (app.session().tab) {
        case ResultsTab::Query:
            paint_query_toolbar(app, cx);
            paint_query_editor(app, cx);
            // The status line is skipped while a destructive statement waits for confirmation;
            // that pending statement is shown by the confirmation panel painted last in draw.
            if (!app.workspace.pending_confirmation) paint_status_line(app, cx);
            app.views.paint_query_results(cx, app.session(), app.regions.results);
            // The snippets menu comes after the results so it lies above them.
            paint_snippets_menu(app, cx);
            break;
        case ResultsTab::Data:
            paint_data_band(app, cx);
            app.views.paint_table_page(cx, app.session(), app.regions.table_grid);
            break;
        case ResultsTab::Structure:
            paint_structure_tab(app, cx);
            app.views.paint_structure(cx, app.session(), app.regions.structure);
            break;
    }
}

}  // namespace

void DbClientApp::draw(PaintContext& cx) {
    LayoutContext lcx = layout_context(cx);
    const ShellMetrics fresh = compute_metrics(cx.text, cx.theme);
    // Regions are placed again only when the metrics change or while the sidebar animates, since
    // its slide moves regions every frame; otherwise the previous placement is reused.
    if (fresh != metrics || sidebar_animating()) {
        metrics = fresh;
        place_regions(lcx);
    }
    // Each paint function appends or assigns the rectangles it draws, so the lists are emptied
    // first; without this, rows and tabs from earlier frames would pile up.
    hits = HitLists{};

    paint_tab_bar(*this, cx);
    paint_tab_body(*this, cx);
    paint_sidebar(*this, cx);
    paint_sidebar_toggle(*this, cx);
    paint_status_pill(*this, cx);
    // The resize menu and then the modal panels are painted after everything else so they float on
    // top.
    if (has_connections() && on_query_tab() && resize_menu.is_open()) resize_menu.draw(cx);
    paint_modal_panels(cx);
}

}  // namespace dbc
