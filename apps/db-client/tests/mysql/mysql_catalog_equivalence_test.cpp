// The catalog read with one statement per kind of record must equal, field for field, the
// one read relation by relation, on a database built to trip up name matching and grouping.
#include <gtest/gtest.h>

#include "catalog_compare.h"
#include "mysql/mysql_test_database.h"

namespace dbc::test {
namespace {

const RelationInfo* find(const Catalog& catalog, std::string_view name) {
    for (const auto& relation : catalog.schemas.at(0).relations)
        if (relation.name == name) return &relation;
    return nullptr;
}

class MysqlCatalogEquivalence : public MysqlTest {
protected:
    void SetUp() override {
        MysqlTest::SetUp();
        if (!engine_) return;
        for (const char* sql : {
                 // Reserved words, quotes, backticks, dots, slashes and non-ASCII letters.
                 "CREATE TABLE `order` (id INT PRIMARY KEY, `from` VARCHAR(20) NOT NULL DEFAULT 'x''y')",
                 "CREATE TABLE `t``a.b/c \"q\"` (k1 INT, `k``2` VARCHAR(10), v DECIMAL(10, 2), "
                 "PRIMARY KEY (k1, `k``2`), UNIQUE KEY `uq ü` (`k``2`, v), KEY `idx.b/a` (v, k1))",
                 // Foreign keys, one composite, one into another database.
                 "CREATE TABLE `ünï 名` (id INT AUTO_INCREMENT PRIMARY KEY, order_id INT, pk1 INT, pk2 VARCHAR(10), "
                 "CONSTRAINT `fk order` FOREIGN KEY (order_id) REFERENCES `order` (id), "
                 "CONSTRAINT fk_composite FOREIGN KEY (pk1, pk2) REFERENCES `t``a.b/c \"q\"` (k1, `k``2`))",
                 // Views, one named with a reserved word.
                 "CREATE VIEW `select` AS SELECT id, `from` FROM `order`",
                 "CREATE VIEW `vue ü` AS SELECT 1 AS `group`",
                 "INSERT INTO `order` VALUES (1, 'a'), (2, 'b')",
                 // A table that is listed but cannot be counted: its MERGE union is gone.
                 "CREATE TABLE gone (i INT) ENGINE=MyISAM",
                 "CREATE TABLE merged (i INT) ENGINE=MERGE UNION=(gone)",
                 "DROP TABLE gone",
                 "CREATE TABLE zz_after (i INT)",
             })
            run(sql);
        // A table of the same name in another database, referenced across databases.
        other_ = name_ + "_o";
        ASSERT_TRUE(execute_mysql(*admin_, "CREATE DATABASE `" + other_ + "`").ok());
        ASSERT_TRUE(execute_mysql(*admin_, "CREATE TABLE `" + other_ + "`.`order` (id INT PRIMARY KEY, extra INT)").ok());
        run("CREATE TABLE cross_db (id INT PRIMARY KEY, other_id INT, FOREIGN KEY (other_id) REFERENCES `" + other_ +
            "`.`order` (id))");
    }
    void TearDown() override {
        if (admin_ && !other_.empty()) execute_mysql(*admin_, "DROP DATABASE IF EXISTS `" + other_ + "`");
        MysqlTest::TearDown();
    }
    Catalog load(Expected<Catalog> (*loader)(MysqlEngine&)) {
        auto catalog = loader(*engine_);
        EXPECT_TRUE(catalog.ok()) << catalog.error();
        return catalog.ok() ? std::move(catalog).value() : Catalog{};
    }

    std::string other_;
};

TEST_F(MysqlCatalogEquivalence, HostileNamesLoadTheSameBothWays) {
    const Catalog per_relation = load(load_mysql_catalog_per_relation);
    const std::uint64_t round_trips_before = mysql_round_trips(*engine_);
    const Catalog catalog = load(load_mysql_catalog);
    // One batch for the records, one for the counts, one more after the count that fails.
    EXPECT_EQ(mysql_round_trips(*engine_) - round_trips_before, 3u);
    expect_same_catalog(per_relation, catalog);

    // The database is really there, so the equality above is not that of two empty catalogs.
    ASSERT_EQ(catalog.schemas.size(), 1u);
    EXPECT_EQ(catalog.schemas[0].relations.size(), 8u);
    EXPECT_FALSE(find(catalog, "merged")->row_count.has_value());
    EXPECT_EQ(find(catalog, "zz_after")->row_count, std::optional<std::int64_t>(0));
    EXPECT_EQ(find(catalog, "order")->row_count, std::optional<std::int64_t>(2));
    EXPECT_EQ(find(catalog, "order")->columns.size(), 2u);  // not mixed with the other database's table
    EXPECT_EQ(find(catalog, "t`a.b/c \"q\"")->indexes.size(), 3u);
    EXPECT_EQ(find(catalog, "ünï 名")->foreign_keys.size(), 3u);
    EXPECT_EQ(find(catalog, "cross_db")->foreign_keys.size(), 1u);
    EXPECT_TRUE(find(catalog, "select")->is_view);
}

}  // namespace
}  // namespace dbc::test
