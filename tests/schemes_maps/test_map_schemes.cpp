// The skip schemes that write per-socket block maps, through the scheme harness: the map-page
// form of the table-page writer, then each scheme's maps, pages, translation, selection and
// socket failures against the bytes its format gives (MapRef.h), the refusals they share, and
// the shared placement checker over every program pass.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "BBMgr_BlkManageTable.h"
#include "BBMgr_GSL_Skip.h"
#include "BBMgr_PENMAN2.h"
#include "ListPage.h"
#include "MapRef.h"
#include "SkipTestUtil.h"

using harness::BadRun;
using harness::Deliver;
using harness::Delivery;
using harness::Geometry;
using harness::ImagePageBytes;
using harness::Reports;
using harness::SchemeHarness;
using harness::SchemeLines;
using harness::SetAllBad;
using harness::SmallDevice;
using harness::Written;
using mapref::BadSet;
using mapref::Bytes;

namespace {

const char* const kPenmanFile = "..\\BBMgr_PENMAN2.cpp";
const char* const kBmtFile = "..\\BBMgr_BlkManageTable.cpp";
const char* const kGslFile = "..\\BBMgr_GSL_Skip.cpp";
const u32 kNone = BB_NO_BLOCK;

std::array<u32, 4> Translate(SchemeHarness& h, u32 logical) {
    u32 phys[4] = {0, 0, 0, 0};
    h.scheme()->BlockNumTranslate(logical, phys);
    return {phys[0], phys[1], phys[2], phys[3]};
}

// After a program pass: socket s's block `want(l)` holds logical block l's pages, those for
// which `generated(l, p)` holds the page `generated` gives instead of the image's; a logical
// block without a block on s wrote nothing there.
void ExpectProgrammed(const SchemeHarness& h, unsigned s, u32 count,
                      const std::function<u32(u32)>& want,
                      const std::function<const Bytes*(u32, u32)>& generated) {
    ASSERT_EQ(h.translation().size(), count);
    const u32 pages = h.geometry().pages_per_block;
    for (u32 l = 0; l < count; ++l) {
        const u32 phys = want(l);
        ASSERT_EQ(h.translation()[l][s], phys) << "socket " << s << " logical " << l;
        if (phys == kNone) continue;
        for (u32 p = 0; p < pages; ++p) {
            const Bytes* g = generated(l, p);
            ASSERT_EQ(Written(h, s, phys, p), g ? *g : ImagePageBytes(h, l, p))
                << "socket " << s << " logical " << l << " page " << p;
        }
    }
}

}  // namespace

// ------------------------------------------------------------------ the map-page form

// Places from a first entry in either byte order, FF FF past the map's end and for entries
// naming no block; the rest of the page 0xFF, or kept; a page too small for its places is left
// as it was.
TEST(MapPageForm, PlacesFromAFirstEntry) {
    const u32 map[6] = {0x0102, 5, kNone, 7, bbm::MAP_NO_ROOM, 4096};
    struct Case {
        const char* what;
        bbm::MapPageFormat f;
        u32 first;
        bool done;
        Bytes want;  // 16 bytes
    };
    const Bytes aa(16, 0xAA);
    const Case cases[] = {
        {"LE from 0", {4, bbm::ORDER_LE}, 0, true,
         {0x02, 0x01, 0x05, 0x00, 0xFF, 0xFF, 0x07, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF}},
        {"BE from 0", {4, bbm::ORDER_BE}, 0, true,
         {0x01, 0x02, 0x00, 0x05, 0xFF, 0xFF, 0x00, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF}},
        // Entries 3 to 6: 7, no room, outside a 4096-block device, past the map's end.
        {"BE from 3", {4, bbm::ORDER_BE}, 3, true,
         {0x00, 0x07, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
          0xFF, 0xFF}},
        {"from beyond the map", {8, bbm::ORDER_LE}, 9, true, Bytes(16, 0xFF)},
        {"at an offset, page kept", {2, bbm::ORDER_LE, 2, false}, 1, true,
         {0xAA, 0xAA, 0x05, 0x00, 0xFF, 0xFF, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA,
          0xAA, 0xAA}},
        {"one place too many", {8, bbm::ORDER_LE, 2}, 0, false, aa},
    };
    for (const Case& c : cases) {
        Bytes page = aa;
        bbm::ByteWriter w(page.data(), 16);
        EXPECT_EQ(bbm::RenderMapPage(w, c.f, bbm::BlockMapEntries(map, 6, 4096), c.first), c.done)
            << c.what;
        EXPECT_EQ(page, c.want) << c.what;
    }
}

// ------------------------------------------------------------------ SKIP CUSTOMER TYPE2 (0x29)

// A 600-block image on a 600-block device (N = 600, map pages 0 to 2). Socket 0 has no bad
// block: entry L = L; socket 1 drops its last three blocks there only; socket 2 drops 23, the
// 21st and each later one failing it; socket 3 has block 0 bad. The required-good setting is
// replaced by block 0; only block 0 is put into the selection, nothing taken out.
TEST(Penman2, MapPagesDropsAndFailures) {
    SchemeHarness h(SmallDevice(600, 30, 4));
    h.set_random_image(29, 560);
    h.host().set_param("Required good block area: Start block", 20);
    h.host().set_param("Required good block area: Number of blocks", 4);
    const std::array<BadSet, 4> bad = {BadSet{}, BadSet{5, 6, 22}, BadRun(100, 23), BadSet{0, 9}};
    SetAllBad(h, bad);
    const std::size_t live = h.host().live_blocks();
    BadBlockMgr* m = h.construct_by_id(0x29);
    ASSERT_NE(dynamic_cast<BBMgr_PENMAN2*>(m), nullptr);
    harness::ExpectRegistryRow(0x29, "SKIP CUSTOMER TYPE2", kPenmanFile);
    ASSERT_TRUE(h.initialize());
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(m->m_needed_good_blk_start, 0u);
    EXPECT_EQ(m->m_needed_good_blk_size, 1u);
    EXPECT_EQ(m->NumBlocksProgGet(), 600u);
    EXPECT_EQ(m->NumBlocksReadGet(), 600u);

    h.host().clear_event_log();
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(SchemeLines(h), (std::vector<std::string>{
                                  "Block 0 is bad on Skt1", "Blocks for map table are bad on DUT4",
                                  "translated error blk = 597, skt = 2 \n",
                                  "translated error blk = 598, skt = 2 \n",
                                  "translated error blk = 599, skt = 2 \n"}));
    EXPECT_EQ(Reports(h.host()), (std::vector<std::pair<unsigned, unsigned>>{
                                     {8, 1}, {8, 0}, {4, 0}, {4, 0}, {4, 0}}));
    EXPECT_TRUE(h.host().errors().empty());
    ASSERT_EQ(h.host().block_select_changes().size(), 1u);
    EXPECT_EQ(h.host().block_select_changes()[0].kind, BLOCK_SELECT_PROG);
    EXPECT_EQ(h.host().block_select_changes()[0].block, 0u);
    EXPECT_TRUE(h.host().block_select_changes()[0].selected);

    // Each socket's map: the skip target below N, no block from there on (that socket only).
    for (u32 l = 0; l < 600; ++l) {
        const std::array<u32, 4> t = Translate(h, l);
        for (unsigned s = 0; s < 4; ++s)
            ASSERT_EQ(t[s], mapref::Skip(bad[s], l, 600)) << "socket " << s << " logical " << l;
    }
    EXPECT_EQ(Translate(h, 597), (std::array<u32, 4>{597, kNone, kNone, 599}));

    h.plat().clear_debug();
    for (u32 p = 0; p < 3; ++p) {
        const Delivery d = Deliver(h, 0, p);
        EXPECT_EQ(d.result, 0);
        ASSERT_EQ(d.mode, DATA_MODE_SET);
        for (unsigned s = 0; s < 4; ++s)
            EXPECT_EQ(d.pages[s], mapref::Penman2Page(bad[s], 600, p, 528))
                << "socket " << s << " page " << p;
        if (p == 1) {
            // Entry 258 = 0x0102, least significant byte first.
            EXPECT_EQ(d.pages[0][4], 0x02);
            EXPECT_EQ(d.pages[0][5], 0x01);
        }
    }
    EXPECT_EQ(h.plat().lines()[0], "position: 256, m_Page_buff[0] = 00102");
    const Delivery image = Deliver(h, 0, 3);
    EXPECT_EQ(image.mode, DATA_MODE_GANG);
    EXPECT_EQ(image.pages[0], ImagePageBytes(h, 0, 3));
    // A block dropped on sockets 1 and 2 (not on 3, two bad blocks): their pointers are null.
    const Delivery dropped = Deliver(h, 597, 0);
    ASSERT_EQ(dropped.mode, DATA_MODE_SET);
    EXPECT_EQ(dropped.null, (std::array<bool, 4>{false, true, true, false}));
    EXPECT_EQ(dropped.pages[0], ImagePageBytes(h, 597, 0));
    EXPECT_EQ(dropped.pages[3], ImagePageBytes(h, 597, 0));

    ASSERT_TRUE(h.program());
    EXPECT_EQ(h.active_at_program(), 0x3);
    std::array<Bytes, 3> maps[2];
    for (unsigned s = 0; s < 2; ++s) {
        for (u32 p = 0; p < 3; ++p) maps[s][p] = mapref::Penman2Page(bad[s], 600, p, 528);
        ExpectProgrammed(
            h, s, 600, [&](u32 l) { return mapref::Skip(bad[s], l, 600); },
            [&](u32 l, u32 p) { return l == 0 && p < 3 ? &maps[s][p] : nullptr; });
    }
    harness::ExpectPlacementSound(h);
    EXPECT_TRUE(h.read(1));
    EXPECT_TRUE(h.read_faults().empty());
    EXPECT_EQ(harness::DestroyLines(h),
              (std::vector<std::string>{"BBMgr_PENMAN2: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.host().live_blocks(), live);
    EXPECT_EQ(h.host().leak_report(), "");
    EXPECT_TRUE(h.host().faults().empty());
}

// A host that refuses the failures: the notification answers true; error 40 "too many bad
// block" is raised once, after every socket has its map; the socket whose block 0 is bad gets
// no block at all, the others keep their maps and their drops.
TEST(Penman2, RefusedReports) {
    SchemeHarness h(SmallDevice(300, 30, 2));
    h.set_random_image(3, 270);
    const std::array<BadSet, 4> bad = {BadSet{0}, BadRun(50, 22), BadRun(80, 21), BadSet{7}};
    SetAllBad(h, bad);
    ASSERT_NE(h.construct_by_id(0x29), nullptr);
    ASSERT_TRUE(h.initialize());
    h.host().set_miscompare_answer(false);
    h.host().clear_event_log();
    EXPECT_TRUE(h.power_up());
    EXPECT_EQ(SchemeLines(h), (std::vector<std::string>{
                                  "Block 0 is bad on Skt4", "Blocks for map table are bad on DUT1",
                                  "translated error blk = 298, skt = 1 \n",
                                  "translated error blk = 299, skt = 1 \n",
                                  "translated error blk = 299, skt = 2 \n"}));
    ASSERT_EQ(h.host().errors().size(), 1u);
    skiptest::ExpectError(h.host(), 0, 40, kPenmanFile, "too many bad block");
    EXPECT_EQ(h.host().errors()[0].line, 393);
    for (u32 l = 0; l < 300; ++l) {
        const std::array<u32, 4> t = Translate(h, l);
        ASSERT_EQ(t[0], kNone) << l;
        for (unsigned s = 1; s < 4; ++s)
            ASSERT_EQ(t[s], mapref::Skip(bad[s], l, 300)) << "socket " << s << " logical " << l;
    }
    const Delivery d = Deliver(h, 0, 0);
    EXPECT_TRUE(d.null[0]);
    for (unsigned s = 1; s < 4; ++s)
        EXPECT_EQ(d.pages[s], mapref::Penman2Page(bad[s], 300, 0, 528)) << s;

    ASSERT_TRUE(h.program());
    EXPECT_TRUE(h.device(0).pages.empty());
    harness::ExpectPlacementSound(h);
}

// ------------------------------------------------------------------ SKIP CUSTOMER TYPE2 (0x2d)

namespace {

// A 4096-block device of 17 pages (the table's 16 and one from the image); the image holds
// random data in the blocks the tests program.
Geometry BmtDevice(u32 max_bad = 100) { return SmallDevice(4096, max_bad, 17); }

void BmtImage(SchemeHarness& h, const std::vector<u32>& blocks) {
    const Geometry& g = h.geometry();
    Bytes img(std::size_t{g.dev_blocks} * g.block_bytes(), 0xFF);
    u32 x = 12345;
    for (u32 b : blocks)
        for (u32 p = 0; p < g.pages_per_block; ++p)
            for (u32 i = 0; i < g.main_bytes(); ++i) {
                x = x * 1103515245u + 12345u;
                img[(std::size_t{b} * g.pages_per_block + p) * g.page_bytes() + i] =
                    static_cast<u8>(x >> 16);
            }
    h.set_image(img);
}

}  // namespace

// Table pages 0, 1 and 15 of both copies on four sockets (bad blocks below 250 on two, one
// table block bad on each of those), page 16 on from the image; the translation of every
// logical block; the selection; a program pass over the blocks the host selected.
TEST(BmtSkip, TablePagesCopiesAndSelection) {
    SchemeHarness h(BmtDevice());
    BmtImage(h, {5, 3995, 3996, 4094, 4095});
    const std::array<BadSet, 4> bad = {BadSet{}, BadSet{3, 100, 249, 4094},
                                       BadSet{7, 248, 4000, 4095}, BadSet{1, 2, 3}};
    SetAllBad(h, bad);
    h.host().select_none(BLOCK_SELECT_PROG);
    h.host().select_range(BLOCK_SELECT_PROG, 3990, 10);
    h.host().set_selected(BLOCK_SELECT_PROG, 5, true);
    const std::size_t live = h.host().live_blocks();
    BadBlockMgr* m = h.construct_by_id(0x2d);
    ASSERT_NE(dynamic_cast<BBMgr_BMTSkip*>(m), nullptr);
    harness::ExpectRegistryRow(0x2d, "SKIP CUSTOMER TYPE2", kBmtFile);
    ASSERT_TRUE(h.initialize());
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(m->NumBlocksProgGet(), 4096u);
    EXPECT_EQ(m->NumBlocksReadGet(), 4096u);
    h.host().clear_event_log();
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(SchemeLines(h).empty());
    EXPECT_TRUE(h.host().miscompares().empty());

    // 0, 4094 and 4095 in; 4000 to 4093 out, ascending.
    const std::vector<sim::BlockSelectChange>& sel = h.host().block_select_changes();
    ASSERT_EQ(sel.size(), 97u);
    for (std::size_t i = 0; i < sel.size(); ++i) {
        const u32 want = i == 0 ? 0 : i == 1 ? 4094 : i == 2 ? 4095 : 4000 + u32(i - 3);
        EXPECT_EQ(sel[i].block, want) << i;
        EXPECT_EQ(sel[i].selected, i < 3) << i;
        EXPECT_EQ(sel[i].kind, BLOCK_SELECT_PROG);
    }

    for (u32 l = 0; l < 4096; ++l) {
        const std::array<u32, 4> t = Translate(h, l);
        for (unsigned s = 0; s < 4; ++s) {
            u32 want = kNone;
            if (l < 4000) want = mapref::Skip(bad[s], l, 4094);
            if (l >= 4094 && !bad[s].count(l)) want = l;
            ASSERT_EQ(t[s], want) << "socket " << s << " logical " << l;
        }
    }

    h.plat().clear_debug();
    for (u32 block : {4094u, 4095u}) {
        for (u32 page : {0u, 1u, 15u}) {
            const Delivery d = Deliver(h, block, page);
            EXPECT_EQ(d.result, 0);
            ASSERT_EQ(d.mode, DATA_MODE_SET);
            for (unsigned s = 0; s < 4; ++s) {
                SCOPED_TRACE("socket " + std::to_string(s) + " block " + std::to_string(block) +
                             " page " + std::to_string(page));
                EXPECT_EQ(d.null[s], bad[s].count(block) != 0);
                if (!d.null[s]) {
                    EXPECT_EQ(d.pages[s], mapref::BmtPage(bad[s], page));
                }
            }
            if (block == 4095 && page == 0) {
                EXPECT_EQ(Bytes(d.pages[0].begin(), d.pages[0].begin() + 6),
                          (Bytes{0x00, 0x00, 0x00, 0x01, 0x00, 0x02}));
            }
            if (block == 4095 && page == 1) {
                EXPECT_EQ(Bytes(d.pages[0].begin(), d.pages[0].begin() + 2), (Bytes{0x00, 0xFA}));
            }
        }
        const Delivery later = Deliver(h, block, 16);
        EXPECT_EQ(later.pages[bad[1].count(block) ? 0 : 1], ImagePageBytes(h, block, 16));
    }
    const std::vector<std::string>& dbg = h.plat().lines();
    ASSERT_GE(dbg.size(), 6u);
    EXPECT_EQ(dbg[0], "block table - blk = 4094, page = 0");
    EXPECT_EQ(dbg[1], "block table/page 0 ");
    EXPECT_EQ(dbg[2], "table_data = ");

    ASSERT_TRUE(h.program());
    for (unsigned s = 0; s < 4; ++s) {
        std::array<Bytes, 16> tables;
        for (u32 p = 0; p < 16; ++p) tables[p] = mapref::BmtPage(bad[s], p);
        for (u32 l : {5u, 3990u, 3995u, 3999u, 4094u, 4095u}) {
            const u32 phys = h.translation()[l][s];
            const bool table = l >= 4094;
            ASSERT_EQ(phys, table ? (bad[s].count(l) ? kNone : l) : mapref::Skip(bad[s], l, 4094));
            if (phys == kNone) {
                EXPECT_TRUE(Written(h, s, l, 0).empty());
                continue;
            }
            for (u32 p = 0; p < 17; ++p)
                ASSERT_EQ(Written(h, s, phys, p),
                          table && p < 16 ? tables[p] : ImagePageBytes(h, l, p))
                    << "socket " << s << " logical " << l << " page " << p;
        }
        // Logical blocks 4000 to 4093 are never programmed.
        for (u32 l = 4000; l < 4094; ++l) ASSERT_EQ(h.translation()[l][s], kNone);
    }
    harness::ExpectPlacementSound(h);
    EXPECT_EQ(harness::DestroyLines(h),
              (std::vector<std::string>{"BBMgr_BMTSkip: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.host().live_blocks(), live);
    EXPECT_EQ(h.host().leak_report(), "");
}

// The map table's own failures: 95 bad blocks below the table push logical 3999 onto 4094
// (96 push 3998 too), both table blocks bad, block 0 bad. Accepted, the sockets fail and the
// others go on; refused, error 40 "too many bad block" once, the sockets whose table blocks
// are bad get no block and a pushed block none on its socket (FF FF in its table).
TEST(BmtSkip, FailuresOfTheMapTable) {
    const std::array<BadSet, 4> bad = {BadRun(100, 95), BadSet{4094, 4095}, BadSet{0},
                                       BadRun(200, 96)};
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accepted" : "refused");
        SchemeHarness h(BmtDevice(120));
        h.ensure_image();
        SetAllBad(h, bad);
        ASSERT_NE(h.construct_by_id(0x2d), nullptr);
        ASSERT_TRUE(h.initialize());
        h.host().set_miscompare_answer(accept);
        h.host().clear_event_log();
        EXPECT_EQ(h.power_up(), !accept);
        EXPECT_EQ(SchemeLines(h),
                  (std::vector<std::string>{"Block 0 is bad on Skt2",
                                            "Blocks for map table are bad on DUT2",
                                            "Blocks for map table are bad on DUT3",
                                            "translated error blk = 3999, skt = 0 \n",
                                            "translated error blk = 3998, skt = 3 \n",
                                            "translated error blk = 3999, skt = 3 \n"}));
        EXPECT_EQ(Reports(h.host()), (std::vector<std::pair<unsigned, unsigned>>{
                                         {4, 1}, {2, 0}, {4, 0}, {1, 0}, {8, 0}, {8, 0}}));
        if (accept) {
            EXPECT_TRUE(h.host().errors().empty());
            EXPECT_EQ(h.host().active_mask(), 0);
            continue;
        }
        ASSERT_EQ(h.host().errors().size(), 1u);
        skiptest::ExpectError(h.host(), 0, 40, kBmtFile, "too many bad block");
        EXPECT_EQ(h.host().errors()[0].line, 453);
        EXPECT_EQ(Translate(h, 3998), (std::array<u32, 4>{4093, kNone, kNone, kNone}));
        EXPECT_EQ(Translate(h, 3999), (std::array<u32, 4>{kNone, kNone, kNone, kNone}));
        EXPECT_EQ(Translate(h, 4094), (std::array<u32, 4>{4094, kNone, kNone, 4094}));
        const Delivery d = Deliver(h, 4095, 15);
        ASSERT_EQ(d.null, (std::array<bool, 4>{false, true, true, false}));
        EXPECT_EQ(d.pages[0], mapref::BmtPage(bad[0], 15));
        EXPECT_EQ(d.pages[3], mapref::BmtPage(bad[3], 15));
        // Entry 3999 is the last of page 15: at bytes 330 and 331.
        EXPECT_EQ(d.pages[0][330], 0xFF);
        EXPECT_EQ(d.pages[0][331], 0xFF);
    }
}

// ------------------------------------------------------------------ GSL Skip (0x16)

// n = 570 logical blocks on 600 blocks (30 held back): every page from 16 on of block 0 holds
// positions 0 to 263, the inserted eight at 256 in the spare area. Bad blocks around position
// 256 move the blocks of the positions before it, never the inserted ones.
TEST(GslSkip, MapPageAroundPosition256) {
    SchemeHarness h(SmallDevice(600, 30, 18));
    h.set_random_image(16, 570);
    const std::array<BadSet, 4> bad = {BadSet{}, BadSet{3}, BadSet{250, 255, 256, 257, 263, 264},
                                       BadSet{10, 20, 30, 255}};
    SetAllBad(h, bad);
    const std::size_t live = h.host().live_blocks();
    BadBlockMgr* m = h.construct_by_id(0x16);
    ASSERT_NE(dynamic_cast<BBMgr_GSL_Skip*>(m), nullptr);
    harness::ExpectRegistryRow(0x16, "GSL Skip", kGslFile);
    ASSERT_TRUE(h.initialize());
    EXPECT_EQ(m->NumBlocksProgGet(), 570u);
    EXPECT_EQ(m->NumBlocksReadGet(), 570u);
    h.host().clear_event_log();
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(SchemeLines(h).empty());

    std::array<Bytes, 4> want;
    for (unsigned s = 0; s < 4; ++s) want[s] = mapref::GslPage(bad[s], 570, 600, 528);
    for (u32 p : {16u, 17u}) {
        const Delivery d = Deliver(h, 0, p);
        EXPECT_EQ(d.result, 0);
        ASSERT_EQ(d.mode, DATA_MODE_SET);
        for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(d.pages[s], want[s]) << s << " page " << p;
    }
    // No bad block: 00 00, 01 00, ..., FF 00, then the 16 inserted bytes.
    for (u32 l = 0; l < 256; ++l) {
        ASSERT_EQ(want[0][2 * l], l);
        ASSERT_EQ(want[0][2 * l + 1], 0);
    }
    EXPECT_EQ(Bytes(want[0].begin() + 512, want[0].end()), Bytes(16, 0xFF));
    // Bad block 3: position 3 holds block 4, as the translation has it.
    EXPECT_EQ(want[1][6], 4);
    EXPECT_EQ(Translate(h, 3)[1], 4u);
    EXPECT_EQ(Deliver(h, 0, 15).pages[2], ImagePageBytes(h, 0, 15));

    ASSERT_TRUE(h.program());
    for (unsigned s = 0; s < 4; ++s)
        ExpectProgrammed(
            h, s, 570, [&](u32 l) { return mapref::Skip(bad[s], l, 600); },
            [&](u32 l, u32 p) { return l == 0 && p >= 16 ? &want[s] : nullptr; });
    harness::ExpectPlacementSound(h);
    // A read-back takes block 0 from the image's place.
    ImagePageInfo info = h.host().window_info(0, 600);
    u8* dst = nullptr;
    m->PageDataGetRead(0, 16, dst, info);
    EXPECT_EQ(dst, info.data_p + 16 * 528);
    EXPECT_TRUE(h.host().errors().empty());

    // Past the device end on sockets 2 and 3: error 40 from the scheme, no text, no block.
    EXPECT_EQ(Translate(h, 597), (std::array<u32, 4>{597, 598, kNone, kNone}));
    ASSERT_EQ(h.host().errors().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        skiptest::ExpectError(h.host(), i, 40, kGslFile, nullptr);
        EXPECT_EQ(h.host().errors()[i].line, 245);
    }
    EXPECT_EQ(harness::DestroyLines(h),
              (std::vector<std::string>{"BBMgr_GSL_Skip: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.host().live_blocks(), live);
    EXPECT_EQ(h.host().leak_report(), "");
}

// Fewer than 256 logical blocks: the positions from n on read FF FF.
TEST(GslSkip, ShortImage) {
    SchemeHarness h(SmallDevice(200, 8, 17));
    h.set_bad_blocks(1, {0, 100});
    ASSERT_NE(h.construct_by_id(0x16), nullptr);
    ASSERT_TRUE(h.initialize());
    h.power_up();
    const Delivery d = Deliver(h, 0, 16);
    EXPECT_EQ(d.pages[0], mapref::GslPage({}, 192, 200, 528));
    EXPECT_EQ(d.pages[1], mapref::GslPage({0, 100}, 192, 200, 528));
    EXPECT_EQ(Bytes(d.pages[0].begin() + 384, d.pages[0].end()), Bytes(528 - 384, 0xFF));
}

// ------------------------------------------------------------------ refusals

// What a scheme cannot serve refuses it in Initialize with its error: host memory refused for a
// map or a page, an image larger than the device, a device its map pages or fixed numbers do
// not fit. From then on it counts no blocks and every active socket fails after each power-up;
// its memory still goes back.
TEST(BlockMapSchemes, RefusalsFailEverySocket) {
    struct Case {
        const char* what;
        u32 id;
        Geometry g;
        std::function<void(SchemeHarness&)> setup;
        u32 code;
        const char* file;
        u16 line;  // 0: any
        const char* text;
    };
    Geometry large = SmallDevice(4096, 6, 1);
    large.page_words = 2048;
    large.spare_words = 64;
    Geometry big_image = SmallDevice(64, 6, 2);
    big_image.image_blocks = 65;
    Geometry big_bmt_image = SmallDevice(4096, 6, 16);
    big_bmt_image.image_blocks = 4097;
    auto fail_at = [](std::uint64_t n) {
        return [n](SchemeHarness& h) { h.host().set_memalloc_fail_at(n); };
    };
    auto none = [](SchemeHarness&) {};
    const Case cases[] = {
        {"PENMAN2 map memory", 0x29, SmallDevice(64, 6, 2), fail_at(2), 553, kPenmanFile, 0,
         "memory not available"},
        {"PENMAN2 page memory", 0x29, SmallDevice(64, 6, 2), fail_at(5), 553, kPenmanFile, 0,
         "memory not available"},
        {"PENMAN2 image", 0x29, big_image, none, 553, kPenmanFile, 199,
         "Image blks exceed device blks"},
        {"PENMAN2 map pages", 0x29, SmallDevice(600, 6, 2), none, 552, kPenmanFile, 0,
         "Table page 2 needs 3 pages per block, device has 2"},
        {"BMT blocks", 0x2d, SmallDevice(2048, 6, 16), none, 552, kBmtFile, 0,
         "Block manage table needs 4096 blocks, device has 2048"},
        {"BMT page size", 0x2d, large, none, 552, kBmtFile, 0,
         "Block manage table needs 512 words a page, device has 2048"},
        {"BMT pages", 0x2d, SmallDevice(4096, 6, 8), none, 552, kBmtFile, 0,
         "Table page 15 needs 16 pages per block, device has 8"},
        {"BMT image", 0x2d, big_bmt_image, none, 553, kBmtFile, 227,
         "Image blks exceed device blks"},
        {"BMT page memory", 0x2d, SmallDevice(4096, 6, 16), fail_at(8), 553, kBmtFile, 0,
         "memory not available"},
        {"GSL pages", 0x16, SmallDevice(64, 6, 16), none, 552, kGslFile, 0,
         "Table page 16 needs 17 pages per block, device has 16"},
        {"GSL map memory", 0x16, SmallDevice(64, 6, 17), fail_at(1), 553, kGslFile, 0,
         "memory not available"},
        {"GSL page memory", 0x16, SmallDevice(64, 6, 17), fail_at(6), 553, kGslFile, 0,
         "memory not available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (auto mode : {sim::SimHost::ErrorMode::Return, sim::SimHost::ErrorMode::Throw}) {
            SchemeHarness h(c.g);
            const std::size_t live = h.host().live_blocks();
            c.setup(h);
            BadBlockMgr* m = h.construct_by_id(c.id);
            ASSERT_NE(m, nullptr);
            h.host().set_error_mode(mode);
            EXPECT_EQ(h.initialize(), mode == sim::SimHost::ErrorMode::Return);
            h.host().set_error_mode(sim::SimHost::ErrorMode::Return);
            ASSERT_EQ(h.host().errors().size(), 1u);
            skiptest::ExpectError(h.host(), 0, c.code, c.file, c.text);
            if (c.line) {
                EXPECT_EQ(h.host().errors()[0].line, c.line);
            }
            skiptest::ExpectRefused(h, c.text);
            EXPECT_EQ(h.host().errors().size(), 1u);
            h.destroy();
            EXPECT_EQ(h.host().live_blocks(), live);
            EXPECT_EQ(h.host().leak_report(), "");
        }
    }
}
