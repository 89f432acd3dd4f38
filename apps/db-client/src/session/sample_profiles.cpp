/*
 * Supplies the demonstration's sample statement and three connection profiles. Each profile is
 * built by make_profile and then filled in; only the first is built-in and marked connected.
 */
#include "session/sample_profiles.h"

namespace dbc {

const std::string_view kSampleQuery =
    "SELECT al.title AS album, ar.name AS artist, al.rating, al.release_date\n"
    "FROM albums al\n"
    "JOIN artists ar ON ar.artist_id = al.artist_id\n"
    "ORDER BY al.rating DESC;";

ConnectionProfile sample_connection() {
    ConnectionProfile profile = make_profile(EngineKind::SQLite, "Sample \u00B7 chinook");
    // The built-in profile has no host: it opens an in-memory SQLite database and is marked
    // connected before any worker answer arrives.
    profile.host.clear();
    profile.file_path = ":memory:";
    profile.database = "main";
    profile.builtin = true;
    profile.connected = true;
    return profile;
}

ConnectionProfile analytics_sample_profile() {
    ConnectionProfile profile = make_profile(EngineKind::PostgreSQL, "Analytics \u00B7 prod");
    profile.host = "analytics.example.internal";
    profile.database = "analytics";
    profile.user = "reader";
    return profile;
}

ConnectionProfile shop_sample_profile() {
    ConnectionProfile profile = make_profile(EngineKind::MySQL, "Shop \u00B7 staging");
    profile.host = "shop-staging.example.internal";
    profile.database = "shop";
    profile.user = "app";
    return profile;
}

}  // namespace dbc
