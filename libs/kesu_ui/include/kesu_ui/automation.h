#pragma once
// The automation channel (--automation): JSON requests, one per line on standard input,
// each answered by one JSON line on standard output. Commands live in a registry so that
// other parts of the toolkit and the program can add their own. See AUTOMATION.md.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kesu_ui {

class App;

// Sends the answer to a request. Call exactly once; later calls are ignored. A command may
// keep it and answer on a later frame (for example once the window is idle).
using AutomationRespond = std::function<void(nlohmann::json answer)>;
using AutomationCommand = std::function<void(const nlohmann::json& request, App& app, AutomationRespond respond)>;

class AutomationRegistry {
public:
    // Replaces a command of the same name.
    void add(std::string name, AutomationCommand command);
    const AutomationCommand* find(const std::string& name) const;
    std::vector<std::string> names() const;

private:
    std::map<std::string, AutomationCommand> commands_;
};

// Answer shapes shared by every command.
nlohmann::json automation_ok(nlohmann::json fields = nlohmann::json::object());
nlohmann::json automation_error(const std::string& message);

}  // namespace kesu_ui
