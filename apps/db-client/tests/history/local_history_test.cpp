/*
 * Checks that LocalHistory keeps only its newest kMaxHistoryEntries entries, oldest first, and
 * that find matches both the connection id and the generation.
 */
#include <gtest/gtest.h>

#include "session/local_history.h"

namespace dbc {
namespace {

TEST(LocalHistory, KeepsTheNewestTwentyOldestFirst) {
    LocalHistory history;
    Uuid a = Uuid::random_v4();
    // Twenty-one appends with generations 1 to 21 overflow the limit by one, so generation 1 is
    // the entry dropped.
    for (std::uint64_t g = 1; g <= 21; ++g) history.append(HistoryEntry{"SELECT " + std::to_string(g), "s", a, g});
    ASSERT_EQ(history.size(), kMaxHistoryEntries);
    EXPECT_EQ(history.entries().front().generation, 2u);
    EXPECT_EQ(history.entries().back().generation, 21u);
    EXPECT_EQ(history.find(a, 1), nullptr);
}

TEST(LocalHistory, FindMatchesConnectionAndGenerationFirstMatchFirst) {
    LocalHistory history;
    Uuid a = Uuid::random_v4();
    Uuid b = Uuid::random_v4();
    history.append(HistoryEntry{"one", "s1", a, 1});
    history.append(HistoryEntry{"two", "s2", b, 1});
    // A second entry for a with generation 1; find still returns the earlier one.
    history.append(HistoryEntry{"again", "s3", a, 1});
    ASSERT_NE(history.find(a, 1), nullptr);
    EXPECT_EQ(history.find(a, 1)->sql, "one");
    EXPECT_EQ(history.find(b, 1)->sql, "two");
    EXPECT_EQ(history.find(b, 2), nullptr);
}

}  // namespace
}  // namespace dbc
