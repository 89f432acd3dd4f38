// The texts of the confirmation panel: the statement's preview and the connection line.
#include <fmt/format.h>

#include "actions/resource_index.h"
#include "dialogs/confirmation_panel.h"
#include "dialogs/text_lines.h"

namespace dbc {

std::string_view confirmation_preview(std::string_view sql) {
    return first_characters(sql, kConfirmationPreviewChars);
}

std::string confirmation_connection_line(const ConnectionProfile* active) {
    if (!active) return "No active connection";
    return fmt::format("Connection: {} \u00B7 {}", active->name, location_text(*active));
}

std::optional<ConfirmChoice> confirmation_action(std::string_view id) {
    if (id == "db.confirmation.run") return ConfirmChoice::Run;
    if (id == "db.confirmation.cancel") return ConfirmChoice::Cancel;
    return std::nullopt;
}

}  // namespace dbc
