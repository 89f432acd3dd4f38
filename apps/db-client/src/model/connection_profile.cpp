/*
 * Builds new profiles with the engine's defaults. It turns a profile into a connect request by
 * copying the shared settings, then adding the session-held password and the builtin flag as
 * `sample`.
 */
#include "model/connection_profile.h"

namespace dbc {

ConnectionProfile make_profile(EngineKind engine, std::string name) {
    ConnectionProfile profile;
    profile.id = Uuid::random_v4();
    profile.name = std::move(name);
    profile.engine = engine;
    profile.host = "localhost";
    profile.port = engine_default_port(engine);
    return profile;
}

ConnectRequest make_connect_request(const ConnectionProfile& profile, std::string password) {
    ConnectRequest request;
    static_cast<ConnectionSettings&>(request) = profile;
    request.password = std::move(password);
    request.sample = profile.builtin;
    return request;
}

}  // namespace dbc
