/*
 * Routes the workspace window's paint, input and accessibility calls to its two result grids, the
 * structure view and the schema tree, choosing from the session what each one shows.
 * `visible_grid` is the shared rule for grid input: the query grid on the Query tab, or the table
 * grid on the Data tab, and each only while it has a result. Paint calls store the placed
 * rectangle on each view before drawing it.
 */
#include "views/workspace_views.h"

#include "model/catalog_lookup.h"

namespace dbc {

using kesu_ui::PaintContext;
using kesu_ui::Rect;

const RelationInfo* selected_relation_record(const Session& session) {
    if (!session.selected_relation) return nullptr;
    // Returns null when the selection names a relation the catalog no longer has, so
    // `paint_structure` draws nothing rather than stale details.
    return find_relation(session.catalog, session.selected_relation->schema, session.selected_relation->relation);
}

namespace {

void paint_grid(ResultGrid& grid, PaintContext& cx, const QueryResult& result, std::uint64_t generation, const Rect& rect) {
    // The rectangle is set and the metrics are refreshed from the text renderer first, because
    // `show` and `draw` both take that renderer. `draw` then paints the same result that `show`
    // was handed with its generation.
    grid.rect = rect;
    grid.refresh_metrics(cx.text);
    grid.show(result, generation, cx.text);
    grid.draw(cx.scene, cx.text, cx.theme, result);
}

}  // namespace

void WorkspaceViews::paint_query_results(PaintContext& cx, const Session& session, const Rect& rect) {
    if (!session.query_result) return;
    paint_grid(query_grid, cx, *session.query_result, session.result_generation, rect);
}

void WorkspaceViews::paint_table_page(PaintContext& cx, const Session& session, const Rect& rect) {
    // A leftover page is not painted once no relation is selected.
    if (!session.selected_relation || !session.table_page) return;
    paint_grid(table_grid, cx, *session.table_page, session.page_generation, rect);
}

void WorkspaceViews::paint_structure(PaintContext& cx, const Session& session, const Rect& rect) {
    if (const RelationInfo* relation = selected_relation_record(session)) {
        structure.draw(cx.scene, cx.text, cx.theme, rect, *relation);
    }
}

void WorkspaceViews::paint_schema_tree(PaintContext& cx, Workspace& workspace, const Rect& rect) {
    // Pending expansion requests are applied once and then cleared, so a schema the user collapses
    // later is not reopened by the next paint.
    for (const std::string& schema : workspace.expanded_schemas) schema_tree.expand_schema(schema);
    workspace.expanded_schemas.clear();
    // The selection may come from elsewhere too (the palette, the start-up table, the first
    // table of a new catalog): the tree shows whatever the session has selected.
    schema_tree.highlighted = workspace.session.selected_relation;
    schema_tree.rect = rect;
    schema_tree.draw(cx.scene, cx.text, cx.theme, workspace.session.catalog);
}

ResultGrid* WorkspaceViews::visible_grid(const Session& session, const QueryResult** result) {
    // Each branch sets `*result` only when it also returns a grid, so callers may dereference
    // `result` exactly when the grid is non-null.
    if (session.tab == ResultsTab::Query && session.query_result) {
        *result = &*session.query_result;
        return &query_grid;
    }
    if (session.tab == ResultsTab::Data && session.selected_relation && session.table_page) {
        *result = &*session.table_page;
        return &table_grid;
    }
    return nullptr;
}

bool WorkspaceViews::on_wheel(const kesu_ui::Wheel& wheel, const Session& session, bool tree_usable) {
    const QueryResult* result = nullptr;
    // The grid gets the wheel first. The tree gets it only when no grid is visible or the grid
    // returns false, and then only if `tree_usable`.
    if (ResultGrid* grid = visible_grid(session, &result); grid && grid->on_wheel(wheel, result->rows.size())) {
        return true;
    }
    return tree_usable && schema_tree.on_wheel(wheel);
}

void WorkspaceViews::on_pointer_moved(kesu_ui::Point p, const Session& session) {
    const QueryResult* result = nullptr;
    if (ResultGrid* grid = visible_grid(session, &result)) grid->on_pointer_moved(p);
    // The tree gets every pointer move, whether or not a grid is visible.
    schema_tree.on_pointer_moved(p);
}

bool WorkspaceViews::on_grid_press(kesu_ui::Point p, const Session& session) {
    const QueryResult* result = nullptr;
    ResultGrid* grid = visible_grid(session, &result);
    // `*result` is read only after the null check on `grid`, which guarantees it was set.
    return grid && grid->on_pointer_press(p, *result);
}

TreePress WorkspaceViews::on_tree_press(kesu_ui::Point p, Session& session) {
    return schema_tree.on_pointer_press(p, session);
}

std::optional<kesu_ui::AccessNode> WorkspaceViews::query_results_node(const Session& session) const {
    if (!session.query_result) return std::nullopt;
    return query_grid.accessibility(*session.query_result, "db.query-results", "Query results");
}

std::optional<kesu_ui::AccessNode> WorkspaceViews::table_rows_node(const Session& session) const {
    if (session.tab != ResultsTab::Data || !session.selected_relation || !session.table_page) return std::nullopt;
    kesu_ui::AccessNode node = table_grid.accessibility(*session.table_page, "db.table-rows", "Table rows");
    // The description is prefixed with "schema.relation, ". For example, with schema main and
    // relation users it becomes "main.users, " followed by the grid's own description, or just
    // "main.users, " when the grid gives none.
    node.description = session.selected_relation->schema + "." + session.selected_relation->relation + ", " +
                       node.description.value_or("");
    return node;
}

}  // namespace dbc
