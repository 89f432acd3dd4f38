#pragma once
// The workspace's application logic without a window: it validates and executes
// operations on the session, runs the user's SQL behind the statement guard, answers the
// toolkit's operation entry points, dispatches document actions, and keeps the session,
// the editor text and the search index in step with the shared document once per frame.
// Everything here runs on the UI thread.
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "state/payloads.h"
#include "actions/resource_index.h"
#include "model/expected.h"
#include "session/session.h"
#include "kesu_actions/dispatch.h"
#include "kesu_actions/operation.h"
#include "kesu_ui/palette/host.h"
#include "mergedoc/document.h"
#include "actions/csv_export.h"

namespace dbc {

inline constexpr std::string_view kApplicationId = "org.kesu.Database";
inline constexpr std::string_view kApplicationName = "Database";
inline constexpr std::string_view kCancelNotActiveCode = "db_client.cancel_not_active";
inline constexpr std::string_view kOperationFailedCode = "db_client.operation_failed";

// An operation started by the toolkit whose completion is reported later.
struct TrackedOperation {
    kesu_actions::OperationId id;
    bool connects_or_browses = false;  // the operation was Connect or BrowseTable
};

class Workspace {
public:
    // `document` and `dispatcher` belong to the toolkit and outlive the workspace.
    Workspace(Session session, mergedoc::Document& document, kesu_actions::DocumentDispatcher& dispatcher,
              bool demo_mode);

    // ---- operations ----
    Status execute_operation(const DbClientOperation& operation);
    // Runs `sql` on the active connection without the guard; failures go to the status.
    void run_sql(std::string sql);
    // Runs the editor text, or holds it for confirmation when the guard asks for it.
    void run_editor_text();
    void confirm_pending();
    void cancel_pending();

    // ---- toolkit entry points ----
    kesu_actions::OperationOutcome start_operation(const kesu_actions::OperationId& id,
                                                   kesu_actions::ExecutionMode mode,
                                                   const kesu_actions::EncodedAction& action);
    kesu_actions::OperationOutcome execute_operation_now(kesu_actions::ExecutionMode mode,
                                                         const kesu_actions::EncodedAction& action);
    kesu_actions::CompletionReport report_operation(const kesu_actions::OperationId& id, bool cancel_requested);
    std::vector<kesu_actions::OperationType> operation_types() const;
    // One list, for the resource kind "database.workspace".
    std::vector<kesu_ui::palette::WorkspaceActions> workspace_action_specs() const;
    // Exactly one provider, named "Database".
    std::vector<std::shared_ptr<const kesu_ui::search::SearchProvider>> search_providers() const;

    // ---- document edits ----
    // Logs "action dispatch failed" with the error when the framework refuses it; the error
    // also comes back for callers that want it.
    std::optional<kesu_actions::ActionError> dispatch_action(const DbAction& action);
    // `form` carries the dialog's fields and password; the password stays in memory.
    void save_connection(const ConnectionProfile& form);
    void remove_connection(std::size_t index);

    // ---- per frame ----
    // Demonstration sample query on the first call, worker answers, connection list and
    // pending connect, editor text object, search index: in that order.
    void update();

    // ---- state (read by the window) ----
    Session session;
    mergedoc::Document& document;
    kesu_actions::DocumentDispatcher& dispatcher;
    bool demo_mode = false;
    bool first_update_done = false;
    std::optional<std::string> pending_confirmation;
    std::optional<Uuid> pending_connect;
    std::optional<TrackedOperation> tracked;
    PendingCsvExport pending_export;
    ResourceIndex index;
    std::optional<mergedoc::ObjId> editor_text;  // the text object the SQL editor is bound to
    bool sidebar_shown = true;
    std::set<std::string> expanded_schemas;
    bool repaint_requested = false;

private:
    Status execute_connect(const Uuid& id);
    Status execute_run_query(const Uuid& id, const std::string& sql);
    Status execute_run_history(const Uuid& id, std::uint64_t generation);
    Status execute_browse(const Uuid& id, const std::string& schema, const std::string& table);
    Status execute_show_result(const Uuid& id, std::uint64_t generation);
    Status execute_export(const Uuid& id, std::uint64_t generation);
    Status execute_focus(const Uuid& id, const std::optional<std::string>& schema);
    bool is_active_and_connected(const Uuid& id) const;
    void sync_with_document();
};

}  // namespace dbc
