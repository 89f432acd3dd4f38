/*
 * Holds the database session together with the shared document and carries out the workspace's
 * operations and edits. Operations arrive as encoded actions through start_operation or
 * execute_operation_now. execute_operation routes each one to an execute_* method, and tracked
 * operations are then polled through report_operation until the session and any export finish.
 * Connection and saved-query edits go into the document through the dispatcher, except in demo
 * mode, where connections change in the session directly. update runs per frame: it polls the
 * session, pulls connections from the document, and refreshes the search index.
 */
#include "actions/workspace.h"

#include <fmt/format.h>

#include "actions/editor_text.h"
#include "actions/encoded_payloads.h"
#include "actions/statement_guard.h"
#include "model/overloaded.h"
#include "session/sample_profiles.h"
#include "state/shared_document.h"

namespace dbc {

namespace {

namespace outcome = kesu_actions::outcome;
namespace report = kesu_actions::report;

// Linear lookups by name; the first match wins when names repeat.
const SchemaInfo* find_schema(const Catalog& catalog, std::string_view name) {
    for (const SchemaInfo& schema : catalog.schemas) {
        if (schema.name == name) return &schema;
    }
    return nullptr;
}

bool holds_relation(const SchemaInfo& schema, std::string_view name) {
    for (const RelationInfo& relation : schema.relations) {
        if (relation.name == name) return true;
    }
    return false;
}

// Every operation variant must have a connection_id member, or this visit does not compile.
const std::string& connection_id_of(const DbClientOperation& operation) {
    return std::visit([](const auto& v) -> const std::string& { return v.connection_id; }, operation);
}

}  // namespace

// The document and dispatcher are held by reference and must outlive the workspace.
Workspace::Workspace(Session session_, mergedoc::Document& document_, kesu_actions::DocumentDispatcher& dispatcher_,
                     bool demo_mode_)
    : session(std::move(session_)), document(document_), dispatcher(dispatcher_), demo_mode(demo_mode_) {}

// ---- operations ----

bool Workspace::is_active_and_connected(const Uuid& id) const { return session.is_active(id) && session.connected; }

// The id is parsed before dispatch, so every execute_* method receives a valid Uuid. A repaint is
// requested only when the operation succeeds.
Status Workspace::execute_operation(const DbClientOperation& operation) {
    auto id = Uuid::parse(connection_id_of(operation));
    if (!id) return fail("invalid database connection id");
    Status result = std::visit(
        Overloaded{
            [&](const op::Connect&) { return execute_connect(*id); },
            [&](const op::RunQuery& v) { return execute_run_query(*id, v.sql); },
            [&](const op::RunHistory& v) { return execute_run_history(*id, v.generation); },
            [&](const op::BrowseTable& v) { return execute_browse(*id, v.schema, v.table); },
            [&](const op::ShowResult& v) { return execute_show_result(*id, v.result_generation); },
            [&](const op::ExportCsv& v) { return execute_export(*id, v.result_generation); },
            [&](const op::FocusCatalog& v) { return execute_focus(*id, v.schema); },
        },
        operation);
    if (result) repaint_requested = true;
    return result;
}

// The matching profile becomes active by its current index before connecting. A profile missing
// from the list fails instead.
Status Workspace::execute_connect(const Uuid& id) {
    for (std::size_t index = 0; index < session.connections.size(); ++index) {
        if (session.connections[index].id != id) continue;
        session.active = index;
        session.connect();
        return Done{};
    }
    return fail("connection is no longer available");
}

Status Workspace::execute_run_query(const Uuid& id, const std::string& sql) {
    if (!session.is_active(id)) return fail("the requested connection is no longer active");
    if (!session.connected) return fail("connect to this database before running SQL");
    session.run_query(sql);
    return Done{};
}

// The history entry is looked up first, so a vanished entry and a closed connection produce
// different messages.
Status Workspace::execute_run_history(const Uuid& id, std::uint64_t generation) {
    const HistoryEntry* entry = session.history.find(id, generation);
    if (!entry) return fail("the local history entry is no longer available");
    if (!is_active_and_connected(id)) return fail("the history entry's connection is no longer open");
    session.run_query(std::string(entry->sql));
    return Done{};
}

Status Workspace::execute_browse(const Uuid& id, const std::string& schema_name, const std::string& table) {
    if (!is_active_and_connected(id)) return fail("the table's connection is no longer open");
    const SchemaInfo* schema = find_schema(session.catalog, schema_name);
    // The relation must still be in the current catalog, because the catalog can change after the
    // resource was built.
    if (!schema || !holds_relation(*schema, table)) return fail("table is no longer available in the active schema");
    session.browse(schema_name, table);
    return Done{};
}

Status Workspace::execute_show_result(const Uuid& id, std::uint64_t generation) {
    // The generation must equal the current result's generation. An address built for an older
    // result fails even when a newer result is on show.
    if (!session.is_active(id) || generation != session.result_generation || !session.query_result) {
        return fail("the query result is no longer current");
    }
    session.tab = ResultsTab::Query;
    return Done{};
}

Status Workspace::execute_export(const Uuid& id, std::uint64_t generation) {
    if (!session.is_active(id) || generation != session.result_generation) {
        return fail("the query result is no longer current");
    }
    if (!session.query_result) return fail("there is no query result to export");
    if (session.query_result->columns.empty()) return fail("only row-returning query results can be exported as CSV");
    // Only one export destination can be chosen at a time; report_operation advances the pending
    // export.
    if (pending_export.is_pending()) return fail("an export destination is already being selected");
    start_csv_export(pending_export, *session.query_result, session.status);
    return Done{};
}

Status Workspace::execute_focus(const Uuid& id, const std::optional<std::string>& schema) {
    if (!session.is_active(id)) return fail("the catalog connection is no longer active");
    // With no schema, the operation only shows the sidebar; a named schema must exist and is
    // expanded.
    if (schema && !find_schema(session.catalog, *schema)) {
        return fail("schema is no longer available in the active catalog");
    }
    if (schema) expanded_schemas.insert(*schema);
    sidebar_shown = true;
    return Done{};
}

// Every path requests a repaint. A failure is stored as the session status rather than returned.
void Workspace::run_sql(std::string sql) {
    const ConnectionProfile* active = session.active_connection();
    if (!active) {
        session.status = StatusError{"Connect to a database before running SQL"};
        repaint_requested = true;
        return;
    }
    Status result = execute_operation(op::RunQuery{active->id.to_string(), std::move(sql)});
    if (!result) session.status = StatusError{result.error()};
    repaint_requested = true;
}

void Workspace::run_editor_text() {
    std::string sql = editor_sql(document);
    // Text the guard does not clear is held until confirm_pending or cancel_pending is called.
    if (classify_statement(sql) == GuardVerdict::NeedsConfirmation) {
        pending_confirmation = std::move(sql);
        repaint_requested = true;
        return;
    }
    run_sql(std::move(sql));
}

void Workspace::confirm_pending() {
    if (!pending_confirmation) return;
    // The pending text is moved out and cleared before running, so a second confirm does nothing.
    std::string sql = std::move(*pending_confirmation);
    pending_confirmation.reset();
    run_sql(std::move(sql));
}

void Workspace::cancel_pending() {
    pending_confirmation.reset();
    repaint_requested = true;
}

// ---- toolkit entry points ----

kesu_actions::OperationOutcome Workspace::start_operation(const kesu_actions::OperationId& id,
                                                          kesu_actions::ExecutionMode mode,
                                                          const kesu_actions::EncodedAction& action) {
    // Rejects anything that is not a workspace operation. Immediate operations run synchronously
    // and are never tracked.
    if (mode == kesu_actions::ExecutionMode::None || action.action_type != kOperationActionType) {
        return outcome::NotHandled{};
    }
    if (mode == kesu_actions::ExecutionMode::Immediate) return execute_operation_now(mode, action);

    // Only one tracked operation at a time; it is refused while another is tracked or the session
    // is still awaiting answers.
    if (tracked || session.awaiting_answers()) return outcome::Failed{"another database operation is already running"};
    auto operation = decode_operation(action);
    if (!operation) return outcome::Failed{operation.error()};
    Status result = execute_operation(operation.value());
    if (!result) return outcome::Failed{result.error()};
    // Whether the operation connects or browses is kept and passed back with every final report.
    bool connects_or_browses = std::holds_alternative<op::Connect>(operation.value()) ||
                               std::holds_alternative<op::BrowseTable>(operation.value());
    tracked = TrackedOperation{id, connects_or_browses};
    return outcome::Pending{};
}

kesu_actions::OperationOutcome Workspace::execute_operation_now(kesu_actions::ExecutionMode mode,
                                                                const kesu_actions::EncodedAction& action) {
    // The same checks are repeated here because this entry point can also be called directly.
    if (mode == kesu_actions::ExecutionMode::None || action.action_type != kOperationActionType) {
        return outcome::NotHandled{};
    }
    auto operation = decode_operation(action);
    if (!operation) return outcome::Failed{operation.error()};
    Status result = execute_operation(operation.value());
    if (!result) return outcome::Failed{result.error()};
    return outcome::Done{};
}

kesu_actions::CompletionReport Workspace::report_operation(const kesu_actions::OperationId& id,
                                                           bool cancel_requested) {
    // Reports for ids other than the tracked one, or when nothing is tracked, stay Running.
    if (!tracked || tracked->id != id) return report::Running{};
    bool flag = tracked->connects_or_browses;
    if (cancel_requested) {
        // When cancellation is refused, the tracked operation stays, so later reports keep polling
        // it.
        if (!session.cancel()) {
            return report::Failed{std::string(kCancelNotActiveCode),
                                  "The requested query already completed; no newer query was cancelled", flag};
        }
        tracked.reset();
        return report::Cancelled{"Cancellation requested for this query"};
    }
    // Polling the session and advancing the export come first; the operation finishes only when
    // neither is still pending.
    session.poll();
    advance_export(pending_export, session.status);
    if (session.awaiting_answers() || pending_export.is_pending()) return report::Running{};
    tracked.reset();
    // The outcome is read from the session status, so any StatusError left by the operation
    // reports as a failure.
    if (const auto* error = std::get_if<StatusError>(&session.status)) {
        return report::Failed{std::string(kOperationFailedCode), error->message, flag};
    }
    return report::Succeeded{flag};
}

std::vector<kesu_actions::OperationType> Workspace::operation_types() const {
    return {kesu_actions::OperationType{std::string(kOperationActionType), std::string(kOperationDomain)}};
}

std::vector<kesu_ui::palette::WorkspaceActions> Workspace::workspace_action_specs() const {
    std::vector<kesu_actions::ActionSpec> specs;
    const ConnectionProfile* active = session.active_connection();
    std::string active_id = active ? active->id.to_string() : std::string();
    // The action carries the active connection's id as of now and is forced to the operation type.
    // It is offered even when not connected, but marked unavailable with a reason.
    auto run_sql_spec = kesu_actions::ActionSpec("query", "Run SQL",
                                                 [active_id](const kesu_actions::ActionArgs& args) {
                                                     return kesu_actions::resource::enforce_operation_type(
                                                         encode_operation(op::RunQuery{active_id, args.text("value")}),
                                                         kOperationActionType);
                                                 })
                            .with_text_argument("SQL query", "SELECT \u2026")
                            .execution(kesu_actions::ExecutionMode::Tracked)
                            .destructive();
    if (!session.connected) {
        run_sql_spec.unavailable_because("not_connected", "Open a saved connection before running SQL");
    }
    specs.push_back(std::move(run_sql_spec));

    // Save is offered only for non-blank editor text. The lambda captures that text now, and each
    // encoding draws a new random id.
    std::string sql = editor_sql(document);
    if (!is_blank_text(sql)) {
        specs.push_back(kesu_actions::ActionSpec("save_query", "Save current query",
                                                 [sql](const kesu_actions::ActionArgs& args) {
                                                     return encode_action(act::SaveQuery{
                                                         Uuid::random_v4().to_string(), args.text("value"), sql});
                                                 })
                            .with_text_argument("Query name", "Saved query"));
    }
    return {kesu_ui::palette::WorkspaceActions{std::string(kOperationDomain), std::move(specs)}};
}

std::vector<std::shared_ptr<const kesu_ui::search::SearchProvider>> Workspace::search_providers() const {
    // The provider shares the index's catalog, so refresh replacing its content changes search
    // results without new providers.
    return {make_search_provider(index.catalog)};
}

// ---- document edits ----

std::optional<kesu_actions::ActionError> Workspace::dispatch_action(const DbAction& action) {
    // Failures are printed to stderr and returned; success yields nullopt.
    kesu_actions::ActionContext context{action_label(action), std::string(kApplicationId),
                                        std::string(kApplicationName)};
    auto result = kesu_actions::dispatch_document_action(dispatcher, document, encode_action(action), context);
    if (const auto* error = std::get_if<kesu_actions::ActionError>(&result)) {
        fmt::print(stderr, "warning: action dispatch failed: {}\n", error->display());
        return *error;
    }
    return std::nullopt;
}

void Workspace::save_connection(const ConnectionProfile& form) {
    if (demo_mode) {
        session.add_connection(form);
        repaint_requested = true;
        return;
    }
    // The password goes to the session only, and the dispatched AddConnection carries no password.
    // pending_connect makes sync_with_document connect once the new profile arrives from the
    // document.
    session.store_password(form.id, form.password);
    dispatch_action(act::AddConnection{form.id.to_string(), form.name, std::string(engine_serialized(form.engine)),
                                       form.host, form.port, form.database, form.user, form.file_path});
    pending_connect = form.id;
    repaint_requested = true;
}

void Workspace::remove_connection(std::size_t index) {
    if (index >= session.connections.size()) return;
    // Outside demo mode this only dispatches the removal; the session's list changes when
    // sync_with_document loads the document again.
    if (!demo_mode) {
        dispatch_action(act::RemoveConnection{session.connections[index].id.to_string()});
        return;
    }
    const ConnectionProfile* active = session.active_connection();
    std::optional<Uuid> active_id = active ? std::optional<Uuid>(active->id) : std::nullopt;
    bool removing_active = active && index == session.active;
    session.connections.erase(session.connections.begin() + static_cast<std::ptrdiff_t>(index));
    // For example, with three connections and index 2 active, removing index 2 leaves active at 2,
    // which is out of range, so it becomes 1.
    if (removing_active) {
        // The open connection belonged to the removed entry: whatever becomes active is
        // not connected, and nothing of the old connection stays on show.
        if (session.active >= session.connections.size()) {
            session.active = session.connections.empty() ? 0 : session.connections.size() - 1;
        }
        session.connected = false;
        session.query_result.reset();
        session.table_page.reset();
        session.replace_catalog(Catalog{});
    } else if (active_id) {
        // Keep the same connection active, wherever it moved in the list.
        for (std::size_t i = 0; i < session.connections.size(); ++i) {
            // For example, with index 2 active, removing index 0 moves that connection to index 1,
            // and the loop finds it there.
            if (session.connections[i].id == *active_id) session.active = i;
        }
    }
    repaint_requested = true;
}

// ---- per frame ----

void Workspace::sync_with_document() {
    session.sync_connections(load_connections(document));
    // The pending connect stays set until the profile appears in the document's connections, which
    // may take several frames.
    if (!pending_connect) return;
    for (std::size_t index = 0; index < session.connections.size(); ++index) {
        if (session.connections[index].id != *pending_connect) continue;
        session.active = index;
        session.connect();
        pending_connect.reset();
        return;
    }
}

void Workspace::update() {
    // The sample query is set only on the first update in demo mode, and only if the editor is
    // empty.
    if (demo_mode && !first_update_done && editor_sql(document).empty()) {
        if (auto status = set_editor_sql(document, kSampleQuery); !status) {
            fmt::print(stderr, "warning: could not set the sample query: {}\n", status.error().message);
        }
    }
    first_update_done = true;
    session.poll();
    if (!demo_mode) sync_with_document();
    editor_text = ensure_editor_text(document);
    // Connection edits are allowed only outside demo mode. A refresh failure becomes the session's
    // status.
    if (auto error = index.refresh(session, document, !demo_mode)) session.status = StatusError{*error};
}

}  // namespace dbc
