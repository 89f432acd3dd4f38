// The texts of the Data band and the status line, for the states they distinguish.
#include <gtest/gtest.h>

#include "shell/band_texts.h"
#include "shell/status_texts.h"

namespace dbc {
namespace {

// Builds a session with one schema, "main", holding "tracks" with the given count. That relation
// is selected, and a page of page_rows default rows starts at offset.
Session session_with_page(std::optional<std::int64_t> row_count, std::size_t page_rows, std::uint64_t offset) {
    Session s;
    RelationInfo relation;
    relation.name = "tracks";
    relation.row_count = row_count;
    s.catalog.schemas.push_back(SchemaInfo{"main", {relation}});
    s.selected_relation = RelationRef{"main", "tracks"};
    s.table_page = QueryResult{};
    s.table_page->rows.resize(page_rows);
    s.page_offset = offset;
    return s;
}

// A range is shown only when the count is known and covers the page. For example, offset 0 with
// 100 rows of 3503 gives "rows 1–100 of 3503". An unknown count, or a count below the page size (0
// with 5 rows), falls back to a plain row total.
TEST(DataBandText, RangeOrRowCountNeverEndingBelowItsStart) {
    struct Case {
        std::optional<std::int64_t> count;
        std::size_t rows;
        std::uint64_t offset;
        std::string expected;
    };
    const Case cases[] = {
        {3503, 100, 0, "main.tracks   \u00B7   rows 1\u2013100 of 3503"},
        {42, 42, 0, "main.tracks   \u00B7   rows 1\u201342 of 42"},
        {std::nullopt, 17, 0, "main.tracks   \u00B7   17 rows"},         // a view, or a failed count
        {0, 0, 0, "main.tracks   \u00B7   0 rows"},                       // an empty table
        {0, 5, 0, "main.tracks   \u00B7   5 rows"},                       // a count older than the rows
    };
    for (const Case& c : cases) {
        Session s = session_with_page(c.count, c.rows, c.offset);
        EXPECT_EQ(data_band_text(s), c.expected);
    }
}

// Losing either the page or the selection gives no band text.
TEST(DataBandText, NothingWithoutSelectionOrPage) {
    Session s = session_with_page(10, 10, 0);
    s.table_page.reset();
    EXPECT_FALSE(data_band_text(s));
    s = session_with_page(10, 10, 0);
    s.selected_relation.reset();
    EXPECT_FALSE(data_band_text(s));
}

// Each status kind maps to a text and a tone, with "Ready" muted by default. Errors gain a cross,
// and an error that arrives while an earlier query result exists says that result stays visible.
TEST(StatusLineText, EachStatusKindHasItsTextAndTone) {
    Session s;
    EXPECT_EQ(status_line(s), (StatusLine{"Ready", StatusTone::Muted}));
    s.status = StatusWorking{"Running query\u2026"};
    EXPECT_EQ(status_line(s), (StatusLine{"Running query\u2026", StatusTone::Accent}));
    s.status = StatusInfo{"3 rows"};
    EXPECT_EQ(status_line(s), (StatusLine{"3 rows", StatusTone::Success}));
    s.status = StatusError{"no such table: x"};
    EXPECT_EQ(status_line(s), (StatusLine{"\u2715 no such table: x", StatusTone::Danger}));
    s.query_result = QueryResult{};
    EXPECT_EQ(status_line(s).text, "\u2715 Query failed \u2014 previous result remains visible: no such table: x");
}

}  // namespace
}  // namespace dbc
