// The catalog of a database of its own, read as the test user and as a role with fewer rights.
#include "model/catalog_lookup.h"
#include "pg_test_support.h"

namespace dbc::test {
namespace {

// Wraps find_relation. The tests check the result against nullptr before use, so a missing
// relation fails with an assertion instead of a crash.
const RelationInfo* find(const Catalog& catalog, const std::string& schema, const std::string& name) {
    return find_relation(catalog, schema, name);
}

// Each test gets its own scratch database, an engine connected to it, and a fixed set of schemas,
// tables, indexes, a view and rows.
class PgCatalog : public ::testing::Test {
protected:
    void SetUp() override {
        auto env = postgres_env();
        if (!env) GTEST_SKIP() << "PostgreSQL test server not configured";
        env_ = *env;
        // The scratch database is created before connecting, because pg_request needs its name.
        database_.emplace(env_);
        auto opened = open_postgres(pg_request(env_, database_->name()));
        ASSERT_TRUE(opened.ok()) << opened.error();
        engine_ = std::move(opened).value();
        // b_second sorts before public. "we""ird" is a quoted name containing a quote. parent has
        // a composite key, an index in non-table column order and a unique index. child has a
        // serial key and a foreign key to that unique column.
        for (const char* sql : {
                 "CREATE SCHEMA b_second",
                 "CREATE TABLE b_second.\"we\"\"ird\" (x int)",
                 "INSERT INTO b_second.\"we\"\"ird\" VALUES (1), (2)",
                 "CREATE TABLE public.parent (a int, b text, c int NOT NULL DEFAULT 7, PRIMARY KEY (a, b))",
                 "CREATE INDEX parent_b_a ON public.parent (b, a)",
                 "CREATE UNIQUE INDEX parent_c ON public.parent (c)",
                 "INSERT INTO public.parent VALUES (1, 'x', 1), (2, 'y', 2), (3, 'z', 3)",
                 "CREATE TABLE public.child (id serial PRIMARY KEY, parent_c int REFERENCES public.parent (c), at timestamptz)",
                 "CREATE VIEW public.parent_view AS SELECT a FROM public.parent",
             })
            run(sql);
    }
    void TearDown() override {
        engine_.reset();  // the database can only be dropped once nobody uses it
        database_.reset();
        // The role is created through the server's own database, not the scratch one, so it
        // outlives the scratch database and is dropped here, after that database is gone.
        if (!role_.empty()) PgAdmin(env_, env_.database).run("DROP ROLE IF EXISTS " + role_);
    }
    void run(const std::string& sql) {
        auto result = execute_postgres(*engine_, sql);
        ASSERT_TRUE(result.ok()) << sql << ": " << result.error();
    }
    Catalog load() {
        auto catalog = load_postgres_catalog(*engine_);
        // On failure this records a non-fatal error and returns an empty Catalog, so the test's
        // comparisons fail instead of reading a missing value.
        EXPECT_TRUE(catalog.ok()) << catalog.error();
        return catalog.ok() ? std::move(catalog).value() : Catalog{};
    }

    ServerEnv env_;
    std::optional<ScratchDatabase> database_;
    std::optional<PgEngine> engine_;
    // Stays empty unless a test creates a role; TearDown drops the role only when it is set.
    std::string role_;
};

TEST_F(PgCatalog, SchemasRelationsKeysAndIndexes) {
    Catalog catalog = load();
    // Only the two schemas created by the setup appear, ordered by name.
    ASSERT_EQ(catalog.schemas.size(), 2u);
    EXPECT_EQ(catalog.schemas[0].name, "b_second");
    EXPECT_EQ(catalog.schemas[1].name, "public");
    std::vector<std::string> public_names;
    for (const auto& r : catalog.schemas[1].relations) public_names.push_back(r.name);
    // Relations are listed by name, with the view among the tables.
    EXPECT_EQ(public_names, (std::vector<std::string>{"child", "parent", "parent_view"}));

    const RelationInfo* weird = find(catalog, "b_second", "we\"ird");
    ASSERT_NE(weird, nullptr);
    EXPECT_EQ(weird->row_count, std::optional<std::int64_t>(2));

    const RelationInfo* parent = find(catalog, "public", "parent");
    ASSERT_NE(parent, nullptr);
    EXPECT_FALSE(parent->is_view);
    EXPECT_EQ(parent->row_count, std::optional<std::int64_t>(3));
    ASSERT_EQ(parent->columns.size(), 3u);
    // Primary-key columns a and b are reported as not null. Column c is not null without being a
    // key, and its default 7 is kept as the text "7".
    EXPECT_EQ(parent->columns[0], (ColumnInfo{"a", "integer", std::nullopt, true, true, ColumnKind::Integer}));
    EXPECT_EQ(parent->columns[1], (ColumnInfo{"b", "text", std::nullopt, true, true, ColumnKind::Text}));
    EXPECT_EQ(parent->columns[2], (ColumnInfo{"c", "integer", std::string("7"), true, false, ColumnKind::Integer}));
    // Indexes are ordered by name and include the primary key's parent_pkey. Their columns follow
    // index order (b, a), not table order.
    EXPECT_EQ(parent->indexes, (std::vector<IndexInfo>{{"parent_b_a", {"b", "a"}, false},
                                                        {"parent_c", {"c"}, true},
                                                        {"parent_pkey", {"a", "b"}, true}}));

    const RelationInfo* child = find(catalog, "public", "child");
    ASSERT_NE(child, nullptr);
    // The one foreign key pairs child's column parent_c with column c of parent.
    EXPECT_EQ(child->foreign_keys, (std::vector<ForeignKeyInfo>{{"parent_c", "parent", "c"}}));
    EXPECT_EQ(child->row_count, std::optional<std::int64_t>(0));
    ASSERT_EQ(child->columns.size(), 3u);
    // The serial column's default is reported as the server's text for its nextval expression.
    EXPECT_EQ(child->columns[0].default_value, std::optional<std::string>("nextval('child_id_seq'::regclass)"));
    EXPECT_EQ(child->columns[2].data_type, "timestamp with time zone");
    EXPECT_EQ(child->columns[2].kind, ColumnKind::Temporal);
    EXPECT_FALSE(child->columns[2].not_null);

    const RelationInfo* view = find(catalog, "public", "parent_view");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->is_view);
    // A view gets no row count, though its columns are listed.
    EXPECT_FALSE(view->row_count.has_value());
    EXPECT_EQ(view->columns.size(), 1u);

    // The user's own prepared statements, or their removal, do not disturb the catalog.
    run("DEALLOCATE ALL");
    // Each later load must equal the first one, both after DEALLOCATE ALL and after the session
    // prepares a statement of its own.
    EXPECT_EQ(load(), catalog);
    run("PREPARE kesu_catalog_columns AS SELECT 1");
    EXPECT_EQ(load(), catalog);
}

TEST_F(PgCatalog, RefusedCountLeavesTheRowCountOut) {
    // Role names are unique per run, because PostgreSQL roles belong to the whole server, not to
    // one database.
    role_ = unique_name("dbc_reader");
    const std::string password = "reader-" + unique_name("pw");
    PgAdmin(env_, env_.database).run("CREATE ROLE " + role_ + " LOGIN PASSWORD '" + password + "'");
    {
        PgAdmin admin = database_->admin();
        admin.run("GRANT USAGE ON SCHEMA b_second TO " + role_);
        admin.run("GRANT INSERT ON b_second.\"we\"\"ird\" TO " + role_);  // visible, but not readable
        admin.run("GRANT SELECT ON public.parent TO " + role_);
    }
    ConnectRequest request = pg_request(env_, database_->name());
    request.user = role_;
    request.password = password;
    auto reader = open_postgres(request);
    ASSERT_TRUE(reader.ok()) << reader.error();

    auto catalog = load_postgres_catalog(reader.value());
    ASSERT_TRUE(catalog.ok()) << catalog.error();
    const RelationInfo* weird = find(catalog.value(), "b_second", "we\"ird");
    ASSERT_NE(weird, nullptr);
    // A count the reader may not run leaves row_count empty rather than failing the load. The
    // columns are still listed.
    EXPECT_FALSE(weird->row_count.has_value());
    ASSERT_EQ(weird->columns.size(), 1u);
    EXPECT_EQ(weird->columns[0].name, "x");
    const RelationInfo* parent = find(catalog.value(), "public", "parent");
    ASSERT_NE(parent, nullptr);
    // parent, which the reader may SELECT from, still gets its count of 3.
    EXPECT_EQ(parent->row_count, std::optional<std::int64_t>(3));

    // Inside an open transaction the refused count must not abort the user's transaction.
    ASSERT_TRUE(execute_postgres(reader.value(), "BEGIN").ok());
    auto again = load_postgres_catalog(reader.value());
    ASSERT_TRUE(again.ok()) << again.error();
    // Inside the transaction the load gives the same catalog as outside it.
    EXPECT_EQ(again.value(), catalog.value());
    auto still_usable = execute_postgres(reader.value(), "SELECT 1");
    EXPECT_TRUE(still_usable.ok()) << still_usable.error();
    EXPECT_TRUE(execute_postgres(reader.value(), "COMMIT").ok());
}

// Unlike a refused count, a transaction already aborted by an earlier error makes the whole load
// fail, with the server's message.
TEST_F(PgCatalog, FailedStatementFailsTheLoad) {
    run("BEGIN");
    EXPECT_FALSE(execute_postgres(*engine_, "SELECT 1/0").ok());
    auto catalog = load_postgres_catalog(*engine_);
    ASSERT_FALSE(catalog.ok());
    EXPECT_NE(catalog.error().find("current transaction is aborted"), std::string::npos) << catalog.error();
    run("ROLLBACK");
}

}  // namespace
}  // namespace dbc::test
