/*
 * Checks that classify_statement lets one statement run at once only when it holds no risky
 * keyword, and asks for confirmation otherwise, including for empty, blank, comment-only and
 * multi-statement text. Quoted strings, quoted identifiers and comments never count, and
 * strip_quotes_and_comments, tested separately, turns each of them into spaces.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/statement_guard.h"

namespace dbc {
namespace {

struct Case {
    std::string sql;
    GuardVerdict expected;
};

TEST(StatementGuard, Classification) {
    const auto run = GuardVerdict::RunNow;
    const auto confirm = GuardVerdict::NeedsConfirmation;
    // Words are matched whole but split at underscores, dots, digits and non-ASCII letters:
    // last_update and t.drop need confirmation while updated_at runs, and WITH, REPLACE and the
    // write and schema keywords all count, even when REPLACE is used as a function name.
    std::vector<Case> cases{
        {"select * from tracks", run},
        {"SELECT 1;", run},
        {"SELECT 1;  \n ; ", run},
        {"delete from tracks", confirm},
        {"DeLeTe FROM tracks", confirm},
        {"SELECT 'DROP TABLE x'", run},
        {"SELECT \"drop\" FROM t", run},
        {"SELECT `update` FROM t", run},
        {"SELECT last_update FROM t", confirm},
        {"SELECT updated_at FROM t", run},
        {"SELECT t.drop FROM t", confirm},
        {"SELECT 1drop", confirm},
        {"SELECT 1; SELECT 2", confirm},
        {"", confirm},
        {"   \n\t", confirm},
        {"-- only a comment", confirm},
        {"/* only a comment */", confirm},
        {";", confirm},
        {";;;", confirm},
        {"123", confirm},  // a statement, but no word
        {"WITH x AS (SELECT 1) SELECT * FROM x", confirm},
        {"with x as (select 1) select * from x", confirm},
        {"SELECT 1 -- drop", run},
        {"SELECT 1 -- drop\n", run},
        {"SELECT 1 -- comment\n; DROP TABLE t", confirm},
        {"SELECT 1 /* drop", run},
        {"SELECT 1 /* drop */ FROM t", run},
        {"SELECT 'it''s'", run},
        {"SELECT 'it''s drop'", run},
        {"SELECT ';'", run},
        {"SELECT 'unterminated; DROP TABLE x", run},  // the open quote swallows the rest
        {"SELECT a-b, 4/2 FROM t", run},
        {"SELECT 1 - -1", run},
        {"SELECT 'a'||'b' FROM t WHERE x = 'drop' OR y = \"delete\"", run},
        {"SELECT 1 FROM t WHERE name = 'x' -- '\n AND 1=1", run},
        {"SELECT 1; \xE3\x80\x80", run},                 // an ideographic space is blank
        {"SELECT 1;\xC2\xA0", run},                      // so is a no-break space
        {"SELECT 1;\xC0\xA0", confirm},                  // an overlong space is not a space
        {"SELECT 1;\xA0", confirm},                      // nor is a bare no-break-space byte
        {"SELECT \xEF\xBC\xA4ROP", run},                 // full-width D: not the keyword
        {"SELECT \xC3\xA9update", confirm},              // non-ASCII letters separate words
        {"EXPLAIN SELECT 1", run},
        {"SELECT 1 FROM t; -- trailing comment", run},
        {"SELECT * FROM t /* ; */", run},
        {"insert into t values (1)", confirm},
        {"CREATE TABLE x (a int)", confirm},
        {"merge into t using s on 1=1", confirm},
        {"GRANT ALL ON t TO u", confirm},
        {"REVOKE ALL ON t FROM u", confirm},
        {"TRUNCATE t", confirm},
        {"ALTER TABLE t ADD c int", confirm},
        {"REPLACE INTO t VALUES (1)", confirm},
        {"SELECT replace(a, 'x', 'y') FROM t", confirm},
    };
    // The guillemets around the text make leading and trailing white space visible in a failure
    // message.
    for (const auto& c : cases) {
        EXPECT_EQ(classify_statement(c.sql), c.expected) << "«" << c.sql << "»";
    }
}

// Each quoted run or comment collapses to one space; a line comment takes its newline with it, an
// unclosed quote still leaves a space, and a comment left open at the end leaves none.
TEST(StatementGuard, StripReplacesRunsWithOneSpace) {
    // A doubled quote inside a string belongs to the string, so x''y is one run and becomes one
    // space.
    EXPECT_EQ(strip_quotes_and_comments("a'x''y'b"), "a b");
    EXPECT_EQ(strip_quotes_and_comments("a\"x\"\"\"b"), "a b");
    EXPECT_EQ(strip_quotes_and_comments("a -- c\nb"), "a  b");
    EXPECT_EQ(strip_quotes_and_comments("a -- c"), "a ");
    EXPECT_EQ(strip_quotes_and_comments("a /* c */ b"), "a   b");
    EXPECT_EQ(strip_quotes_and_comments("a /* c"), "a ");
    EXPECT_EQ(strip_quotes_and_comments("a 'open"), "a  ");
    // A lone minus or slash starts no comment, and non-ASCII bytes pass through unchanged.
    EXPECT_EQ(strip_quotes_and_comments("a-b/c"), "a-b/c");
    EXPECT_EQ(strip_quotes_and_comments("é'x'é"), "é é");
}

}  // namespace
}  // namespace dbc
