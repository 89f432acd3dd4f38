/*
 * Adapts an App to the palette's host interface by forwarding each query and operation call to the
 * App's current root widget. When there is no root, the lists come back empty, starting or running
 * an operation gives NotHandled, and a report gives a Failed outcome. The calls that start or
 * execute an operation, and document dispatch, ask the App for a new frame afterwards so their
 * effects get drawn. Document actions skip the root and go through the App's dispatcher against
 * the App's document.
 */
#include "kesu_ui/palette/app_host.h"

#include "kesu_actions/registry.h"
#include "kesu_ui/app.h"

namespace kesu_ui::palette {

AppPaletteHost::AppPaletteHost(App& app) : app_(app) {}

std::vector<std::shared_ptr<const search::SearchProvider>> AppPaletteHost::search_providers() {
    Widget* root = app_.root();
    return root ? root->search_providers() : std::vector<std::shared_ptr<const search::SearchProvider>>{};
}

std::vector<kesu_actions::OperationType> AppPaletteHost::operation_types() {
    Widget* root = app_.root();
    return root ? root->operation_types() : std::vector<kesu_actions::OperationType>{};
}

std::vector<WorkspaceActions> AppPaletteHost::workspace_actions() {
    Widget* root = app_.root();
    return root ? root->workspace_action_specs() : std::vector<WorkspaceActions>{};
}

kesu_actions::OperationOutcome AppPaletteHost::start_operation(const kesu_actions::OperationId& id,
                                                               kesu_actions::ExecutionMode mode,
                                                               const kesu_actions::EncodedAction& action) {
    Widget* root = app_.root();
    // Without a root no widget can claim the operation, so it is answered as not handled rather
    // than as a failure.
    if (!root) return kesu_actions::outcome::NotHandled{};
    // Each call gets a fresh frame context stamped with the current clock, as an ordinary frame
    // would.
    FrameContext cx = app_.frame_context(Clock::now());
    auto out = root->start_operation(id, mode, action, cx);
    // Requested after the root has acted, so whatever the start changed is shown in the next
    // frame.
    app_.request_frame();
    return out;
}

kesu_actions::OperationOutcome AppPaletteHost::execute_operation_now(kesu_actions::ExecutionMode mode,
                                                                     const kesu_actions::EncodedAction& action) {
    Widget* root = app_.root();
    if (!root) return kesu_actions::outcome::NotHandled{};
    FrameContext cx = app_.frame_context(Clock::now());
    auto out = root->execute_operation_now(mode, action, cx);
    app_.request_frame();
    return out;
}

kesu_actions::CompletionReport AppPaletteHost::report_operation(const kesu_actions::OperationId& id,
                                                                bool cancel_requested) {
    Widget* root = app_.root();
    // With no root left, an operation that was started can no longer report, so the answer is a
    // failure with a fixed code.
    if (!root) return kesu_actions::report::Failed{"kesu.no_window", "the window is gone", false};
    FrameContext cx = app_.frame_context(Clock::now());
    // Unlike start and execute, no frame is requested after a report.
    return root->report_operation(id, cancel_requested, cx);
}

const kesu_actions::ActionHistory& AppPaletteHost::history() const { return app_.dispatcher().history; }

std::optional<kesu_actions::ActionError> AppPaletteHost::dispatch_document_action(
    const kesu_actions::EncodedAction& action) {
    kesu_actions::DocumentDispatcher& dispatcher = app_.dispatcher();
    // The stored context names the App as it is now; the window title may have changed.
    dispatcher.context.application_id = app_.application_id();
    dispatcher.context.application_name = app_.window_title();
    auto result = kesu_actions::dispatch_document_action(dispatcher, app_.document(), action);
    app_.request_frame();
    // The dispatch result is either an error or a success value; only the error is passed back, so
    // nullopt means the action went through.
    if (auto* error = std::get_if<kesu_actions::ActionError>(&result)) return *error;
    return std::nullopt;
}

}  // namespace kesu_ui::palette
