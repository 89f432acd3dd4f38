#pragma once
// The UI-thread half of all database work: the connection list, the active connection,
// the catalog, the last result, the table page, the status and the local history. It
// turns requests into worker commands and applies the answers, using generations to
// recognise late and cancelled answers. Validation of user operations happens before.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "model/catalog.h"
#include "model/connection_profile.h"
#include "model/query_identity.h"
#include "model/query_result.h"
#include "model/session_status.h"
#include "model/uuid.h"
#include "worker/worker.h"
#include "worker/worker_messages.h"
#include "session/local_history.h"

namespace dbc {

inline constexpr std::uint64_t kPageSize = 100;

enum class ResultsTab : std::uint8_t { Query, Data, Structure };

struct Session {
    std::optional<QueryIdentity> running;     // sent and not yet answered
    std::optional<QueryIdentity> cancelling;  // the user asked to cancel it
    // The connection being opened; its first catalog load is cancellable as generation 0.
    std::optional<Uuid> connecting;
    std::optional<QueryResult> query_result;  // last successful result of the active connection
    std::optional<QueryResult> table_page;    // last page of the selected relation
    WorkerHandle worker;
    SessionStatus status = StatusIdle{};
    std::vector<ConnectionProfile> connections;
    Catalog catalog;
    LocalHistory history;
    std::string last_sql;  // the statement in flight; moved into its history entry
    // The text of every statement still unanswered, by query generation, so that a late
    // answer (after a reconnect let a newer statement start) is filed under its own SQL.
    std::map<std::uint64_t, std::string> sql_in_flight;
    std::optional<RelationRef> selected_relation;
    std::map<Uuid, std::string> passwords;  // memory only, never written anywhere
    std::size_t active = 0;                 // may be out of range when the list is empty
    std::uint64_t page_offset = 0;
    std::uint64_t page_size = kPageSize;
    std::uint64_t result_generation = 0;
    std::uint64_t page_generation = 0;
    std::uint64_t next_generation = 0;  // the last query generation handed out
    bool connected = false;
    ResultsTab tab = ResultsTab::Query;

    // An empty session with its worker started.
    static Session start();

    void connect();
    void run_query(std::string sql);
    // True when a cancel was sent for the running statement, or for the catalog load of
    // the connection being opened.
    bool cancel();
    void browse(std::string schema, std::string relation);
    void fetch_page();
    // Applies every answer that has arrived; never blocks.
    void poll();
    // Waits for and applies the answers to every command in flight.
    void drain();
    // Replaces the list with the shared document's, keeping the active connection when it is still there.
    void sync_connections(std::vector<ConnectionProfile> profiles);
    // Demonstration mode only: appends the profile (its password moved into `passwords`),
    // makes it active and connects. The answer arrives with a later `poll`, so a server
    // that takes long to answer never holds up the window.
    void add_connection(ConnectionProfile profile);
    // A non-empty text is stored, an empty one removes the entry.
    void store_password(const Uuid& connection_id, std::string password);
    std::string status_line_text() const;

    // The active profile, or null when `active` is out of range.
    const ConnectionProfile* active_connection() const;
    ConnectionProfile* active_connection();
    bool is_active(const Uuid& connection_id) const;
    // Stores the catalog and selects its first table, or nothing.
    void replace_catalog(Catalog new_catalog);
    // True while the worker owes answers: the workspace keeps asking for frames.
    bool awaiting_answers() const { return worker.in_flight() != 0; }

    void apply(WorkerEvent event);
    // The SQL sent under this generation, forgotten from then on.
    std::string take_sql_in_flight(std::uint64_t generation);
};

}  // namespace dbc
