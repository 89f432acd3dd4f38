#pragma once

namespace dbc {

// The built-in music-store database: its schema, then its rows.
extern const char* const kSampleSchemaScript;
extern const char* const kSampleContentsScript;

}  // namespace dbc
