#pragma once
// The session the program starts in by default: the built-in sample connected, the
// sample query run, two server connections listed beside it.
#include <functional>
#include <optional>
#include <string>

#include "session/session.h"

namespace dbc {

Session build_demo_session();

// Reads one environment variable; nothing when it is unset or not valid UTF-8.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> read_process_env(const char* name);

// DB_CLIENT_TABLE selects a relation by name and requests its first page; DB_CLIENT_TAB
// picks the tab ("data" also requests the selected relation's page); then waits for
// every answer. Runs before the workspace is built.
void apply_demo_selection_env(Session& session, const EnvLookup& env = read_process_env);

inline constexpr const char* kDemoErrorMessage = "Connection refused \u2014 retry when the server is reachable";
// DB_CLIENT_ERROR puts an error status in place. Runs once the workspace is built.
void apply_demo_error_env(Session& session, const EnvLookup& env = read_process_env);

}  // namespace dbc
