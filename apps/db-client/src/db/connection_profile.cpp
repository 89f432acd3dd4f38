/*
 * Builds new connection profiles with defaults and turns a profile into a connect request. The
 * password comes from the argument rather than from the profile, and the request's sample flag
 * copies the profile's builtin flag.
 */
#include "db/connection_profile.h"

namespace dbc {

ConnectionProfile make_profile(EngineKind engine, std::string name) {
    ConnectionProfile profile;
    // Every profile made here gets a fresh random identifier, so two calls with the same name
    // still give distinct profiles.
    profile.id = Uuid::random_v4();
    profile.name = std::move(name);
    profile.engine = engine;
    profile.host = "localhost";
    profile.port = engine_default_port(engine);
    return profile;
}

ConnectRequest make_connect_request(const ConnectionProfile& profile, std::string password) {
    ConnectRequest request;
    request.id = profile.id;
    request.name = profile.name;
    request.engine = profile.engine;
    request.host = profile.host;
    request.port = profile.port;
    request.database = profile.database;
    request.user = profile.user;
    request.file_path = profile.file_path;
    request.password = std::move(password);
    request.sample = profile.builtin;
    return request;
}

}  // namespace dbc
