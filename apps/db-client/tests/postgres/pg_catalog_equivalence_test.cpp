// The catalog read with one statement per kind of record must equal, field for field, the
// one read relation by relation, on a schema built to trip up name matching and grouping.
#include <gtest/gtest.h>

#include "catalog_compare.h"
#include "model/catalog_lookup.h"
#include "pg_test_support.h"

namespace dbc::test {
namespace {

const RelationInfo* find(const Catalog& catalog, const std::string& schema, const std::string& name) {
    return find_relation(catalog, schema, name);
}

class PgCatalogEquivalence : public ::testing::Test {
protected:
    void SetUp() override {
        auto env = postgres_env();
        if (!env) GTEST_SKIP() << "PostgreSQL test server not configured";
        env_ = *env;
        database_.emplace(env_);
        auto opened = open_postgres(pg_request(env_, database_->name()));
        ASSERT_TRUE(opened.ok()) << opened.error();
        engine_ = std::move(opened).value();
        for (const char* sql : {
                 // Reserved words, quotes, dots, slashes and non-ASCII letters in schema names.
                 R"(CREATE SCHEMA "select")",
                 R"(CREATE SCHEMA "we""ird.sch/ema")",
                 R"(CREATE SCHEMA "ünï 名")",
                 // Two schemas holding a table of the same name.
                 R"(CREATE TABLE "select"."order" (id int PRIMARY KEY, "from" text NOT NULL DEFAULT 'x''y'))",
                 R"(CREATE TABLE public."order" (id int PRIMARY KEY, note text))",
                 // Composite key, multi-column unique constraint, index in non-table order,
                 // an expression index.
                 R"(CREATE TABLE "we""ird.sch/ema"."t`a.b/c" (k1 int, "k""2" text, v numeric(10, 2),
                      PRIMARY KEY (k1, "k""2"), UNIQUE ("k""2", v)))",
                 R"(CREATE INDEX "idx ü" ON "we""ird.sch/ema"."t`a.b/c" (v, k1))",
                 R"(CREATE INDEX expr_idx ON "we""ird.sch/ema"."t`a.b/c" (lower("k""2")))",
                 // Foreign keys across schemas, one of them composite.
                 R"(CREATE TABLE "ünï 名".child (id serial PRIMARY KEY,
                      order_id int REFERENCES "select"."order" (id), pk1 int, pk2 text,
                      FOREIGN KEY (pk1, pk2) REFERENCES "we""ird.sch/ema"."t`a.b/c" (k1, "k""2")))",
                 R"(CREATE TABLE public.child (id int PRIMARY KEY, order_id int REFERENCES public."order" (id)))",
                 // The same constraint name on three tables of one schema, one of them a check.
                 R"(CREATE TABLE public.a1 (x int CONSTRAINT fk REFERENCES public."order" (id)))",
                 R"(CREATE TABLE public.a2 (y int, z int, CONSTRAINT fk FOREIGN KEY (y) REFERENCES public.child (id)))",
                 R"(CREATE TABLE public.a3 (w int CONSTRAINT fk CHECK (w > 0)))",
                 // Views, one named with a reserved word.
                 R"(CREATE VIEW "ünï 名"."vue ""x""" AS SELECT id, pk2 FROM "ünï 名".child)",
                 R"(CREATE VIEW public."user" AS SELECT 1 AS "group")",
                 R"(INSERT INTO "select"."order" VALUES (1, 'a'), (2, 'b'))",
                 R"(INSERT INTO public."order" VALUES (7, NULL))",
             })
            run(sql);
        // A table the user can see (it may insert) but not count.
        PgAdmin admin = database_->admin();
        admin.run("CREATE TABLE public.secret (id int PRIMARY KEY, s text)");
        admin.run("GRANT INSERT ON public.secret TO " + env_.user);
    }
    void TearDown() override {
        engine_.reset();  // the database can only be dropped once nobody uses it
        database_.reset();
    }
    void run(const std::string& sql) {
        auto result = execute_postgres(*engine_, sql);
        ASSERT_TRUE(result.ok()) << sql << ": " << result.error();
    }
    Catalog load(Expected<Catalog> (*loader)(PgEngine&)) {
        auto catalog = loader(*engine_);
        EXPECT_TRUE(catalog.ok()) << catalog.error();
        return catalog.ok() ? std::move(catalog).value() : Catalog{};
    }

    ServerEnv env_;
    std::optional<ScratchDatabase> database_;
    std::optional<PgEngine> engine_;
};

TEST_F(PgCatalogEquivalence, HostileNamesLoadTheSameBothWays) {
    const Catalog per_relation = load(load_postgres_catalog_per_relation);
    const std::uint64_t round_trips_before = postgres_round_trips(*engine_);
    const Catalog catalog = load(load_postgres_catalog);
    // One pipeline for the records, one for the counts.
    EXPECT_EQ(postgres_round_trips(*engine_) - round_trips_before, 2u);
    expect_same_catalog(per_relation, catalog);

    // The schema is really there, so the equality above is not that of two empty catalogs.
    ASSERT_EQ(catalog.schemas.size(), 4u);
    const RelationInfo* secret = find(catalog, "public", "secret");
    ASSERT_NE(secret, nullptr);
    EXPECT_FALSE(secret->row_count.has_value());
    const RelationInfo* composite = find(catalog, "we\"ird.sch/ema", "t`a.b/c");
    ASSERT_NE(composite, nullptr);
    // The expression index has no plain column, so neither load lists it.
    EXPECT_EQ(composite->indexes.size(), 3u);
    EXPECT_TRUE(composite->columns.at(0).primary_key && composite->columns.at(1).primary_key);
    const RelationInfo* child = find(catalog, "ünï 名", "child");
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(child->foreign_keys.empty());
    EXPECT_EQ(find(catalog, "select", "order")->row_count, std::optional<std::int64_t>(2));
    EXPECT_EQ(find(catalog, "public", "order")->row_count, std::optional<std::int64_t>(1));
    EXPECT_TRUE(find(catalog, "public", "user")->is_view);
    // The key columns and referenced columns are matched by constraint schema and name alone,
    // so a1 lists its own key and a2's against the references of both keys and a3's check.
    EXPECT_EQ(find(catalog, "public", "a1")->foreign_keys.size(), 6u);
}

TEST_F(PgCatalogEquivalence, RefusedCountInsideTheUsersTransactionLeavesItUsable) {
    const Catalog outside = load(load_postgres_catalog);
    run("BEGIN");
    run("INSERT INTO public.\"order\" VALUES (8, 'mine')");
    Catalog inside = load(load_postgres_catalog);
    EXPECT_FALSE(find(inside, "public", "secret")->row_count.has_value());
    EXPECT_EQ(find(inside, "public", "order")->row_count, std::optional<std::int64_t>(2));
    auto still_usable = execute_postgres(*engine_, "SELECT count(*) FROM public.\"order\"");
    ASSERT_TRUE(still_usable.ok()) << still_usable.error();
    EXPECT_EQ(still_usable.value().rows.at(0).at(0), CellValue(std::int64_t{2}));
    run("ROLLBACK");
    expect_same_catalog(outside, load(load_postgres_catalog));
}

TEST_F(PgCatalogEquivalence, CountsSpreadOverSeveralRoundTripsLandOnTheirTables) {
    // Table many.tN holds N rows; inside a transaction block a count takes four statements,
    // 210 tables need two count pipelines outside a transaction block and five inside.
    run("CREATE SCHEMA many");
    run("DO $$ BEGIN FOR i IN 1..210 LOOP EXECUTE format('CREATE TABLE many.t%s (id int)', i); "
        "EXECUTE format('INSERT INTO many.t%s SELECT generate_series(1, %s)', i, i); END LOOP; END $$");
    auto check = [&](const Catalog& catalog) {
        for (int i = 1; i <= 210; ++i) {
            const RelationInfo* table = find(catalog, "many", "t" + std::to_string(i));
            ASSERT_NE(table, nullptr) << i;
            EXPECT_EQ(table->row_count, std::optional<std::int64_t>(i)) << "t" << i;
        }
        EXPECT_FALSE(find(catalog, "public", "secret")->row_count.has_value());
    };
    const Catalog outside = load(load_postgres_catalog);
    check(outside);
    run("BEGIN");
    const Catalog inside = load(load_postgres_catalog);
    check(inside);
    run("COMMIT");
    expect_same_catalog(load(load_postgres_catalog_per_relation), outside);
}

}  // namespace
}  // namespace dbc::test
