// "Pantech Bad Block Management": the byte-size settings as end blocks and their refusals, the
// unused blocks out of both selections, the three areas' layouts with bad blocks, an area
// pushed past its end, the translation of unused blocks, the pages and the maps' memory.
#include <gtest/gtest.h>

#include "BBMgr_Pantech_Skip.h"
#include "MapSkipTestUtil.h"

using harness::SchemeHarness;
using namespace mapstest;

namespace {

const char* const kFile = "..\\BBMgr_Pantech_Skip.cpp";
const char* const kBoot = "Pantech: Boot and DMSS Size (in bytes)";
const char* const kData1 = "Pantech: Data 1 Size (in bytes)";
const char* const kData2 = "Pantech: Data 2 Size (in bytes)";
const char* const kOverflow = "Device Block in block map exceeds device FS start.";
const char* const kUnused = "A bad block (unused) padding sector is being translated.";
const u32 kBlockBytes = 0x4200;  // one block of 32 pages of 528 bytes
const u32 kBlocks = 4096;
const u32 kLimit = 80;
const u32 kCount = kBlocks - kLimit;

// The three settings for used areas ending (exclusive) at the given blocks: (end - 1) blocks'
// worth of bytes each.
void SetEnds(sim::SimHost& host, u32 boot, u32 data1, u32 data2) {
    host.set_param(kBoot, (boot - 1) * kBlockBytes);
    host.set_param(kData1, (data1 - 1) * kBlockBytes);
    host.set_param(kData2, (data2 - 1) * kBlockBytes);
}

BBMgr_Pantech_Skip* MakePantech(SchemeHarness& h) {
    return static_cast<BBMgr_Pantech_Skip*>(Make(h, 0x13));
}

// The areas: logical blocks first .. used - 1 placed on the good blocks from `first`, below
// `end`.
struct Area {
    u32 first, used, end;
};

}  // namespace

// "Pantech: Boot and DMSS Size (in bytes)" = 0x84000 (32 blocks' worth): logical 0 to 32
// mapped, 33 to 1279 out of both selections. With data ends 2000 and 3500 the blocks 2000 to
// 3199 and 3500 to 3839 are out as well; nothing else is, and nothing is committed.
TEST(PantechSkip, SettingsAndSelection) {
    SchemeHarness h(Device(kBlocks, kLimit));
    h.host().set_param(kBoot, 0x84000);
    h.host().set_param(kData1, 1999 * kBlockBytes);
    h.host().set_param(kData2, 3499 * kBlockBytes);
    BBMgr_Pantech_Skip* m = MakePantech(h);
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(m->m_boot_end, 33u);
    EXPECT_EQ(m->m_data1_end, 2000u);
    EXPECT_EQ(m->m_data2_end, 3500u);
    EXPECT_EQ(m->m_area1_start, 1280u);
    EXPECT_EQ(m->m_area2_start, 3200u);
    EXPECT_EQ(m->m_area3_end, 3840u);
    EXPECT_EQ(m->NumBlocksProgGet(), kCount);
    EXPECT_EQ(m->NumBlocksReadGet(), kCount);
    std::set<u32> out = Blocks(33, 1279);
    for (const std::set<u32>& r : {Blocks(2000, 3199), Blocks(3500, 3839)})
        out.insert(r.begin(), r.end());
    for (u32 b = 0; b < kBlocks; ++b) {
        EXPECT_EQ(h.host().selected(BLOCK_SELECT_PROG, b), !out.count(b)) << "block " << b;
        EXPECT_EQ(h.host().selected(BLOCK_SELECT_ERASE, b), !out.count(b)) << "block " << b;
    }
    // Block by block, program selection first.
    const std::vector<sim::BlockSelectChange>& ch = h.host().block_select_changes();
    ASSERT_EQ(ch.size(), 2 * out.size());
    EXPECT_EQ(ch[0].kind, BLOCK_SELECT_PROG);
    EXPECT_EQ(ch[0].block, 33u);
    EXPECT_EQ(ch[1].kind, BLOCK_SELECT_ERASE);
    EXPECT_EQ(ch[1].block, 33u);
    EXPECT_EQ(h.host().commits(), 0u);
}

// Bad blocks 5 and 6 on socket 0: logical 5 on 7 there, 32 on 34, 1280 still on 1280. Bad
// blocks at area starts, in the unused part and near the top of the second data area on the
// others. Each used logical block on the good block of its area; the unused ones are left out
// of the pass.
TEST(PantechSkip, AreaLayouts) {
    const std::vector<std::set<u32>> bad = {
        {5, 6}, {0 + 1, 1280, 3200}, {40, 1290, 1291, 2100}, {3300, 4000, 4001}};
    SchemeHarness h(Device(kBlocks, kLimit));
    SetBad(h, bad);
    h.set_random_image(9, kBlocks);
    SetEnds(h.host(), 33, 2000, 3500);
    MakePantech(h);
    ASSERT_FALSE(h.power_up());
    ASSERT_TRUE(h.program());
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_TRUE(h.host().miscompares().empty());
    const Area areas[] = {{0, 33, 1280}, {1280, 2000, 3200}, {3200, kCount, kBlocks}};
    for (unsigned s = 0; s < 4; ++s) {
        for (u32 l = 0; l < kCount; ++l) {
            u32 want = BB_NO_BLOCK;
            for (const Area& a : areas)
                if (l >= a.first && l < a.used) want = harness::RefSkip(bad[s], l, a.first, a.end);
            // The top of the second data area is mapped but out of the selection.
            if (l >= 3500 && l < 3840) want = BB_NO_BLOCK;
            ASSERT_EQ(h.translation()[l][s], want) << "socket " << s << " logical " << l;
            if (want != BB_NO_BLOCK) {
                ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(h, s, want, l));
            }
        }
    }
    EXPECT_EQ(h.translation()[5][0], 7u);
    EXPECT_EQ(h.translation()[32][0], 34u);
    EXPECT_EQ(h.translation()[1280][0], 1280u);
    harness::ExpectPlacementSound(h);
}

// A boot area of 1270 blocks with 11 bad blocks in it on sockets 1 and 2: its last logical
// block has no room. Those sockets fail with the reserve line, error 553 follows once, and the
// block gets no block there (never one of the first data area). A host that refuses a failure
// makes the notification true.
TEST(PantechSkip, AreaPushedPastItsEnd) {
    std::set<u32> eleven = Blocks(100, 110);
    const std::vector<std::set<u32>> bad = {{}, eleven, eleven, Blocks(100, 109)};
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accepted" : "refused");
        SchemeHarness h(Device(kBlocks, kLimit));
        SetBad(h, bad);
        SetEnds(h.host(), 1270, 2000, 3500);
        BBMgr_Pantech_Skip* m = MakePantech(h);
        h.host().set_miscompare_answer(accept);
        h.host().clear_event_log();
        EXPECT_EQ(h.power_up(), !accept);
        EXPECT_EQ(SchemeLines(h.host()),
                  (std::vector<std::string>{
                      "Reserved block array too small, need:11 blocks on DUT3 \n",
                      "Reserved block array too small, need:11 blocks on DUT2 \n"}));
        EXPECT_EQ(Reports(h.host()), (std::vector<std::pair<unsigned, unsigned>>{{2, 1}, {4, 1}}));
        EXPECT_EQ(Errors(h.host()), (std::vector<std::pair<u32, std::string>>{{553, kOverflow}}));
        EXPECT_EQ(h.host().errors()[0].file, kFile);
        u32 phys[4];
        h.host().clear_errors();
        h.host().call([&] { m->BlockNumTranslate(1269, phys); });
        EXPECT_EQ(std::vector<u32>(phys, phys + 4),
                  (std::vector<u32>{1269, BB_NO_BLOCK, BB_NO_BLOCK, 1279}));
        h.host().call([&] { m->BlockNumTranslate(1268, phys); });
        EXPECT_EQ(std::vector<u32>(phys, phys + 4), (std::vector<u32>{1268, 1279, 1279, 1278}));
        EXPECT_TRUE(h.host().errors().empty());
    }
}

// An unused logical block translated: error 553 for every socket, and no block.
TEST(PantechSkip, UnusedBlockTranslated) {
    SchemeHarness h(Device(kBlocks, kLimit));
    SetEnds(h.host(), 33, 2000, 3500);
    BBMgr_Pantech_Skip* m = MakePantech(h);
    ASSERT_FALSE(h.power_up());
    for (u32 l : {33u, 1279u, 2000u}) {
        h.host().clear_errors();
        u32 phys[4] = {0, 0, 0, 0};
        h.host().call([&] { m->BlockNumTranslate(l, phys); });
        EXPECT_EQ(std::vector<u32>(phys, phys + 4), std::vector<u32>(4, BB_NO_BLOCK));
        EXPECT_EQ(Errors(h.host()), (std::vector<std::pair<u32, std::string>>(4, {553, kUnused})));
    }
    // The second data area's top stays mapped (only out of the selection).
    u32 phys[4];
    h.host().clear_errors();
    h.host().call([&] { m->BlockNumTranslate(3600, phys); });
    EXPECT_EQ(phys[0], 3600u);
    EXPECT_TRUE(h.host().errors().empty());
}

// Ends outside their own area, missing settings and a device without the areas refuse the
// scheme: nothing out of the selection, no block walked, every active socket fails.
TEST(PantechSkip, RefusedSettings) {
    struct Case {
        const char* what;
        u32 blocks;
        int missing;  // index of a setting left out, -1 none
        u32 boot, data1, data2;
        std::vector<std::pair<u32, std::string>> errors;
    } cases[] = {
        {"boot past 1280",
         kBlocks,
         -1,
         1281,
         2000,
         3500,
         {{553, "Too many bytes in Boot and DMSS Code"}}},
        {"data 1 ending in the boot area",
         kBlocks,
         -1,
         33,
         1279,
         3500,
         {{553, "Invalid setting for \"Pantech: Data 1 Size (in bytes)\""}}},
        {"data 1 past 3200", kBlocks, -1, 33, 3201, 3500, {{553, "Data 1 Size too large"}}},
        {"data 2 ending in data 1",
         kBlocks,
         -1,
         33,
         2000,
         3199,
         {{553, "Invalid setting for \"Pantech: Data 2 Size (in bytes)\""}}},
        {"data 2 past 3840", kBlocks, -1, 33, 2000, 3841, {{553, "Data 2 Size too large"}}},
        {"boot setting missing",
         kBlocks,
         0,
         33,
         2000,
         3500,
         {{553, "Missing parameter: Pantech: Boot and DMSS Size (in bytes)"}}},
        {"a device of 3839 blocks",
         3839,
         -1,
         33,
         2000,
         3500,
         {{552, "Three-area layout needs 3840 blocks, device has 3839"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(Device(c.blocks, kLimit));
        SetEnds(h.host(), c.boot, c.data1, c.data2);
        const char* names[] = {kBoot, kData1, kData2};
        if (c.missing >= 0) h.host().remove_param(names[c.missing]);
        BBMgr_Pantech_Skip* m = MakePantech(h);
        EXPECT_EQ(Errors(h.host()), c.errors);
        EXPECT_TRUE(h.host().block_select_changes().empty());
        EXPECT_EQ(h.host().live_blocks(), 0u);
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        EXPECT_FALSE(h.power_up());
        EXPECT_EQ(Reports(h.host()),
                  (std::vector<std::pair<unsigned, unsigned>>{{1, 1}, {2, 1}, {4, 1}, {8, 1}}));
        EXPECT_EQ(CountLogged(h.host(), c.errors[0].second + " on Skt1"), 1u);
    }
}

// Pages: the framework's page of the block; a block at or past the count, or a page past the
// block, raises error 40 from the scheme's file and gives no page. The maps go back to the host
// with the scheme.
TEST(PantechSkip, PagesAndMaps) {
    SchemeHarness h(harness::SmallDevice(kBlocks, kLimit, 2));
    SetEnds(h.host(), 33, 2000, 3500);
    BBMgr_Pantech_Skip* m = MakePantech(h);
    EXPECT_EQ(h.host().live_blocks(), 4u);
    EXPECT_EQ(h.host().live_bytes(), 4u * 4u * kBlocks);
    h.ensure_image();
    ImagePageInfo info = h.host().window_info(0, kBlocks);
    struct Case {
        u32 block, page;
        bool ok;
    } cases[] = {{0, 0, true}, {kCount - 1, 1, true}, {kCount, 0, false}, {5, 2, false}};
    for (const Case& c : cases) {
        h.host().clear_errors();
        DATA_MODE_E mode = DATA_MODE_SET;
        u8* bufs[4] = {};
        int r = 0;
        h.host().call([&] { r = m->PageDataGet(c.block, c.page, mode, bufs, info); });
        EXPECT_EQ(mode, DATA_MODE_GANG);
        if (c.ok) {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(bufs[0], info.data_p + (c.block * 2 + c.page) * 528u);
            EXPECT_EQ(bufs[3], bufs[0]);
        } else {
            EXPECT_NE(r, 0);
            EXPECT_EQ(bufs[0], nullptr);
            ASSERT_EQ(h.host().errors().size(), 1u);
            EXPECT_EQ(h.host().errors()[0].code, 40u);
            EXPECT_EQ(h.host().errors()[0].file, kFile);
        }
    }
    EXPECT_EQ(DestroyLines(h),
              (std::vector<std::string>{"BBMgr_Pantech_Skip: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.host().live_blocks(), 0u);
}
