// The two panels that float over the workspace: the connection dialog and the
// destructive-statement confirmation. The window hands them events, actions and a place to
// paint; what they decide is carried out on the workspace here.
#include "shell/db_client_app.h"

namespace dbc {

using namespace kesu_ui;

bool DbClientApp::handle_dialog_event(const Event& event, FrameContext& cx) {
    if (auto outcome = connection_dialog.handle_event(event, cx.text)) apply_dialog_outcome(*outcome);
    return true;
}

bool DbClientApp::perform_dialog_action(std::string_view id, const SemanticArg& arg) {
    DialogActionResult result = connection_dialog.perform_semantic_action(id, arg);
    if (result.outcome) apply_dialog_outcome(*result.outcome);
    return result.handled;
}

void DbClientApp::apply_dialog_outcome(const DialogOutcome& outcome) {
    if (const auto* save = std::get_if<SaveConnection>(&outcome)) workspace.save_connection(save->profile);
    layout_dirty = true;
}

void DbClientApp::apply_confirm_choice(ConfirmChoice choice) {
    if (choice == ConfirmChoice::Run) workspace.confirm_pending();
    else workspace.cancel_pending();
}

void DbClientApp::paint_modal_panels(PaintContext& cx) {
    if (workspace.pending_confirmation) {
        confirmation.paint(cx.scene, cx.text, cx.theme, regions.bounds, *workspace.pending_confirmation,
                           confirmation_connection_line(session().active_connection()), pointer.pointer);
    } else {
        confirmation.forget();
    }
    connection_dialog.paint(cx.scene, cx.text, cx.theme, regions.bounds);
}

std::optional<AccessNode> DbClientApp::confirmation_accessibility() const {
    if (!workspace.pending_confirmation) return std::nullopt;
    return confirmation.accessibility(*workspace.pending_confirmation,
                                      confirmation_connection_line(session().active_connection()));
}

}  // namespace dbc
