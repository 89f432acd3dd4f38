#pragma once
// The palette's host for a running App: the root widget answers operations, search providers
// and workspace actions; document actions go through the App's dispatcher onto its document
// and are recorded in the App's one history.

#include "kesu_actions/dispatch.h"
#include "kesu_ui/palette/host.h"

namespace kesu_ui {
class App;
}

namespace kesu_ui::palette {

class AppPaletteHost final : public PaletteHost {
public:
    explicit AppPaletteHost(App& app);

    std::vector<std::shared_ptr<const search::SearchProvider>> search_providers() override;
    std::vector<kesu_actions::OperationType> operation_types() override;
    std::vector<WorkspaceActions> workspace_actions() override;
    kesu_actions::OperationOutcome start_operation(const kesu_actions::OperationId& id,
                                                   kesu_actions::ExecutionMode mode,
                                                   const kesu_actions::EncodedAction& action) override;
    kesu_actions::OperationOutcome execute_operation_now(kesu_actions::ExecutionMode mode,
                                                         const kesu_actions::EncodedAction& action) override;
    kesu_actions::CompletionReport report_operation(const kesu_actions::OperationId& id, bool cancel_requested) override;
    std::optional<kesu_actions::ActionError> dispatch_document_action(const kesu_actions::EncodedAction& action) override;

    const kesu_actions::ActionHistory& history() const;

private:
    App& app_;
};

}  // namespace kesu_ui::palette
