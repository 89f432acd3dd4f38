/*
 * Builds a new in-memory SQLite database by running the schema script and then the contents
 * script, returning the first error either produces.
 */
#include "engines/sqlite/sample_database.h"

#include "engines/sqlite/sample_scripts.h"

namespace dbc {

Expected<SqliteEngine> open_sample_database() {
    auto engine = open_sqlite_path(":memory:");
    if (!engine) return engine;
    // The order matters, because the contents script inserts into tables that the schema script
    // creates.
    for (const char* script : {kSampleSchemaScript, kSampleContentsScript}) {
        auto status = run_sqlite_script(engine.value(), script);
        if (!status) return fail(status.error());
    }
    return engine;
}

}  // namespace dbc
