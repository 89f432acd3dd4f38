#pragma once
// The connections the demonstration workspace lists, and the statement it runs first.
#include <string_view>

#include "model/connection_profile.h"

namespace dbc {

extern const std::string_view kSampleQuery;

// "Sample · chinook": the built-in in-memory database, connected from the start.
ConnectionProfile sample_connection();
// "Analytics · prod" and "Shop · staging": listed beside it, never connected on their own.
ConnectionProfile analytics_sample_profile();
ConnectionProfile shop_sample_profile();

}  // namespace dbc
