#pragma once
// How the program starts: the launch configuration handed to the toolkit, the start-state
// chooser (command-line options), and the two workspace builders.
#include <memory>

#include "kesu_ui/launch.h"
#include "session/demo_session.h"
#include "shell/db_client_app.h"

namespace dbc {

inline constexpr std::string_view kLaunchApplicationId = "so.kesu.db-client";
inline constexpr std::string_view kWindowTitle = "Database Client";

// A fresh session around an empty workspace; the connection list comes from the document.
std::unique_ptr<DbClientApp> build_empty_workspace(kesu_ui::App& app);
// The demonstration workspace with the environment's adjustments (DB_CLIENT_TABLE,
// DB_CLIENT_TAB, DB_CLIENT_MODAL, DB_CLIENT_ERROR, DB_CLIENT_CONFIRM).
std::unique_ptr<DbClientApp> build_demo_workspace(kesu_ui::App& app, const EnvLookup& env = read_process_env);
// The first of "--empty", "--status", "--connect", "--confirm" decides; none means the
// demonstration workspace. The sidebar starts shown from 820 wide, hidden below.
std::unique_ptr<DbClientApp> choose_start_state(const kesu_ui::launch::LaunchArgs& args, kesu_ui::App& app,
                                                const EnvLookup& env = read_process_env);

kesu_ui::launch::LaunchConfig make_launch_config();

}  // namespace dbc
