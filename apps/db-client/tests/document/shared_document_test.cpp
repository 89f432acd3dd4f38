/*
 * Applies connection and saved-query actions to mergedoc documents through apply, then reads them
 * back with load_connections, load_saved_queries and editor_sql to fix how the stored lists
 * behave. Items are matched by their id text and stay in the list: removal hides an item, and
 * re-adding a connection id shows it again with its old fields, while re-saving a query overwrites
 * its name and SQL. Raw items written directly with doc.put show how odd, missing or wrong-kind
 * values load. Forked and independently created copies are merged to show that adds, renames and
 * removals on each copy survive the exchange.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "state/shared_document.h"

namespace dbc {
namespace {

using mergedoc::Document;
using mergedoc::ObjId;
using mergedoc::ObjType;

const std::string kIdA = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kIdB = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// Builds a PostgreSQL profile with fixed connection details, so tests vary only the id and name.
act::AddConnection pg_connection(std::string id, std::string name) {
    return act::AddConnection{std::move(id), std::move(name), "postgres", "db.example", 5432, "app", "me", ""};
}

// ASSERT_TRUE inside this void helper returns only from the helper on failure; the calling test
// keeps running.
void must_apply(Document& doc, const DbAction& action) {
    auto status = apply(doc, action);
    ASSERT_TRUE(status.ok()) << status.error().message;
}

std::vector<std::string> names(const std::vector<ConnectionProfile>& profiles) {
    std::vector<std::string> out;
    for (const auto& p : profiles) out.push_back(p.name);
    return out;
}

// Expects the key to hold an object reference; std::get throws if it holds a scalar.
ObjId root_list(const Document& doc, std::string_view key) {
    auto value = doc.get(Document::root(), key);
    return std::get<mergedoc::ObjectRef>(*value).id;
}

ObjId list_item(const Document& doc, const ObjId& list, std::size_t index) {
    return std::get<mergedoc::ObjectRef>(*doc.get(list, index)).id;
}

// Appends a raw connection item, as another program writing the document might.
ObjId append_raw_item(Document& doc, std::string_view list_key) {
    auto list = doc.get(Document::root(), list_key);
    // Creates the list under the root key when it is missing, then inserts an empty map at index
    // length, the end.
    ObjId list_id = list ? std::get<mergedoc::ObjectRef>(*list).id
                         : doc.put_object(Document::root(), list_key, ObjType::List).value();
    return doc.insert_object(list_id, doc.length(list_id), ObjType::Map).value();
}

TEST(SharedDocument, AddConnectionWritesEveryFieldAndLoadsBack) {
    Document doc;
    // Every field gets a non-default value so each is checked on load; the second item covers the
    // file-path form.
    must_apply(doc, act::AddConnection{kIdA, "Orders", "mysql", "10.0.0.5", 3307, "orders", "ro", ""});
    must_apply(doc, act::AddConnection{kIdB, "Local", "sqlite", "", 0, "", "", "/tmp/x.db"});
    auto profiles = load_connections(doc);
    ASSERT_EQ(profiles.size(), 2u);
    const auto& a = profiles[0];
    EXPECT_EQ(a.id.to_string(), kIdA);
    EXPECT_EQ(a.name, "Orders");
    EXPECT_EQ(a.engine, EngineKind::MySQL);
    EXPECT_EQ(a.host, "10.0.0.5");
    EXPECT_EQ(a.port, 3307);
    EXPECT_EQ(a.database, "orders");
    EXPECT_EQ(a.user, "ro");
    // AddConnection carries no password and the stored keys below include none, so it loads as
    // empty.
    EXPECT_EQ(a.password, "");
    EXPECT_FALSE(a.builtin);
    EXPECT_FALSE(a.connected);
    EXPECT_EQ(profiles[1].engine, EngineKind::SQLite);
    EXPECT_EQ(profiles[1].file_path, "/tmp/x.db");

    ObjId item = list_item(doc, root_list(doc, "connections"), 0);
    // Adding also writes a removed key next to the profile fields; the expected list is in
    // alphabetical order.
    EXPECT_EQ(doc.keys(item), (std::vector<std::string>{"database", "engine", "file_path", "host", "id", "name", "port",
                                                        "removed", "user"}));
}

TEST(SharedDocument, RemoveThenReAddShowsTheOldFields) {
    Document doc;
    must_apply(doc, pg_connection(kIdA, "Original"));
    // Removal keeps the item in the list and only hides it from load_connections.
    must_apply(doc, act::RemoveConnection{kIdA});
    EXPECT_TRUE(load_connections(doc).empty());
    // Re-adding the same id revives the existing item without writing the new name or engine, so
    // the original values show.
    must_apply(doc, act::AddConnection{kIdA, "Different", "sqlite", "", 0, "", "", "f.db"});
    auto profiles = load_connections(doc);
    ASSERT_EQ(profiles.size(), 1u);
    EXPECT_EQ(profiles[0].name, "Original");
    EXPECT_EQ(profiles[0].engine, EngineKind::PostgreSQL);
    EXPECT_EQ(doc.length(root_list(doc, "connections")), 1u) << "items are never duplicated or deleted";
}

TEST(SharedDocument, RenameAndUnknownIdsAreNoErrors) {
    Document doc;
    // With no lists yet these actions succeed, and the checks below show they create neither list.
    must_apply(doc, act::RemoveConnection{kIdA});  // no list yet
    must_apply(doc, act::RenameConnection{kIdA, "x"});
    must_apply(doc, act::RemoveQuery{kIdA});
    EXPECT_FALSE(doc.get(Document::root(), "connections").has_value());
    EXPECT_FALSE(doc.get(Document::root(), "saved_queries").has_value());

    must_apply(doc, pg_connection(kIdA, "Before"));
    must_apply(doc, act::RenameConnection{kIdA, "After"});
    // Unknown ids in rename and remove are skipped without error, leaving the one known profile.
    must_apply(doc, act::RenameConnection{kIdB, "Nobody"});
    must_apply(doc, act::RemoveConnection{kIdB});
    EXPECT_EQ(names(load_connections(doc)), std::vector<std::string>{"After"});
}

TEST(SharedDocument, SavedQueriesSaveReSaveAndRemove) {
    Document doc;
    must_apply(doc, act::SaveQuery{kIdA, "Top albums", "SELECT 1"});
    must_apply(doc, act::SaveQuery{kIdB, "Other", "SELECT 2"});
    must_apply(doc, act::RemoveQuery{kIdA});
    auto queries = load_saved_queries(doc);
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].name, "Other");

    // Re-saving a removed query id revives its item in place at index 0 with the new name and SQL
    // written over the old ones, unlike a re-added connection.
    must_apply(doc, act::SaveQuery{kIdA, "Renamed", "SELECT 3"});
    queries = load_saved_queries(doc);
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_EQ(queries[0], (SavedQuery{*Uuid::parse(kIdA), "Renamed", "SELECT 3"}));
    EXPECT_EQ(doc.length(root_list(doc, "saved_queries")), 2u);
}

TEST(SharedDocument, ReadBackDefaultsAndOddItems) {
    Document doc;
    auto list = doc.put_object(Document::root(), "connections", ObjType::List).value();
    // A scalar in the list is not a map and doesn't load; the count check below covers only the
    // map items.
    ASSERT_TRUE(doc.insert(list, 0, std::string("not a map")).ok());
    struct Raw {
        std::optional<mergedoc::Scalar> engine, port, id;
        EngineKind expected_engine;
        std::uint16_t expected_port;
    };
    // Each row pairs raw engine, port and id values with the expected engine and port. Engine text
    // must match exactly: "SQLite" and a missing engine load as PostgreSQL. Ports keep 16 bits:
    // 70000 − 65536 = 4464, and −1 becomes 65535, while text, fractional and boolean ports load as
    // 0.
    std::vector<Raw> raws{
        {std::string("postgres"), std::int64_t{5432}, std::string(kIdA), EngineKind::PostgreSQL, 5432},
        {std::string("PostgreSQL"), std::uint64_t{70000}, std::string(kIdA), EngineKind::PostgreSQL, 4464},
        {std::nullopt, std::string("5432"), std::nullopt, EngineKind::PostgreSQL, 0},
        {std::string("SQLite"), std::int64_t{-1}, std::string("not-a-uuid"), EngineKind::PostgreSQL, 65535},
        {std::string("sqlite"), 80.5, std::string("{7C9E6679-7425-40DE-944B-E07FC1F90AE7}"), EngineKind::SQLite, 0},
        {std::string("mysql"), true, std::int64_t{7}, EngineKind::MySQL, 0},
    };
    for (const auto& raw : raws) {
        ObjId item = append_raw_item(doc, "connections");
        // Only present values are written, so a nullopt leaves that key missing on the item.
        for (auto [key, value] : {std::pair{"engine", raw.engine}, std::pair{"port", raw.port}, std::pair{"id", raw.id}}) {
            if (value) {
                ASSERT_TRUE(doc.put(item, key, *value).ok());
            }
        }
    }
    ObjId sample = append_raw_item(doc, "connections");
    // is_sample set to true is what makes the item load as builtin.
    ASSERT_TRUE(doc.put(sample, "is_sample", true).ok());
    ASSERT_TRUE(doc.put(sample, "name", std::int64_t{5}).ok());  // wrong kind reads as empty
    ASSERT_TRUE(doc.put(sample, "removed", std::string("yes")).ok());  // only true removes

    auto first = load_connections(doc);
    // Six raw rows plus the sample give 7; the leading scalar isn't counted.
    ASSERT_EQ(first.size(), raws.size() + 1);
    for (std::size_t i = 0; i < raws.size(); ++i) {
        EXPECT_EQ(first[i].engine, raws[i].expected_engine) << i;
        EXPECT_EQ(first[i].port, raws[i].expected_port) << i;
    }
    // The braced, upper-case UUID text parses and prints in plain lower-case form.
    EXPECT_EQ(first[4].id.to_string(), "7c9e6679-7425-40de-944b-e07fc1f90ae7");
    EXPECT_TRUE(first.back().builtin);
    EXPECT_EQ(first.back().name, "");

    // Items without a UUID get an id of their own that stays the same at every load and
    // on every copy, so that such a connection can stay active.
    auto second = load_connections(doc);
    // Rows 2 and 3 have no usable UUID, missing and "not-a-uuid", so their ids are generated:
    // equal across loads, different between items and from parsed ids, with '4' at index 14 as in
    // a version-4 UUID string.
    EXPECT_EQ(first[2].id, second[2].id);
    EXPECT_EQ(first[3].id, second[3].id);
    EXPECT_NE(first[2].id, first[3].id);
    EXPECT_NE(first[3].id, first[0].id);
    EXPECT_EQ(first[3].id.to_string()[14], '4');
    // Commits before forking so the copy carries the items and yields the same generated ids.
    doc.commit();
    Document copy = doc.fork();
    EXPECT_EQ(load_connections(copy)[3].id, first[3].id);
    // So removing by the loaded id finds nothing; by the stored text it does.
    must_apply(doc, act::RemoveConnection{second[3].id.to_string()});
    // The count stays at 7 because the generated id's text differs from the stored "not-a-uuid".
    EXPECT_EQ(load_connections(doc).size(), raws.size() + 1);
}

TEST(SharedDocument, ActionsChangeOnlyTheFirstItemWithAnId) {
    Document doc;
    must_apply(doc, pg_connection(kIdA, "First"));
    // Writes a second item with the same id directly, because AddConnection would reuse the
    // existing item instead.
    ObjId twin = append_raw_item(doc, "connections");
    ASSERT_TRUE(doc.put(twin, "id", kIdA).ok());
    ASSERT_TRUE(doc.put(twin, "name", std::string("Second")).ok());
    EXPECT_EQ(names(load_connections(doc)), (std::vector<std::string>{"First", "Second"}));
    // Rename and remove stop at the first matching item, leaving the twin named Second and
    // visible.
    must_apply(doc, act::RenameConnection{kIdA, "Renamed"});
    EXPECT_EQ(names(load_connections(doc)), (std::vector<std::string>{"Renamed", "Second"}));
    must_apply(doc, act::RemoveConnection{kIdA});
    EXPECT_EQ(names(load_connections(doc)), std::vector<std::string>{"Second"});
}

TEST(SharedDocument, SavedQueryItemsWithoutAUuidAreSkipped) {
    Document doc;
    must_apply(doc, act::SaveQuery{kIdA, "Good", "SELECT 1"});
    // A non-UUID id and a missing id both drop the query, while connections in that case get a
    // generated id.
    ObjId bad = append_raw_item(doc, "saved_queries");
    ASSERT_TRUE(doc.put(bad, "id", std::string("nope")).ok());
    append_raw_item(doc, "saved_queries");  // no id at all
    auto queries = load_saved_queries(doc);
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].name, "Good");
}

TEST(SharedDocument, WrongKindsCountAsMissing) {
    Document doc;
    // Each root key holds a scalar of the wrong kind; the loaders treat them as absent and return
    // empty results.
    ASSERT_TRUE(doc.put(Document::root(), "connections", std::string("oops")).ok());
    ASSERT_TRUE(doc.put(Document::root(), "saved_queries", std::int64_t{3}).ok());
    ASSERT_TRUE(doc.put(Document::root(), "editor", true).ok());
    EXPECT_TRUE(load_connections(doc).empty());
    EXPECT_TRUE(load_saved_queries(doc).empty());
    EXPECT_EQ(editor_sql(doc), "");
    must_apply(doc, act::RemoveConnection{kIdA});  // nothing to do, no error

    // Adding and saving put fresh lists in place of the scalar root values, so each then loads one
    // item.
    must_apply(doc, pg_connection(kIdA, "Fresh"));
    must_apply(doc, act::SaveQuery{kIdB, "Q", "SELECT 1"});
    EXPECT_EQ(load_connections(doc).size(), 1u);
    EXPECT_EQ(load_saved_queries(doc).size(), 1u);

    // Creates the editor map and its sql text object when absent, and returns the same object on
    // later calls.
    ObjId text = ensure_editor_text(doc);
    ASSERT_TRUE(doc.splice_text(text, 0, 0, "SELECT 42").ok());
    EXPECT_EQ(editor_sql(doc), "SELECT 42");
    EXPECT_EQ(ensure_editor_text(doc), text) << "an existing text object is kept";

    // Another copy replaces "sql" with a scalar: a new, empty text object takes its place.
    ObjId editor = std::get<mergedoc::ObjectRef>(*doc.get(Document::root(), "editor")).id;
    // Overwriting sql with a scalar makes editor_sql read empty; ensure_editor_text then puts a
    // new, empty text object there.
    ASSERT_TRUE(doc.put(editor, "sql", std::string("scalar")).ok());
    EXPECT_EQ(editor_sql(doc), "");
    ObjId replaced = ensure_editor_text(doc);
    EXPECT_NE(replaced, text);
    EXPECT_EQ(editor_sql(doc), "");
}

TEST(SharedDocument, ConcurrentAddsOnTwoReplicasBothSurvive) {
    // The lists exist before the copies part, so both copies append to the same lists.
    Document alice;
    must_apply(alice, pg_connection(kIdA, "Shared"));
    must_apply(alice, act::SaveQuery{"55555555-5555-4555-8555-555555555555", "Shared query", "SELECT 0"});
    // Committing before the fork gives both copies the same list objects, so their appends land in
    // one list.
    alice.commit();
    Document bob = alice.fork();

    must_apply(alice, pg_connection("11111111-1111-4111-8111-111111111111", "Alice's"));
    must_apply(bob, pg_connection("22222222-2222-4222-8222-222222222222", "Bob's"));
    must_apply(alice, act::SaveQuery{"33333333-3333-4333-8333-333333333333", "Alice query", "SELECT 1"});
    must_apply(bob, act::SaveQuery{"44444444-4444-4444-8444-444444444444", "Bob query", "SELECT 2"});
    alice.commit();
    bob.commit();
    // Merging in both directions brings each copy to the same state, which the equal name orders
    // confirm.
    ASSERT_TRUE(alice.merge(bob).ok());
    ASSERT_TRUE(bob.merge(alice).ok());

    auto on_alice = names(load_connections(alice));
    auto on_bob = names(load_connections(bob));
    EXPECT_EQ(on_alice, on_bob);
    ASSERT_EQ(on_alice.size(), 3u);
    // The shared item stays first; the two concurrent appends follow in an order the test leaves
    // open.
    EXPECT_EQ(on_alice[0], "Shared");
    EXPECT_NE(std::find(on_alice.begin(), on_alice.end(), "Alice's"), on_alice.end());
    EXPECT_NE(std::find(on_alice.begin(), on_alice.end(), "Bob's"), on_alice.end());
    EXPECT_EQ(load_saved_queries(alice).size(), 3u);
    EXPECT_EQ(load_saved_queries(alice), load_saved_queries(bob));
}

TEST(SharedDocument, FreshCopiesThatEachCreateTheListsLoseNothing) {
    // No shared history: each copy makes its own "connections" and "saved_queries" list
    // under the same root key, and after the exchange one list of each wins the key.
    Document alice;
    Document bob;
    const std::string alice_query = "33333333-3333-4333-8333-333333333333";
    const std::string bob_query = "44444444-4444-4444-8444-444444444444";
    must_apply(alice, pg_connection(kIdA, "Alice's"));
    must_apply(alice, act::SaveQuery{alice_query, "Alice query", "SELECT 1"});
    must_apply(bob, pg_connection(kIdB, "Bob's"));
    must_apply(bob, act::SaveQuery{bob_query, "Bob query", "SELECT 2"});
    // Both copies created their own lists under the same keys, so after merging one list of each
    // holds the key, yet items from both lists still load, in the same order on each copy.
    ASSERT_TRUE(alice.merge(bob).ok());
    ASSERT_TRUE(bob.merge(alice).ok());

    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    auto on_alice = names(load_connections(alice));
    EXPECT_EQ(on_alice, names(load_connections(bob)));
    EXPECT_EQ(sorted(on_alice), (std::vector<std::string>{"Alice's", "Bob's"}));
    auto queries = load_saved_queries(alice);
    EXPECT_EQ(queries, load_saved_queries(bob));
    ASSERT_EQ(queries.size(), 2u);
    EXPECT_NE(queries[0].id, queries[1].id);

    // Items in the losing list can still be renamed and removed, from either copy.
    for (Document* doc : {&alice, &bob}) {
        // Each pass works on a fork so alice and bob stay unchanged for the merge below.
        Document copy = doc->fork();
        must_apply(copy, act::RenameConnection{kIdA, "Alice renamed"});
        must_apply(copy, act::RenameConnection{kIdB, "Bob renamed"});
        EXPECT_EQ(sorted(names(load_connections(copy))), (std::vector<std::string>{"Alice renamed", "Bob renamed"}));
        must_apply(copy, act::RemoveConnection{kIdA});
        must_apply(copy, act::RemoveConnection{kIdB});
        must_apply(copy, act::RemoveQuery{alice_query});
        must_apply(copy, act::RemoveQuery{bob_query});
        EXPECT_TRUE(load_connections(copy).empty());
        EXPECT_TRUE(load_saved_queries(copy).empty());
        // Re-adding finds the old item wherever it is instead of making a twin.
        must_apply(copy, pg_connection(kIdB, "ignored"));
        // The name is the one last written before removal; the "ignored" name in the re-add isn't
        // stored.
        EXPECT_EQ(names(load_connections(copy)), std::vector<std::string>{"Bob renamed"});
        // Re-saving the query overwrites its name, as in SavedQueriesSaveReSaveAndRemove.
        must_apply(copy, act::SaveQuery{alice_query, "Again", "SELECT 3"});
        ASSERT_EQ(load_saved_queries(copy).size(), 1u);
        EXPECT_EQ(load_saved_queries(copy)[0].name, "Again");
    }

    // A new item goes into the winning list, so it is listed right after the winner's items.
    const std::string third = "55555555-5555-4555-8555-555555555555";
    // Worked order: the winning list holds one item, Third is appended to it, and the losing
    // list's item follows, so Third lands at index 1 behind the unchanged first name.
    must_apply(bob, pg_connection(third, "Third"));
    ASSERT_TRUE(alice.merge(bob).ok());
    auto after = names(load_connections(alice));
    EXPECT_EQ(after, names(load_connections(bob)));
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1], "Third");
    EXPECT_EQ(after[0], on_alice[0]);
}

TEST(SharedDocument, RemoveAndConcurrentRenameLeaveTheItemRemovedAndRenamed) {
    Document alice;
    must_apply(alice, pg_connection(kIdA, "Old name"));
    // Committed before forking so bob's rename targets the same item alice removes.
    alice.commit();
    Document bob = alice.fork();
    must_apply(alice, act::RemoveConnection{kIdA});
    must_apply(bob, act::RenameConnection{kIdA, "New name"});
    alice.commit();
    bob.commit();
    ASSERT_TRUE(alice.merge(bob).ok());
    // After the merge the removal hides the item, but the rename was still applied to it.
    EXPECT_TRUE(load_connections(alice).empty());
    // Re-adding shows it with the rename applied.
    must_apply(alice, pg_connection(kIdA, "ignored"));
    EXPECT_EQ(names(load_connections(alice)), std::vector<std::string>{"New name"});
}

TEST(SharedDocument, LoadSurvivesSaveAndReload) {
    Document doc;
    must_apply(doc, pg_connection(kIdA, "Persisted"));
    // The non-ASCII 'é' in the SQL checks that text survives the save and load round trip.
    must_apply(doc, act::SaveQuery{kIdB, "Kept", "SELECT 'é'"});
    auto bytes = doc.save();
    // load returns a result whose ok() is checked before value() is used.
    auto loaded = Document::load(bytes);
    ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    auto reloaded = load_connections(loaded.value());
    ASSERT_EQ(reloaded.size(), 1u);
    EXPECT_EQ(reloaded[0].id.to_string(), kIdA);
    EXPECT_EQ(reloaded[0].name, "Persisted");
    EXPECT_EQ(load_saved_queries(loaded.value()), load_saved_queries(doc));
}

}  // namespace
}  // namespace dbc
