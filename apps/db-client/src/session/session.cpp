/*
 * Drives one client session. Each action updates local state, sets the status and sends a command
 * to the background worker; poll or drain later feeds the worker's events back through apply.
 * Statements are named by connection id plus a rising generation, held in running and cancelling.
 * apply drops answers for a connection that is no longer active, and pages whose relation or
 * offset no longer match. Passwords live in the passwords map, keyed by connection id, and are
 * copied into profiles when a connect is requested or the list is synced.
 */
#include "session/session.h"

#include <limits>

#include <fmt/format.h>

#include "model/overloaded.h"

namespace dbc {

Session Session::start() {
    Session session;
    session.worker = WorkerHandle::start();
    return session;
}

const ConnectionProfile* Session::active_connection() const {
    return active < connections.size() ? &connections[active] : nullptr;
}

ConnectionProfile* Session::active_connection() { return active < connections.size() ? &connections[active] : nullptr; }

bool Session::is_active(const Uuid& connection_id) const {
    const auto* profile = active_connection();
    return profile && profile->id == connection_id;
}

void Session::replace_catalog(Catalog new_catalog) {
    catalog = std::move(new_catalog);
    selected_relation.reset();
    // An empty catalog leaves no relation selected. Otherwise the first table, not view, of the
    // first schema is chosen, or none if that schema holds only views.
    if (catalog.schemas.empty()) return;
    const auto& first = catalog.schemas.front();
    for (const auto& relation : first.relations) {
        if (!relation.is_view) {
            selected_relation = RelationRef{first.name, relation.name};
            return;
        }
    }
}

void Session::connect() {
    const auto* profile = active_connection();
    if (!profile) {
        connected = false;
        replace_catalog({});
        return;
    }
    auto stored = passwords.find(profile->id);
    // A stored password takes precedence over the one in the profile.
    auto request = make_connect_request(*profile, stored != passwords.end() ? stored->second : profile->password);
    connected = false;
    running.reset();
    cancelling.reset();
    connecting = profile->id;
    // Results, page and catalog of the previous connection are cleared, so nothing stale shows
    // while connecting.
    query_result.reset();
    table_page.reset();
    replace_catalog({});
    status = StatusWorking{fmt::format("Connecting to {}\u2026", profile->name)};
    worker.send(command::Connect{std::move(request)});
}

void Session::run_query(std::string sql) {
    const auto* profile = active_connection();
    if (!profile) {
        status = StatusError{"No live connection"};
        return;
    }
    status = StatusWorking{"Running\u2026"};
    if (running) {
        status = StatusError{"A query is already running"};
        return;
    }
    // Generations start at 1 because the increment comes first, so 0 never names a statement and
    // cancel can use it for a pending connect.
    if (next_generation == std::numeric_limits<std::uint64_t>::max()) {
        status = StatusError{"Query identity space exhausted; restart Database Client"};
        return;
    }
    ++next_generation;
    running = QueryIdentity{profile->id, next_generation};
    last_sql = sql;
    // The text is parked by generation until the matching QueryFinished takes it for the history.
    sql_in_flight[next_generation] = sql;
    worker.send(command::RunStatement{std::move(sql), profile->id, next_generation});
}

bool Session::cancel() {
    // With no statement running, cancel targets the pending connect as generation 0.
    if (!running && connecting) return worker.cancel(QueryIdentity{*connecting, 0});
    if (!running) return false;
    // cancelling is set only if the worker accepted the cancel, so a refused cancel leaves the
    // status untouched.
    if (!worker.cancel(*running)) return false;
    cancelling = running;
    status = StatusWorking{"Cancelling query\u2026"};
    return true;
}

void Session::browse(std::string schema, std::string relation) {
    selected_relation = RelationRef{std::move(schema), std::move(relation)};
    page_offset = 0;
    fetch_page();
}

void Session::fetch_page() {
    const auto* profile = active_connection();
    if (!selected_relation || !profile) return;
    worker.send(command::FetchPage{selected_relation->schema, selected_relation->relation, profile->id, page_size,
                                   page_offset});
}

std::string Session::take_sql_in_flight(std::uint64_t generation) {
    auto found = sql_in_flight.find(generation);
    if (found == sql_in_flight.end()) return {};
    std::string sql = std::move(found->second);
    sql_in_flight.erase(found);
    return sql;
}

void Session::poll() {
    for (auto& event : worker.poll()) apply(std::move(event));
}

// drain is the waiting counterpart of poll; the demo setup relies on it to apply every answer
// before going on.
void Session::drain() {
    for (auto& event : worker.drain()) apply(std::move(event));
}

void Session::apply(WorkerEvent event) {
    std::visit(
        Overloaded{
            [&](event::Connected& connected_event) {
                if (connecting == connected_event.connection_id) connecting.reset();
                // connecting is cleared for any connection, but the rest applies only if that
                // connection is still active.
                if (!is_active(connected_event.connection_id)) return;
                connected = true;
                replace_catalog(std::move(connected_event.catalog));
                auto* profile = active_connection();
                profile->connected = true;
                if (profile->builtin)
                    status = StatusIdle{};
                else
                    status = StatusInfo{fmt::format("Connected to {}", connected_event.name)};
            },
            [&](event::ConnectFailed& failed) {
                if (connecting == failed.connection_id) connecting.reset();
                if (!is_active(failed.connection_id)) return;
                connected = false;
                replace_catalog({});
                active_connection()->connected = false;
                status = StatusError{std::move(failed.error)};
            },
            [&](event::QueryFinished& finished) {
                QueryIdentity identity{finished.connection_id, finished.generation};
                // Taken before any early return, so the parked text is erased on every path.
                std::string sql = take_sql_in_flight(finished.generation);
                bool for_active = is_active(finished.connection_id);
                if (cancelling == identity) {
                    // A cancelled statement's answer is discarded, whatever it says. A
                    // refreshed catalog still describes the database as it now is (the
                    // statement may have finished before the cancel reached it).
                    cancelling.reset();
                    if (running == identity) {
                        running.reset();
                        if (for_active) status = StatusIdle{};
                    }
                    if (for_active && finished.catalog) catalog = std::move(*finished.catalog);
                    return;
                }
                if (running == identity) running.reset();
                if (!for_active) return;
                if (!finished.outcome) {
                    status = StatusError{finished.outcome.error()};
                } else {
                    status = StatusInfo{summary(finished.outcome.value())};
                    query_result = std::move(finished.outcome).value();
                    ++result_generation;
                    // last_sql is cleared only when no later statement has been started since this
                    // one.
                    if (finished.generation == next_generation) last_sql.clear();
                    // The entry records result_generation, the counter bumped just above, rather
                    // than the statement's own generation.
                    history.append(HistoryEntry{std::move(sql), status_message(status), finished.connection_id,
                                                result_generation});
                }
                if (finished.catalog) catalog = std::move(*finished.catalog);
            },
            [&](event::TablePage& page) {
                if (!is_active(page.connection_id) || !selected_relation) return;
                if (selected_relation->schema != page.schema || selected_relation->relation != page.table) return;
                // A page for an earlier offset is dropped: if page_offset has moved to 50 before
                // the page at 0 arrives, that page is discarded.
                if (page.offset != page_offset) return;
                if (!page.outcome) {
                    status = StatusError{page.outcome.error()};
                    return;
                }
                table_page = std::move(page.outcome).value();
                ++page_generation;
            },
        },
        event);
}

void Session::sync_connections(std::vector<ConnectionProfile> profiles) {
    for (auto& profile : profiles) {
        auto stored = passwords.find(profile.id);
        if (stored != passwords.end()) profile.password = stored->second;
    }
    // Passwords for ids no longer in the list are forgotten.
    std::erase_if(passwords, [&](const auto& entry) {
        for (const auto& profile : profiles)
            if (profile.id == entry.first) return false;
        return true;
    });
    std::optional<Uuid> active_id;
    if (const auto* profile = active_connection()) active_id = profile->id;
    connections = std::move(profiles);
    if (active_id) {
        for (std::size_t i = 0; i < connections.size(); ++i) {
            if (connections[i].id == *active_id) {
                active = i;
                // The worker still holds this connection open: keep its dot lit.
                connections[i].connected = connected;
                return;
            }
        }
    }
    // The active profile is gone: the first entry becomes active without a connect request, and
    // results, page and catalog are cleared.
    active = 0;
    connected = false;
    query_result.reset();
    table_page.reset();
    replace_catalog({});
}

void Session::add_connection(ConnectionProfile profile) {
    // The password moves into the map and the profile keeps an empty one; an empty password erases
    // any stored entry.
    store_password(profile.id, std::exchange(profile.password, {}));
    connections.push_back(std::move(profile));
    active = connections.size() - 1;
    connect();
}

void Session::store_password(const Uuid& connection_id, std::string password) {
    if (password.empty())
        passwords.erase(connection_id);
    else
        passwords[connection_id] = std::move(password);
}

std::string Session::status_line_text() const {
    std::string left = "No connection";
    if (const auto* profile = active_connection())
        left = fmt::format("{}  \u00B7  {}  \u00B7  {} tables", engine_label(profile->engine), profile->name,
                           table_count(catalog));
    return fmt::format("{}  \u00B7  {}", left, status_word(status));
}

}  // namespace dbc
