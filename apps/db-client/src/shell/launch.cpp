/*
 * Builds the launch configuration handed to the toolkit and the workspace the window starts with.
 * The setup hook stores the App in a shared pointer that the factory lambdas read later, registers
 * the actions and sets the title, so the factories depend on setup having run first. With
 * arguments, choose_start_state builds either an empty workspace or the demonstration one, which
 * environment lookups adjust and at most one of the status, connect or confirm options changes.
 * The sidebar start state is then set from the requested or default width.
 */
#include "shell/launch.h"

#include "actions/register_actions.h"
#include "kesu_ui/persist.h"
#include "session/demo_session.h"

namespace dbc {

using namespace kesu_ui;

namespace {

constexpr std::string_view kConfirmStartSql = "DROP TABLE albums;";
constexpr std::string_view kConfirmEnvSql = "DELETE FROM tracks";

}  // namespace

std::unique_ptr<DbClientApp> build_empty_workspace(App& app) {
    return std::make_unique<DbClientApp>(Session::start(), app.document(), app.dispatcher(), false);
}

std::unique_ptr<DbClientApp> build_demo_workspace(App& app, const EnvLookup& env) {
    Session session = build_demo_session();
    apply_demo_selection_env(session, env);
    auto workspace = std::make_unique<DbClientApp>(std::move(session), app.document(), app.dispatcher(), true);
    if (env("DB_CLIENT_MODAL")) workspace->request_connection_dialog();
    apply_demo_error_env(workspace->session(), env);
    // A later --confirm option replaces this statement with its own.
    if (env("DB_CLIENT_CONFIRM")) workspace->workspace.pending_confirmation = std::string(kConfirmEnvSql);
    return workspace;
}

std::unique_ptr<DbClientApp> choose_start_state(const launch::LaunchArgs& args, App& app, const EnvLookup& env) {
    // The width comes from the arguments or the default size; here it only decides the sidebar
    // start state.
    const double width = args.width().value_or(kDefaultWidth);
    std::unique_ptr<DbClientApp> workspace;
    // --empty wins over the others. Among the rest only the first in this else-if chain applies;
    // e.g. --connect with --confirm opens only the dialog.
    if (args.has("--empty")) {
        workspace = build_empty_workspace(app);
    } else {
        workspace = build_demo_workspace(app, env);
        if (args.has("--status")) {
            workspace->pill.pinned = true;
            // Pinning the pill and poking its bubble shows the status pill from the first frame.
            workspace->pill.bubble.poke(Clock::now(), workspace->pill.text);
        } else if (args.has("--connect")) {
            workspace->request_connection_dialog();
        } else if (args.has("--confirm")) {
            workspace->workspace.pending_confirmation = std::string(kConfirmStartSql);
        }
    }
    workspace->apply_start_sidebar(width);
    return workspace;
}

launch::LaunchConfig make_launch_config() {
    // The factories need the App, which exists only once the toolkit runs the setup hook.
    auto host = std::make_shared<App*>(nullptr);
    launch::LaunchConfig config;
    config.application_id = std::string(kLaunchApplicationId);
    config.options = {"--empty", "--status", "--connect", "--confirm"};
    config.window_title = std::string(kWindowTitle);
    config.setup = [host](App& app) {
        *host = &app;
        register_actions(app.dispatcher());
        app.set_window_title(std::string(kWindowTitle));
    };
    config.make_workspace = [host]() -> WidgetPtr { return build_empty_workspace(**host); };
    config.make_workspace_from_args = [host](const launch::LaunchArgs& args) -> WidgetPtr {
        return choose_start_state(args, **host);
    };
    config.default_size = {kDefaultWidth, kDefaultHeight};
    config.failure_exit_code = [] { return 1; };
    config.open_document = persist::open;
    // A problem with the workspace folder (a damaged file, changes held back) is shown in
    // the status line; it has already gone to standard error.
    config.workspace_warning = [](App& app, const std::string& warning) {
        // Acts only when the root widget is this workspace; request_frame makes the new status
        // line appear.
        if (auto* workspace = dynamic_cast<DbClientApp*>(app.root())) {
            workspace->session().status = StatusError{"Workspace folder: " + warning};
            app.request_frame();
        }
    };
    config.flags = launch::LaunchFlags::from_bytes({1, 0, 1, 1});
    return config;
}

}  // namespace dbc
