/*
 * Tests the search catalog. It covers the normalization helpers that fold case, accents and
 * whitespace and split text into tokens and grams, and SearchCatalog::replace, which installs a
 * whole set of SearchResources or returns an error message and keeps the previous set. It also
 * covers ranking, word matching, the result cap and cursor paging in query and query_page, resolve
 * by key and action name, and a CatalogSearchProvider reading a shared catalog while another
 * thread replaces it. replace returns an optional message that is empty on success, which is why
 * successful calls are checked with ASSERT_FALSE.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fmt/format.h>

#include "kesu_ui/search/catalog.h"

using namespace kesu_ui::search;
using kesu_actions::ActionAddress;
using kesu_actions::ActionSpec;
using kesu_actions::EncodedAction;

namespace {

// Each resource gets one fixed "open" action and a default address pointing at it, so it passes
// replace and resolves by (key, "open"); a nullopt text leaves it stored but not found by queries.
SearchResource resource(std::string key, std::string title, std::optional<std::string> text, std::string kind = "test.item") {
    SearchResource r;
    r.key = std::move(key);
    r.kind = std::move(kind);
    r.title = std::move(title);
    r.subtitle = "sub";
    r.search_text = std::move(text);
    r.actions.push_back(ActionSpec::fixed("open", "Open", EncodedAction{"t", "{}"}));
    r.default_address = ActionAddress{r.key, "open"};
    r.source = "Test";
    return r;
}

// Seven resources: the "history" one has no search text, and only "customers" has a kind other
// than the default.
std::vector<SearchResource> tables() {
    return {
        resource("relation/public/customers", "customers", "public customers Table", "database.table"),
        resource("relation/public/customer_orders", "customer_orders", "public customer_orders Table"),
        resource("relation/public/invoices", "invoices", "public invoices Table"),
        resource("relation/public/invoice_lines", "invoice_lines", "public invoice_lines Table"),
        resource("relation/sales/users", "users", "sales users View"),
        resource("column/public/customers/email", "email", "public customers email text"),
        resource("history", "Local query history", std::nullopt),
    };
}

std::vector<std::string> keys(const std::vector<SearchResult>& results) {
    std::vector<std::string> out;
    for (const auto& r : results) out.push_back(r.key);
    return out;
}

}  // namespace

TEST(Normalize, FoldsCaseAccentsAndSpace) {
    const std::pair<const char*, const char*> cases[] = {
        {"  Hello   World\t\n", "hello world"},
        {"Café Crème", "cafe creme"},
        {"Straße ÆØÅ", "strasse aeoa"},
        {"Łódź Šárka Œuvre ĳ", "lodz sarka oeuvre ij"},
        {"ÀÉÎÕÜ àéîõü ÿ Ÿ", "aeiou aeiou y y"},
        {"a\u00A0b\u3000c", "a b c"},
        {"ΑΒΓ Привет", "αβγ привет"},
        {"3 × 4", "3 × 4"},
        {"", ""},
    };
    // These cases show several rules: whitespace runs collapse to one space and the ends are
    // trimmed; ß, Æ and Œ expand to two letters; Greek and Cyrillic are lowercased but keep their
    // script; and a symbol like × passes through unchanged.
    for (const auto& [in, out] : cases) EXPECT_EQ(provider::normalize_search_text(in), out) << in;
    // Malformed UTF-8 never stops the walk.
    EXPECT_EQ(provider::normalize_search_text("A\xff\xc3"), "a\uFFFD\uFFFD");
}

TEST(Normalize, TokensAndGrams) {
    // Splitting drops the dot and the middle dot, and the repeated "users" yields one token, kept
    // in first-seen order.
    EXPECT_EQ(provider::index_tokens("public.users · view users"),
              (std::vector<std::string>{"public", "users", "view"}));
    // Two letters give three bigrams because the word is padded with a space on each side.
    EXPECT_EQ(provider::index_grams("ab"), (std::vector<std::string>{" a", "ab", "b "}));
    // Text made only of spaces and dashes yields no tokens.
    EXPECT_TRUE(provider::index_tokens("  -- ").empty());
}

TEST(Catalog, RankingFindsTyposAndInfixesAndPutsExactTitleFirst) {
    SearchCatalog catalog;
    ASSERT_FALSE(catalog.replace(tables()));

    auto exact = catalog.query("customers", std::nullopt);
    ASSERT_FALSE(exact.empty());
    EXPECT_EQ(exact[0].key, "relation/public/customers");
    EXPECT_EQ(exact[0].source, "Test");
    EXPECT_EQ(exact[0].default_address(), (ActionAddress{"relation/public/customers", "open"}));

    // Prefix: both customer tables, customers' email column too.
    auto prefix = keys(catalog.query("custom", std::nullopt));
    // Three hits: the customers and customer_orders tables, and the email column, whose search
    // text contains "customers".
    EXPECT_EQ(prefix.size(), 3u);

    EXPECT_EQ(keys(catalog.query("custmers", std::nullopt)).front(), "relation/public/customers");  // dropped letter
    EXPECT_EQ(keys(catalog.query("usres", std::nullopt)), std::vector<std::string>{"relation/sales/users"});  // swap
    // "voice" sits inside "invoices" and "invoice_lines", so only an infix match finds these two.
    EXPECT_EQ(keys(catalog.query("voice", std::nullopt)).size(), 2u);  // infix
    EXPECT_EQ(keys(catalog.query("INVOICE LINES", std::nullopt)).front(), "relation/public/invoice_lines");

    // Every word must match: two words narrow the result.
    EXPECT_EQ(keys(catalog.query("customers email", std::nullopt)),
              std::vector<std::string>{"column/public/customers/email"});
    EXPECT_TRUE(catalog.query("zzzzqqq", std::nullopt).empty());

    // Resources without a search text are listed by nothing but can be resolved.
    EXPECT_TRUE(catalog.query("history", std::nullopt).empty());
    EXPECT_TRUE(catalog.get("history"));
    // An empty query lists every resource that has a search text, which is six of the seven from
    // tables().
    EXPECT_EQ(catalog.query("", std::nullopt).size(), 6u);
}

TEST(Catalog, AccentsCaseAndOtherScriptsMatch) {
    SearchCatalog catalog;
    ASSERT_FALSE(catalog.replace({resource("a", "Café Crème", "Café Crème"), resource("b", "Привет мир", "Привет мир"),
                                  resource("c", "Łódź stores", "Łódź stores")}));
    EXPECT_EQ(keys(catalog.query("CAFE", std::nullopt)), std::vector<std::string>{"a"});
    EXPECT_EQ(keys(catalog.query("crème", std::nullopt)), std::vector<std::string>{"a"});
    EXPECT_EQ(keys(catalog.query("ПРИВЕТ", std::nullopt)), std::vector<std::string>{"b"});
    EXPECT_EQ(keys(catalog.query("lodz", std::nullopt)), std::vector<std::string>{"c"});
}

TEST(Catalog, ResolveNeedsTheNamedAction) {
    SearchCatalog catalog;
    EXPECT_FALSE(catalog.resolve("relation/sales/users", "open"));
    ASSERT_FALSE(catalog.replace(tables()));
    EXPECT_TRUE(catalog.resolve("relation/sales/users", "open"));
    EXPECT_FALSE(catalog.resolve("relation/sales/users", "drop"));
    EXPECT_FALSE(catalog.resolve("nope", "open"));
}

TEST(Catalog, InvalidContentsAreRefusedAndTheOldStay) {
    SearchCatalog catalog;
    ASSERT_FALSE(catalog.replace(tables()));
    auto before = catalog.stats();

    auto duplicate = tables();
    duplicate.push_back(resource("relation/sales/users", "again", "again"));
    // value_or("") turns an accepted replace into an empty string, so this check also fails if the
    // duplicate key were let through.
    EXPECT_EQ(catalog.replace(duplicate).value_or(""), "duplicate resource key \"relation/sales/users\"");

    auto bad_default = tables();
    // Pointing the default address at an action the resource does not have must be refused.
    bad_default[0].default_address->action_name = "missing";
    EXPECT_TRUE(catalog.replace(bad_default));

    auto empty_key = tables();
    empty_key[1].key.clear();
    EXPECT_TRUE(catalog.replace(empty_key));

    // An unchanged generation shows none of the three refused calls installed anything, and the
    // query still finds the first set. The second argument of query is the result limit.
    EXPECT_EQ(catalog.stats().generation, before.generation);
    EXPECT_EQ(catalog.query("customers", 1).front().key, "relation/public/customers");
}

TEST(Catalog, PagesWithCursorsAndRefusesStaleOnes) {
    std::vector<SearchResource> many;
    // 25 matches at 10 per page give pages of 10, 10 and 5; the last page has no next cursor,
    // which ends the loop.
    for (int i = 0; i < 25; ++i) many.push_back(resource(fmt::format("k{}", i), fmt::format("orders {}", i), fmt::format("orders {}", i)));
    SearchCatalog catalog;
    EXPECT_TRUE(catalog.query_page("orders", std::nullopt, 10).results.empty());  // nothing built yet
    ASSERT_FALSE(catalog.replace(many));

    std::vector<std::string> seen;
    std::optional<SearchCursor> cursor;
    int pages = 0;
    do {
        auto page = catalog.query_page("orders", cursor, 10);
        ASSERT_FALSE(page.cursor_refused);
        EXPECT_EQ(page.total_matches, 25u);
        for (auto& r : page.results) seen.push_back(r.key);
        cursor = page.next;
        ++pages;
        if (cursor) {
            EXPECT_TRUE(catalog.cursor_is_current(*cursor));
            // A cursor survives the round trip through its text form unchanged.
            EXPECT_EQ(SearchCursor::from_text(cursor->to_text()), cursor);
        }
    } while (cursor);
    EXPECT_EQ(pages, 3);
    ASSERT_EQ(seen.size(), 25u);
    std::sort(seen.begin(), seen.end());
    // After sorting, unique finds no adjacent duplicates, so no key was returned on two pages.
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end());

    auto first = catalog.query_page("orders", std::nullopt, 10);
    ASSERT_TRUE(first.next);
    // A cursor is tied to the query that produced it; reusing it with other words is refused.
    EXPECT_TRUE(catalog.query_page("other words", first.next, 10).cursor_refused);

    // Replacing with identical contents still makes earlier cursors stale, and a stale cursor
    // returns no results.
    ASSERT_FALSE(catalog.replace(many));
    EXPECT_FALSE(catalog.cursor_is_current(*first.next));
    auto stale = catalog.query_page("orders", first.next, 10);
    EXPECT_TRUE(stale.cursor_refused);
    EXPECT_TRUE(stale.results.empty());
    EXPECT_FALSE(SearchCursor::from_text("1:2"));

    // Asking for nothing gives no cursor, so a client cannot loop on an empty page.
    auto none = catalog.query_page("orders", std::nullopt, 0);
    EXPECT_TRUE(none.results.empty());
    EXPECT_FALSE(none.next);
    EXPECT_EQ(none.total_matches, 25u);
}

TEST(Catalog, QueryIsCappedAt256) {
    std::vector<SearchResource> many;
    for (int i = 0; i < 300; ++i) many.push_back(resource(fmt::format("k{}", i), "row", "row"));
    SearchCatalog catalog;
    ASSERT_FALSE(catalog.replace(many));
    // With no limit, or a limit above 256, at most 256 results come back; a smaller limit is
    // honoured, while stats still count all 300 resources.
    EXPECT_EQ(catalog.query("row", std::nullopt).size(), 256u);
    EXPECT_EQ(catalog.query("row", 1000).size(), 256u);
    EXPECT_EQ(catalog.query("row", 5).size(), 5u);
    EXPECT_EQ(catalog.stats().resources, 300u);
}

TEST(Catalog, ReadersDuringReplaceSeeOneWholeVersion) {
    // Version A names everything "alpha", version B "beta"; a reader must never see a mix or a torn index.
    auto version = [](const char* word) {
        std::vector<SearchResource> out;
        for (int i = 0; i < 200; ++i)
            out.push_back(resource(fmt::format("k{}", i), fmt::format("{} {}", word, i), fmt::format("{} item{}", word, i)));
        return out;
    };
    auto catalog = std::make_shared<SearchCatalog>();
    ASSERT_FALSE(catalog->replace(version("alpha")));
    CatalogSearchProvider provider("Test", catalog);

    std::atomic<bool> stop{false};
    std::atomic<int> bad{0}, reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                auto a = provider.query("alpha", std::nullopt).size();
                auto b = provider.query("beta", std::nullopt).size();
                // In either version each word matches all 200 resources or none, so any other
                // count means the reader saw parts of two versions.
                if ((a != 0 && a != 200) || (b != 0 && b != 200)) ++bad;
                auto all = provider.query("", std::nullopt);
                std::size_t alpha = 0;
                // rfind at position 0 is true only when the title starts with "alpha".
                for (auto& r : all) alpha += r.title.rfind("alpha", 0) == 0;
                // The empty query must return all 200 resources, with every title taken from a
                // single version.
                if (all.size() != 200 || (alpha != 0 && alpha != 200)) ++bad;
                ++reads;
            }
        });
    }
    // Forty replaces alternate between the versions, starting with beta because i is even on the
    // first pass.
    for (int i = 0; i < 40; ++i) ASSERT_FALSE(catalog->replace(version(i % 2 ? "alpha" : "beta")));
    while (reads < 30) std::this_thread::yield();
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(provider.name(), "Test");
}
