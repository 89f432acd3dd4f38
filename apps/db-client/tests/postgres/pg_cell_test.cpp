// convert_cell on results built by hand with libpq, for the failures a real server never causes.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "engines/postgres/pg_cell.h"

namespace dbc {
namespace {

// A one-row binary result with the given values (nullptr for NULL).
PGresult* one_row(std::initializer_list<std::pair<const char*, int>> values) {
    // Builds a one-row tuples result by hand. Every column is named "c" and marked binary (format
    // 1). A null pointer is passed with length -1 so that PQsetvalue stores NULL. The caller owns
    // the result and must PQclear it.
    PGresult* result = PQmakeEmptyPGresult(nullptr, PGRES_TUPLES_OK);
    std::vector<PGresAttDesc> columns(values.size());
    for (auto& column : columns) {
        column.name = const_cast<char*>("c");
        column.format = 1;
    }
    PQsetResultAttrs(result, static_cast<int>(columns.size()), columns.data());
    int field = 0;
    for (const auto& [bytes, length] : values) {
        PQsetvalue(result, 0, field++, const_cast<char*>(bytes), bytes ? length : -1);
    }
    return result;
}

TEST(PgCell, DecodeErrorsNameTheColumn) {
    const std::vector<PgType> types = {PgType{pg_oid::kInt4, "int4"}, PgType{pg_oid::kJsonb, "jsonb"},
                                       PgType{pg_oid::kText, "text"}};
    // Three columns are given values, so asking for column 3 below covers a column the row does
    // not have.
    PGresult* row = one_row({{"\0\0\0\7", 4}, {"\2{}", 3}, {"\xff", 1}});
    auto first = convert_cell(types, row, 0, 0);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(first.value(), CellValue(std::int64_t{7}));
    auto json = convert_cell(types, row, 0, 1);
    ASSERT_FALSE(json.ok());
    // Decode errors carry the column index. The leading byte of the jsonb value is rejected as an
    // encoding version.
    EXPECT_EQ(json.error(), "error deserializing column 1: unsupported JSONB encoding version 2");
    auto text = convert_cell(types, row, 0, 2);
    ASSERT_FALSE(text.ok());
    EXPECT_EQ(text.error(), "error deserializing column 2: invalid utf-8 sequence from index 0");
    auto missing = convert_cell(types, row, 0, 3);
    ASSERT_FALSE(missing.ok());
    // A column index past the row's width gets its own error, with no column number.
    EXPECT_EQ(missing.error(), "PostgreSQL returned a row with a missing column");
    PQclear(row);
}

TEST(PgCell, WrongWidthAndNull) {
    const std::vector<PgType> types = {PgType{pg_oid::kInt8, "int8"}, PgType{pg_oid::kUuid, "uuid"}};
    PGresult* row = one_row({{"\0\0\0\7", 4}, {nullptr, 0}});
    // An int8 column given four bytes fails with a size error instead of being padded.
    EXPECT_EQ(convert_cell(types, row, 0, 0).error(), "error deserializing column 0: invalid buffer size");
    // A NULL uuid decodes as NullCell, without any width check.
    EXPECT_EQ(convert_cell(types, row, 0, 1).value(), CellValue(NullCell{}));
    PQclear(row);
}

// A NULL and an empty text both have length 0; only the NULL flag tells them apart.
TEST(PgCell, EmptyTextIsNotNull) {
    const std::vector<PgType> types = {PgType{pg_oid::kText, "text"}, PgType{pg_oid::kText, "text"}};
    PGresult* row = one_row({{"", 0}, {nullptr, 0}});
    // The empty text reads back as an empty string, and only the second column, flagged NULL,
    // reads back as NullCell.
    EXPECT_EQ(convert_cell(types, row, 0, 0).value(), CellValue(std::string()));
    EXPECT_EQ(convert_cell(types, row, 0, 1).value(), CellValue(NullCell{}));
    PQclear(row);
}

}  // namespace
}  // namespace dbc
