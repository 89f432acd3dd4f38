#pragma once
// Process entry for a kesu_ui program: hand a LaunchConfig to run_or_exit, which owns the
// event loop and exits the process when the window closes.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kesu_ui/app.h"
#include "kesu_ui/geometry.h"
#include "kesu_ui/launch_args.h"
#include "kesu_ui/widget.h"

namespace mergedoc {
class Document;
template <class T>
class Result;
}

namespace kesu_ui::persist {
struct OpenOptions;
class PersistedDocument;
}

namespace kesu_ui::launch {

using kesu_ui::App;

using DocumentOpener =
    std::function<mergedoc::Result<std::unique_ptr<persist::PersistedDocument>>(const persist::OpenOptions&)>;

// The four launch flags, in the order programs pass them as bytes.
struct LaunchFlags {
    bool persist_document = true;   // open the shared document through `open_document`
    bool start_maximized = false;
    bool allow_automation = true;   // accept --automation
    bool allow_screenshot = true;   // accept --screenshot
    static LaunchFlags from_bytes(std::array<std::uint8_t, 4> bytes) {
        return {bytes[0] != 0, bytes[1] != 0, bytes[2] != 0, bytes[3] != 0};
    }
};

struct LaunchConfig {
    std::string application_id;
    std::vector<std::string> options;              // the program's own recognised flags
    std::function<WidgetPtr()> make_workspace;                         // plain factory
    std::function<WidgetPtr(const LaunchArgs&)> make_workspace_from_args;  // preferred when set
    std::function<void(App&)> setup;               // actions registered, title set
    std::string window_title;                      // before setup changes it
    Size default_size{1280, 800};
    // The process exit code when start-up fails (document cannot be opened, bad options).
    std::function<int()> failure_exit_code;
    DocumentOpener open_document;                  // none: an in-memory document
    // Each problem with the workspace folder (a damaged file, changes held back), once,
    // after it went to standard error and once the workspace widget is the root: the
    // program shows it, e.g. in its status line.
    std::function<void(App&, const std::string&)> workspace_warning;
    LaunchFlags flags;
};

// Runs the application and exits the process with its exit code.
[[noreturn]] void run_or_exit(LaunchConfig config, int argc, char** argv);
// The same with the process's own command line.
[[noreturn]] void run_or_exit(LaunchConfig config);
// The same, returning the exit code (tests, embedding).
int run(LaunchConfig config, int argc, char** argv);

}  // namespace kesu_ui::launch
