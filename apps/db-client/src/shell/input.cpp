// Input routing: keys, pointer, wheel and focus, in the order the window gives them out.
// Hit tests read the rectangles the last paint recorded.
#include "actions/editor_text.h"
#include "session/snippets.h"
#include "shell/db_client_app.h"
#include "shell/snippets_menu.h"
#include "state/payloads.h"
#include "state/shared_document.h"

namespace dbc {

using namespace kesu_ui;

namespace {

// The key of the first recorded rectangle holding `p`.
template <class Key>
std::optional<Key> index_at(const std::vector<std::pair<Key, Rect>>& hits, Point p) {
    // The first match wins, so the list's order settles overlaps; an empty list gives nullopt.
    for (const auto& [key, rect] : hits)
        if (rect.contains(p)) return key;
    return std::nullopt;
}

}  // namespace

// ---- commands shared by clicks, keys and semantic actions ----

void DbClientApp::toggle_sidebar() {
    // Works out what is shown now: with no explicit choice, wide windows follow the stored
    // preference and narrow ones hide. It then flips that into an explicit choice; e.g. wide,
    // preference true, choice None gives shown, so Hidden is stored.
    bool shown = is_wide() ? sidebar.preference : false;
    if (sidebar.choice != SidebarChoice::None) shown = sidebar.choice == SidebarChoice::Shown;
    sidebar.choice = shown ? SidebarChoice::Hidden : SidebarChoice::Shown;
}

void DbClientApp::select_tab(ResultsTab tab, LayoutContext& cx) {
    // Divider focus and the resize menu belong to the Query tab's layout, so any tab change drops
    // them.
    session().tab = tab;
    divider.focused = false;
    resize_menu.close();
    // Switching to Data fetches the current page of rows.
    if (tab == ResultsTab::Data) session().fetch_page();
    layout_dirty = true;
    // Regions are placed at once rather than waiting for the next layout pass.
    place_regions(cx);
}

void DbClientApp::set_editor_text(std::string_view sql) {
    // If the document refuses the SQL nothing else changes. On success the editor is rebound to
    // the document's editor text and pulls it, so the new text shows at once.
    if (auto status = set_editor_sql(workspace.document, sql); !status) return;
    workspace.editor_text = ensure_editor_text(workspace.document);
    editor.editor().bind_text(workspace.document, *workspace.editor_text);
    editor.editor().pull();
    layout_dirty = true;
}

// ---- keys ----

namespace {

// Control/Super shortcuts: N opens the connection dialog; Enter runs the editor's SQL, or the
// statement waiting for confirmation without asking again.
bool handle_shortcut(DbClientApp& app, const KeyEvent& key) {
    // Without Control or Super nothing here applies, so plain typing goes on to the editor.
    if (!key.modifiers.any_command()) return false;
    // Matches only a key with no named key and the text "n"; a capital "N" does not match.
    if (!key.key && key.text == "n") {
        app.request_connection_dialog();
        return true;
    }
    if (key.is(NamedKey::Enter)) {
        // A pending statement is confirmed instead of running the editor, so this shortcut never
        // runs new SQL over a waiting confirmation.
        if (app.workspace.pending_confirmation) app.workspace.confirm_pending();
        else app.workspace.run_editor_text();
        return true;
    }
    return false;
}

// Escape closes one layer per press: the confirmation, then the snippets menu, then a narrow
// sidebar the user opened. A wide sidebar is left as it is.
bool handle_escape(DbClientApp& app) {
    if (app.workspace.pending_confirmation) {
        app.workspace.cancel_pending();
        return true;
    }
    if (app.snippets_open) {
        app.snippets_open = false;
        return true;
    }
    if (!app.is_wide() && app.sidebar.choice == SidebarChoice::Shown) {
        app.sidebar.choice = SidebarChoice::Hidden;
        return true;
    }
    return false;
}

bool handle_key_press(DbClientApp& app, const KeyEvent& key, LayoutContext& cx) {
    if (handle_shortcut(app, key)) return true;
    // The divider sees keys only on the Query tab, and whatever it asks for is applied at once
    // with this layout context.
    if (app.on_query_tab() && app.divider.handle_key(key)) {
        app.apply_height_requests(cx);
        return true;
    }
    // An Escape that nothing here handles returns false and goes on to the editor.
    if (key.is(NamedKey::Escape)) return handle_escape(app);
    return false;
}

// ---- pointer ----

void handle_pointer_moved(DbClientApp& app, Point p, LayoutContext& cx) {
    app.pointer.pointer = p;
    // The hover state is recomputed on every move from the rectangles of the last paint.
    app.pointer.run_hovered = app.hits.run_button.contains(p);
    app.pointer.hovered_connection = index_at(app.hits.connections, p);
    app.views.on_pointer_moved(p, app.session());
    // While dragging, the height follows the pointer's offset from the press: start height 200 at
    // y 300 with the pointer now at y 340 gives a manual height of 240.
    if (app.height.dragging && app.on_query_tab())
        app.set_manual_height(app.height.drag_start_height + p.y - app.height.drag_start_y, cx);
}

// The Query tab's own buttons and the snippets menu.
bool click_query_toolbar(DbClientApp& app, Point p) {
    // While a confirmation is pending, its panel's buttons are tested first.
    if (app.workspace.pending_confirmation) {
        if (auto choice = app.confirmation.hit(p)) {
            app.apply_confirm_choice(*choice);
            return true;
        }
    }
    if (app.snippets_open) {
        // Rows are hit-tested from the snippets button's rectangle and the snippet count.
        if (auto row = snippet_row_at(app.hits.snippets_button, kSnippets.size(), p)) {
            app.set_editor_text(kSnippets[*row].sql);
            app.snippets_open = false;
            return true;
        }
        // Anywhere else closes the menu; the press goes on to what is under it.
        if (!app.hits.snippets_button.contains(p)) app.snippets_open = false;
    }
    if (app.hits.run_button.contains(p)) {
        app.workspace.run_editor_text();
        return true;
    }
    if (app.hits.snippets_button.contains(p)) {
        app.toggle_snippets();
        return true;
    }
    return false;
}

bool click_sidebar(DbClientApp& app, Point p) {
    if (app.hits.new_connection.contains(p)) {
        app.request_connection_dialog();
        return true;
    }
    if (auto index = index_at(app.hits.removes, p)) {
        app.workspace.remove_connection(*index);
        return true;
    }
    if (auto index = index_at(app.hits.connections, p)) {
        const std::string id = app.session().connections[*index].id.to_string();
        // A failed Connect puts its error in the status line; the press counts as handled either
        // way.
        if (Status result = app.workspace.execute_operation(op::Connect{id}); !result)
            app.session().status = StatusError{result.error()};
        return true;
    }
    // Otherwise the press goes to the schema tree. Opening an item in a narrow window hides the
    // overlay sidebar.
    const TreePress tree = app.views.on_tree_press(p, app.session());
    if (tree == TreePress::Opened && !app.is_wide()) app.sidebar.choice = SidebarChoice::Hidden;
    return tree != TreePress::Missed;
}

// A primary press that is not on the divider, in the order the regions are stacked.
bool handle_click(DbClientApp& app, Point p, LayoutContext& cx) {
    // The toggle is tested before the scrim and the sidebar, so it wins where they overlap.
    if (app.hits.sidebar_toggle.contains(p)) {
        app.toggle_sidebar();
        return true;
    }
    // A press on the scrim outside the sidebar dismisses the narrow sidebar.
    if (app.regions.scrim.contains(p) && !app.regions.sidebar.contains(p)) {
        app.sidebar.choice = SidebarChoice::Hidden;
        return true;
    }
    // The sidebar takes presses only while interactive, so a wide sidebar revealed half or less
    // lets presses through to the main area.
    const bool in_sidebar = app.sidebar_interactive() && app.regions.sidebar.contains(p);
    if (in_sidebar && click_sidebar(app, p)) return true;
    // A sidebar floating over the main area keeps presses from what lies beneath it.
    if (!in_sidebar) {
        if (auto tab = index_at(app.hits.tabs, p)) {
            app.select_tab(*tab, cx);
            return true;
        }
        if (app.has_connections() && app.on_query_tab() && click_query_toolbar(app, p)) return true;
        if (app.has_connections() && app.views.on_grid_press(p, app.session())) return true;
    }
    // A sidebar press that hit nothing is still swallowed.
    if (in_sidebar) return true;
    // Any other press on the Query tab sets editor focus by whether it landed in the editor. It
    // returns false so the editor also gets the press.
    if (app.has_connections() && app.on_query_tab()) app.focus_editor(app.regions.editor.contains(p));
    return false;
}

bool handle_pointer_button(DbClientApp& app, const PointerButton& press, LayoutContext& cx) {
    const Point p = press.logical();
    app.pointer.pointer = p;
    const bool query_body = app.has_connections() && app.on_query_tab();
    // The open snippets menu lies over the editor and the divider: its presses are its own.
    if (query_body && app.snippets_open && app.hits.snippets_menu.contains(p)) {
        // Only primary presses choose a row; other buttons are swallowed.
        if (press.is_primary_press()) click_query_toolbar(app, p);
        return true;
    }
    // The divider is not hit where the sidebar covers it.
    if (query_body && app.regions.divider.contains(p) && !app.regions.sidebar.contains(p)) {
        if (press.is_secondary_press()) {
            app.focus_divider();
            app.open_resize_menu();
            return true;
        }
        if (press.is_primary_press()) {
            app.height.dragging = true;
            app.height.drag_start_y = p.y;
            // The drag starts from the height actually placed, so an automatic editor turns manual
            // from where it stands.
            app.height.drag_start_height = app.height.used_height;
            app.focus_divider();
            return true;
        }
    }
    // Releasing button 0 ends a drag wherever the pointer is.
    if (!press.pressed && press.button == 0 && app.height.dragging) {
        app.height.dragging = false;
        return true;
    }
    if (press.is_primary_press()) return handle_click(app, p, cx);
    return false;
}

// The grid of the active tab, else the schema tree while the sidebar is usable; anything
// else reaches the editor.
bool handle_wheel(DbClientApp& app, const Wheel& wheel) {
    // With no connections the wheel is left unhandled here.
    if (!app.has_connections()) return false;
    const bool over_sidebar = app.regions.sidebar.contains(wheel.logical());
    // Over the sidebar the wheel goes only to the tree, and only while the sidebar is interactive;
    // otherwise it is unhandled.
    if (over_sidebar) return app.sidebar_interactive() && app.views.on_wheel(wheel, app.session(), true);
    return app.views.on_wheel(wheel, app.session(), false);
}

}  // namespace

bool DbClientApp::handle_event(const Event& event, FrameContext& cx) {
    // An open dialog takes every event before anything else sees it.
    if (connection_dialog.is_open()) return handle_dialog_event(event, cx);
    LayoutContext lcx = layout_context(cx);
    // With no connections the empty state sees events first. Its activation opens the dialog even
    // when it did not consume the event.
    if (!has_connections()) {
        const bool consumed = empty_state.handle_event(event, cx);
        if (empty_state.take_activated()) request_connection_dialog();
        if (consumed) return true;
    }
    // An open resize menu gets events ahead of the rest, but Control and Super shortcuts still
    // work. Any requests it produced are applied even when it did not consume the event.
    if (resize_menu.is_open() && has_connections() && on_query_tab()) {
        const auto* key = std::get_if<KeyEvent>(&event);
        if (key && key->is_press() && handle_shortcut(*this, *key)) return true;
        const bool consumed = resize_menu.handle_event(event, cx);
        apply_height_requests(lcx);
        if (consumed) return true;
    }

    bool consumed = false;
    if (const auto* move = std::get_if<PointerMoved>(&event)) {
        handle_pointer_moved(*this, move->logical(), lcx);
        // A move is consumed only while dragging, so the editor still gets hover moves.
        consumed = height.dragging;
    } else if (std::holds_alternative<PointerLeft>(event)) {
        // Leaving the window clears the hover and the pointer position.
        pointer = PointerState{};
    } else if (const auto* focus = std::get_if<FocusChange>(&event)) {
        // The editor keeps its focus while the window is away, so typing resumes on return.
        if (!focus->gained) height.dragging = false;
        return false;
    } else if (const auto* key = std::get_if<KeyEvent>(&event); key && key->is_press()) {
        consumed = handle_key_press(*this, *key, lcx);
    } else if (const auto* wheel = std::get_if<Wheel>(&event)) {
        consumed = handle_wheel(*this, *wheel);
    } else if (const auto* press = std::get_if<PointerButton>(&event)) {
        consumed = handle_pointer_button(*this, *press, lcx);
    }
    // Only the Query tab with connections hands unconsumed events on to the editor.
    if (consumed || !has_connections() || !on_query_tab()) return consumed;

    const bool editor_consumed = editor.handle_event(event, cx);
    // Edits can change the editor's content height, which drives the automatic height, so they
    // mark layout dirty.
    if (editor.editor().take_dirty()) layout_dirty = true;
    // Editor focus and divider focus stay exclusive.
    if (editor.editor().focused()) divider.focused = false;
    return editor_consumed;
}

}  // namespace dbc
