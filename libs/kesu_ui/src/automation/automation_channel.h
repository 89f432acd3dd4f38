#pragma once
// Reads automation requests from standard input (one JSON object per line) on the UI thread,
// runs them one at a time through the App's command registry, and writes one JSON answer per
// request to standard output.

#include <deque>
#include <memory>
#include <string>

#include <QObject>
#include <QSocketNotifier>

#include "kesu_ui/app.h"
#include "automation_request.h"

namespace kesu_ui {

class HostWindow;

class AutomationChannel {
public:
    AutomationChannel(App& app, HostWindow& window, int input_fd = 0);
    ~AutomationChannel();

private:
    void read_input();
    void run_next();
    void answer(const nlohmann::json& request, nlohmann::json reply);

    App& app_;
    HostWindow& window_;
    int fd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    AutomationLineReader reader_;
    bool busy_ = false;
    bool input_closed_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The toolkit's own commands: tree, action, key, text, click, move, wheel, wait_idle,
// screenshot, commands, quit.
void register_builtin_automation(App& app, HostWindow& window);

// {id, role, label, description, value, states, bounds, children}
nlohmann::json access_node_json(const AccessNode& node);

}  // namespace kesu_ui
