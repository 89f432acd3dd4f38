#pragma once
// The window's painting, one region per function, called in order by DbClientApp::draw.
// Each reads the state it shows and records the rectangles that input hit-tests later.
#include "kesu_ui/context.h"

namespace dbc {

class DbClientApp;

void paint_tab_bar(DbClientApp& app, kesu_ui::PaintContext& cx);
void paint_query_toolbar(DbClientApp& app, kesu_ui::PaintContext& cx);
void paint_query_editor(DbClientApp& app, kesu_ui::PaintContext& cx);
void paint_snippets_menu(DbClientApp& app, kesu_ui::PaintContext& cx);
void paint_data_band(DbClientApp& app, kesu_ui::PaintContext& cx);
void paint_structure_tab(DbClientApp& app, kesu_ui::PaintContext& cx);
void paint_sidebar(DbClientApp& app, kesu_ui::PaintContext& cx);
void paint_sidebar_toggle(DbClientApp& app, kesu_ui::PaintContext& cx);
void paint_status_line(DbClientApp& app, kesu_ui::PaintContext& cx);
void paint_status_pill(DbClientApp& app, kesu_ui::PaintContext& cx);

}  // namespace dbc
