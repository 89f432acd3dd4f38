/*
 * Tests kesu_ui::doc::splice_text_diffed, which rewrites a text object in a mergedoc Document to a
 * given string. The cases cover three things: the final text for inserts, deletes, no-ops and
 * multi-byte characters; two forks that rewrite different regions merging to hold both edits; and
 * a non-text object or malformed UTF-8 coming back as false.
 */
#include <gtest/gtest.h>

#include "kesu_ui/doc.h"

using mergedoc::Document;

TEST(SpliceTextDiffed, RewritesToTheNewText) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "SELECT 1;"},           {"SELECT 1;", ""},          {"SELECT 1;", "SELECT 12;"},
        {"SELECT 1;", "SELECT 1;"},  {"héllo", "hèllo"},          {"a🌍b", "a🌎b"},
        {"日本語", "日本"},          {"abcabc", "abc"},          {"aaa", "aaaa"},
    };
    for (auto [before, after] : cases) {
        Document d;
        auto text = d.put_object(Document::root(), "t", mergedoc::ObjType::Text).value();
        ASSERT_TRUE(d.splice_text(text, 0, 0, before));
        d.commit();
        ASSERT_TRUE(kesu_ui::doc::splice_text_diffed(d, text, after));
        EXPECT_EQ(d.text(text).value(), after) << before << " -> " << after;
        // Only the differing characters are touched.
        if (std::string_view(before) == "a🌍b") {
            // The seed text was committed just before, so this count covers only the operations
            // made by the diffed rewrite of the one differing emoji.
            EXPECT_EQ(d.pending_ops(), 2u);
        }
    }
}

TEST(SpliceTextDiffed, ConcurrentEditsElsewhereSurvive) {
    Document a;
    auto text = a.put_object(Document::root(), "sql", mergedoc::ObjType::Text).value();
    ASSERT_TRUE(a.splice_text(text, 0, 0, "SELECT name FROM users;"));
    a.commit();
    Document b = a.fork();
    ASSERT_TRUE(kesu_ui::doc::splice_text_diffed(a, text, "SELECT id, name FROM users;"));
    ASSERT_TRUE(kesu_ui::doc::splice_text_diffed(b, text, "SELECT name FROM users WHERE id = 1;"));
    ASSERT_TRUE(a.merge(b));
    // The merge holds both the inserted "id, " and the " WHERE id = 1" before the semicolon, which
    // requires each side's splice to have touched only the span it changed.
    EXPECT_EQ(a.text(text).value(), "SELECT id, name FROM users WHERE id = 1;");
}

TEST(SpliceTextDiffed, ErrorsComeBackAsValues) {
    Document d;
    auto map = d.put_object(Document::root(), "m", mergedoc::ObjType::Map).value();
    EXPECT_FALSE(kesu_ui::doc::splice_text_diffed(d, map, "x"));
    auto text = d.put_object(Document::root(), "t", mergedoc::ObjType::Text).value();
    EXPECT_FALSE(kesu_ui::doc::splice_text_diffed(d, text, "bad \xC3"));
}
