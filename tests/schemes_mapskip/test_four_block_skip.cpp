// "Logical Block Bad Block Management": the grouped bad-block lists and their room, the
// settings and their refusals, the listing's counts, the table shift over 100-block windows in
// modes 0, 1 and 2 with bad blocks in and around the primary area, the per-socket delivery of a
// socket whose primary area is bad, and the read-back of a shifted program pass.
#include <gtest/gtest.h>

#include "BBMgr_4_Blk_Skip.h"
#include "MapSkipTestUtil.h"

using harness::SchemeHarness;
using namespace mapstest;

namespace {

const char* const kFile = "..\\BBMgr_4_Blk_Skip.cpp";
const char* const kMagicName = "4_Blk_Skip: Table Magic";
const char* const kTableName = "4_Blk_Skip: Partition Table Size (in blocks)";
const char* const kInvalidTable =
    "Invalid setting for \"4_Blk_Skip: Partition Table Size (in blocks)\"";

// 256 blocks, a limit of 20: the scheme walks 236 logical blocks.
const u32 kBlocks = 256;
const u32 kLimit = 20;
const u32 kCount = kBlocks - kLimit;

// The image (random main areas over the whole device), the magic setting as its first four
// bytes read most significant first, and the table size; then the scheme, initialised.
BBMgr_4_Blk_Skip* MakeFour(SchemeHarness& h, u32 t) {
    h.set_random_image(5, h.geometry().dev_blocks);
    const std::vector<std::uint8_t>& img = h.image();
    h.host().set_param(
        kMagicName, (u32(img[0]) << 24) | (u32(img[1]) << 16) | (u32(img[2]) << 8) | u32(img[3]));
    h.host().set_param(kTableName, t);
    return static_cast<BBMgr_4_Blk_Skip*>(Make(h, 0x12));
}

// The list a socket's bad blocks give, reported in ascending order: a block above the last
// listed entry adds the blocks of its group of four (starting at the block rounded down to a
// multiple of t) above that entry and inside the device; a block at or below it adds nothing.
std::set<u32> Grouped(const std::set<u32>& bad, u32 t, u32 blocks = kBlocks) {
    std::vector<u32> v;
    for (u32 b : bad) {
        if (!v.empty() && v.back() >= b) continue;
        for (u32 g = b / t * t, k = 0; k < 4; ++k)
            if (g + k < blocks && (v.empty() || g + k > v.back())) v.push_back(g + k);
    }
    return std::set<u32>(v.begin(), v.end());
}

std::vector<u32> Listed(const BadBlockMgr& m, int s) {
    std::vector<u32> v;
    for (u32 i = 0; i < m.m_bad_blk_listed[s]; ++i) v.push_back(m.m_bad_blk_list_p[s][i].block);
    return v;
}

// Image blocks [first, end) as a set.
std::set<u32> Range(u32 first, u32 end) {
    return end > first ? Blocks(first, end - 1) : std::set<u32>{};
}

}  // namespace

TEST(FourBlockSkip, RowAndDestructor) {
    SchemeHarness h(Device(kBlocks, kLimit));
    BBMgr_4_Blk_Skip* m = MakeFour(h, 4);
    ASSERT_NE(dynamic_cast<BBMgr_4_Blk_Skip*>(h.scheme()), nullptr);
    EXPECT_EQ(m->NumBlocksProgGet(), kCount);
    EXPECT_EQ(m->NumBlocksReadGet(), kCount);
    EXPECT_EQ(m->m_table_blocks, 4u);
    EXPECT_EQ(m->m_primary_blocks, 20u);
    EXPECT_EQ(h.host().event_log().back(), "m_spare_area_type=used");
    EXPECT_EQ(m->m_spare_area_type, 1u);
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(h.host().live_blocks(), 0u);  // the magic number's buffer went back
    EXPECT_EQ(DestroyLines(h),
              (std::vector<std::string>{"BBMgr_4_Blk_Skip: dtor", "BadBlockMgr: dtor"}));
}

// A bad block lists its whole group, once per socket; a block inside the socket's last group
// adds nothing; groups that overlap (T below 4) list each block once; nothing past the device.
TEST(FourBlockSkip, GroupedLists) {
    struct Report {
        u16 mask;
        u32 block;
    };
    struct Case {
        const char* what;
        u32 t;
        std::vector<Report> reports;
        std::vector<u32> lists[2];  // sockets 0 and 1
    } cases[] = {
        {"the worked example", 4, {{1, 9}, {3, 10}}, {{8, 9, 10, 11}, {8, 9, 10, 11}}},
        {"T = 3, overlapping groups",
         3,
         {{1, 5}, {1, 7}, {2, 7}},
         {{3, 4, 5, 6, 7, 8, 9}, {6, 7, 8, 9}}},
        {"T = 2", 2, {{1, 5}, {1, 6}, {1, 9}}, {{4, 5, 6, 7, 8, 9, 10, 11}, {}}},
        {"T = 1 at the device end", 1, {{1, 5}, {1, 255}}, {{5, 6, 7, 8, 255}, {}}},
        {"T = 4 at the device end", 4, {{2, 254}}, {{}, {252, 253, 254, 255}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(Device(kBlocks, kLimit));
        BBMgr_4_Blk_Skip* m = MakeFour(h, c.t);
        u32 found[2] = {};
        h.host().call([&] {
            m->NewDevicesNotify();
            for (const Report& r : c.reports) {
                EXPECT_EQ(m->ReportBadBlock(r.mask, r.block), 0);
                for (int s = 0; s < 2; ++s) found[s] += (r.mask >> s) & 1u;
            }
        });
        for (int s = 0; s < 2; ++s) {
            EXPECT_EQ(Listed(*m, s), c.lists[s]) << "socket " << s;
            EXPECT_EQ(m->m_bad_blk_found[s], found[s]) << "socket " << s;
        }
        EXPECT_TRUE(h.host().errors().empty());
    }
}

// The lists hold m + 3 entries (a report adds four to fewer than m). A report to a full list
// fails the socket; a host that refuses makes the report's result 1. The listing counts every
// reported block.
TEST(FourBlockSkip, FullListAndListing) {
    const u32 m = 8;
    {
        SchemeHarness h(Device(kBlocks, m));
        const std::size_t heap = h.rig.os.heap_bytes();
        BBMgr_4_Blk_Skip* s = MakeFour(h, 4);
        EXPECT_EQ(s->m_bad_blk_capacity, m + 3);
        EXPECT_EQ(h.rig.os.heap_bytes() - heap, 4 * (m + 3) * sizeof(BAD_BLK_ENTRY));
        h.host().set_miscompare_answer(true);

        for (bool accept : {true, false}) {
            SCOPED_TRACE(accept ? "accepted" : "refused");
            h.host().clear_event_log();
            h.host().set_miscompare_answer(accept);
            const std::size_t before = h.host().miscompares().size();
            int results[3] = {};
            h.host().call([&] {
                s->NewDevicesNotify();
                results[0] = s->ReportBadBlock(1, 1);
                results[1] = s->ReportBadBlock(1, 5);
                results[2] = s->ReportBadBlock(1, 9);
            });
            EXPECT_EQ(results[0], 0);
            EXPECT_EQ(results[1], 0);
            EXPECT_EQ(results[2], accept ? 0 : 1);
            EXPECT_EQ(Listed(*s, 0), (std::vector<u32>{0, 1, 2, 3, 4, 5, 6, 7}));
            ASSERT_EQ(h.host().miscompares().size(), before + 1);
            EXPECT_EQ(h.host().miscompares().back().mask, 1u);
            EXPECT_EQ(h.host().miscompares().back().data, 1u);
            EXPECT_EQ(h.host().event_log(),
                      std::vector<std::string>{"To many bad blocks on Skt4, need:9 blocks"});
        }
    }

    // Blocks 9 and 10 found on socket 0 at power-up: two found, the group listed.
    SchemeHarness h(Device(kBlocks, m));
    const std::size_t heap = h.rig.os.heap_bytes();
    MakeFour(h, 4);
    h.set_bad_blocks(0, {9, 10});
    h.host().clear_event_log();
    EXPECT_FALSE(h.power_up());
    ASSERT_GE(h.host().event_log().size(), 2u);
    EXPECT_EQ(h.host().event_log()[0], "Skt4 bad blocks= < 2> 8, 9, 10, 11,");
    EXPECT_EQ(h.host().event_log()[1], "Skt3 bad blocks= < 0>");
    h.destroy();
    EXPECT_EQ(h.rig.os.heap_bytes(), heap);
}

// T missing, 0 or above 4 refuses the scheme; a wrong or missing magic number and a
// required-good area past the device end are raised and the scheme goes on.
TEST(FourBlockSkip, SettingsAndRefusals) {
    struct Case {
        const char* what;
        bool table_set;
        u32 t;
        int magic;  // 1 right, 0 wrong, -1 missing
        u32 good_start, good_size;
        std::vector<std::pair<u32, std::string>> errors;
        bool refused;
    } cases[] = {
        {"all set", true, 4, 1, 250, 6, {}, false},
        {"T missing", false, 0, 1, 0, 0, {{553, kInvalidTable}}, true},
        {"T = 0", true, 0, 1, 0, 0, {{553, kInvalidTable}}, true},
        {"T = 5", true, 5, 1, 0, 0, {{553, kInvalidTable}}, true},
        {"wrong magic", true, 4, 0, 0, 0, {{553, "Magic Number mismatch"}}, false},
        {"no magic setting",
         true,
         4,
         -1,
         0,
         0,
         {{553, "Missing parameter: 4_Blk_Skip: Table Magic"}},
         false},
        {"required-good area past the end",
         true,
         3,
         1,
         250,
         7,
         {{553, "NeededGoodBlock area exceeds device size."}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(Device(kBlocks, kLimit));
        h.set_random_image(5, kBlocks);
        const std::vector<std::uint8_t>& img = h.image();
        const u32 magic = (u32(img[0]) << 24) | (u32(img[1]) << 16) | (u32(img[2]) << 8) | img[3];
        if (c.magic >= 0) h.host().set_param(kMagicName, c.magic ? magic : magic ^ 0x01000000u);
        if (c.table_set) h.host().set_param(kTableName, c.t);
        h.host().set_param("Required good block area: Start block", c.good_start);
        h.host().set_param("Required good block area: Number of blocks", c.good_size);
        h.set_bad_blocks(1, {7});
        BadBlockMgr* m = Make(h, 0x12);
        EXPECT_EQ(Errors(h.host()), c.errors);
        for (const sim::RaisedError& e : h.host().errors()) EXPECT_EQ(e.file, kFile);
        EXPECT_EQ(h.host().live_blocks(), 0u);
        EXPECT_EQ(m->NumBlocksProgGet(), c.refused ? 0u : kCount);
        h.host().clear_event_log();
        EXPECT_FALSE(h.power_up());
        if (c.refused) {
            EXPECT_EQ(Reports(h.host()),
                      (std::vector<std::pair<unsigned, unsigned>>{{1, 1}, {2, 1}, {4, 1}, {8, 1}}));
            EXPECT_EQ(CountLogged(h.host(), std::string(kInvalidTable) + " on Skt3"), 1u);
            h.program();
            EXPECT_TRUE(h.device(1).pages.empty());
        } else {
            // No socket fails: the framework's checks do not run.
            EXPECT_TRUE(h.host().miscompares().empty());
            const std::set<u32> list = Grouped({7}, c.t);
            EXPECT_EQ(Listed(*m, 1), std::vector<u32>(list.begin(), list.end()));
        }
    }
}

// The table shift over windows of 100 blocks (0-99, 100-199, 200-255), with bad blocks in and
// around the primary area. Every image block the job writes lies, on every socket, on the
// block the skip rule gives that image block over the grouped list, and no block is written
// twice. With the shift (mode 1) logical L >= T of the first window carries image block
// L + 20 - T up to the window's end, so image blocks T to 19 are not written; the other modes
// write image block L for logical block L.
TEST(FourBlockSkip, TableShiftOverWindows) {
    const std::vector<std::set<u32>> bad = {{}, {9}, {19, 21}, {2, 130}};
    struct Case {
        u32 t;
        u16 mode;
        std::set<u32> written;  // image blocks written
    } cases[] = {
        {4, 1, {}},
        {3, 1, {}},
        {4, 0, Range(0, kCount)},
        {4, 2, Range(0, kCount)},
    };
    for (Case& c : cases) {
        if (c.mode == 1) {
            c.written = Range(0, c.t);
            for (u32 x : Range(20, kCount)) c.written.insert(x);
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE("T = " + std::to_string(c.t) + ", mode " + std::to_string(c.mode));
        SchemeHarness h(Device(kBlocks, kLimit));
        SetBad(h, bad);
        h.set_window_blocks(100);
        h.host().set_shift_mode(c.mode);
        MakeFour(h, c.t);
        const std::vector<std::uint8_t> image = h.image();
        ASSERT_FALSE(h.power_up());
        ASSERT_TRUE(h.program());
        EXPECT_TRUE(h.host().errors().empty());
        for (unsigned s = 0; s < 4; ++s) {
            const std::set<u32> list = Grouped(bad[s], c.t);
            std::set<u32> homes;
            for (u32 x : c.written) {
                const u32 phys = harness::RefSkip(list, x, 0, kBlocks);
                ASSERT_NE(phys, BB_NO_BLOCK);
                EXPECT_TRUE(HoldsImage(h, s, phys, x, image))
                    << "socket " << s << " image block " << x << " on " << phys;
                homes.insert(phys);
            }
            EXPECT_EQ(harness::WrittenBlocks(h, s), homes) << "socket " << s;
            EXPECT_TRUE(h.device(s).rewritten.empty()) << "socket " << s;
            for (const auto& e : h.device(s).pages) EXPECT_EQ(e.second.mode, DATA_MODE_GANG);
        }
        harness::ExpectPlacementSound(h);
        if (c.mode == 1) {
            // The worked example (T = 4): logical 3 on block 3, logical 4 on block 20.
            EXPECT_EQ(h.translation()[c.t - 1][0], c.t - 1);
            EXPECT_EQ(h.translation()[c.t][0], 20u);
            EXPECT_EQ(h.device(0).page(20, 0)->logical, c.t);
        } else {
            EXPECT_EQ(h.translation()[4][0], 4u);
        }
    }
}

// A socket whose primary area is bad gets its data without the partition table: logical L
// carries image block L + 20 while the window holds it, on the block its translation names;
// the other sockets keep the shifted layout. Each kind of socket gets its own buffer. In mode
// 2 the delivery is one buffer and nothing is shifted.
TEST(FourBlockSkip, BadPrimaryArea) {
    const std::vector<std::set<u32>> bad = {{}, {9}, {40}, {0, 4, 8, 12, 16}};
    for (u16 mode : {1, 2}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        SchemeHarness h(Device(kBlocks, kLimit));
        SetBad(h, bad);
        h.set_window_blocks(100);
        h.host().set_shift_mode(mode);
        BBMgr_4_Blk_Skip* m = MakeFour(h, 4);
        const std::vector<std::uint8_t> image = h.image();
        h.host().clear_event_log();
        ASSERT_FALSE(h.power_up());
        EXPECT_EQ(
            CountLogged(h.host(), "There are too many bad blocks in Primary Partition Area\n"), 1u);
        EXPECT_EQ(std::vector<u8>(m->m_primary_ok, m->m_primary_ok + 4),
                  (std::vector<u8>{1, 1, 1, 0}));
        EXPECT_TRUE(h.host().miscompares().empty());
        ASSERT_TRUE(h.program());
        EXPECT_TRUE(h.host().errors().empty());
        const std::set<u32> list3 = Grouped(bad[3], 4);
        if (mode == 1) {
            // Socket 3: logical 0-3 on the first good blocks (20-23) with image blocks 20-23;
            // logical 4-79, placed as 20-95, with image blocks 24-99; nothing for 80 on.
            for (u32 l = 0; l < 80; ++l) {
                const u32 phys = harness::RefSkip(list3, l < 4 ? l : l + 16, 0, kBlocks);
                EXPECT_TRUE(HoldsImage(h, 3, phys, l + 20, image)) << "logical " << l;
            }
            EXPECT_EQ(harness::RefSkip(list3, 0, 0, kBlocks), 20u);
            EXPECT_EQ(h.device(3).page(20, 0)->logical, 0u);
            for (const auto& e : h.device(3).pages)
                EXPECT_TRUE(e.second.logical < 80 || e.second.logical >= 100) << e.second.logical;
            // Socket 1 keeps the shifted layout: logical 4 (image block 20) on block 24.
            EXPECT_TRUE(HoldsImage(h, 1, 24, 20, image));
            EXPECT_EQ(h.device(1).page(24, 0)->mode, DATA_MODE_SET);
        } else {
            for (unsigned s = 0; s < 4; ++s) {
                const std::set<u32> list = Grouped(bad[s], 4);
                for (u32 l = 0; l < kCount; ++l)
                    EXPECT_TRUE(HoldsImage(h, s, harness::RefSkip(list, l, 0, kBlocks), l, image))
                        << "socket " << s << " logical " << l;
            }
            EXPECT_EQ(h.device(3).page(20, 0)->mode, DATA_MODE_GANG);
        }
        for (unsigned s = 0; s < 4; ++s) EXPECT_TRUE(h.device(s).rewritten.empty());
        harness::ExpectPlacementSound(h);
    }
}

// Read after a shifted program pass: every written image block comes back to its place in the
// image; image blocks T to 19, never written, are left as the host holds them.
TEST(FourBlockSkip, ReadBackOfTheShift) {
    for (u16 mode : {0, 1}) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        SchemeHarness h(Device(kBlocks, kLimit));
        h.set_bad_blocks(0, {9, 130});
        h.set_window_blocks(100);
        h.host().set_shift_mode(mode);
        MakeFour(h, 4);
        const std::vector<std::uint8_t> image = h.image();
        ASSERT_FALSE(h.power_up());
        ASSERT_TRUE(h.program());
        ASSERT_TRUE(ReadIntoCleared(h, 0));
        for (u32 x = 0; x < kCount; ++x) {
            const bool gap = mode == 1 && x >= 4 && x < 20;
            EXPECT_TRUE(ReadBlockIs(h, x, gap ? nullptr : &image)) << "image block " << x;
        }
    }
}
