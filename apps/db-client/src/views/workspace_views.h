#pragma once
// The views the workspace window owns: the query grid, the table grid, the structure view
// and the schema tree, with the few calls the window's paint, input and accessibility make
// on them. Each call is handed the session it shows and the rectangle the window placed.
#include <optional>

#include "actions/workspace.h"
#include "kesu_ui/access.h"
#include "kesu_ui/context.h"
#include "kesu_ui/events.h"
#include "session/session.h"
#include "views/result_grid.h"
#include "views/schema_navigator.h"
#include "views/structure_view.h"

namespace dbc {

// The relation record of the session's selected relation, when the catalog still has it.
const RelationInfo* selected_relation_record(const Session& session);

struct WorkspaceViews {
    ResultGrid query_grid;
    ResultGrid table_grid;
    StructureView structure;
    SchemaNavigator schema_tree;

    // ---- paint: each paints only when it has something to show ----
    void paint_query_results(kesu_ui::PaintContext& cx, const Session& session, const kesu_ui::Rect& rect);
    void paint_table_page(kesu_ui::PaintContext& cx, const Session& session, const kesu_ui::Rect& rect);
    void paint_structure(kesu_ui::PaintContext& cx, const Session& session, const kesu_ui::Rect& rect);
    // Schemas named by catalog focus requests are expanded first.
    void paint_schema_tree(kesu_ui::PaintContext& cx, Workspace& workspace, const kesu_ui::Rect& rect);

    // ---- input ----
    // The grid of the active tab takes the wheel over it; else the tree when it is usable.
    bool on_wheel(const kesu_ui::Wheel& wheel, const Session& session, bool tree_usable);
    void on_pointer_moved(kesu_ui::Point p, const Session& session);
    // A header cell of the active tab's grid toggles its sort.
    bool on_grid_press(kesu_ui::Point p, const Session& session);
    TreePress on_tree_press(kesu_ui::Point p, Session& session);

    // ---- accessibility ----
    // "Query results": only while a query result exists.
    std::optional<kesu_ui::AccessNode> query_results_node(const Session& session) const;
    // "Table rows": the Data tab's page, only while that tab shows one.
    std::optional<kesu_ui::AccessNode> table_rows_node(const Session& session) const;

    // The grid of the active tab with the result it shows, when there is one.
    ResultGrid* visible_grid(const Session& session, const QueryResult** result);
};

}  // namespace dbc
