#pragma once
#include <cstdint>

#include "model/uuid.h"

namespace dbc {

// Names one statement: the connection it runs on and the session's query generation.
struct QueryIdentity {
    Uuid connection_id;
    std::uint64_t generation = 0;
    bool operator==(const QueryIdentity&) const = default;
};

}  // namespace dbc
