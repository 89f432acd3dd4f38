/*
 * Tests how the workspace routes edits through the merge document and the dispatcher. They cover
 * saving and removing connections, the recorded action history and its context, decoding through
 * the registry, demonstration mode, and how update() turns document state into session state. Each
 * test builds a WorkspaceHarness; passing true gives a session that starts with three connections
 * and whose edits leave the document's heads unchanged. Outside that mode, connection changes made
 * through ws() often show in the session only after the next update(). settle() is called before
 * checks that depend on connecting or on query results.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "actions/editor_text.h"
#include "session/sample_profiles.h"
#include "dispatch/workspace_fixture.h"

namespace dbc::test {
namespace {

// Raw byte search, so the needle matches as its UTF-8 bytes anywhere in the buffer.
bool bytes_contain(const std::vector<std::uint8_t>& bytes, std::string_view needle) {
    return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
}

// Starts from the SQLite sample profile and gives it a fresh random id, so forms made in one test
// get distinct ids. The host is cleared so only the file path locates the database.
ConnectionProfile sqlite_form(const std::string& path, std::string password) {
    ConnectionProfile form = make_profile(EngineKind::SQLite, "Local file");
    form.id = Uuid::random_v4();
    form.host.clear();
    form.file_path = path;
    form.password = std::move(password);
    return form;
}

TEST(DocumentEdits, SavedConnectionKeepsThePasswordInMemoryOnly) {
    TempDir dir;
    WorkspaceHarness h(false);
    const std::string secret = "s3cr3t-Pa55word-\u00e9";
    ConnectionProfile form = sqlite_form((dir.path() / "a.db").string(), secret);
    h.ws().save_connection(form);
    // Saving only records the id to connect. The list and the connection change at the next
    // update.
    EXPECT_EQ(h.ws().pending_connect, std::optional<Uuid>(form.id));

    h.ws().update();  // lists it, makes it active and connects
    EXPECT_FALSE(h.ws().pending_connect.has_value());
    ASSERT_EQ(h.session().connections.size(), 1u);
    EXPECT_EQ(h.session().connections[0].id, form.id);
    EXPECT_EQ(h.session().connections[0].password, secret);
    // The password is held twice in the session: in the listed profile and in the passwords map
    // keyed by id.
    EXPECT_EQ(h.session().passwords.at(form.id), secret);
    h.settle();
    EXPECT_TRUE(h.session().connected);

    // Nothing of the password in the document: not in its saved bytes, not in any change,
    // not in the recorded action history.
    auto bytes = h.document.save();
    EXPECT_FALSE(bytes_contain(bytes, secret));
    EXPECT_FALSE(bytes_contain(h.document.changes_since({}), secret));
    // This is a positive control. The file path is found in the same bytes, showing that the
    // search does see plain strings in the saved form.
    EXPECT_TRUE(bytes_contain(bytes, form.file_path)) << "the check would see plain text";
    ASSERT_EQ(h.dispatcher.history.entries().size(), 1u);
    // The only history entry is the save itself, and its payload text does not contain the
    // password.
    EXPECT_EQ(h.dispatcher.history.entries()[0].action.payload.find(secret), std::string::npos);
}

// The dispatcher's own context label is replaced in the recorded entry by the action's label,
// "Save query".
TEST(DocumentEdits, DispatchRecordsTheContext) {
    WorkspaceHarness h(false);
    h.dispatcher.context.label = "fallback label";
    // A false return goes with a successful dispatch here: the entry is recorded and the query is
    // stored.
    ASSERT_FALSE(h.ws().dispatch_action(act::SaveQuery{Uuid::random_v4().to_string(), "Q", "SELECT 1"}));
    ASSERT_EQ(h.dispatcher.history.entries().size(), 1u);
    const auto& entry = h.dispatcher.history.entries()[0];
    EXPECT_EQ(entry.action.action_type, "db_client.action");
    EXPECT_EQ(entry.context.label, "Save query");
    EXPECT_EQ(entry.context.application_id, "org.kesu.Database");
    EXPECT_EQ(entry.context.application_name, "Database");
    EXPECT_EQ(load_saved_queries(h.document).size(), 1u);
}

TEST(DocumentEdits, RegisteredDecoderAppliesAndRefuses) {
    WorkspaceHarness h(false);
    // The action is encoded, then decoded by the registered decoder and applied to the document in
    // one call.
    auto applied = kesu_actions::dispatch_document_action(
        h.dispatcher, h.document, encode_action(act::SaveQuery{Uuid::random_v4().to_string(), "Via registry", "SELECT 2"}));
    ASSERT_TRUE(kesu_actions::dispatch_ok(applied));
    EXPECT_EQ(load_saved_queries(h.document).at(0).name, "Via registry");

    // A known action type with an unrecognised variant key is refused with a DecodeError that
    // names both the type and the variant.
    auto refused = h.dispatcher.registry.decode({"db_client.action", R"({"saveQuery":{}})"});
    ASSERT_TRUE(std::holds_alternative<kesu_actions::DecodeError>(refused));
    EXPECT_EQ(std::get<kesu_actions::DecodeError>(refused).action_type, "db_client.action");
    EXPECT_NE(std::get<kesu_actions::DecodeError>(refused).message.find("unknown variant `saveQuery`"), std::string::npos);
}

TEST(DocumentEdits, RemoveConnectionGoesThroughTheDocument) {
    TempDir dir;
    WorkspaceHarness h(false);
    ConnectionProfile first = sqlite_form((dir.path() / "1.db").string(), "");
    ConnectionProfile second = sqlite_form((dir.path() / "2.db").string(), "pw");
    h.ws().save_connection(first);
    h.ws().save_connection(second);
    h.ws().update();
    h.settle();
    ASSERT_EQ(h.session().connections.size(), 2u);
    ASSERT_TRUE(h.session().is_active(second.id));

    h.ws().remove_connection(5);  // beyond the list: nothing
    // Index 1 is the second connection, which is the active and connected one.
    h.ws().remove_connection(1);
    EXPECT_EQ(h.session().connections.size(), 2u) << "the row goes at the next update";
    h.ws().update();
    ASSERT_EQ(h.session().connections.size(), 1u);
    EXPECT_EQ(h.session().connections[0].id, first.id);
    EXPECT_TRUE(h.session().is_active(first.id));
    EXPECT_FALSE(h.session().connected) << "the removed connection was the open one";
    EXPECT_FALSE(h.session().passwords.count(second.id)) << "its password is forgotten";
}

// In demonstration mode, saving connects at once without an update. The listed profile keeps an
// empty password while the passwords map holds it, and the document is never touched.
TEST(DocumentEdits, DemonstrationModeEditsTheSessionOnly) {
    TempDir dir;
    WorkspaceHarness h(true);
    ASSERT_EQ(h.session().connections.size(), 3u);
    auto heads_before = h.document.heads();
    ConnectionProfile form = sqlite_form((dir.path() / "demo.db").string(), "pw");
    h.ws().save_connection(form);
    h.settle();
    ASSERT_EQ(h.session().connections.size(), 4u);
    EXPECT_TRUE(h.session().is_active(form.id));
    EXPECT_TRUE(h.session().connected);
    EXPECT_EQ(h.session().connections.back().password, "");
    EXPECT_EQ(h.session().passwords.at(form.id), "pw");
    EXPECT_FALSE(h.ws().pending_connect.has_value());

    // Removing an entry before the active one keeps the same connection active.
    h.ws().remove_connection(1);
    ASSERT_EQ(h.session().connections.size(), 3u);
    EXPECT_TRUE(h.session().is_active(form.id));
    EXPECT_TRUE(h.session().connected);
    // Removing the active last entry moves to the new last one, not connected.
    h.ws().remove_connection(2);
    ASSERT_EQ(h.session().connections.size(), 2u);
    EXPECT_EQ(h.session().active, 1u);
    EXPECT_FALSE(h.session().connected);
    EXPECT_FALSE(h.session().query_result.has_value());
    // Two removals at index 0 empty the list and leave no active connection.
    h.ws().remove_connection(0);
    h.ws().remove_connection(0);
    EXPECT_TRUE(h.session().connections.empty());
    EXPECT_EQ(h.session().active_connection(), nullptr);

    // Unchanged heads show that none of the saves or removals reached the document.
    EXPECT_EQ(h.document.heads(), heads_before);
    EXPECT_TRUE(load_connections(h.document).empty());
}

TEST(Update, DemonstrationFirstUpdateSetsTheSampleQueryOnce) {
    WorkspaceHarness h(true);
    h.ws().update();
    EXPECT_EQ(editor_sql(h.document), kSampleQuery);
    EXPECT_EQ(h.session().connections.size(), 3u) << "the list is not taken from the document";
    ASSERT_TRUE(set_editor_sql(h.document, "").ok());
    h.ws().update();
    EXPECT_EQ(editor_sql(h.document), "") << "only the first update fills the editor";

    // A fresh harness whose editor already holds text keeps it: the sample query does not replace
    // existing text.
    WorkspaceHarness keeps(true);
    ASSERT_TRUE(set_editor_sql(keeps.document, "SELECT 'mine'").ok());
    keeps.ws().update();
    EXPECT_EQ(editor_sql(keeps.document), "SELECT 'mine'");
}

TEST(Update, EmptyWorkspaceCreatesTheEditorTextAndFollowsTheDocument) {
    WorkspaceHarness h(false);
    h.ws().update();
    EXPECT_EQ(editor_sql(h.document), "");
    ASSERT_TRUE(h.ws().editor_text.has_value());
    EXPECT_TRUE(h.session().connections.empty());

    // A collaborator's connection arrives through a merge.
    mergedoc::Document other = h.document.fork();
    ASSERT_TRUE(apply(other, act::AddConnection{"44444444-4444-4444-8444-444444444444", "Theirs", "postgres", "db", 5432,
                                                "app", "u", ""})
                    .ok());
    other.commit();
    // The next update() reads the merged connection list from the document into the session.
    ASSERT_TRUE(h.document.merge(other).ok());
    h.ws().update();
    ASSERT_EQ(h.session().connections.size(), 1u);
    EXPECT_EQ(h.session().connections[0].name, "Theirs");
    EXPECT_FALSE(h.session().connected) << "a listed connection is not opened on its own";
}

// An entry written directly into the document, with a non-UUID id and no name, is still listed,
// connectable and stable across updates.
TEST(Update, AConnectionStoredWithoutAUuidStaysUsable) {
    TempDir dir;
    WorkspaceHarness h(false);
    // This uses mergedoc calls rather than actions, so the id is stored exactly as written.
    auto list = h.document.put_object(mergedoc::Document::root(), "connections", mergedoc::ObjType::List).value();
    auto item = h.document.insert_object(list, 0, mergedoc::ObjType::Map).value();
    ASSERT_TRUE(h.document.put(item, "id", std::string("written-by-hand")).ok());
    ASSERT_TRUE(h.document.put(item, "engine", std::string("sqlite")).ok());
    ASSERT_TRUE(h.document.put(item, "file_path", (dir.path() / "hand.db").string()).ok());
    h.ws().update();
    ASSERT_EQ(h.session().connections.size(), 1u);
    // The connect uses the session's id for the entry, and that id passes the id check that
    // "not-a-uuid" fails in the other tests.
    ASSERT_EQ(error_of(h.run(op::Connect{h.active_id()})), "<ok>");
    h.settle();
    h.ws().update();
    // This takes the index fingerprint once connected. Three more updates with no changes must
    // leave it equal.
    std::string fingerprint = h.ws().index.fingerprint;
    for (int frame = 0; frame < 3; ++frame) h.ws().update();
    EXPECT_TRUE(h.session().connected);
    EXPECT_EQ(h.ws().index.fingerprint, fingerprint) << "nothing changed, so no rebuild";
}

}  // namespace
}  // namespace dbc::test
