/*
 * Checks how a database session becomes searchable resources, each with a key, kind, titles and
 * actions. Tests call build_resources on the demo session or on a workspace-driven session, find
 * resources by key and count them by kind. They encode each action and parse its payload back into
 * a typed operation or document action to compare. ResourceIndex is checked to rebuild only when
 * its fingerprint changes, and the search provider to answer from the index's catalog after
 * refresh. Workspace action specs are checked for how they capture the editor's SQL and report
 * whether they are available.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "actions/editor_text.h"
#include "actions/encoded_payloads.h"
#include "actions/payload_json.h"
#include "actions/resource_index.h"
#include "actions/register_actions.h"
#include "actions/workspace.h"
#include "session/demo_session.h"

namespace dbc {
namespace {

using kesu_actions::ExecutionMode;
using kesu_ui::search::SearchResource;

// Linear search that returns the first resource with the key, or nullptr so callers can ASSERT_NE
// before dereferencing. With repeated keys, any later match is ignored.
const SearchResource* find_key(const std::vector<SearchResource>& resources, const std::string& key) {
    for (const auto& r : resources) {
        if (r.key == key) return &r;
    }
    return nullptr;
}

// Keeps list order, so comparing these vectors also checks the order of a resource's actions.
std::vector<std::string> action_names(const SearchResource& resource) {
    std::vector<std::string> names;
    for (const auto& a : resource.actions) names.push_back(a.name);
    return names;
}

// Reading a kind through operator[] inserts it with 0. A count of 0 can thus be expected, but the
// map grows, so any counts.size() check must come before such reads.
std::map<std::string, int> kind_counts(const std::vector<SearchResource>& resources) {
    std::map<std::string, int> counts;
    for (const auto& r : resources) ++counts[r.kind];
    return counts;
}

// Round-trips an action spec through its encoder and the operation JSON parser, so tests compare
// typed operations instead of payload text. The encoded type must be db_client.operation.
DbClientOperation operation_of(const kesu_actions::ActionSpec& action_def, const kesu_actions::ActionArgs& args = {}) {
    auto encoded = action_def.encode(args);
    EXPECT_EQ(encoded.action_type, "db_client.operation");
    auto decoded = operation_from_json(encoded.payload);
    EXPECT_TRUE(decoded.ok()) << encoded.payload;
    return decoded.value();
}

// The same round trip for document-changing actions, whose type is db_client.action and whose
// payload parses into a DbAction.
DbAction action_of(const kesu_actions::ActionSpec& action_def, const kesu_actions::ActionArgs& args = {}) {
    auto encoded = action_def.encode(args);
    EXPECT_EQ(encoded.action_type, "db_client.action");
    auto decoded = action_from_json(encoded.payload);
    EXPECT_TRUE(decoded.ok()) << encoded.payload;
    return decoded.value();
}

// SQLite profiles show their file path, with :memory: and an empty path mapped to fixed labels.
// The PostgreSQL port 5432 is never set by this test.
TEST(ResourceIndex, LocationText) {
    ConnectionProfile lite = make_profile(EngineKind::SQLite, "x");
    lite.file_path = ":memory:";
    EXPECT_EQ(location_text(lite), "in-memory");
    lite.file_path = "";
    EXPECT_EQ(location_text(lite), "no file");
    lite.file_path = "/data/a.db";
    EXPECT_EQ(location_text(lite), "/data/a.db");
    ConnectionProfile pg = make_profile(EngineKind::PostgreSQL, "y");
    pg.host = "db";
    pg.database = "app";
    EXPECT_EQ(location_text(pg), "db:5432/app");
}

TEST(ResourceIndex, DemonstrationWorkspaceResources) {
    Session session = build_demo_session();
    ASSERT_TRUE(session.connected);
    const std::string id = session.active_connection()->id.to_string();
    // No saved queries are passed and connection edits are off, so every connection offers only
    // connect.
    auto resources = build_resources(session, {}, false);

    for (const auto& r : resources) {
        EXPECT_EQ(r.source, "Database");
        if (r.kind == "database.connection") {
            EXPECT_EQ(action_names(r), std::vector<std::string>{"connect"});
        }
    }
    auto counts = kind_counts(resources);
    EXPECT_EQ(counts["database.connection"], 3);
    EXPECT_EQ(counts["database.database"], 1);
    EXPECT_EQ(counts["database.query-result"], 1);
    EXPECT_EQ(counts["database.transaction"], 1);
    EXPECT_EQ(counts["database.query-history"], 1);
    EXPECT_EQ(counts["database.query-history-entry"], 1);
    EXPECT_GE(counts["database.table"], 6);
    EXPECT_GE(counts["database.view"], 1);
    // Connections come first in the list.
    EXPECT_EQ(resources.front().kind, "database.connection");

    const auto* connection = find_key(resources, "connection:" + id);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->title, "Sample \u00b7 chinook");
    EXPECT_EQ(connection->subtitle, "in-memory");
    EXPECT_EQ(connection->search_text, std::optional<std::string>("Sample \u00b7 chinook in-memory"));
    // The default address pairs the resource's own key with its connect action, and connecting is
    // a tracked operation.
    EXPECT_EQ(connection->default_address, (kesu_actions::ActionAddress{connection->key, "connect"}));
    EXPECT_EQ(connection->actions[0].mode, ExecutionMode::Tracked);
    EXPECT_EQ(operation_of(connection->actions[0]), DbClientOperation(op::Connect{id}));

    const std::string schema = session.catalog.schemas.at(0).name;
    // Falls back to "Connected database" when the connection names no database. The database key
    // and the schema subtitle both use this title.
    const std::string database_title = session.active_connection()->database.empty()
                                           ? "Connected database"
                                           : session.active_connection()->database;
    const auto* database = find_key(resources, "database/" + id + "/" + database_title);
    ASSERT_NE(database, nullptr);
    EXPECT_EQ(database->subtitle, "Active database");
    // Focusing the catalog runs immediately, unlike connect. A nullopt schema targets the database
    // level, while the schema resource below passes its name.
    EXPECT_EQ(database->actions[0].mode, ExecutionMode::Immediate);
    EXPECT_EQ(operation_of(database->actions[0]), DbClientOperation(op::FocusCatalog{id, std::nullopt}));

    const auto* schema_resource = find_key(resources, "schema/" + id + "/" + schema);
    ASSERT_NE(schema_resource, nullptr);
    EXPECT_EQ(schema_resource->subtitle, "Schema in " + database_title);
    EXPECT_EQ(operation_of(schema_resource->actions[0]), DbClientOperation(op::FocusCatalog{id, schema}));

    const auto* albums = find_key(resources, "relation/" + id + "/" + schema + "/albums");
    ASSERT_NE(albums, nullptr);
    EXPECT_EQ(albums->kind, "database.table");
    EXPECT_EQ(albums->subtitle, schema + ".albums");
    EXPECT_EQ(albums->search_text, std::optional<std::string>(schema + " albums Table"));
    EXPECT_EQ(operation_of(albums->actions[0]), DbClientOperation(op::BrowseTable{id, schema, "albums"}));
    EXPECT_EQ(albums->actions[0].label, "Browse rows");

    // Takes the last view of the first schema. Any view serves, since only its kind, search text
    // and single browse action are checked.
    const RelationInfo* view = nullptr;
    for (const auto& relation : session.catalog.schemas[0].relations) {
        if (relation.is_view) view = &relation;
    }
    ASSERT_NE(view, nullptr);
    const auto* view_resource = find_key(resources, "relation/" + id + "/" + schema + "/" + view->name);
    ASSERT_NE(view_resource, nullptr);
    EXPECT_EQ(view_resource->kind, "database.view");
    EXPECT_NE(view_resource->search_text->find("View"), std::string::npos);
    EXPECT_EQ(action_names(*view_resource), std::vector<std::string>{"browse"});

    // The first column of the first relation. Its action browses the relation that owns the
    // column.
    const auto& column = session.catalog.schemas[0].relations[0].columns.at(0);
    const auto& column_relation = session.catalog.schemas[0].relations[0].name;
    const auto* column_resource =
        find_key(resources, "column/" + id + "/" + schema + "/" + column_relation + "/" + column.name);
    ASSERT_NE(column_resource, nullptr);
    EXPECT_EQ(column_resource->subtitle, schema + "." + column_relation + " \u00b7 " + column.data_type);
    EXPECT_EQ(operation_of(column_resource->actions[0]), DbClientOperation(op::BrowseTable{id, schema, column_relation}));

    const std::string gen = std::to_string(session.result_generation);
    // The key carries result_generation, so each new result gets a new key and export names the
    // exact result.
    const auto* result = find_key(resources, "query-result/" + id + "/" + gen);
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->title, "Current query result");
    EXPECT_EQ(result->subtitle, summary(*session.query_result));
    EXPECT_EQ(action_names(*result), (std::vector<std::string>{"show", "export_csv"}));
    EXPECT_EQ(operation_of(result->actions[1]), DbClientOperation(op::ExportCsv{id, session.result_generation}));
    EXPECT_EQ(result->actions[1].mode, ExecutionMode::Tracked);

    const auto* transaction = find_key(resources, "transaction/" + id);
    ASSERT_NE(transaction, nullptr);
    // Begin is not destructive, but commit is. Rollback is an ordinary RunQuery with the statement
    // text.
    EXPECT_EQ(action_names(*transaction), (std::vector<std::string>{"begin", "commit", "rollback"}));
    EXPECT_FALSE(transaction->actions[0].is_destructive);
    EXPECT_TRUE(transaction->actions[1].is_destructive);
    EXPECT_EQ(operation_of(transaction->actions[2]), DbClientOperation(op::RunQuery{id, "ROLLBACK"}));

    const auto* history = find_key(resources, "query-history/" + id);
    ASSERT_NE(history, nullptr);
    // The history resource has no search text and no default address.
    EXPECT_FALSE(history->search_text.has_value());
    EXPECT_FALSE(history->default_address.has_value());
    const auto& entry = session.history.entries().at(0);
    const auto* entry_resource = find_key(resources, "query-history-entry/" + id + "/" + std::to_string(entry.generation));
    ASSERT_NE(entry_resource, nullptr);
    EXPECT_EQ(entry_resource->title, "Query " + std::to_string(entry.generation) + " \u00b7 " + entry.summary);
    EXPECT_EQ(entry_resource->subtitle, "Local only \u2014 never shared with collaborators");
    // Rerunning a history entry is destructive and refers to it by generation, not by SQL text.
    EXPECT_TRUE(entry_resource->actions[0].is_destructive);
    EXPECT_EQ(operation_of(entry_resource->actions[0]), DbClientOperation(op::RunHistory{id, entry.generation}));
}

TEST(ResourceIndex, ResultsWithoutColumnsAndOtherConnectionsHistory) {
    Session session = build_demo_session();
    // With no columns the result offers no CSV export.
    session.query_result->columns.clear();
    // The added entry carries a random id, so it belongs to no listed connection and the entry
    // count stays 1.
    session.history.append(HistoryEntry{"SELECT 2", "elsewhere", Uuid::random_v4(), 99});
    auto resources = build_resources(session, {}, true);
    std::string id = session.active_connection()->id.to_string();
    const auto* result = find_key(resources, "query-result/" + id + "/" + std::to_string(session.result_generation));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(action_names(*result), std::vector<std::string>{"show"});
    EXPECT_EQ(kind_counts(resources)["database.query-history-entry"], 1);

    // With connection edits allowed every connection can be removed and renamed.
    const auto* connection = find_key(resources, "connection:" + id);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(action_names(*connection), (std::vector<std::string>{"connect", "remove", "rename"}));
    EXPECT_TRUE(connection->actions[1].is_destructive);
    EXPECT_EQ(action_of(connection->actions[1]), DbAction(act::RemoveConnection{id}));
    // Rename takes a text argument whose sample is the current title.
    ASSERT_TRUE(connection->actions[2].text_argument.has_value());
    EXPECT_EQ(connection->actions[2].text_argument->label, "Connection name");
    EXPECT_EQ(connection->actions[2].text_argument->sample, "Sample \u00b7 chinook");
    // Quotes in the new name survive the JSON round trip.
    EXPECT_EQ(action_of(connection->actions[2], kesu_actions::ActionArgs::text_value("Renamed \"x\"")),
              DbAction(act::RenameConnection{id, "Renamed \"x\""}));
}

TEST(ResourceIndex, WithoutAnActiveConnectionOnlyConnectionsAndSavedQueries) {
    mergedoc::Document document;
    kesu_actions::DocumentDispatcher dispatcher;
    register_actions(dispatcher);
    Workspace ws(Session::start(), document, dispatcher, false);
    const std::string query_id = "0f8fad5b-d9cb-469f-a165-70867728950e";
    // Each dispatch must return an empty or false value for the test to go on.
    ASSERT_FALSE(ws.dispatch_action(act::SaveQuery{query_id, "Top", "SELECT 1"}));
    ASSERT_FALSE(ws.dispatch_action(act::AddConnection{"7c9e6679-7425-40de-944b-e07fc1f90ae7", "Local", "sqlite", "", 0,
                                                       "", "", ""}));
    // update() applies the dispatched changes, but the added SQLite connection with no file is not
    // connected.
    ws.update();
    ASSERT_FALSE(ws.session.connected);

    auto resources = build_resources(ws.session, load_saved_queries(document), true);
    auto counts = kind_counts(resources);
    // Checked before the operator[] reads, which would add kinds.
    EXPECT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts["database.connection"], 1);
    EXPECT_EQ(counts["database.saved-query"], 1);
    const auto* saved = find_key(resources, "saved-query:" + query_id);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->subtitle, "Collaborative saved query");
    EXPECT_EQ(action_names(*saved), (std::vector<std::string>{"run", "remove"}));
    // Running a saved query is destructive, and removing it is a document action.
    EXPECT_TRUE(saved->actions[0].is_destructive);
    EXPECT_EQ(action_of(saved->actions[1]), DbAction(act::RemoveQuery{query_id}));

    // Active but not connected: "Run saved query" names the active connection. With no
    // connection listed at all it carries an empty id and is refused.
    auto run = operation_of(saved->actions[0]);
    EXPECT_EQ(std::get<op::RunQuery>(run).sql, "SELECT 1");
    // The last resource built for this fresh workspace is taken as the saved query. Its run action
    // is encoded with no arguments and started as a tracked operation.
    Workspace empty(Session::start(), document, dispatcher, true);
    auto refused = empty.start_operation(kesu_actions::OperationId::random(), ExecutionMode::Tracked,
                                         build_resources(empty.session, load_saved_queries(document), false)
                                             .back()
                                             .actions[0]
                                             .encode());
    ASSERT_TRUE(std::holds_alternative<kesu_actions::outcome::Failed>(refused));
    EXPECT_EQ(std::get<kesu_actions::outcome::Failed>(refused).message, "invalid database connection id");
}

TEST(ResourceIndex, FingerprintDrivesRebuilds) {
    mergedoc::Document document;
    Session session = build_demo_session();
    ResourceIndex index;
    // An empty return from refresh means success. The catalog generation counts rebuilds.
    ASSERT_FALSE(index.refresh(session, document, false).has_value());
    auto generation = index.catalog->stats().generation;
    ASSERT_FALSE(index.refresh(session, document, false).has_value());
    EXPECT_EQ(index.catalog->stats().generation, generation) << "nothing changed, nothing rebuilt";

    std::string before = index.fingerprint;
    // Disconnecting changes the fingerprint, which forces a rebuild and drops the database
    // resource.
    session.connected = false;
    ASSERT_FALSE(index.refresh(session, document, false).has_value());
    EXPECT_NE(index.fingerprint, before);
    EXPECT_GT(index.catalog->stats().generation, generation);
    // count() is used here so the map gains no entry.
    EXPECT_EQ(kind_counts(build_resources(session, {}, false)).count("database.database"), 0u);

    auto heads_generation = index.catalog->stats().generation;
    // Committing a saved query changes the document, which alone is enough to trigger a rebuild.
    ASSERT_TRUE(apply(document, act::SaveQuery{"0f8fad5b-d9cb-469f-a165-70867728950e", "Q", "SELECT 1"}).ok());
    document.commit();
    ASSERT_FALSE(index.refresh(session, document, false).has_value());
    EXPECT_GT(index.catalog->stats().generation, heads_generation);
    ASSERT_FALSE(index.refresh(session, document, true).has_value());
    // The connection-edits flag is part of the fingerprint.
    EXPECT_NE(index.fingerprint.find("connection-mutations:true"), std::string::npos);
}

TEST(ResourceIndex, RepeatedKeysDoNotBreakTheIndex) {
    Session session = build_demo_session();
    auto twin = session.connections[1];
    session.connections.push_back(twin);  // two document items may share an id
    auto& columns = session.catalog.schemas[0].relations[0].columns;
    columns.push_back(columns[0]);  // a view may repeat a column name
    ResourceIndex index;
    mergedoc::Document document;
    // Both the twin connection and the repeated column give duplicate keys, yet refresh still
    // succeeds with a non-empty catalog.
    EXPECT_FALSE(index.refresh(session, document, true).has_value());
    EXPECT_FALSE(index.catalog->empty());
}

TEST(SearchProvider, NamedDatabaseAndAnswersFromTheCatalog) {
    mergedoc::Document document;
    Session session = build_demo_session();
    ResourceIndex index;
    // The provider is created before any refresh, and the test expects it to see the catalog that
    // later refreshes build.
    auto provider = make_search_provider(index.catalog);
    EXPECT_EQ(provider->name(), "Database");
    mergedoc::Document workspace_document;
    kesu_actions::DocumentDispatcher dispatcher;
    register_actions(dispatcher);
    Workspace ws(Session::start(), workspace_document, dispatcher, false);
    ASSERT_EQ(ws.search_providers().size(), 1u);
    EXPECT_EQ(ws.search_providers()[0]->name(), "Database");
    EXPECT_TRUE(provider->query_page("albums", std::nullopt, 10).results.empty()) << "nothing built yet";

    ASSERT_FALSE(index.refresh(session, document, false).has_value());
    auto results = provider->query("albums", std::nullopt);
    ASSERT_FALSE(results.empty());
    std::string id = session.active_connection()->id.to_string();
    std::string schema = session.catalog.schemas[0].name;
    bool found = false;
    for (const auto& r : results) found = found || r.key == "relation/" + id + "/" + schema + "/albums";
    EXPECT_TRUE(found);
    // Even an empty query with a huge limit returns at most 256 results.
    EXPECT_LE(provider->query("", 100000).size(), 256u);
    EXPECT_TRUE(provider->resolve("connection:" + id, "connect").has_value());
    // Remove cannot be resolved because the index was refreshed with connection edits off.
    EXPECT_FALSE(provider->resolve("connection:" + id, "remove").has_value());
}

TEST(WorkspaceActions, RunSqlAndSaveCurrentQuery) {
    mergedoc::Document document;
    kesu_actions::DocumentDispatcher dispatcher;
    register_actions(dispatcher);
    Workspace ws(build_demo_session(), document, dispatcher, true);
    std::string id = ws.session.active_connection()->id.to_string();
    // Whitespace-only text counts as a blank editor.
    ASSERT_TRUE(set_editor_sql(document, "   \n").ok());
    auto lists = ws.workspace_action_specs();
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].domain, "database");
    auto specs = lists[0].actions;
    ASSERT_EQ(specs.size(), 1u) << "no save_query while the editor is blank";
    const auto& query = specs[0];
    EXPECT_EQ(query.name, "query");
    EXPECT_EQ(query.label, "Run SQL");
    EXPECT_EQ(query.mode, ExecutionMode::Tracked);
    // Running SQL is tracked and destructive. The connection id is fixed when the spec is built.
    EXPECT_TRUE(query.is_destructive);
    EXPECT_TRUE(query.is_available());
    ASSERT_TRUE(query.text_argument.has_value());
    EXPECT_EQ(query.text_argument->label, "SQL query");
    EXPECT_EQ(query.text_argument->sample, "SELECT \u2026");
    EXPECT_EQ(operation_of(query, kesu_actions::ActionArgs::text_value("SELECT 7")),
              DbClientOperation(op::RunQuery{id, "SELECT 7"}));
    EXPECT_EQ(ws.operation_types(), (std::vector<kesu_actions::OperationType>{{"db_client.operation", "database"}}));

    // Once the editor holds text, save_query is offered as the second action.
    ASSERT_TRUE(set_editor_sql(document, "SELECT 'kept'").ok());
    specs = ws.workspace_action_specs()[0].actions;
    ASSERT_EQ(specs.size(), 2u);
    EXPECT_EQ(specs[1].name, "save_query");
    EXPECT_EQ(specs[1].label, "Save current query");
    EXPECT_EQ(specs[1].text_argument->label, "Query name");
    EXPECT_EQ(specs[1].text_argument->sample, "Saved query");
    ASSERT_TRUE(set_editor_sql(document, "SELECT 'changed later'").ok());
    auto saved = std::get<act::SaveQuery>(action_of(specs[1], kesu_actions::ActionArgs::text_value("Mine")));
    EXPECT_EQ(saved.name, "Mine");
    // The SQL is captured when the list is built, so the later editor change is not saved.
    EXPECT_EQ(saved.sql, "SELECT 'kept'") << "the editor text as it was when the list was built";
    // Each save gets a fresh, parseable UUID.
    EXPECT_TRUE(Uuid::parse(saved.id).has_value());

    // When disconnected, the query action stays listed but reports itself unavailable with a
    // reason code and message.
    ws.session.connected = false;
    auto offline = ws.workspace_action_specs()[0].actions[0];
    ASSERT_FALSE(offline.is_available());
    EXPECT_EQ(offline.unavailable->reason_code, "not_connected");
    EXPECT_EQ(offline.unavailable->message, "Open a saved connection before running SQL");
}

}  // namespace
}  // namespace dbc
