// The dialog as assistive technology and automation see it. The password node is the
// toolkit's masked input node: it never carries the text, nor its length.
#include <fmt/format.h>

#include "dialogs/connection_dialog.h"

namespace dbc {

namespace {

using kesu_ui::AccessNode;
using kesu_ui::Role;

// Both selected and checked follow the same flag, so the current engine reads as chosen whichever
// state a reader looks at. Bounds come from the chips recorded by the last paint; before any paint
// the node has no bounds.
AccessNode engine_option(EngineKind engine, bool selected, const DialogHits& hits) {
    AccessNode node = AccessNode::make(Role::RadioButton, fmt::format("db.modal.engine:{}", engine_serialized(engine)),
                                       std::string(engine_label(engine)));
    node.states.selected = selected;
    node.states.checked = selected;
    for (const EngineHit& hit : hits.engines) {
        if (hit.engine == engine) node.bounds = hit.rect;
    }
    return node;
}

// An empty rectangle, as before the first paint, leaves the button without bounds rather than
// giving it a zero-sized box.
AccessNode button(std::string id, std::string label, const kesu_ui::Rect& rect) {
    AccessNode node = AccessNode::make(Role::Button, std::move(id), std::move(label));
    if (!rect.is_empty()) node.bounds = rect;
    return node;
}

}  // namespace

std::optional<kesu_ui::AccessNode> ConnectionDialog::accessibility() const {
    if (!open_) return std::nullopt;
    std::vector<AccessNode> engines;
    for (EngineKind engine : {EngineKind::SQLite, EngineKind::PostgreSQL, EngineKind::MySQL}) {
        engines.push_back(engine_option(engine, engine == engine_, hits_));
    }
    std::vector<AccessNode> children;
    children.push_back(AccessNode::make(Role::Group, "db.modal.engines", "Database engine").with_children(std::move(engines)));
    // Only the fields the current engine shows get nodes, so switching engine changes the
    // children. Each id is "db.modal.field:" plus the field's key, the same key that
    // field_from_key maps back to a field.
    for (DialogField field : engine_fields(engine_)) {
        const DialogFieldInfo& info = field_info(field);
        children.push_back(input(field).accessibility(fmt::format("db.modal.field:{}", info.key), std::string(info.access_label)));
    }
    children.push_back(button("db.modal.cancel", "Cancel", hits_.cancel));
    children.push_back(button("db.modal.save", "Save connection", hits_.save));

    AccessNode dialog = AccessNode::make(Role::Dialog, "db.modal", "New database connection")
                            .with_description("Enter connection details. Passwords stay on this device.")
                            .with_children(std::move(children));
    // The panel rectangle is empty until the first paint, and then the dialog node carries no
    // bounds.
    if (!hits_.panel.is_empty()) dialog.bounds = hits_.panel;
    return dialog;
}

}  // namespace dbc
