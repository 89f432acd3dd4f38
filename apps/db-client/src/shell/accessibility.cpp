// The accessibility tree, rebuilt from the current state on every call, and the semantic
// actions addressed to its ids. Assistive technology and automation drive the window
// through these without a pointer.
#include <fmt/format.h>

#include "actions/resource_index.h"
#include "shell/band_texts.h"
#include "shell/db_client_app.h"
#include "shell/status_texts.h"
#include "shell/tab_names.h"

namespace dbc {

using namespace kesu_ui;

namespace {

// Every action id is a fixed prefix followed by a key, and perform_activation strips the prefix to
// recover the key. The connection and remove prefixes differ at the character after
// "db.connection" (':' against '.'), so neither matches the other's ids.
constexpr std::string_view kConnectionPrefix = "db.connection:";
constexpr std::string_view kRemovePrefix = "db.connection.remove:";
constexpr std::string_view kSchemaPrefix = "db.schema:";
constexpr std::string_view kTablePrefix = "db.table:";

// Linear search of the rects recorded at paint time; a row that was not painted has no entry and
// gets no bounds.
std::optional<Rect> hit_rect(const std::vector<std::pair<std::size_t, Rect>>& hits, std::size_t index) {
    for (const auto& [i, rect] : hits)
        if (i == index) return rect;
    return std::nullopt;
}

// The id carries the profile's uuid text, which connect_by_key and remove_by_key parse back, so
// ids stay stable when the list is reordered.
AccessNode connection_node(const DbClientApp& app, std::size_t index) {
    const Session& session = app.session();
    const ConnectionProfile& profile = session.connections[index];
    const std::string key = profile.id.to_string();
    AccessNode node = AccessNode::make(Role::ListItem, std::string(kConnectionPrefix) + key, profile.name)
                          .with_description(location_text(profile));
    node.bounds = hit_rect(app.hits.connections, index);
    // Connected and busy are reported only on the active entry; the others leave them at their
    // defaults.
    if (index == session.active) {
        node.states.connected = session.connected;
        node.states.busy = session.awaiting_answers();
    }
    // The remove child is a nested button, so it exists only where the painted list offers one:
    // never for the built-in sample.
    if (!profile.builtin) {
        AccessNode remove = AccessNode::make(Role::Button, std::string(kRemovePrefix) + key, fmt::format("Remove {}", profile.name));
        remove.bounds = hit_rect(app.hits.removes, index);
        node.children.push_back(std::move(remove));
    }
    return node;
}

// Joins schema and relation with a NUL byte, which browse_by_key splits on, for example "public"
// and "tracks" give "db.table:public" + '\0' + "tracks". A dot would be ambiguous because either
// name may itself contain one.
std::string relation_id(std::string_view schema, std::string_view relation) {
    std::string id(kTablePrefix);
    id += schema;
    id += '\0';
    id += relation;
    return id;
}

// Both schemas and relations become tree items in catalog order, with bounds from the rows the
// schema tree has painted.
AccessNode schema_tree_node(const DbClientApp& app) {
    const Session& session = app.session();
    std::vector<AccessNode> schemas;
    for (const SchemaInfo& schema : session.catalog.schemas) {
        std::vector<AccessNode> relations;
        for (const RelationInfo& relation : schema.relations) {
            AccessNode item = AccessNode::make(Role::TreeItem, relation_id(schema.name, relation.name), relation.name)
                                  .with_description(relation.is_view ? "View" : "Table");
            // Selected only when both the schema and the relation name match the session's
            // selection; a same-named relation in another schema stays unselected.
            item.states.selected = session.selected_relation && session.selected_relation->schema == schema.name &&
                                   session.selected_relation->relation == relation.name;
            item.bounds = app.views.schema_tree.painted_row(tree_item::Relation{schema.name, relation.name});
            relations.push_back(std::move(item));
        }
        AccessNode node = AccessNode::make(Role::TreeItem, std::string(kSchemaPrefix) + schema.name, schema.name)
                              .with_children(std::move(relations));
        node.states.expandable = true;
        node.bounds = app.views.schema_tree.painted_row(tree_item::Schema{schema.name});
        // Expansion comes from the view's own set, not the catalog, so toggling a schema through
        // toggle_schema is reflected on the next rebuild.
        node.states.expanded = app.views.schema_tree.expanded_schemas.contains(schema.name);
        schemas.push_back(std::move(node));
    }
    return AccessNode::make(Role::Tree, "db.schema-tree", "Schema").with_bounds(app.regions.schema_tree).with_children(std::move(schemas));
}

// Child order is the reading order: the connection list, then the add button, then the schema
// tree.
AccessNode sidebar_node(const DbClientApp& app) {
    std::vector<AccessNode> connections;
    for (std::size_t i = 0; i < app.session().connections.size(); ++i) connections.push_back(connection_node(app, i));
    AccessNode list = AccessNode::make(Role::List, "db.connections", "Connections").with_children(std::move(connections));
    AccessNode add = AccessNode::make(Role::Button, "db.new-connection", "New connection")
                         .with_description("Shortcut: Control N")
                         .with_bounds(app.hits.new_connection);
    return AccessNode::make(Role::Group, "db.sidebar", "Database navigator")
        .with_bounds(app.regions.sidebar)
        .with_children({std::move(list), std::move(add), schema_tree_node(app)});
}

// Builds the body of whichever tab is selected; the result and page tables are added only when the
// views return a node for the current session.
AccessNode tab_panel_node(const DbClientApp& app) {
    const Session& session = app.session();
    AccessNode run = AccessNode::make(Role::Button, "db.query.run", "Run query")
                         .with_description("Shortcut: Control Enter")
                         .with_bounds(app.hits.run_button);
    // Disabled while the worker owes any answer, not just a query answer, and whenever there is no
    // live connection, matching when a run can start.
    run.states.disabled = session.awaiting_answers() || !session.connected;
    AccessNode snippets = AccessNode::make(Role::Button, "db.query.snippets", "SQL snippets").with_bounds(app.hits.snippets_button);
    snippets.states.expanded = app.snippets_open;
    AccessNode toolbar = AccessNode::make(Role::Toolbar, "db.query-toolbar", "Query tools")
                             .with_bounds(app.regions.query_toolbar)
                             .with_children({std::move(run), std::move(snippets)});

    AccessNode sql = AccessNode::make(Role::TextEditor, "db.editor.sql", "SQL query")
                         .with_value(app.editor.editor().text())
                         .with_bounds(app.regions.editor);
    sql.states.focused = app.editor.editor().focused();
    sql.states.focusable = true;
    sql.states.multiline = true;

    std::vector<AccessNode> children{std::move(toolbar), std::move(sql)};
    // The query results come before the table rows in the child list, and either may be missing.
    if (auto results = app.views.query_results_node(session)) children.push_back(std::move(*results));
    if (auto rows = app.views.table_rows_node(session)) children.push_back(std::move(*rows));
    // The description is the status line as painted, so an error's message is read out too.
    children.push_back(AccessNode::make(Role::Status, "db.status", session.status_line_text())
                           .with_description(status_line(session).text)
                           .with_bounds(app.regions.status));
    // The panel is named after the selected tab so a reader hears which view the body belongs to.
    return AccessNode::make(Role::TabPanel, "db.tab-panel", std::string(tab_label(session.tab)))
        .with_bounds(app.regions.tab_body)
        .with_children(std::move(children));
}

// Every tab in kTabs gets a node whether or not it was painted; the selected one is the session's
// current tab.
AccessNode workspace_node(const DbClientApp& app) {
    std::vector<AccessNode> tabs;
    for (ResultsTab tab : kTabs) {
        AccessNode node = AccessNode::make(Role::Tab, std::string(tab_access_id(tab)), std::string(tab_label(tab)));
        node.states.selected = app.session().tab == tab;
        // The loop does not stop at a match, so if the hits held a tab twice the last rect would
        // win; a tab with no hit keeps no bounds.
        for (const auto& [hit_tab, rect] : app.hits.tabs)
            if (hit_tab == tab) node.bounds = rect;
        tabs.push_back(std::move(node));
    }
    AccessNode tab_list = AccessNode::make(Role::TabList, "db.tabs", "Workspace views").with_children(std::move(tabs));
    return AccessNode::make(Role::Group, "db.workspace", "Database workspace")
        .with_bounds(app.regions.main)
        .with_children({std::move(tab_list), tab_panel_node(app)});
}

}  // namespace

// The tree is built anew from the session and widgets on each call, so it never holds stale nodes
// between frames.
std::optional<AccessNode> DbClientApp::accessibility() const {
    // An open connection dialog replaces the whole tree, as it does for semantic actions, so
    // nothing behind it is reachable.
    if (connection_dialog.is_open()) return connection_dialog.accessibility();
    // With no connections only the empty state is exposed; a pending confirmation is appended to
    // it, and is dropped if the empty state returns no node.
    if (!has_connections()) {
        auto node = empty_state.accessibility();
        if (auto held = confirmation_accessibility(); node && held) node->children.push_back(std::move(*held));
        return node;
    }
    std::vector<AccessNode> children{sidebar_node(*this), workspace_node(*this)};
    // The toggle exists only when a hit rect for it was painted; an empty rect means no toggle is
    // shown.
    if (!hits.sidebar_toggle.is_empty()) {
        AccessNode toggle = AccessNode::make(Role::Button, "db.sidebar.toggle", "Toggle database navigator").with_bounds(hits.sidebar_toggle);
        toggle.states.expanded = sidebar_reveal() > 0.5;
        children.push_back(std::move(toggle));
    }
    if (auto node = confirmation_accessibility()) children.push_back(std::move(*node));
    // The divider, resize menu and editor expose their own nodes only on the Query tab, the same
    // condition that makes them children of the window.
    if (on_query_tab()) {
        if (auto node = divider.accessibility()) children.push_back(std::move(*node));
        if (auto node = resize_menu.accessibility()) children.push_back(std::move(*node));
        if (auto node = editor.accessibility()) children.push_back(std::move(*node));
    }
    // The root window node has an empty id; actions address its descendants by their own ids.
    return AccessNode::make(Role::Window, "", "Database Client")
        .with_description("Collaborative database connections and SQL workspace")
        .with_bounds(regions.bounds)
        .with_children(std::move(children));
}

// ---- semantic actions ----

namespace {

// Returns nothing both for text that is not a uuid and for a uuid no profile carries.
std::optional<std::size_t> connection_index(const Session& session, std::string_view key) {
    auto id = Uuid::parse(key);
    if (!id) return std::nullopt;
    for (std::size_t i = 0; i < session.connections.size(); ++i)
        if (session.connections[i].id == *id) return i;
    return std::nullopt;
}

bool catalog_has_schema(const Catalog& catalog, std::string_view name) {
    for (const SchemaInfo& schema : catalog.schemas)
        if (schema.name == name) return true;
    return false;
}

bool catalog_has_relation(const Catalog& catalog, std::string_view schema_name, std::string_view relation_name) {
    for (const SchemaInfo& schema : catalog.schemas) {
        if (schema.name != schema_name) continue;
        for (const RelationInfo& relation : schema.relations)
            if (relation.name == relation_name) return true;
    }
    return false;
}

// Only checks that the key is a uuid; whether that connection exists is left to the Connect
// operation, whose outcome becomes the result.
bool connect_by_key(DbClientApp& app, std::string_view key) {
    if (!Uuid::parse(key)) return false;
    return bool(app.workspace.execute_operation(op::Connect{std::string(key)}));
}

// A key that matches no profile returns false, as does the built-in one.
bool remove_by_key(DbClientApp& app, std::string_view key) {
    auto index = connection_index(app.session(), key);
    // The built-in sample offers no remove button, so no action removes it either.
    if (!index || app.session().connections[*index].builtin) return false;
    app.workspace.remove_connection(*index);
    return true;
}

// Refuses schema names not in the current catalog, so a stale id from an older tree does nothing.
bool toggle_schema(DbClientApp& app, std::string_view name) {
    if (!catalog_has_schema(app.session().catalog, name)) return false;
    app.views.schema_tree.toggle_schema(std::string(name));
    return true;
}

// The key is schema, NUL, relation as built by relation_id; the first NUL splits it.
bool browse_by_key(DbClientApp& app, std::string_view key) {
    const auto split = key.find('\0');
    if (split == std::string_view::npos) return false;
    // The relation part keeps any later bytes, including further NULs, and the pair must name a
    // relation in the current catalog before anything is opened.
    const std::string_view schema = key.substr(0, split), relation = key.substr(split + 1);
    if (!catalog_has_relation(app.session().catalog, schema, relation)) return false;
    app.views.schema_tree.open({std::string(schema), std::string(relation)}, app.session());
    // On a narrow window the sidebar is set hidden after the relation is opened.
    if (!app.is_wide()) app.sidebar.choice = SidebarChoice::Hidden;
    return true;
}

// Generic widget actions go to the focused child: the divider or the editor.
bool perform_key_action(DbClientApp& app, std::string_view id, const SemanticArg& arg, FrameContext& cx) {
    // Key actions reach a child only when the Query tab is showing with connections; the divider
    // takes precedence over the editor when both claim focus.
    if (!app.has_connections() || !app.on_query_tab()) return false;
    if (app.divider.focused) return app.divider.perform_semantic_action(id, arg, cx);
    if (app.editor.editor().focused()) return app.editor.perform_semantic_action(id, arg, cx);
    return false;
}

// Fixed ids are checked first, then the prefixed ones; a prefixed id whose key does not resolve
// returns false rather than falling through.
bool perform_activation(DbClientApp& app, std::string_view id, FrameContext& cx) {
    LayoutContext lcx = layout_context(cx);
    if (id == "db.new-connection") return app.request_connection_dialog(), true;
    // A confirmation choice is refused when nothing awaits confirmation, so a stale Confirm cannot
    // apply to a later request.
    if (auto choice = confirmation_action(id)) {
        if (!app.workspace.pending_confirmation) return false;
        return app.apply_confirm_choice(*choice), true;
    }
    if (id == "db.sidebar.toggle") return app.toggle_sidebar(), true;
    if (id == "db.query.run") return app.workspace.run_editor_text(), true;
    if (id == "db.query.snippets") return app.toggle_snippets(), true;
    if (id == "db.editor.sql") return app.focus_editor(true), true;
    // Selecting a tab needs a layout context because switching tabs changes which children are
    // laid out.
    if (auto tab = tab_from_access_id(id)) return app.select_tab(*tab, lcx), true;
    if (id.starts_with(kRemovePrefix)) return remove_by_key(app, id.substr(kRemovePrefix.size()));
    if (id.starts_with(kConnectionPrefix)) return connect_by_key(app, id.substr(kConnectionPrefix.size()));
    if (id.starts_with(kSchemaPrefix)) return toggle_schema(app, id.substr(kSchemaPrefix.size()));
    if (id.starts_with(kTablePrefix)) return browse_by_key(app, id.substr(kTablePrefix.size()));
    return false;
}

}  // namespace

// Routing order matters: the dialog swallows every action while open, then key actions, then
// Query-tab children, then the empty state, then text setting, and finally activation of ids from
// the tree.
bool DbClientApp::perform_semantic_action(std::string_view id, const SemanticArg& arg, FrameContext& cx) {
    if (connection_dialog.is_open()) return perform_dialog_action(id, arg);
    if (parse_key_action_id(id)) return perform_key_action(*this, id, arg, cx);
    // The resize menu is tried before the editor, and a handled menu action immediately applies
    // the height requests it may have raised.
    if (has_connections() && on_query_tab()) {
        if (resize_menu.perform_semantic_action(id, arg, cx)) {
            LayoutContext lcx = layout_context(cx);
            apply_height_requests(lcx);
            return true;
        }
        if (id == editor.editor().id()) return editor.perform_semantic_action(id, arg, cx);
    }
    // An activated empty state opens the connection dialog here, in the same call, rather than
    // waiting for update to notice it.
    if (!has_connections()) {
        if (empty_state.perform_semantic_action(id, arg, cx)) {
            if (empty_state.take_activated()) request_connection_dialog();
            return true;
        }
    }
    // Set-text is accepted for the SQL editor id alone; any other id with a text argument fails
    // instead of being treated as an activation.
    if (const auto* text = std::get_if<SetText>(&arg)) {
        if (id != "db.editor.sql") return false;
        set_editor_text(text->text);
        return true;
    }
    return perform_activation(*this, id, cx);
}

}  // namespace dbc
