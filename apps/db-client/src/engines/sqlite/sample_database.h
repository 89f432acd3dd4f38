#pragma once
#include "model/expected.h"
#include "engines/sqlite/sqlite_engine.h"

namespace dbc {

// A fresh in-memory copy of the built-in sample: every open starts from the scripts, so
// whatever a user changed is gone after reconnecting.
Expected<SqliteEngine> open_sample_database();

}  // namespace dbc
