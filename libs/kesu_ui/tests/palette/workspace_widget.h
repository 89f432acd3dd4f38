#pragma once
// The workspace side of the palette tests: a root widget answering the palette's Widget
// operations, backed by TestHost.

#include "kesu_ui/widget.h"
#include "palette/test_host.h"

namespace palette_test {

using namespace kesu_ui;
using kesu_ui::palette::WorkspaceActions;

// The workspace side: answers the palette through the Widget operations, backed by TestHost.
class Workspace final : public Widget {
public:
    explicit Workspace(std::shared_ptr<TestHost> host) : host_(std::move(host)) {}
    std::string_view type_name() const override { return "Workspace"; }
    std::vector<kesu_actions::OperationType> operation_types() const override { return host_->operation_types(); }
    std::vector<WorkspaceActions> workspace_action_specs() const override { return host_->workspace_actions(); }
    kesu_actions::OperationOutcome start_operation(const kesu_actions::OperationId& id, kesu_actions::ExecutionMode mode,
                                                   const kesu_actions::EncodedAction& action, FrameContext&) override {
        return host_->start_operation(id, mode, action);
    }
    kesu_actions::OperationOutcome execute_operation_now(kesu_actions::ExecutionMode mode,
                                                         const kesu_actions::EncodedAction& action, FrameContext&) override {
        return host_->execute_operation_now(mode, action);
    }
    kesu_actions::CompletionReport report_operation(const kesu_actions::OperationId& id, bool cancel,
                                                    FrameContext&) override {
        return host_->report_operation(id, cancel);
    }
    std::vector<std::shared_ptr<const search::SearchProvider>> search_providers() const override {
        return host_->search_providers();
    }

private:
    std::shared_ptr<TestHost> host_;
};

}  // namespace palette_test
