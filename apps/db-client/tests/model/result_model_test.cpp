/*
 * Unit checks of the result model: how cells print, how long text is cut, how a result is
 * summarised, the limits a ResultCollector enforces while rows arrive, how column type names are
 * classified, and the catalog, quoting and UUID helpers.
 */
#include <gtest/gtest.h>

#include "model/catalog.h"
#include "model/query_result.h"
#include "model/uuid.h"

namespace dbc {
namespace {

// Whole floats keep a trailing .0, large ones print without an exponent (1e15 gives all sixteen
// digits), a tiny value like 1e-7 prints as 0, and a byte count shows as a bracketed label.
TEST(DisplayText, RendersEveryVariant) {
    struct Case {
        CellValue cell;
        std::string text;
    } cases[] = {
        {NullCell{}, "NULL"},
        {std::int64_t{-42}, "-42"},
        {42.0, "42.0"},
        {3.0, "3.0"},
        {0.1, "0.1"},
        {1e-7, "0"},
        {-2.5, "-2.5"},
        {1e15, "1000000000000000"},
        {std::string("héllo"), "héllo"},
        {ByteCount{1048576}, "\u00AB1048576 bytes\u00BB"},
    };
    for (const auto& c : cases) EXPECT_EQ(display_text(c.cell), c.text);
}

TEST(TruncateText, KeepsShortTextAndCutsAtCharacterBoundary) {
    std::string exact(kMaxTextBytes, 'a');
    EXPECT_EQ(truncate_text(exact), exact);

    // Byte 16384 falls inside a two-byte character: the cut moves before it.
    std::string text(kMaxTextBytes - 1, 'a');
    text += "é";
    // The é starts at index kMaxTextBytes - 1, so its second byte lies past the limit and the
    // whole character goes.
    auto cut = truncate_text(text);
    ASSERT_TRUE(cut.ends_with(kTruncatedSuffix));
    std::string kept = cut.substr(0, cut.size() - kTruncatedSuffix.size());
    EXPECT_EQ(kept, std::string(kMaxTextBytes - 1, 'a'));
    EXPECT_TRUE(is_valid_utf8(cut));
}

TEST(Summary, RowsAndAffectedForms) {
    QueryResult empty;
    // A default result is not a row result, so it uses the affected form with zero time.
    EXPECT_EQ(summary(empty), "0 rows affected \u00B7 0.0 ms");
    QueryResult rows;
    rows.returns_rows = true;
    rows.rows.resize(1000);
    // The truncated flag adds a plus sign after the row count.
    rows.truncated = true;
    rows.elapsed_ms = 12.5;
    EXPECT_EQ(summary(rows), "1000 rows+ \u00B7 12.5 ms");
}

TEST(ResultCollector, CellBudgetStopsTwoHundredColumnsAtFiveHundredRows) {
    ResultCollector collector(std::vector<std::string>(200, "c"));
    std::size_t appended = 0;
    // Stops on whichever comes first, the row limit or a refused append; 500 rows of 200 cells is
    // 100,000 cells.
    while (!collector.at_row_limit()) {
        if (!collector.try_append(Row(200, CellValue{std::int64_t{1}}))) break;
        ++appended;
    }
    EXPECT_EQ(appended, 500u);
    auto result = std::move(collector).finish(std::chrono::steady_clock::now());
    EXPECT_TRUE(result.truncated);
}

TEST(ResultCollector, ByteBudgetKeepsFiveHundredTwelveLargeTexts) {
    ResultCollector collector({"t"});
    std::size_t appended = 0;
    for (int i = 0; i < 600 && !collector.at_row_limit(); ++i) {
        // Each cell holds kMaxTextBytes bytes, the most a text keeps without a cut; the loop stops
        // after 512 such rows.
        if (!collector.try_append(Row{CellValue{std::string(kMaxTextBytes, 'x')}})) break;
        ++appended;
    }
    EXPECT_EQ(appended, 512u);
}

// Matching ignores case and the first rule that matches wins, so POINT, which contains INT, is an
// Integer, and an empty type name is a Blob.
TEST(ClassifyType, FirstMatchingRuleWins) {
    struct Case {
        const char* type;
        ColumnKind kind;
    } cases[] = {
        {"int8", ColumnKind::Integer},          {"Integer", ColumnKind::Integer},
        {"BIGINT UNSIGNED", ColumnKind::Integer}, {"POINT", ColumnKind::Integer},
        {"varchar(255)", ColumnKind::Text},     {"CHARACTER VARYING", ColumnKind::Text},
        {"", ColumnKind::Blob},                 {"json", ColumnKind::Other},
        {"numeric(10,2)", ColumnKind::Numeric}, {"money", ColumnKind::Numeric},
        {"DATETIME", ColumnKind::Temporal},     {"TIMESTAMP WITH TIME ZONE", ColumnKind::Temporal},
        {"DOUBLE PRECISION", ColumnKind::Real}, {"BOOLEAN", ColumnKind::Boolean},
    };
    for (const auto& c : cases) EXPECT_EQ(classify_type(c.type), c.kind) << c.type;
}

TEST(Catalog, CountsAndFindsInCatalogOrder) {
    Catalog catalog;
    // The view counts toward table_count, and t exists in both schemas.
    catalog.schemas.push_back({"a", {RelationInfo{.name = "t"}, RelationInfo{.name = "v", .is_view = true}}});
    catalog.schemas.push_back({"b", {RelationInfo{.name = "t"}}});
    EXPECT_EQ(table_count(catalog), 3u);
    auto found = find_relation_by_name(catalog, "t");
    ASSERT_TRUE(found);
    // The first match in schema order wins, and the name match is case-sensitive.
    EXPECT_EQ(found->schema, "a");
    EXPECT_FALSE(find_relation_by_name(catalog, "T"));
}

TEST(Quoting, DoublesTheQuoteCharacter) {
    EXPECT_EQ(quote_double("a\"b"), "\"a\"\"b\"");
    EXPECT_EQ(quote_backtick("a`b"), "`a``b`");
}

TEST(Uuid, ParsesEveryAcceptedFormAndPrintsLowercase) {
    auto id = Uuid::random_v4();
    auto text = id.to_string();
    EXPECT_EQ(text.size(), 36u);
    // Index 14 is the version digit of a random version-4 UUID.
    EXPECT_EQ(text[14], '4');
    std::string upper = text;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string plain;
    for (char c : text)
        if (c != '-') plain += c;
    for (const auto& form : {text, upper, plain, "{" + text + "}", "urn:uuid:" + text}) {
        auto parsed = Uuid::parse(form);
        ASSERT_TRUE(parsed) << form;
        EXPECT_EQ(*parsed, id);
    }
    EXPECT_FALSE(Uuid::parse("not-a-uuid"));
    EXPECT_FALSE(Uuid::parse(""));
}

}  // namespace
}  // namespace dbc
