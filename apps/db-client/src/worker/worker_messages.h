#pragma once
// The messages between the UI thread and the "db-worker" thread. Every text is owned
// by its message; engine errors cross as display text only.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "model/catalog.h"
#include "model/connection_profile.h"
#include "model/expected.h"
#include "model/query_result.h"
#include "model/uuid.h"

namespace dbc {

// A statement's outcome: a result or the engine's error text.
using StatementOutcome = Expected<QueryResult>;

namespace command {

struct Connect {
    ConnectRequest request;
};

struct RunStatement {
    std::string sql;
    Uuid connection_id;
    std::uint64_t generation = 0;
};

struct FetchPage {
    std::string schema;
    std::string table;
    Uuid connection_id;
    std::uint64_t limit = 0;
    std::uint64_t offset = 0;
};

struct Shutdown {};

}  // namespace command

using WorkerCommand = std::variant<command::Connect, command::RunStatement, command::FetchPage, command::Shutdown>;

namespace event {

struct TablePage {
    StatementOutcome outcome;
    std::string schema;
    std::string table;
    Uuid connection_id;
    std::uint64_t offset = 0;
};

struct Connected {
    std::string name;
    Catalog catalog;
    Uuid connection_id;
};

struct ConnectFailed {
    std::string name;
    std::string error;
    Uuid connection_id;
};

struct QueryFinished {
    StatementOutcome outcome;
    std::optional<Catalog> catalog;  // refreshed after a statement without a column set
    Uuid connection_id;
    std::uint64_t generation = 0;
};

}  // namespace event

using WorkerEvent = std::variant<event::TablePage, event::Connected, event::ConnectFailed, event::QueryFinished>;

}  // namespace dbc
