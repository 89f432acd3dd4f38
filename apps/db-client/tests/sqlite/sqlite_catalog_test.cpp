/*
 * Loads the catalog of in-memory SQLite databases and checks what the loader reports. It covers an
 * empty database, the order of views and tables, columns, foreign keys and indexes, names that
 * need quoting or are not UTF-8, and a view whose table was dropped. load_ok turns a loader
 * failure into a failed expectation plus an empty catalog, so the test goes on instead of reading
 * a missing value. relation_named looks up a relation by name in the first schema.
 */
#include <gtest/gtest.h>

#include "sqlite/sqlite_test_support.h"

namespace dbc {
namespace {

using test::open_memory;
using test::run_ok;

// On failure the loader's error text is attached to the expectation, and an empty Catalog is
// returned in place of the value.
Catalog load_ok(SqliteEngine& engine) {
    auto catalog = load_sqlite_catalog(engine);
    EXPECT_TRUE(catalog.ok()) << (catalog.ok() ? "" : catalog.error());
    return catalog.ok() ? std::move(catalog).value() : Catalog{};
}

// Only schema 0 is searched, since each test here has just "main". A missing name throws, ending
// the test with a message instead of handing back a reference to nothing.
const RelationInfo& relation_named(const Catalog& catalog, std::string_view name) {
    for (const auto& relation : catalog.schemas.at(0).relations)
        if (relation.name == name) return relation;
    throw std::runtime_error("no relation " + std::string(name));
}

TEST(SqliteCatalog, EmptyDatabaseIsOneSchemaMain) {
    auto engine = open_memory();
    auto catalog = load_ok(engine);
    ASSERT_EQ(catalog.schemas.size(), 1u);
    EXPECT_EQ(catalog.schemas[0].name, "main");
    EXPECT_TRUE(catalog.schemas[0].relations.empty());
    EXPECT_EQ(table_count(catalog), 0u);
}

TEST(SqliteCatalog, ViewsFirstThenTablesWithColumnsKeysAndIndexes) {
    auto engine = open_memory();
    run_ok(engine, "CREATE TABLE parent(id INTEGER PRIMARY KEY, code TEXT UNIQUE, loose)");
    run_ok(engine, "CREATE TABLE child(id INTEGER NOT NULL DEFAULT 7, parent_id INTEGER REFERENCES parent(id), "
                   "bare REFERENCES parent, PRIMARY KEY (id))");
    run_ok(engine, "CREATE UNIQUE INDEX idx_child_pair ON child(parent_id, id)");
    run_ok(engine, "CREATE VIEW zview AS SELECT id FROM parent");
    run_ok(engine, "CREATE VIEW aview AS SELECT code FROM parent");
    run_ok(engine, "INSERT INTO parent(code) VALUES ('a'), ('b')");

    auto catalog = load_ok(engine);
    const auto& relations = catalog.schemas.at(0).relations;
    std::vector<std::string> names;
    for (const auto& relation : relations) names.push_back(relation.name);
    // Views come first, sorted by name, and then tables, also sorted by name. Views carry no row
    // count.
    EXPECT_EQ(names, (std::vector<std::string>{"aview", "zview", "child", "parent"}));

    const auto& view = relation_named(catalog, "aview");
    EXPECT_TRUE(view.is_view);
    EXPECT_FALSE(view.row_count.has_value());

    const auto& parent = relation_named(catalog, "parent");
    EXPECT_EQ(parent.row_count, 2);
    ASSERT_EQ(parent.columns.size(), 3u);
    EXPECT_EQ(parent.columns[0], (ColumnInfo{"id", "INTEGER", std::nullopt, false, true, ColumnKind::Integer}));
    // A column without a declared type.
    EXPECT_EQ(parent.columns[2], (ColumnInfo{"loose", "", std::nullopt, false, false, ColumnKind::Blob}));
    // Only named indexes such as idx_child_pair are listed. The index SQLite creates for the
    // UNIQUE constraint is left out.
    EXPECT_TRUE(parent.indexes.empty()) << "the UNIQUE constraint's automatic index is not listed";

    const auto& child = relation_named(catalog, "child");
    EXPECT_EQ(child.columns[0], (ColumnInfo{"id", "INTEGER", "7", true, true, ColumnKind::Integer}));
    ASSERT_EQ(child.foreign_keys.size(), 2u);
    // Rows come back newest declaration first; both keys are there, the table-only one with an empty column.
    std::vector<ForeignKeyInfo> keys = child.foreign_keys;
    // Sorting by column makes the check independent of the order the keys come back in. "bare"
    // names only the parent table, so its target column is empty.
    std::sort(keys.begin(), keys.end(), [](auto& a, auto& b) { return a.column < b.column; });
    EXPECT_EQ(keys[0], (ForeignKeyInfo{"bare", "parent", ""}));
    EXPECT_EQ(keys[1], (ForeignKeyInfo{"parent_id", "parent", "id"}));
    ASSERT_EQ(child.indexes.size(), 1u);
    EXPECT_EQ(child.indexes[0], (IndexInfo{"idx_child_pair", {"parent_id", "id"}, true}));
}

// A name holding a double quote must be quoted with the quote doubled wherever the loader builds
// its own queries, or counting rows and listing indexes would fail.
TEST(SqliteCatalog, QuotesNamesHoldingDoubleQuotes) {
    auto engine = open_memory();
    run_ok(engine, "CREATE TABLE \"a\"\"b\"(x INTEGER, y TEXT)");
    run_ok(engine, "CREATE INDEX \"i\"\"x\" ON \"a\"\"b\"(y)");
    run_ok(engine, "INSERT INTO \"a\"\"b\" VALUES (1, 'one')");
    auto catalog = load_ok(engine);
    const auto& relation = relation_named(catalog, "a\"b");
    EXPECT_EQ(relation.columns.size(), 2u);
    EXPECT_EQ(relation.row_count, 1);
    ASSERT_EQ(relation.indexes.size(), 1u);
    EXPECT_EQ(relation.indexes[0], (IndexInfo{"i\"x", {"y"}, false}));
}

// Names that are not UTF-8 are shown with U+FFFD. The row count and index list are still read, so
// the lookups must still reach the table under its stored name.
TEST(SqliteCatalog, ANameThatIsNotUtf8IsShownReplacedAndStillRead) {
    auto engine = open_memory();
    run_ok(engine, "CREATE TABLE \"t\xFF\"(x INTEGER)");
    run_ok(engine, "CREATE INDEX \"i\xFE\" ON \"t\xFF\"(x)");
    run_ok(engine, "INSERT INTO \"t\xFF\" VALUES (1), (2)");
    auto catalog = load_ok(engine);
    const auto& relation = relation_named(catalog, "t\uFFFD");
    EXPECT_EQ(relation.columns.size(), 1u);
    EXPECT_EQ(relation.row_count, 2);
    ASSERT_EQ(relation.indexes.size(), 1u);
    EXPECT_EQ(relation.indexes[0], (IndexInfo{"i\uFFFD", {"x"}, false}));
}

// A view over a dropped table is listed with no columns instead of failing the whole load, so
// "other" still appears after it.
TEST(SqliteCatalog, AViewOverADroppedTableDoesNotHideTheChange) {
    auto engine = open_memory();
    run_ok(engine, "CREATE TABLE base(x)");
    run_ok(engine, "CREATE TABLE other(y)");
    run_ok(engine, "CREATE VIEW v AS SELECT x FROM base");
    run_ok(engine, "DROP TABLE base");
    auto catalog = load_ok(engine);
    const auto& relations = catalog.schemas.at(0).relations;
    ASSERT_EQ(relations.size(), 2u);
    EXPECT_EQ(relations[0].name, "v");
    EXPECT_TRUE(relations[0].columns.empty());
    EXPECT_EQ(relations[1].name, "other");
}

}  // namespace
}  // namespace dbc
