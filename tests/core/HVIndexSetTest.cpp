#include "core/HVIndexSet.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

// Runs of rows behave as the set of their rows, whatever order rows and runs come in: inserts
// that join, overlap, fill a gap or fall inside a run, removal from a row on, look-ups.
TEST(HVIndexSet, HoldsTheRowsOfItsRunsAsASetDoes)
{
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        HVIndexSet rows;
        std::set<std::size_t> expected;
        for (int step = 0; step < 30; ++step) {
            const std::size_t first = random() % 60;
            const std::size_t last = first + random() % 6;
            if (random() % 8 == 0) {
                rows.eraseFrom(first);
                expected.erase(expected.lower_bound(first), expected.end());
            } else {
                rows.insertRun(first, last);
                for (std::size_t r = first; r <= last; ++r)
                    expected.insert(r);
            }
            ASSERT_EQ(std::vector<std::size_t>(rows.begin(), rows.end()),
                      std::vector<std::size_t>(expected.begin(), expected.end()));
            ASSERT_EQ(rows.size(), expected.size());
            ASSERT_EQ(rows.empty(), expected.empty());
            for (std::size_t r = 0; r < 70; ++r)
                ASSERT_EQ(rows.count(r), expected.count(r)) << r;
            for (std::size_t i = 1; i < rows.runs().size(); ++i)
                ASSERT_GT(rows.runs()[i].first, rows.runs()[i - 1].second + 1);  // never touching
            if (!expected.empty()) {
                ASSERT_EQ(rows.front(), *expected.begin());
                ASSERT_EQ(rows.back(), *expected.rbegin());
            }
        }
    }
    HVIndexSet all;
    all.insertRun(0, 999999);
    EXPECT_EQ(all.runs().size(), 1u);
    EXPECT_EQ(all.size(), 1000000u);
    EXPECT_EQ((HVIndexSet{3, 1, 2, 7}), (HVIndexSet{1, 2, 3, 7}));
    EXPECT_EQ((HVIndexSet{1, 2, 3, 7}).runs().size(), 2u);
}
