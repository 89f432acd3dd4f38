/*
 * Turns the session and the shared document into the search catalog. Connections, the active
 * database with its schemas, relations and columns, the current result, the transaction controls,
 * the local history and the saved queries each become a keyed resource with encoded actions.
 * build_resources makes the list in a fixed order and drops repeated keys. index_fingerprint
 * renders the same inputs as one text. ResourceIndex::refresh compares that text with the last one
 * and replaces the catalog only when it differs. Operations carry an execution mode, while
 * document edits are encoded as plain document actions.
 */
#include "actions/resource_index.h"

#include <set>

#include <fmt/format.h>

#include "actions/encoded_payloads.h"

namespace dbc {

namespace {

using kesu_actions::ActionAddress;
using kesu_actions::ActionSpec;
using kesu_actions::ExecutionMode;
using kesu_ui::search::SearchResource;

// A slash goes in only once the accumulated key is non-empty, so {"relation", id, "public",
// "users"} gives "relation/<id>/public/users". An empty first part adds no leading slash, and an
// empty later part yields "//".
std::string join_key(std::initializer_list<std::string_view> parts) {
    std::string key;
    for (std::string_view part : parts) {
        if (!key.empty()) key.push_back('/');
        key += part;
    }
    return key;
}

// Operations are encoded as operation payloads and carry a mode: Tracked ones are polled to
// completion, while Immediate ones finish in the call.
ActionSpec operation_spec(std::string name, std::string label, const DbClientOperation& operation,
                          ExecutionMode mode) {
    return ActionSpec::fixed(std::move(name), std::move(label), encode_operation(operation)).execution(mode);
}

// Document edits carry no execution mode; they are encoded as document actions for the dispatcher.
ActionSpec document_spec(std::string name, std::string label, const DbAction& action) {
    return ActionSpec::fixed(std::move(name), std::move(label), encode_action(action));
}

SearchResource make_resource(std::string key, std::string kind, std::string title, std::string subtitle,
                             std::optional<std::string> search_text, std::vector<ActionSpec> actions,
                             std::optional<std::string_view> default_action) {
    SearchResource resource;
    // The default address is built from the key before the key is moved into the resource;
    // reversing these steps would leave the address with an empty key.
    if (default_action) resource.default_address = ActionAddress{key, std::string(*default_action)};
    resource.key = std::move(key);
    resource.kind = std::move(kind);
    resource.title = std::move(title);
    resource.subtitle = std::move(subtitle);
    resource.search_text = std::move(search_text);
    resource.actions = std::move(actions);
    resource.source = std::string(kSearchSourceName);
    return resource;
}

// Every saved connection becomes a resource whether or not it is active, so the user can always
// connect to it. Remove and rename are offered only when connection edits are allowed.
void add_connections(std::vector<SearchResource>& out, const Session& session, bool connection_edits) {
    for (const ConnectionProfile& profile : session.connections) {
        std::string id = profile.id.to_string();
        std::string location = location_text(profile);
        std::vector<ActionSpec> actions{operation_spec("connect", "Connect", op::Connect{id}, ExecutionMode::Tracked)};
        if (connection_edits) {
            actions.push_back(document_spec("remove", "Remove saved connection", act::RemoveConnection{id}).destructive());
            // The lambda captures the id by value, because it runs later, when the user supplies
            // the new name. The text argument is prefilled with the current name.
            actions.push_back(ActionSpec("rename", "Rename",
                                         [id](const kesu_actions::ActionArgs& args) {
                                             return encode_action(act::RenameConnection{id, args.text("value")});
                                         })
                                  .with_text_argument("Connection name", profile.name));
        }
        // The search text joins name and location so that either one finds the connection. The
        // default action is "connect".
        out.push_back(make_resource("connection:" + id, "database.connection", profile.name, location,
                                    profile.name + " " + location, std::move(actions), "connect"));
    }
}

// A connection with no database name, such as a SQLite file, still gets a readable title.
std::string database_title(const ConnectionProfile& active) {
    return active.database.empty() ? std::string("Connected database") : active.database;
}

// Each relation and each of its columns gets its own resource. A column's only action browses the
// whole relation it belongs to.
void add_relations(std::vector<SearchResource>& out, const std::string& id, const SchemaInfo& schema) {
    for (const RelationInfo& relation : schema.relations) {
        std::string_view type_word = relation.is_view ? "View" : "Table";
        // The lambda captures by reference. It is safe only because it is called right away inside
        // each push_back, while relation and schema are still the current loop items.
        auto browse = [&] {
            return std::vector<ActionSpec>{operation_spec(
                "browse", "Browse rows", op::BrowseTable{id, schema.name, relation.name}, ExecutionMode::Tracked)};
        };
        out.push_back(make_resource(join_key({"relation", id, schema.name, relation.name}),
                                    relation.is_view ? "database.view" : "database.table", relation.name,
                                    fmt::format("{}.{}", schema.name, relation.name),
                                    fmt::format("{} {} {}", schema.name, relation.name, type_word), browse(), "browse"));
        // Columns of one relation that share a name produce equal keys; build_resources keeps only
        // the first of them.
        for (const ColumnInfo& column : relation.columns) {
            out.push_back(make_resource(
                join_key({"column", id, schema.name, relation.name, column.name}), "database.column", column.name,
                fmt::format("{}.{} \u00b7 {}", schema.name, relation.name, column.data_type),
                fmt::format("{} {} {} {}", schema.name, relation.name, column.name, column.data_type), browse(),
                "browse"));
        }
    }
}

// Built only while a connection is active and connected. The resources are the database, its
// schemas, relations and columns, then the result, the transaction, and the history header and
// entries.
void add_active_database(std::vector<SearchResource>& out, const Session& session, const ConnectionProfile& active) {
    std::string id = active.id.to_string();
    std::string title = database_title(active);
    // The database key includes the title, so a fallback title and a named database never share a
    // key.
    out.push_back(make_resource(join_key({"database", id, title}), "database.database", title, "Active database", title,
                                {operation_spec("focus", "Show database", op::FocusCatalog{id, std::nullopt},
                                                ExecutionMode::Immediate)},
                                "focus"));
    for (const SchemaInfo& schema : session.catalog.schemas) {
        out.push_back(make_resource(join_key({"schema", id, schema.name}), "database.schema", schema.name,
                                    fmt::format("Schema in {}", title), schema.name,
                                    {operation_spec("focus", "Show schema", op::FocusCatalog{id, schema.name},
                                                    ExecutionMode::Immediate)},
                                    "focus"));
    }
    // Schemas are listed first as a group, and only then are relations and columns added for each
    // schema.
    for (const SchemaInfo& schema : session.catalog.schemas) add_relations(out, id, schema);

    // The result key includes the generation, so every new result is a different resource and
    // older addresses no longer match it.
    if (session.query_result) {
        std::string generation = std::to_string(session.result_generation);
        std::string result_summary = summary(*session.query_result);
        std::vector<ActionSpec> actions{operation_spec("show", "Show query result",
                                                       op::ShowResult{id, session.result_generation},
                                                       ExecutionMode::Immediate)};
        // Export is offered only for results with columns, the same condition execute_export
        // checks before starting a CSV export.
        if (!session.query_result->columns.empty()) {
            actions.push_back(operation_spec("export_csv", "Export CSV", op::ExportCsv{id, session.result_generation},
                                             ExecutionMode::Tracked));
        }
        out.push_back(make_resource(join_key({"query-result", id, generation}), "database.query-result",
                                    "Current query result", result_summary, "query result " + result_summary,
                                    std::move(actions), "show"));
    }

    // The transaction controls are plain RunQuery operations with fixed SQL. Commit and rollback
    // are marked destructive; begin is the default.
    out.push_back(make_resource(
        join_key({"transaction", id}), "database.transaction", "Transaction", "Active database",
        "transaction begin commit rollback",
        {operation_spec("begin", "Begin transaction", op::RunQuery{id, "BEGIN"}, ExecutionMode::Tracked),
         operation_spec("commit", "Commit transaction", op::RunQuery{id, "COMMIT"}, ExecutionMode::Tracked).destructive(),
         operation_spec("rollback", "Roll back transaction", op::RunQuery{id, "ROLLBACK"}, ExecutionMode::Tracked)
             .destructive()},
        "begin"));

    // A header entry with no actions, no default and no search text; only its title and key make
    // it findable.
    out.push_back(make_resource(join_key({"query-history", id}), "database.query-history", "Local query history", "",
                                std::nullopt, {}, std::nullopt));
    for (const HistoryEntry& entry : session.history.entries()) {
        // History is shared across connections, but only the active connection's entries are
        // listed here.
        if (entry.connection_id != active.id) continue;
        std::string generation = std::to_string(entry.generation);
        out.push_back(make_resource(
            join_key({"query-history-entry", id, generation}), "database.query-history-entry",
            fmt::format("Query {} \u00b7 {}", generation, entry.summary),
            "Local only \u2014 never shared with collaborators", fmt::format("query {} {}", generation, entry.summary),
            {operation_spec("run", "Run historical query", op::RunHistory{id, entry.generation}, ExecutionMode::Tracked)
                 .destructive()},
            "run"));
    }
}

// Saved queries come from the shared document and are listed even when not connected.
void add_saved_queries(std::vector<SearchResource>& out, const Session& session,
                       const std::vector<SavedQuery>& saved_queries) {
    const ConnectionProfile* active = session.active_connection();
    // The run action carries the active connection's id at build time, or an empty id when none is
    // active. Whether the query can actually run is left to the operation's checks when it
    // executes.
    std::string active_id = active ? active->id.to_string() : std::string();
    for (const SavedQuery& query : saved_queries) {
        std::string id = query.id.to_string();
        out.push_back(make_resource(
            "saved-query:" + id, "database.saved-query", query.name, "Collaborative saved query", query.name,
            {operation_spec("run", "Run saved query", op::RunQuery{active_id, query.sql}, ExecutionMode::Tracked)
                 .destructive(),
             document_spec("remove", "Remove saved query", act::RemoveQuery{id}).destructive()},
            "run"));
    }
}

}  // namespace

std::string location_text(const ConnectionProfile& profile) {
    if (profile.engine == EngineKind::SQLite) {
        // SQLite locations come from the file path alone, and ":memory:" is shown as "in-memory".
        // Other engines use "host:port/database".
        if (profile.file_path == ":memory:") return "in-memory";
        return profile.file_path.empty() ? std::string("no file") : profile.file_path;
    }
    return fmt::format("{}:{}/{}", profile.host, profile.port, profile.database);
}

// The fingerprint covers every input that build_resources reads, plus the document heads and the
// connected flags. An extra difference only costs a rebuild, while a missing one would leave a
// stale catalog.
std::string index_fingerprint(const Session& session, const std::vector<mergedoc::ChangeHash>& heads,
                              const std::vector<SavedQuery>& saved_queries, bool connection_edits) {
    std::string out = "heads:";
    // Each head is followed by a comma, so the text lists them in order. Any document change that
    // moves the heads changes the fingerprint.
    for (const auto& head : heads) out += head.to_hex() + ",";
    const ConnectionProfile* active = session.active_connection();
    // Only equality of whole fingerprints is ever used; the newlines just keep it readable.
    fmt::format_to(std::back_inserter(out), "\nactive:{}:connected:{}", active ? active->id.to_string() : "none",
                   session.connected);
    for (const ConnectionProfile& profile : session.connections) {
        fmt::format_to(std::back_inserter(out), "\nconnection:{}:{}:{}:{}", profile.id.to_string(), profile.name,
                       location_text(profile), profile.connected);
    }
    // Schemas are included even when not connected. This is harmless, because the connected flag
    // is also part of the text.
    for (const SchemaInfo& schema : session.catalog.schemas) {
        out += "\n" + schema.name;
        for (const RelationInfo& relation : schema.relations) {
            fmt::format_to(std::back_inserter(out), "\nrelation:{}:{}", relation.name,
                           relation.is_view ? "View" : "Table");
            for (const ColumnInfo& column : relation.columns) {
                fmt::format_to(std::back_inserter(out), "\ncolumn:{}:{}", column.name, column.data_type);
            }
        }
    }
    for (const SavedQuery& query : saved_queries) {
        fmt::format_to(std::back_inserter(out), "\nsaved-query:{}:{}", query.id.to_string(), query.name);
    }
    if (session.query_result) {
        fmt::format_to(std::back_inserter(out), "\nquery-result:{}:{}", session.result_generation,
                       summary(*session.query_result));
    }
    for (const HistoryEntry& entry : session.history.entries()) {
        fmt::format_to(std::back_inserter(out), "\nhistory:{}:{}:{}", entry.connection_id.to_string(),
                       entry.generation, entry.summary);
    }
    // Turning connection edits on or off changes which actions a connection carries, so the flag
    // must be part of the fingerprint.
    fmt::format_to(std::back_inserter(out), "\nconnection-mutations:{}", connection_edits);
    return out;
}

// Resources are built in this order: connections, then the active database only when a connection
// is active and connected, then saved queries.
std::vector<SearchResource> build_resources(const Session& session, const std::vector<SavedQuery>& saved_queries,
                                            bool connection_edits) {
    std::vector<SearchResource> out;
    add_connections(out, session, connection_edits);
    const ConnectionProfile* active = session.active_connection();
    if (active && session.connected) add_active_database(out, session, *active);
    add_saved_queries(out, session, saved_queries);
    // Keys must be unique in a catalog, but the data can repeat them (two document items
    // with one id, a view with two columns of one name); the first one stands for both
    // instead of the whole index failing.
    std::set<std::string> seen;
    // set::insert returns false for a key already seen, so the erase keeps each key's first
    // occurrence in build order. For example, two columns named "id" in one view both map to one
    // key, and the second is dropped.
    std::erase_if(out, [&](const SearchResource& resource) { return !seen.insert(resource.key).second; });
    return out;
}

std::optional<std::string> ResourceIndex::refresh(const Session& session, const mergedoc::Document& document,
                                                  bool connection_edits) {
    std::vector<SavedQuery> saved_queries = load_saved_queries(document);
    // While the history loads behind a saved view, the view is what there is to index; the
    // heads are known once it has loaded, and their change refreshes the index then.
    const auto heads = document.history_pending() ? std::vector<mergedoc::ChangeHash>{} : document.heads();
    std::string next = index_fingerprint(session, heads, saved_queries, connection_edits);
    // An empty catalog is always rebuilt, even when the fingerprint matches. This covers the first
    // call, where the fingerprint is still empty.
    if (next == fingerprint && !catalog->empty()) return std::nullopt;
    // replace reports failure as an optional message. The fingerprint is kept unchanged on
    // failure, so the next refresh tries again.
    if (auto error = catalog->replace(build_resources(session, saved_queries, connection_edits))) {
        return fmt::format("Database search index refresh failed: {}", *error);
    }
    fingerprint = std::move(next);
    return std::nullopt;
}

// The provider's source name is the same kSearchSourceName that make_resource writes into each
// resource. It shares the catalog pointer, so later replacements show up without a new provider.
std::shared_ptr<const kesu_ui::search::SearchProvider> make_search_provider(
    std::shared_ptr<const kesu_ui::search::SearchCatalog> catalog) {
    return std::make_shared<kesu_ui::search::CatalogSearchProvider>(std::string(kSearchSourceName), std::move(catalog));
}

}  // namespace dbc
