/*
 * Builds the startup session by making the same calls the UI would, draining the worker after each
 * so every answer is applied before the next step. Environment variables are read through an
 * EnvLookup parameter that defaults to the process environment.
 */
#include "session/demo_session.h"

#include <cstdlib>

#include "session/sample_profiles.h"

namespace dbc {

Session build_demo_session() {
    Session session = Session::start();
    session.connections.push_back(sample_connection());
    session.active = session.connections.size() - 1;
    session.connect();
    // Draining here applies the connect answer before the sample query is sent.
    session.drain();
    session.run_query(std::string(kSampleQuery));
    session.drain();
    // The two server profiles are added after the drains and are never connected here.
    session.connections.push_back(analytics_sample_profile());
    session.connections.push_back(shop_sample_profile());
    return session;
}

std::optional<std::string> read_process_env(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

void apply_demo_selection_env(Session& session, const EnvLookup& env) {
    if (auto table = env("DB_CLIENT_TABLE")) {
        if (auto found = find_relation_by_name(session.catalog, *table))
            session.browse(std::move(found->schema), std::move(found->relation));
    }
    if (auto tab = env("DB_CLIENT_TAB")) {
        if (*tab == "data") {
            session.tab = ResultsTab::Data;
            session.fetch_page();
        } else if (*tab == "structure") {
            session.tab = ResultsTab::Structure;
        } else {
            session.tab = ResultsTab::Query;
        }
    }
    // Waits for the page requests sent above, so the page is in place when the workspace is built.
    session.drain();
}

void apply_demo_error_env(Session& session, const EnvLookup& env) {
    if (env("DB_CLIENT_ERROR")) session.status = StatusError{kDemoErrorMessage};
}

}  // namespace dbc
