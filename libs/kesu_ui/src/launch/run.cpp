#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>
#include <iostream>

#include <QApplication>
#include <QTimer>

#include "../access/bridge.h"
#include "../automation/automation_channel.h"
#include "host_window.h"
#include "kesu_ui/launch.h"
#include "kesu_ui/palette/install.h"
#include "kesu_ui/persist.h"
#include "mergedoc/document.h"

namespace kesu_ui::launch {
namespace {

constexpr int screenshot_timeout_ms = 30000;

int failure_code(const LaunchConfig& config) { return config.failure_exit_code ? config.failure_exit_code() : 1; }

bool has_flag(int argc, char** argv, std::string_view flag) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]).substr(0, flag.size()) == flag) return true;
    return false;
}

// Screenshots and automation work without a display: use the offscreen platform unless the
// caller chose one or a display is there.
void choose_platform(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) return;
    if (has_flag(argc, argv, "--screenshot") || has_flag(argc, argv, "--automation")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

// A local X display ":N" (or ":N.S") is served through its socket; without the socket the
// platform plugin would abort. Remote displays are taken on trust.
bool x_display_reachable(std::string_view display) {
    if (display.empty()) return false;
    if (display.front() != ':') return true;
    std::string_view number = display.substr(1);
    number = number.substr(0, number.find('.'));
    return std::filesystem::exists("/tmp/.X11-unix/X" + std::string(number));
}

// Why a window cannot open here, or nothing when it can (or no window is needed).
std::optional<std::string> missing_display(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") || std::getenv("WAYLAND_DISPLAY")) return std::nullopt;
    if (has_flag(argc, argv, "--screenshot") || has_flag(argc, argv, "--automation")) return std::nullopt;
    const char* display = std::getenv("DISPLAY");
    if (display && x_display_reachable(display)) return std::nullopt;
    const std::string program = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "the program";
    const std::string why = display && *display ? "the display " + std::string(display) + " cannot be reached"
                                                : "no display is set (DISPLAY and WAYLAND_DISPLAY are empty)";
    return program + ": cannot open a window: " + why + "; run with --screenshot out.png to get a picture instead";
}

std::vector<std::string> own_arguments() {
    std::vector<std::string> out;
    const QStringList all = QCoreApplication::arguments();  // Qt's own options already taken out
    for (qsizetype i = 1; i < all.size(); ++i) out.push_back(all[i].toStdString());
    return out;
}

// The shared document: the persisted one when the program names an opener, else in memory.
struct OpenedDocument {
    std::unique_ptr<persist::PersistedDocument> persisted;
    std::unique_ptr<mergedoc::Document> memory;
    mergedoc::Document& doc() { return persisted ? persisted->doc() : *memory; }
};

std::optional<OpenedDocument> open_document(const LaunchConfig& config, const LaunchArgs& args, std::string& error) {
    OpenedDocument out;
    if (!config.flags.persist_document || !config.open_document) {
        out.memory = std::make_unique<mergedoc::Document>();
        return out;
    }
    persist::OpenOptions options;
    if (args.workspace) options.folder = *args.workspace;
    if (!config.application_id.empty()) options.application_id = config.application_id;
    auto opened = config.open_document(options);
    if (!opened.ok()) {
        error = opened.error().message;
        return std::nullopt;
    }
    out.persisted = std::move(opened.value());
    return out;
}

// Problems met in the workspace folder go to standard error and to the program, once each.
void report_workspace_warnings(persist::PersistedDocument& persisted, const LaunchConfig& config, App& app) {
    for (const std::string& warning : persisted.take_warnings()) {
        std::cerr << "workspace: " << warning << "\n";
        if (config.workspace_warning) config.workspace_warning(app, warning);
    }
}

}  // namespace

int run(LaunchConfig config, int argc, char** argv) {
    choose_platform(argc, argv);
    if (auto why = missing_display(argc, argv)) {
        std::cerr << *why << "\n";
        return failure_code(config);
    }
    QApplication qapp(argc, argv);
    if (!config.application_id.empty()) {
        QCoreApplication::setApplicationName(QString::fromStdString(config.application_id));
        QGuiApplication::setDesktopFileName(QString::fromStdString(config.application_id));
    }

    ParsedArgs parsed = parse_launch_args(own_arguments(), config.options);
    if (!parsed.args) {
        std::cerr << parsed.error << "\n";
        return 2;
    }
    LaunchArgs args = std::move(*parsed.args);
    if (args.automation && !config.flags.allow_automation) {
        std::cerr << "--automation is not available in this program\n";
        return 2;
    }
    if (args.screenshot && !config.flags.allow_screenshot) {
        std::cerr << "--screenshot is not available in this program\n";
        return 2;
    }

    std::string error;
    auto document = open_document(config, args, error);
    if (!document) {
        std::cerr << "cannot open the workspace: " << error << "\n";
        return failure_code(config);
    }

    int exit_code = 0;
    {
        App app(document->doc(), args, config.application_id);
        app.set_window_title(config.window_title);
        DocumentHooks hooks;
        if (auto* persisted = document->persisted.get()) {
            hooks.commit = [persisted] { persisted->commit(); };
            hooks.poll_external = [persisted, &config, &app] {
                const bool changed = persisted->poll_external();
                report_workspace_warnings(*persisted, config, app);
                return changed;
            };
            hooks.sync = [persisted, &config, &app] {
                persisted->sync();
                report_workspace_warnings(*persisted, config, app);
            };
        }
        HostWindow window(app, hooks);
        window.setWindowTitle(QString::fromStdString(app.window_title()));
        // The toolkit's commands first, so the program's setup can add to them or replace them.
        register_builtin_automation(app, window);
        if (config.setup) config.setup(app);

        WidgetPtr root = config.make_workspace_from_args ? config.make_workspace_from_args(args)
                         : config.make_workspace         ? config.make_workspace()
                                                         : nullptr;
        if (!root) {
            std::cerr << "the program built no workspace\n";
            return failure_code(config);
        }
        app.set_root(std::move(root));
        // What the open met in the workspace folder, now that the program can show it.
        if (document->persisted) report_workspace_warnings(*document->persisted, config, app);
        // The command palette presents the workspace's searchable resources and actions,
        // unless the program's setup installed its own.
        const auto overlays = app.overlays();
        if (std::none_of(overlays.begin(), overlays.end(), [](Widget* w) { return w->type_name() == "CommandPalette"; }))
            palette::install_command_palette(app);
        AccessibilityBridge bridge(app, window);

        const Size size = args.size.value_or(config.default_size);
        window.resize(int(size.width), int(size.height));
        if (config.flags.start_maximized && !args.size && !args.screenshot) window.showMaximized();
        else window.show();

        if (args.screenshot) {
            const std::string path = *args.screenshot;
            auto done = std::make_shared<bool>(false);
            auto write = [&app, &window, path, done](bool settled) {
                if (*done) return;
                *done = true;
                std::string err;
                if (!settled) std::cerr << "screenshot taken before the window settled\n";
                if (!window.save_png(path, err)) {
                    std::cerr << err << "\n";
                    app.quit(1);
                } else {
                    app.quit(0);
                }
                QCoreApplication::exit(*app.quit_requested());
            };
            window.on_frame([&window, write] {
                if (window.idle()) write(true);
            });
            QTimer::singleShot(screenshot_timeout_ms, &window, [write] { write(false); });
        }
        // The first frame runs before any request is read: widgets bind to the document and
        // lay themselves out in their first update.
        window.run_frame();
        std::unique_ptr<AutomationChannel> automation;
        if (args.automation) automation = std::make_unique<AutomationChannel>(app, window);

        exit_code = QApplication::exec();
        if (auto code = app.quit_requested()) exit_code = *code;
        if (document->persisted) {
            if (document->doc().pending_ops() > 0) document->persisted->commit();
            document->persisted->flush();  // everything on disk before the process ends
        }
    }
    return exit_code;
}

void run_or_exit(LaunchConfig config, int argc, char** argv) { std::exit(run(std::move(config), argc, argv)); }

void run_or_exit(LaunchConfig config) {
    // The process's own command line, as the kernel holds it.
    static std::vector<std::string> words;
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    for (std::string word; std::getline(cmdline, word, '\0');) words.push_back(word);
    if (words.empty()) words.push_back("kesu-app");
    static std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int argc = int(words.size());
    std::exit(run(std::move(config), argc, argv.data()));
}

}  // namespace kesu_ui::launch
