#pragma once
#include <cstdint>
#include <string>

#include "model/engine_kind.h"
#include "model/uuid.h"

namespace dbc {

// Where and as whom to connect: the fields a saved connection and a connect request share.
// The password lives in memory only.
struct ConnectionSettings {
    Uuid id;
    std::string name;
    EngineKind engine = EngineKind::PostgreSQL;
    std::string host;
    std::uint16_t port = 0;
    std::string database;
    std::string user;
    std::string file_path;
    std::string password;
};

// One saved connection as the session holds it.
struct ConnectionProfile : ConnectionSettings {
    bool builtin = false;    // the built-in sample; it has no remove button
    bool connected = false;  // session flag, never stored
};

// A fresh profile with the engine's defaults: host "localhost", its default port, empty texts.
ConnectionProfile make_profile(EngineKind engine, std::string name);

// What the worker needs to open a connection: the profile's settings with the password
// filled in from the session's in-memory store.
struct ConnectRequest : ConnectionSettings {
    bool sample = false;  // open the built-in sample database whatever the engine
};

ConnectRequest make_connect_request(const ConnectionProfile& profile, std::string password);

}  // namespace dbc
