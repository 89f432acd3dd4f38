#pragma once
// What the command palette needs from the window it serves: its searchable providers, its own
// actions, the operations it runs, and a way to apply document actions. The toolkit adapts its
// root widget and the document's dispatcher to this interface.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kesu_actions/action_definition.h"
#include "kesu_actions/errors.h"
#include "kesu_actions/operation.h"
#include "kesu_ui/search/provider.h"

namespace kesu_ui::palette {

// Actions that belong to the workspace itself, listed under the kind "<domain>.workspace".
struct WorkspaceActions {
    std::string domain;
    std::vector<kesu_actions::ActionSpec> actions;
};

class PaletteHost {
public:
    virtual ~PaletteHost() = default;
    virtual std::vector<std::shared_ptr<const search::SearchProvider>> search_providers() = 0;
    virtual std::vector<kesu_actions::OperationType> operation_types() = 0;
    virtual std::vector<WorkspaceActions> workspace_actions() = 0;
    virtual kesu_actions::OperationOutcome start_operation(const kesu_actions::OperationId& id,
                                                           kesu_actions::ExecutionMode mode,
                                                           const kesu_actions::EncodedAction& action) = 0;
    virtual kesu_actions::OperationOutcome execute_operation_now(kesu_actions::ExecutionMode mode,
                                                                 const kesu_actions::EncodedAction& action) = 0;
    virtual kesu_actions::CompletionReport report_operation(const kesu_actions::OperationId& id,
                                                            bool cancel_requested) = 0;
    // Applies an action that is not an operation; the error when it failed.
    virtual std::optional<kesu_actions::ActionError> dispatch_document_action(
        const kesu_actions::EncodedAction& action) = 0;
};

}  // namespace kesu_ui::palette
