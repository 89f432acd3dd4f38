/*
 * Keeps named automation commands and builds the standard reply objects.
 */
#include "kesu_ui/automation.h"

namespace kesu_ui {

// Adding a name that already exists replaces its command.
void AutomationRegistry::add(std::string name, AutomationCommand command) { commands_[std::move(name)] = std::move(command); }

const AutomationCommand* AutomationRegistry::find(const std::string& name) const {
    auto it = commands_.find(name);
    return it == commands_.end() ? nullptr : &it->second;
}

std::vector<std::string> AutomationRegistry::names() const {
    std::vector<std::string> out;
    for (const auto& [name, _] : commands_) out.push_back(name);
    return out;
}

nlohmann::json automation_ok(nlohmann::json fields) {
    // A non-object argument is discarded, so automation_ok() gives just {"ok": true}.
    if (!fields.is_object()) fields = nlohmann::json::object();
    fields["ok"] = true;
    return fields;
}

nlohmann::json automation_error(const std::string& message) { return {{"ok", false}, {"error", message}}; }

}  // namespace kesu_ui
