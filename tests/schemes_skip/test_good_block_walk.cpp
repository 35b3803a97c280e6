// Good-block walks over a socket's listed bad blocks: the skip rule, forward and backward
// walks, runs of good blocks and counts, against an independent block-by-block reference, and their bounds.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "GoodBlockWalk.h"
#include "SkipTestUtil.h"

using bbm::GoodBlockWalk;
using skiptest::RefSkip;

namespace {

std::vector<BAD_BLK_ENTRY> Entries(const std::vector<u32>& blocks) {
    std::vector<BAD_BLK_ENTRY> e;
    for (u32 b : blocks) e.push_back(BAD_BLK_ENTRY{b, 0});
    return e;
}

// A list as the power-up reports fill it: distinct blocks in ascending order.
std::vector<u32> RandomList(std::mt19937& rng, u32 blocks, u32 count) {
    std::set<u32> s;
    while (s.size() < count) s.insert(rng() % blocks);
    return std::vector<u32>(s.begin(), s.end());
}

// Reference of the backward walk: counting down from top, the (k+1)-th block that is not bad.
u32 RefBackward(const std::set<u32>& bad, u32 top, u32 k, u32 floor) {
    u32 good = 0;
    for (std::int64_t b = top; b >= static_cast<std::int64_t>(floor); --b) {
        if (bad.count(static_cast<u32>(b))) continue;
        if (good == k) return static_cast<u32>(b);
        ++good;
    }
    return BB_NO_BLOCK;
}

// Reference of the run search: block by block from `from`, the first b whose n blocks
// b .. b + n - 1 are all good and end below `end`.
u32 RefRun(const std::set<u32>& bad, u32 from, u32 n, u32 end) {
    if (n == 0) return BB_NO_BLOCK;
    for (std::uint64_t b = from; b + n <= end; ++b) {
        bool good = true;
        for (u32 i = 0; i < n && good; ++i) good = !bad.count(static_cast<u32>(b + i));
        if (good) return static_cast<u32>(b);
    }
    return BB_NO_BLOCK;
}

}  // namespace

// The worked cases of the skip rule: bad blocks 3 and 4.
TEST(GoodBlockWalk, SkipRuleWorkedCases) {
    const auto list = Entries({3, 4});
    GoodBlockWalk w(list.data(), 2);
    struct Case {
        u32 logical, start, want;
    } cases[] = {{2, 0, 2}, {3, 0, 5}, {4, 0, 6}, {3, 4, 3}, {4, 4, 5}, {0, 0, 0}};
    for (const Case& c : cases) {
        u32 out = 0;
        EXPECT_TRUE(w.Skip(c.logical, c.start, 100, &out));
        EXPECT_EQ(out, c.want) << c.logical << " from " << c.start;
    }
}

// Bad blocks at the start, in runs and at the device end; a target that reaches the end gives
// no block, never one at or past it.
TEST(GoodBlockWalk, SkipStopsAtTheEnd) {
    const std::vector<u32> bad = {0, 1, 2, 20, 21, 22, 23, 61, 62, 63};
    const auto list = Entries(bad);
    GoodBlockWalk w(list.data(), static_cast<u32>(list.size()));
    const std::set<u32> badSet(bad.begin(), bad.end());
    for (u32 l = 0; l < 64; ++l) {
        u32 out = 12345;
        const u32 want = RefSkip(badSet, l, 0, 64);
        EXPECT_EQ(w.Skip(l, 0, 64, &out), want != BB_NO_BLOCK) << l;
        EXPECT_EQ(out, want) << l;
    }
    u32 out = 0;
    EXPECT_TRUE(w.Skip(53, 0, 64, &out));  // 54 good blocks: logical 53 is the last
    EXPECT_EQ(out, 60u);
    EXPECT_FALSE(w.Skip(54, 0, 64, &out));
    EXPECT_EQ(out, BB_NO_BLOCK);
    // A lower end cuts the walk there.
    EXPECT_FALSE(w.Skip(17, 0, 24, &out));
    EXPECT_TRUE(w.Skip(16, 0, 24, &out));
    EXPECT_EQ(out, 19u);
}

// The rule counts list entries: a block listed twice pushes twice.
TEST(GoodBlockWalk, SkipCountsEntries) {
    auto list = Entries({3, 3});
    GoodBlockWalk w(list.data(), 2);
    u32 out = 0;
    EXPECT_TRUE(w.Skip(3, 0, 100, &out));
    EXPECT_EQ(out, 5u);
    // A translation takes the replacement of the first entry of the block.
    list[0].replacement = 40;
    list[1].replacement = 41;
    u32 index = 9;
    EXPECT_TRUE(w.Find(3, &index));
    EXPECT_EQ(index, 0u);
    EXPECT_TRUE(w.Replacement(3, &out));
    EXPECT_EQ(out, 40u);
    EXPECT_FALSE(GoodBlockWalk(nullptr, 3).Replacement(3, &out));
}

TEST(GoodBlockWalk, NoListOrNoEntries) {
    GoodBlockWalk none(nullptr, 5);
    EXPECT_EQ(none.Listed(), 0u);
    u32 out = 0;
    EXPECT_TRUE(none.Skip(7, 0, 8, &out));
    EXPECT_EQ(out, 7u);
    EXPECT_FALSE(none.Skip(8, 0, 8, &out));
    EXPECT_TRUE(none.Backward(7, 7, 0, &out));
    EXPECT_EQ(out, 0u);
    EXPECT_FALSE(none.Backward(7, 8, 0, &out));
    EXPECT_EQ(none.GoodIn(3, 9), 6u);
    EXPECT_EQ(none.GoodIn(9, 3), 0u);
}

// Skip, Forward, Backward and the counts on many random lists, against the references; every
// block handed out lies inside its bounds and is not listed.
TEST(GoodBlockWalk, RandomListsAgainstReference) {
    std::mt19937 rng(20240617);
    const u32 N = 48;
    for (int round = 0; round < 60; ++round) {
        const std::vector<u32> bad = RandomList(rng, N, rng() % 20);
        const std::set<u32> badSet(bad.begin(), bad.end());
        const auto list = Entries(bad);
        GoodBlockWalk w(list.data(), static_cast<u32>(list.size()));
        for (u32 start = 0; start < N; start += 5) {
            for (u32 end = start; end <= N; end += 7) {
                for (u32 k = 0; k < N; ++k) {
                    u32 out = 0;
                    const u32 want = RefSkip(badSet, start + k, start, end);
                    ASSERT_EQ(w.Skip(start + k, start, end, &out), want != BB_NO_BLOCK);
                    ASSERT_EQ(out, want) << "skip " << start + k << " from " << start;
                    u32 fwd = 0;
                    ASSERT_EQ(w.Forward(start, k, end, &fwd), want != BB_NO_BLOCK);
                    ASSERT_EQ(fwd, want);
                    if (k < 6) {
                        u32 run = 0;
                        const u32 wantRun = RefRun(badSet, start, k, end);
                        ASSERT_EQ(w.FirstRun(start, k, end, &run), wantRun != BB_NO_BLOCK);
                        ASSERT_EQ(run, wantRun) << "run of " << k << " from " << start;
                    }
                    if (want != BB_NO_BLOCK) {
                        ASSERT_GE(want, start);
                        ASSERT_LT(want, end);
                        ASSERT_FALSE(badSet.count(want));
                    }
                }
            }
            for (u32 top = start; top < N; top += 3) {
                for (u32 k = 0; k < N; ++k) {
                    u32 out = 0;
                    const u32 want = RefBackward(badSet, top, k, start);
                    ASSERT_EQ(w.Backward(top, k, start, &out), want != BB_NO_BLOCK);
                    ASSERT_EQ(out, want) << "back " << k << " from " << top << " to " << start;
                }
            }
        }
        for (u32 lo = 0; lo < N; lo += 4) {
            for (u32 hi = lo; hi < N; hi += 3) {
                u32 n = 0;
                for (u32 b : bad) n += (b >= lo && b <= hi);
                ASSERT_EQ(w.CountIn(lo, hi), n);
                ASSERT_EQ(w.GoodIn(lo, hi + 1), hi + 1 - lo - n);
            }
        }
        // The lookups by halves against a linear search of the entries.
        std::vector<BAD_BLK_ENTRY> withWords = list;
        for (u32 i = 0; i < withWords.size(); ++i) withWords[i].replacement = 1000 + i;
        GoodBlockWalk lw(withWords.data(), static_cast<u32>(withWords.size()));
        for (u32 b = 0; b <= N; ++b) {
            ASSERT_EQ(w.IsListed(b), badSet.count(b) != 0);
            u32 below = 0;
            while (below < bad.size() && bad[below] < b) ++below;
            ASSERT_EQ(w.LowerBound(b), below) << b;
            u32 index = 77, word = 77;
            const bool listed = below < bad.size() && bad[below] == b;
            ASSERT_EQ(lw.Find(b, &index), listed) << b;
            ASSERT_EQ(lw.Replacement(b, &word), listed) << b;
            ASSERT_EQ(index, listed ? below : 77u);
            ASSERT_EQ(word, listed ? 1000 + below : 77u);
        }
    }
}

// Runs of good blocks: at the start, pushed across single bad blocks and runs of them, the
// whole run needing to end below the bound, and none left.
TEST(GoodBlockWalk, FirstRunOfGoodBlocks) {
    const auto list = Entries({3, 6, 7, 12, 15, 16, 17, 19});
    GoodBlockWalk w(list.data(), static_cast<u32>(list.size()));
    struct Case {
        u32 from, n, end, want;
    } cases[] = {
        {0, 3, 40, 0},             // at the start
        {1, 3, 40, 8},             // 1,2 then 3 bad; 4,5 then 6 bad; 8,9,10
        {0, 4, 40, 8},             // 8..11
        {8, 5, 40, 20},            // 8..11 cut by 12, 13..14 by 15, 18 by 19
        {4, 2, 40, 4},             // 4, 5
        {6, 1, 40, 8},             // the first good block at or after a bad one
        {12, 2, 40, 13},           // 13, 14
        {16, 1, 40, 18},           // 16, 17 bad
        {20, 4, 24, 20},           // the run ends exactly at the bound
        {20, 5, 24, BB_NO_BLOCK},  // one block short
        {13, 3, 22, BB_NO_BLOCK},  // no run of three below 22
        {0, 0, 40, BB_NO_BLOCK},   // nothing asked
        {40, 1, 40, BB_NO_BLOCK},  // at the bound
    };
    const std::set<u32> bad = {3, 6, 7, 12, 15, 16, 17, 19};
    for (const Case& c : cases) {
        u32 out = 12345;
        EXPECT_EQ(w.FirstRun(c.from, c.n, c.end, &out), c.want != BB_NO_BLOCK)
            << c.n << " from " << c.from << " below " << c.end;
        EXPECT_EQ(out, c.want) << c.n << " from " << c.from << " below " << c.end;
        EXPECT_EQ(RefRun(bad, c.from, c.n, c.end), c.want) << "reference";
    }
    // No list: the run starts where asked.
    u32 out = 0;
    EXPECT_TRUE(GoodBlockWalk(nullptr, 0).FirstRun(7, 4, 11, &out));
    EXPECT_EQ(out, 7u);
    // Near the top of the block numbers the run's end does not wrap.
    EXPECT_FALSE(GoodBlockWalk(nullptr, 0).FirstRun(0xFFFFFFFEu, 4, 0xFFFFFFFFu, &out));
}

// Near the top of the block numbers nothing wraps.
TEST(GoodBlockWalk, NoWrapNearTheTop) {
    const auto list = Entries({0xFFFFFFF0u, 0xFFFFFFF1u});
    GoodBlockWalk w(list.data(), 2);
    u32 out = 0;
    EXPECT_FALSE(w.Forward(0xFFFFFFF0u, 0x20, 0xFFFFFFFFu, &out));
    EXPECT_EQ(out, BB_NO_BLOCK);
    EXPECT_TRUE(w.Forward(0xFFFFFFF0u, 0, 0xFFFFFFFFu, &out));
    EXPECT_EQ(out, 0xFFFFFFF2u);
    EXPECT_FALSE(w.Skip(0xFFFFFFFEu, 0xFFFFFFF0u, 0xFFFFFFFFu, &out));
    EXPECT_TRUE(w.Backward(0xFFFFFFF1u, 0, 0, &out));
    EXPECT_EQ(out, 0xFFFFFFEFu);
    EXPECT_FALSE(w.Backward(5, 6, 0, &out));
}

TEST(GoodBlockWalk, ASocketsListBoundedByItsCapacity) {
    harness::SchemeHarness h(harness::SmallDevice(64, 3, 4));
    ASSERT_NE(h.construct_by_id(0x1), nullptr);
    ASSERT_TRUE(h.initialize());
    h.set_bad_blocks(2, {5, 9, 11, 13, 17});
    h.power_up();
    BadBlockMgr& m = *h.scheme();
    // Four entries stored (limit 3 + 1), cut to 3 by the framework's notification.
    EXPECT_EQ(GoodBlockWalk::Of(m, 2).Listed(), 3u);
    EXPECT_EQ(GoodBlockWalk::Of(m, 2).At(2), 11u);
    EXPECT_EQ(GoodBlockWalk::Of(m, 0).Listed(), 0u);
    EXPECT_EQ(GoodBlockWalk::Of(m, 4).Listed(), 0u);
    EXPECT_EQ(GoodBlockWalk::Of(m, -1).Listed(), 0u);
    // A count beyond the allocation is never read past it.
    m.m_bad_blk_listed[2] = 1000;
    EXPECT_EQ(GoodBlockWalk::Of(m, 2).Listed(), m.m_bad_blk_capacity);
    m.m_bad_blk_listed[2] = 3;
}
