/*
 * The window widget of the database client: it owns a workspace holding the session and the shared
 * document, plus the widgets drawn over them. Each update applies height requests, opens the
 * connection dialog when asked, advances the workspace, rebinds the SQL editor to the document's
 * text and takes the effects that operations left behind. Which children are laid out depends on
 * three things: whether any connection exists, whether the resize menu is open and which tab is
 * selected. A change in any of them marks layout dirty. Pointer, text input and operations go to
 * the open dialog first, then by that same state.
 */
#include "shell/db_client_app.h"

#include <utility>

#include "kesu_ui/layout.h"

namespace dbc {

using namespace kesu_ui;

// Both overloads copy the same four fields, so layout done during a frame and during painting
// measures text alike.
LayoutContext layout_context(const FrameContext& cx) { return LayoutContext{cx.text, cx.theme, cx.now, cx.scale_factor}; }
LayoutContext layout_context(const PaintContext& cx) { return LayoutContext{cx.text, cx.theme, cx.now, cx.scale_factor}; }

// The empty state's action id matches the one perform_activation treats as opening the connection
// dialog.
DbClientApp::DbClientApp(Session session, mergedoc::Document& document, kesu_actions::DocumentDispatcher& dispatcher,
                         bool demo_mode)
    : workspace(std::move(session), document, dispatcher, demo_mode),
      empty_state("No connection yet",
                  "Connect to a PostgreSQL, MySQL or SQLite database to browse its schema and run queries.",
                  "New connection", "db.new-connection") {
    // The sidebar flag of the workspace is a request raised by operations; none is pending yet.
    workspace.sidebar_shown = false;
    // The pill announces changes; the state the window opens in is not one.
    pill.text = workspace.session.status_line_text();
}

// ---- per frame ----

void DbClientApp::update(FrameContext& cx) {
    // Height requests are applied before anything else, so this frame's layout sees them.
    LayoutContext lcx = layout_context(cx);
    apply_height_requests(lcx);
    // Activation is only recorded here; the exchange below clears the flag so the dialog opens
    // once per request.
    if (empty_state.take_activated()) open_connection_dialog = true;
    if (std::exchange(open_connection_dialog, false)) connection_dialog.open_dialog();
    workspace.update();
    // The editor is rebound whenever the workspace exposes a text in the document; pull reports
    // whether the text changed.
    if (workspace.editor_text) {
        editor.editor().bind_text(workspace.document, *workspace.editor_text);
        // Another copy's edit can change the automatic editor height.
        if (editor.editor().pull()) layout_dirty = true;
    }
    // Run last, so effects raised by workspace.update in this same frame are applied before
    // painting.
    take_operation_effects();
}

// Effects that operations leave on the workspace for the window to carry out.
void DbClientApp::take_operation_effects() {
    // The flag is a one-shot request: it is turned into the sidebar choice and cleared, so a later
    // manual hide is not undone.
    if (workspace.sidebar_shown) {
        sidebar.choice = SidebarChoice::Shown;
        workspace.sidebar_shown = false;
    }
    workspace.repaint_requested = false;
}

// Keeps frames coming while answers are outstanding, so poll runs without user input until the
// worker is idle.
bool DbClientApp::needs_animation_frame() const {
    return sidebar_animating() || workspace.session.awaiting_answers() || pill.bubble.needs_frame();
}

// ---- layout ----

ChildSetKey DbClientApp::child_set() const {
    // Holds exactly the values children() branches on, so the key changes whenever the child list
    // would.
    return {has_connections(), resize_menu.is_open(), workspace.session.tab};
}

// Must list the same widgets in the same order as children_mut, which layout uses.
std::vector<const Widget*> DbClientApp::children() const {
    if (!has_connections()) return {&empty_state};
    if (!on_query_tab()) return {};
    if (resize_menu.is_open()) return {&editor, &divider, &resize_menu};
    return {&editor, &divider};
}

std::vector<Widget*> DbClientApp::children_mut() {
    if (!has_connections()) return {&empty_state};
    if (!on_query_tab()) return {};
    if (resize_menu.is_open()) return {&editor, &divider, &resize_menu};
    return {&editor, &divider};
}

LayoutNodeId DbClientApp::build_layout(LayoutTree& tree) {
    std::vector<LayoutNodeId> ids;
    for (Widget* child : children_mut()) ids.push_back(tree.leaf(child));
    FlexStyle column;
    column.grow = 1;
    // Recorded at build time so take_layout_dirty can tell when the set of children has changed
    // since.
    laid_out_children_ = child_set();
    return tree.container(column, std::move(ids), this);
}

Size DbClientApp::measure(SizeOffer offer, LayoutContext&) {
    // Once laid out, the current bounds win over the offer; before the first layout the width is
    // 0, so the offer or the default is used.
    const double width = bounds_.width() > 0 ? bounds_.width() : offer.width.value_or(kDefaultWidth);
    const double height = bounds_.height() > 0 ? bounds_.height() : offer.height.value_or(kDefaultHeight);
    return {width, height};
}

// Regions are recomputed from the full rect each time, so every hit and paint rect follows a
// resize.
void DbClientApp::apply_layout(const Rect& rect, LayoutContext& cx) {
    bounds_ = rect;
    regions.bounds = rect;
    place_regions(cx);
}

bool DbClientApp::take_layout_dirty() {
    // The own flag is taken and cleared first.
    bool dirty = std::exchange(layout_dirty, false);
    // The child call comes first in the expression so every child's flag is taken even when dirty
    // is already true; short-circuiting would leave them set.
    for (Widget* child : children_mut()) dirty = child->take_layout_dirty() || dirty;
    // A changed child set forces a rebuild even when no widget reported dirt.
    return dirty || laid_out_children_ != child_set();
}

// ---- pointer and text input ----

std::optional<CursorShape> DbClientApp::cursor_shape(Point p) const {
    if (connection_dialog.is_open()) return connection_dialog.cursor_shape(p);
    if (!has_connections()) return empty_state.cursor_shape(p);
    if (!on_query_tab()) return std::nullopt;
    // The row-resize cursor persists while dragging even after the pointer leaves the divider.
    if (regions.divider.contains(p) || height.dragging) return CursorShape::RowResize;
    return editor.cursor_shape(p);
}

bool DbClientApp::wants_text_input() const {
    if (connection_dialog.is_open()) return connection_dialog.wants_text_input();
    // Text input is wanted only when all four hold; an unfocused editor never receives typed text.
    return has_connections() && on_query_tab() && editor.editor().focused() && editor.wants_text_input();
}

std::optional<Rect> DbClientApp::ime_cursor_rect() const {
    if (connection_dialog.is_open()) return connection_dialog.ime_cursor_rect();
    if (!wants_text_input()) return std::nullopt;
    return editor.ime_cursor_rect();
}

bool DbClientApp::captures_pointer() const {
    // A divider drag keeps the pointer whatever the tab or connection state.
    if (height.dragging) return true;
    if (has_connections() && on_query_tab()) return editor.captures_pointer();
    return false;
}

// ---- operations from the palette and automation ----

kesu_actions::OperationOutcome DbClientApp::start_operation(const kesu_actions::OperationId& id,
                                                            kesu_actions::ExecutionMode mode,
                                                            const kesu_actions::EncodedAction& action, FrameContext&) {
    // Effects are taken at once, so a sidebar request from an operation applies without waiting
    // for the next update.
    auto outcome = workspace.start_operation(id, mode, action);
    take_operation_effects();
    return outcome;
}

kesu_actions::OperationOutcome DbClientApp::execute_operation_now(kesu_actions::ExecutionMode mode,
                                                                  const kesu_actions::EncodedAction& action,
                                                                  FrameContext&) {
    auto outcome = workspace.execute_operation_now(mode, action);
    take_operation_effects();
    return outcome;
}

kesu_actions::CompletionReport DbClientApp::report_operation(const kesu_actions::OperationId& id, bool cancel_requested,
                                                             FrameContext&) {
    // Reporting progress raises no effects, so nothing is taken here.
    return workspace.report_operation(id, cancel_requested);
}

bool DbClientApp::perform_action(const WidgetAction& action, FrameContext& cx) {
    // Widget actions go to the divider only while it is focused; otherwise the editor receives
    // them, focused or not.
    if (divider.focused) return divider.perform_action(action, cx);
    return editor.perform_action(action, cx);
}

}  // namespace dbc
