#pragma once
// Addresses of the test servers, as exported by scripts/test-servers.sh.
// When CI is set a missing server is a failure, never a skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "model/connection_profile.h"

namespace dbc::test {

struct ServerEnv {
    std::string host, port, user, password, database;
};

inline std::optional<ServerEnv> server_env(const char* prefix) {
    auto get = [&](const char* name) -> std::optional<std::string> {
        std::string key = std::string(prefix) + name;
        const char* value = std::getenv(key.c_str());
        if (!value) return std::nullopt;
        return std::string(value);
    };
    auto host = get("HOST"), port = get("PORT"), user = get("USER"), password = get("PASSWORD"), database = get("DATABASE");
    if (!host || !port || !user || !password || !database) {
        if (std::getenv("CI")) ADD_FAILURE() << prefix << "* is not set although CI is: the test server is missing";
        return std::nullopt;
    }
    return ServerEnv{*host, *port, *user, *password, *database};
}

// Points connection settings at a test server; the password travels apart, as in the program.
inline void aim_at_server(ConnectionSettings& settings, const ServerEnv& env) {
    settings.host = env.host;
    settings.port = static_cast<std::uint16_t>(std::stoi(env.port));
    settings.user = env.user;
    settings.database = env.database;
}

inline std::optional<ServerEnv> postgres_env() { return server_env("DBC_TEST_PG_"); }
inline std::optional<ServerEnv> mysql_env() { return server_env("DBC_TEST_MYSQL_"); }

}  // namespace dbc::test
