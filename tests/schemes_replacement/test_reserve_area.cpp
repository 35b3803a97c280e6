// The bounded reserve against the replacement loops of the formats, written here as they state
// them: the upward candidate start + j + c, the rank and fixed point counted down from the top,
// and the two cursors of a reserve with special blocks at both ends. Where a loop stays inside
// its area the reserve hands out the same blocks; where it would leave the area (or the two
// cursors meet) the reserve runs out instead, and never hands out a block outside the area, a
// listed block or one block twice.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "BareScheme.h"
#include "ReserveArea.h"
#include "SchemeTestUtil.h"
#include "UbaRbaLayout.h"

namespace {

using Blocks = std::vector<std::uint32_t>;
const std::uint32_t NONE = BB_NO_BLOCK;

// ---- The loops as the formats state them (unbounded).

// Upward: for entry j the candidate is start + j + c; one walk over the entries, each entry equal
// to the candidate moves it (and c) up by one; c is never reset.
Blocks UpLoop(const Blocks& bad, std::uint32_t start) {
    Blocks r;
    std::uint64_t c = 0;
    for (std::size_t j = 0; j < bad.size(); ++j) {
        std::uint64_t cand = start + j + c;
        for (std::uint32_t b : bad)
            if (cand == b) ++c, ++cand;
        r.push_back(static_cast<std::uint32_t>(cand));
    }
    return r;
}

// Downward: r = entries at or below bad(j) (its rank); c = top - r, then c = top - r - (entries
// at or above c) until it no longer changes.
Blocks DownLoop(const Blocks& bad, std::uint32_t top) {
    Blocks r;
    for (std::uint32_t bj : bad) {
        std::int64_t rank = 0;
        for (std::uint32_t b : bad) rank += b <= bj;
        std::int64_t c = static_cast<std::int64_t>(top) - rank, prev = -1;
        while (c != prev) {
            prev = c;
            std::int64_t above = 0;
            for (std::uint32_t b : bad) above += static_cast<std::int64_t>(b) >= c;
            c = static_cast<std::int64_t>(top) - rank - above;
        }
        r.push_back(static_cast<std::uint32_t>(c));
    }
    return r;
}

// Two cursors: the highest unlisted blocks of the device for the `high` top specials (counting
// down), the lowest from the RBA start for the `low` bottom ones and `pass` passed over; then
// per entry: below `split` from the top cursor, below the RBA from the bottom cursor, in the RBA
// itself. The fronts met when bottom - 1 >= top + 1.
struct FrontsResult {
    Blocks specials;  // bottom ones ascending, then top ones ascending
    Blocks repl;
    bool met;
};
FrontsResult FrontsLoop(const Blocks& bad, std::uint32_t rba, std::uint32_t dev, std::uint32_t low,
                        std::uint32_t pass, std::uint32_t high, std::uint32_t split) {
    const std::set<std::uint32_t> listed(bad.begin(), bad.end());
    FrontsResult f;
    std::int64_t top = static_cast<std::int64_t>(dev) - 1;
    Blocks tops;
    for (std::uint32_t i = 0; i < high; ++i) {
        while (listed.count(static_cast<std::uint32_t>(top))) --top;
        tops.insert(tops.begin(), static_cast<std::uint32_t>(top--));
    }
    std::int64_t bottom = rba;
    for (std::uint32_t i = 0; i < low + pass; ++i) {
        while (listed.count(static_cast<std::uint32_t>(bottom))) ++bottom;
        if (i < low) f.specials.push_back(static_cast<std::uint32_t>(bottom));
        ++bottom;
    }
    f.specials.insert(f.specials.end(), tops.begin(), tops.end());
    for (std::uint32_t b : bad) {
        if (b < split) {
            while (listed.count(static_cast<std::uint32_t>(top))) --top;
            f.repl.push_back(static_cast<std::uint32_t>(top--));
        } else if (b < rba) {
            while (listed.count(static_cast<std::uint32_t>(bottom))) ++bottom;
            f.repl.push_back(static_cast<std::uint32_t>(bottom++));
        } else {
            f.repl.push_back(b);
        }
    }
    f.met = bottom - 1 >= top + 1;
    return f;
}

// ---- A scheme of the bare contract whose lists the cases fill.

struct ListRig {
    explicit ListRig(std::uint32_t dev) : h(harness::SmallDevice(dev, 80, 2)) {
        m = h.construct(harness::BareScheme::Construct);
        EXPECT_TRUE(h.initialize());
    }
    void List(const Blocks& bad) {
        m->NewDevicesNotify();
        for (std::uint32_t b : bad) m->ReportBadBlock(1, b);
    }
    Blocks Replacements() const {
        Blocks r;
        for (std::uint32_t j = 0; j < m->m_bad_blk_listed[0]; ++j)
            r.push_back(m->m_bad_blk_list_p[0][j].replacement);
        return r;
    }
    harness::SchemeHarness h;
    BadBlockMgr* m = nullptr;
};

enum Loop { UP, DOWN, FRONTS };

struct Case {
    const char* what;
    Loop loop;
    std::uint32_t dev;
    std::uint32_t first, end;  // the area (FRONTS: the RBA, to the device end)
    Blocks bad;
    Blocks want;     // the replacements the format's example gives (empty: none given)
    bool runs_out;   // the loop leaves the area / the fronts meet
    // FRONTS only: the specials, the passed-over blocks and the locked-area split.
    std::uint32_t low = 0, pass = 0, high = 0, split = 0;
    Blocks want_specials = {};
};

const Case kCases[] = {
    // Upward from RBA start + 3.
    {"up: the RBA example, the RBA's own bad blocks listed too", UP, 256, 103, 110,
     {5, 103, 104, 200}, {105, 106, 107, 108}, false},
    {"up: no bad block inside the area", UP, 256, 103, 110, {5, 6, 7}, {103, 104, 105}, false},
    {"up: the reserve exactly used up", UP, 256, 103, 110, {1, 2, 3, 4, 5, 6, 7},
     {103, 104, 105, 106, 107, 108, 109}, false},
    {"up: its own bad blocks leave the reserve short", UP, 256, 103, 110,
     {5, 6, 7, 103, 104, 105, 106}, {}, true},
    {"up: bad blocks after the area", UP, 256, 103, 110, {5, 110, 111}, {103, 104, 105}, false},
    {"up: an area of one block", UP, 256, 50, 51, {3, 9}, {}, true},
    {"up: the first candidate from the RBA start", UP, 256, 100, 110, {7, 101}, {100, 102}, false},
    // Downward from the top of the device.
    {"down: pairs 5 and 100", DOWN, 4096, 4080, 4096, {5, 100}, {4095, 4094}, false},
    {"down: the pool's own bad block", DOWN, 4096, 4080, 4096, {5, 4095}, {4094, 4093}, false},
    {"down: from a lower top", DOWN, 4096, 3800, 4096, {4094, 4095}, {4093, 4092}, false},
    {"down: the pool left short", DOWN, 4096, 4093, 4096, {5, 6, 4094}, {}, true},
    // Two fronts: GBBM layout (two bottom specials, one passed over, three top ones).
    {"fronts: no bad blocks", FRONTS, 4096, 4056, 4096, {}, {}, false, 2, 1, 3, 110,
     {4056, 4057, 4093, 4094, 4095}},
    {"fronts: the last block bad", FRONTS, 4096, 4056, 4096, {4095}, {4095}, false, 2, 1, 3, 110,
     {4056, 4057, 4092, 4093, 4094}},
    {"fronts: locked, unlocked and RBA bad blocks", FRONTS, 4096, 4056, 4096,
     {20, 500, 4057, 4060, 4091}, {4092, 4061, 4057, 4060, 4091}, false, 2, 1, 3, 110,
     {4056, 4058, 4093, 4094, 4095}},
    {"fronts: unlocked replacements skip a bad RBA block", FRONTS, 4096, 4056, 4096,
     {200, 300, 4060}, {4059, 4061, 4060}, false, 2, 1, 3, 110},
    {"fronts: a small RBA whose fronts meet", FRONTS, 64, 58, 64, {30}, {}, true, 2, 1, 3, 10},
    {"fronts: GBBM2, an RBA of three blocks", FRONTS, 64, 61, 64, {}, {}, false, 2, 0, 1, 10,
     {61, 62, 63}},
    {"fronts: GBBM2, an RBA of two blocks", FRONTS, 64, 62, 64, {}, {}, true, 2, 0, 1, 10},
    {"fronts: bad blocks on both sides and at both RBA ends", FRONTS, 64, 56, 64, {5, 40, 56, 63}, {61, 59, 56, 63},
     false, 2, 0, 1, 10, {57, 58, 62}},
};

}  // namespace

TEST(ReserveArea, AgainstTheFormatsLoops) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        ListRig rig(c.dev);
        rig.List(c.bad);
        BadBlockMgr& m = *rig.m;
        const std::set<std::uint32_t> listed(c.bad.begin(), c.bad.end());

        // The loop's answer.
        Blocks loop, loop_specials;
        bool loop_out = false;
        if (c.loop == UP) {
            loop = UpLoop(c.bad, c.first);
            for (std::uint32_t r : loop) loop_out = loop_out || r >= c.end;
        } else if (c.loop == DOWN) {
            loop = DownLoop(c.bad, c.end);
            for (std::uint32_t r : loop) loop_out = loop_out || r < c.first;
        } else {
            const FrontsResult f = FrontsLoop(c.bad, c.first, c.dev, c.low, c.pass, c.high, c.split);
            loop = f.repl;
            loop_specials = f.specials;
            loop_out = f.met;
        }
        EXPECT_EQ(loop_out, c.runs_out);
        if (!c.want.empty()) {
            EXPECT_EQ(loop, c.want) << "the loop against the format's example";
        }

        // The reserve's answer.
        bbm::ReserveArea area;
        u32 short_of = 0;
        Blocks specials;
        if (c.loop == FRONTS) {
            bbm::UbaRbaLayout l;
            l.m_usRBAStartNo = c.first;
            l.m_usRBABlkAmount = c.end - c.first;
            bbm::SpecialBlocks sb;
            const bool placed = l.PlaceSpecials(m, 0, {0, 0, c.low, c.pass, c.high}, sb, &area);
            for (u32 k = 0; k < sb.Count(); ++k) specials.push_back(sb.At(k, 0));
            const bbm::ReplacementRule rule = {c.split, c.first, bbm::REPLACE_DOWN, bbm::REPLACE_UP,
                                               bbm::REPLACE_SELF};
            short_of = bbm::AssignReplacements(m, 0, area, rule) + (placed ? 0 : 1);
        } else {
            area = bbm::ReserveArea(bbm::GoodBlockWalk::Of(m, 0), c.first, c.end);
            const bbm::ReplaceFrom f = c.loop == UP ? bbm::REPLACE_UP : bbm::REPLACE_DOWN;
            short_of = bbm::AssignReplacements(m, 0, area, {0, 0, f, f, f});
        }
        const Blocks got = rig.Replacements();
        EXPECT_EQ(short_of != 0, c.runs_out);
        EXPECT_EQ(area.RanOut(), c.runs_out);

        if (!c.runs_out) {
            EXPECT_EQ(got, loop);
            if (c.loop == FRONTS) {
                EXPECT_EQ(specials, loop_specials);
            }
            if (!c.want_specials.empty()) {
                EXPECT_EQ(specials, c.want_specials);
            }
        }
        // Whatever happens: inside the area, unlisted (but the RBA's own self-replacements),
        // each block once; what the reserve could not serve has no block; what it served is
        // what the loop gave.
        std::set<std::uint32_t> seen;
        for (std::uint32_t b : specials) {
            if (b == NONE) continue;
            EXPECT_TRUE(b >= c.first && b < c.end) << b;
            EXPECT_FALSE(listed.count(b)) << b;
            EXPECT_TRUE(seen.insert(b).second) << b;
        }
        for (std::size_t j = 0; j < got.size(); ++j) {
            const std::uint32_t r = got[j];
            if (r == NONE) continue;
            EXPECT_EQ(r, loop[j]) << "entry " << j;
            if (c.loop == FRONTS && r == c.bad[j]) continue;  // an RBA block bad itself
            EXPECT_TRUE(r >= c.first && r < c.end) << r;
            EXPECT_FALSE(listed.count(r)) << r;
            EXPECT_TRUE(seen.insert(r).second) << r;
        }
        if (c.runs_out) {
            const auto unserved = std::count(got.begin(), got.end(), NONE) +
                                  std::count(specials.begin(), specials.end(), NONE);
            EXPECT_NE(unserved, 0);
        }
    }
}

// The fronts one at a time: both ends of the free blocks move only inward, a pass takes a block
// without handing it out, and once the fronts met nothing more comes from either side.
TEST(ReserveArea, FrontsPassesAndRunningOut) {
    ListRig rig(64);
    rig.List({10, 11, 14});
    bbm::ReserveArea a(bbm::GoodBlockWalk::Of(*rig.m, 0), 10, 16);
    EXPECT_EQ(a.GoodLeft(), 3u);  // 12, 13, 15
    u32 b = 0;
    ASSERT_TRUE(a.TakeDown(&b));
    EXPECT_EQ(b, 15u);
    EXPECT_EQ(a.Top(), 15u);
    ASSERT_TRUE(a.PassUp());  // 12
    EXPECT_EQ(a.Bottom(), 13u);
    u32 two[2] = {1, 1};
    EXPECT_FALSE(a.TakeLowest(2, two));
    EXPECT_EQ(two[0], 13u);
    EXPECT_EQ(two[1], NONE);
    EXPECT_TRUE(a.RanOut());
    EXPECT_FALSE(a.TakeDown(&b));
    EXPECT_EQ(b, NONE);
    EXPECT_FALSE(a.PassDown());
    EXPECT_EQ(a.GoodLeft(), 0u);

    // The highest m ascending; an empty area and one given upside down hand out nothing.
    bbm::ReserveArea top(bbm::GoodBlockWalk::Of(*rig.m, 0), 0, 64);
    u32 three[3] = {};
    ASSERT_TRUE(top.TakeHighest(3, three));
    EXPECT_EQ(std::vector<u32>(three, three + 3), (std::vector<u32>{61, 62, 63}));
    bbm::ReserveArea none;
    EXPECT_FALSE(none.TakeUp(&b));
    bbm::ReserveArea upside(bbm::GoodBlockWalk::Of(*rig.m, 0), 20, 5);
    EXPECT_FALSE(upside.TakeDown(&b));
    EXPECT_EQ(upside.GoodLeft(), 0u);
}
