/*
 * Checks that two catalogs match by walking schemas, relations, columns, foreign keys and indexes
 * by position, so both loads must list them in the same order. The nested SCOPED_TRACE labels make
 * each failure name where it sits: the schema, then the relation, then the column or index. The
 * whole-record equality at the end catches any field that the walk leaves out.
 */
#pragma once
// Compares two catalogs field by field, naming the schema, relation and field that differ,
// so a failure says where the two loads part ways rather than dumping both.
#include <gtest/gtest.h>


#include "model/catalog.h"

namespace dbc::test {

inline void expect_same_relation(const RelationInfo& expected, const RelationInfo& actual) {
    SCOPED_TRACE("relation " + expected.name);
    EXPECT_EQ(expected.name, actual.name);
    EXPECT_EQ(expected.is_view, actual.is_view);
    EXPECT_EQ(expected.row_count, actual.row_count);
    // ASSERT_EQ in a void helper returns from this helper only, before the loop below can index
    // past the end of the shorter list. The calling loop then goes on with the next relation.
    ASSERT_EQ(expected.columns.size(), actual.columns.size());
    for (std::size_t i = 0; i < expected.columns.size(); ++i) {
        const ColumnInfo& e = expected.columns[i];
        const ColumnInfo& a = actual.columns[i];
        SCOPED_TRACE("column " + e.name);
        EXPECT_EQ(e.name, a.name);
        EXPECT_EQ(e.data_type, a.data_type);
        EXPECT_EQ(e.default_value, a.default_value);
        EXPECT_EQ(e.not_null, a.not_null);
        EXPECT_EQ(e.primary_key, a.primary_key);
        EXPECT_EQ(e.kind, a.kind);
    }
    ASSERT_EQ(expected.foreign_keys.size(), actual.foreign_keys.size());
    for (std::size_t i = 0; i < expected.foreign_keys.size(); ++i) {
        const ForeignKeyInfo& e = expected.foreign_keys[i];
        const ForeignKeyInfo& a = actual.foreign_keys[i];
        // Each key is compared as one joined text such as "a -> t.b", so a mismatch shows the
        // whole key from both sides on one line.
        EXPECT_EQ(e.column + " -> " + e.ref_table + "." + e.ref_column, a.column + " -> " + a.ref_table + "." + a.ref_column)
            << "foreign key " << i;
    }
    ASSERT_EQ(expected.indexes.size(), actual.indexes.size());
    for (std::size_t i = 0; i < expected.indexes.size(); ++i) {
        SCOPED_TRACE("index " + expected.indexes[i].name);
        EXPECT_EQ(expected.indexes[i].name, actual.indexes[i].name);
        EXPECT_EQ(expected.indexes[i].columns, actual.indexes[i].columns);
        EXPECT_EQ(expected.indexes[i].unique, actual.indexes[i].unique);
    }
}

inline void expect_same_catalog(const Catalog& expected, const Catalog& actual) {
    // A count mismatch stops the comparison here, because schemas are paired by index and a pair
    // would run past the shorter list.
    ASSERT_EQ(expected.schemas.size(), actual.schemas.size());
    for (std::size_t s = 0; s < expected.schemas.size(); ++s) {
        const SchemaInfo& e = expected.schemas[s];
        const SchemaInfo& a = actual.schemas[s];
        SCOPED_TRACE("schema " + e.name);
        EXPECT_EQ(e.name, a.name);
        ASSERT_EQ(e.relations.size(), a.relations.size());
        for (std::size_t r = 0; r < e.relations.size(); ++r) expect_same_relation(e.relations[r], a.relations[r]);
    }
    // The field list above must not miss a field the records compare on.
    EXPECT_TRUE(expected == actual);
}

}  // namespace dbc::test
