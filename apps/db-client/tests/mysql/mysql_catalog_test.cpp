// Catalog loading against the real server.
#include <gtest/gtest.h>

#include "engines/mysql/mysql_connection.h"
#include "mysql/mysql_test_database.h"

namespace dbc::test {
namespace {

using MysqlCatalog = MysqlTest;

// Exact-name linear search that returns nullptr when the name is absent. Callers ASSERT_NE on the
// result before dereferencing it.
const RelationInfo* find(const SchemaInfo& schema, std::string_view name) {
    for (const auto& relation : schema.relations)
        if (relation.name == name) return &relation;
    return nullptr;
}

TEST(MysqlCatalogNoDatabase, WithoutDefaultDatabaseIsOneEmptySchemaNamedMysql) {
    auto env = mysql_env();
    if (!env) GTEST_SKIP() << "MySQL test server not configured";
    // The empty database name opens a connection with no database selected.
    auto engine = open_mysql(mysql_request(*env, ""));
    ASSERT_TRUE(engine.ok()) << engine.error();
    auto catalog = load_mysql_catalog(engine.value());
    ASSERT_TRUE(catalog.ok()) << catalog.error();
    ASSERT_EQ(catalog->schemas.size(), 1u);
    // Even with no database selected, the single schema is named "mysql" and holds no relations.
    EXPECT_EQ(catalog->schemas[0].name, "mysql");
    EXPECT_TRUE(catalog->schemas[0].relations.empty());
}

TEST_F(MysqlCatalog, EmptyDatabaseIsOneSchemaWithoutRelations) {
    auto catalog = load_mysql_catalog(*engine_);
    ASSERT_TRUE(catalog.ok()) << catalog.error();
    // Whole-value equality: any extra schema, relation or field makes the test fail.
    EXPECT_EQ(catalog.value(), (Catalog{{SchemaInfo{name_, {}}}}));
}

TEST_F(MysqlCatalog, TablesAndViewsInNameOrderWithColumnsKeysAndCounts) {
    run("CREATE TABLE parent (id INT NOT NULL PRIMARY KEY, label VARCHAR(20) NOT NULL DEFAULT 'x')");
    run("CREATE TABLE child (id INT NOT NULL, parent_id INT, note TEXT, PRIMARY KEY (id), "
        "CONSTRAINT fk_parent FOREIGN KEY (parent_id) REFERENCES parent (id))");
    run("CREATE VIEW b_view AS SELECT id FROM parent");
    run("INSERT INTO parent VALUES (1, 'a'), (2, 'b'), (3, 'c')");

    auto catalog = load_mysql_catalog(*engine_);
    ASSERT_TRUE(catalog.ok()) << catalog.error();
    ASSERT_EQ(catalog->schemas.size(), 1u);
    const SchemaInfo& schema = catalog->schemas[0];
    EXPECT_EQ(schema.name, name_);
    std::vector<std::string> names;
    for (const auto& relation : schema.relations) names.push_back(relation.name);
    // Views are mixed in with tables by name, so b_view comes before child and parent.
    EXPECT_EQ(names, (std::vector<std::string>{"b_view", "child", "parent"}));

    const RelationInfo* view = find(schema, "b_view");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->is_view);
    // A view gets no row count at all, not a count of zero.
    EXPECT_FALSE(view->row_count.has_value());
    ASSERT_EQ(view->columns.size(), 1u);
    EXPECT_EQ(view->columns[0].name, "id");

    const RelationInfo* parent = find(schema, "parent");
    ASSERT_NE(parent, nullptr);
    EXPECT_FALSE(parent->is_view);
    // Matches the three rows inserted above.
    EXPECT_EQ(parent->row_count, std::optional<std::int64_t>(3));
    ASSERT_EQ(parent->columns.size(), 2u);
    const ColumnInfo& id = parent->columns[0];
    EXPECT_EQ(id.name, "id");
    // A prefix check on "int" accepts both spellings of the type.
    EXPECT_EQ(id.data_type.rfind("int", 0), 0u) << id.data_type;  // int(11) on MariaDB, int on MySQL 8
    EXPECT_TRUE(id.not_null);
    EXPECT_TRUE(id.primary_key);
    EXPECT_EQ(id.kind, ColumnKind::Integer);
    const ColumnInfo& label = parent->columns[1];
    EXPECT_EQ(label.data_type, "varchar(20)");
    // Compared with classify_type itself, so the test follows the classifier rather than fixing
    // one particular kind.
    EXPECT_EQ(label.kind, classify_type("varchar(20)"));
    EXPECT_FALSE(label.primary_key);
    ASSERT_TRUE(label.default_value.has_value());
    EXPECT_NE(label.default_value->find('x'), std::string::npos);  // 'x' on MariaDB, x on MySQL

    const RelationInfo* child = find(schema, "child");
    ASSERT_NE(child, nullptr);
    // An empty table has a present count of 0, which is not the same as an absent count.
    EXPECT_EQ(child->row_count, std::optional<std::int64_t>(0));
    // Each entry is the local column, the referenced table and the referenced column.
    EXPECT_EQ(child->foreign_keys, (std::vector<ForeignKeyInfo>{{"parent_id", "parent", "id"}}));
    EXPECT_FALSE(child->columns[1].not_null);
}

TEST_F(MysqlCatalog, CompositePrimaryKeyIsOneIndexInKeyOrder) {
    run("CREATE TABLE pk (a INT, b INT, c INT, d VARCHAR(5000), PRIMARY KEY (b, a), UNIQUE KEY uc (c), KEY ab (a, b))");
    auto catalog = load_mysql_catalog(*engine_);
    ASSERT_TRUE(catalog.ok()) << catalog.error();
    const RelationInfo* table = find(catalog->schemas.at(0), "pk");
    ASSERT_NE(table, nullptr);
    std::vector<bool> primary;
    for (const auto& column : table->columns) primary.push_back(column.primary_key);
    // The flags follow column order, so a and b are both marked even though the key lists b before
    // a.
    EXPECT_EQ(primary, (std::vector<bool>{true, true, false, false}));
    // The primary key is one index whose columns keep key order (b, a). The last field marks
    // uniqueness, so the plain key ab is false.
    EXPECT_EQ(table->indexes, (std::vector<IndexInfo>{{"ab", {"a", "b"}, false},
                                                       {"PRIMARY", {"b", "a"}, true},
                                                       {"uc", {"c"}, true}}));
}

TEST_F(MysqlCatalog, LongColumnTypeAndDefaultAreReadWhole) {
    std::string values;
    // The comma goes before every value except the first, giving
    // 'value_number_0','value_number_1',… and a type text of more than 1000 characters.
    for (int i = 0; i < 60; ++i) values += fmt::format("{}'value_number_{}'", i ? "," : "", i);
    std::string long_default(300, 'd');
    run("CREATE TABLE e (x ENUM(" + values + "), y VARCHAR(400) DEFAULT '" + long_default + "')");
    auto catalog = load_mysql_catalog(*engine_);
    ASSERT_TRUE(catalog.ok()) << catalog.error();
    const RelationInfo* table = find(catalog->schemas.at(0), "e");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columns.at(0).data_type, "enum(" + values + ")");
    ASSERT_TRUE(table->columns.at(1).default_value.has_value());
    // A substring search is used because the server may return the default with or without quotes.
    EXPECT_NE(table->columns.at(1).default_value->find(long_default), std::string::npos);
}

TEST_F(MysqlCatalog, TableNameWithBacktickIsCounted) {
    run("CREATE TABLE `we``ird` (i INT PRIMARY KEY)");
    run("INSERT INTO `we``ird` VALUES (1), (2)");
    auto catalog = load_mysql_catalog(*engine_);
    ASSERT_TRUE(catalog.ok()) << catalog.error();
    // The catalog holds the unescaped name with a single backtick, so counting its rows requires
    // quoting that name again.
    const RelationInfo* table = find(catalog->schemas.at(0), "we`ird");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->row_count, std::optional<std::int64_t>(2));
    EXPECT_EQ(table->indexes, (std::vector<IndexInfo>{{"PRIMARY", {"i"}, true}}));
}

TEST_F(MysqlCatalog, FailedCountLeavesRowCountAbsentAndLoadGoesOn) {
    // A MERGE table whose underlying table is gone is listed, but cannot be counted.
    run("CREATE TABLE base (i INT) ENGINE=MyISAM");
    run("CREATE TABLE merged (i INT) ENGINE=MERGE UNION=(base)");
    // Dropping the base table leaves merged listed in the catalog, but any count on it fails.
    run("DROP TABLE base");
    run("CREATE TABLE zz_after (i INT)");
    auto catalog = load_mysql_catalog(*engine_);
    ASSERT_TRUE(catalog.ok()) << catalog.error();
    const RelationInfo* merged = find(catalog->schemas.at(0), "merged");
    ASSERT_NE(merged, nullptr);
    EXPECT_FALSE(merged->row_count.has_value());
    const RelationInfo* after = find(catalog->schemas.at(0), "zz_after");
    ASSERT_NE(after, nullptr);
    // zz_after sorts after merged, so a count here shows the load went past the failed count.
    EXPECT_EQ(after->row_count, std::optional<std::int64_t>(0));
}

TEST_F(MysqlCatalog, LostConnectionFailsLoadAndStatementsWithTheLibraryText) {
    run("CREATE TABLE t (i INT)");
    // The client library's id for this session is what the admin connection needs in order to kill
    // it.
    auto id = mysql_thread_id(engine_->connection->handle);
    ASSERT_TRUE(execute_mysql(*admin_, fmt::format("KILL CONNECTION {}", id)).ok());
    auto catalog = load_mysql_catalog(*engine_);
    ASSERT_FALSE(catalog.ok());
    // Only the presence of some error text is checked, not its wording.
    EXPECT_FALSE(catalog.error().empty());
    auto result = execute_mysql(*engine_, "SELECT 1");
    ASSERT_FALSE(result.ok());
    EXPECT_FALSE(result.error().empty());
}

TEST_F(MysqlCatalog, SchemaFollowsTheCurrentDatabase) {
    std::string other = name_ + "_b";
    run("CREATE TABLE here (i INT)");
    run("CREATE DATABASE `" + other + "`");
    run("CREATE TABLE `" + other + "`.there (i INT)");
    // USE changes the current database of the engine's connection, and the catalog must follow it
    // rather than the database it was opened with.
    run("USE `" + other + "`");
    auto catalog = load_mysql_catalog(*engine_);
    // The extra database is dropped before the asserts, because a failing ASSERT returns early and
    // would otherwise leave it behind.
    run("DROP DATABASE `" + other + "`");
    ASSERT_TRUE(catalog.ok()) << catalog.error();
    ASSERT_EQ(catalog->schemas.size(), 1u);
    EXPECT_EQ(catalog->schemas[0].name, other);
    ASSERT_EQ(catalog->schemas[0].relations.size(), 1u);
    EXPECT_EQ(catalog->schemas[0].relations[0].name, "there");
}

}  // namespace
}  // namespace dbc::test
