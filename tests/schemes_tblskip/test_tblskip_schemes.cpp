// The skip schemes with a table block or a mark record of their own, through the scheme
// harness: "Skip LinuxFS" (the IBT0 table block), "Hakone Boot Program" (the boot-code block
// map) and the two EMP file-system skips, each against the bytes and layouts its format gives
// (TblSkipRef.h, the skip rule counted in RefSkip.h), with the shared placement checker over
// every program pass.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "BBMgr_CABS_EMP.h"
#include "BBMgr_EMP_SDKR2A.h"
#include "BBMgr_SkipBBTable.h"
#include "BBMgr_Skip_LinuxFS.h"
#include "SkipTestUtil.h"
#include "TblSkipRef.h"

using harness::BadRun;
using harness::Deliver;
using harness::Delivery;
using harness::ImagePageBytes;
using harness::Reports;
using harness::SchemeHarness;
using harness::SchemeLines;
using harness::SetAllBad;
using harness::SmallDevice;
using harness::Written;
using tblref::BadSet;
using tblref::Bytes;

namespace {

const u32 kNone = BB_NO_BLOCK;
const char* const kLinuxFile = "..\\BBMgr_Skip_LinuxFS.cpp";
const char* const kHakoneFile = "..\\BBMgr_SkipBBTable.cpp";
const char* const kCabsFile = "..\\BBMgr_CABS_EMP.cpp";
const char* const kSdkFile = "..\\BBMgr_EMP_SDKR2A.cpp";

std::array<u32, 4> Translate(SchemeHarness& h, u32 logical) {
    u32 phys[4] = {0, 0, 0, 0};
    h.scheme()->BlockNumTranslate(logical, phys);
    return {phys[0], phys[1], phys[2], phys[3]};
}

BadSet With(BadSet s, std::initializer_list<u32> more) {
    s.insert(more);
    return s;
}

// ------------------------------------------------------------------ Skip LinuxFS (0xd)

// 600 blocks of 4 pages: the table block holds the entries of blocks 0 to 508 (125 on page
// 0, 128 on each later page).
harness::Geometry LinuxGeometry() { return SmallDevice(600, 8, 4); }

// Where the image goes on a socket whose two table blocks are t1 and t2: the skip rule over
// its bad blocks and both table blocks, logical blocks above 57 counted two lower.
u32 LinuxPlace(const BadSet& bad, u32 t1, u32 t2, u32 l, u32 dev) {
    if (l == 56) return t1;
    if (l == 57) return t2;
    return harness::RefSkip(With(bad, {t1, t2}), l > 57 ? l - 2 : l, 0, dev);
}

// Socket 0 has no bad block; socket 1 has blocks 56 and 57 bad (its table blocks move to 58
// and 59, the image past them by four); socket 2 has bad blocks on page 0, on later pages and
// on the table's last entry; socket 3 has bad blocks around 56 and the second table block on
// 59. Every table page, the translation of every logical block, the program pass.
TEST(LinuxFs, TablesTranslationAndProgramPass) {
    SchemeHarness h(LinuxGeometry());
    h.set_random_image(7, 600);
    const std::array<BadSet, 4> bad = {BadSet{}, BadSet{56, 57}, BadSet{3, 124, 125, 300, 508},
                                       BadSet{55, 57, 58}};
    const std::array<u32, 4> t1 = {56, 58, 56, 56}, t2 = {57, 59, 57, 59};
    SetAllBad(h, bad);
    const std::size_t live = h.host().live_blocks();
    BadBlockMgr* m = h.construct_by_id(0xd);
    ASSERT_NE(dynamic_cast<BBMgr_Skip_LinuxFS*>(m), nullptr);
    harness::ExpectRegistryRow(0xd, "Skip LinuxFS", kLinuxFile);
    ASSERT_TRUE(h.initialize());
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(m->NumBlocksProgGet(), 592u);
    EXPECT_EQ(m->NumBlocksReadGet(), 592u);
    h.host().clear_event_log();
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(SchemeLines(h).empty());
    EXPECT_TRUE(h.host().miscompares().empty());

    // The edge cases as the format states them.
    EXPECT_EQ(Translate(h, 56), (std::array<u32, 4>{56, 58, 56, 56}));
    EXPECT_EQ(Translate(h, 57), (std::array<u32, 4>{57, 59, 57, 59}));
    EXPECT_EQ(Translate(h, 58)[0], 58u);
    EXPECT_EQ(Translate(h, 58)[1], 60u);
    EXPECT_EQ(Translate(h, 55)[1], 55u);
    for (u32 l = 0; l < 592; ++l) {
        const std::array<u32, 4> t = Translate(h, l);
        for (unsigned s = 0; s < 4; ++s)
            ASSERT_EQ(t[s], LinuxPlace(bad[s], t1[s], t2[s], l, 600))
                << "socket " << s << " logical " << l;
    }

    // Logical 56: each socket's own table, one page per call.
    std::array<std::vector<Bytes>, 4> tables;
    for (unsigned s = 0; s < 4; ++s)
        tables[s] = tblref::LinuxFsTable(bad[s], t1[s], t2[s], 4, 512, 16);
    for (u32 p = 0; p < 4; ++p) {
        const Delivery d = Deliver(h, 56, p);
        EXPECT_EQ(d.result, 0);
        ASSERT_EQ(d.mode, DATA_MODE_SET);
        for (unsigned s = 0; s < 4; ++s)
            EXPECT_EQ(d.pages[s], tables[s][p]) << "socket " << s << " page " << p;
    }
    // Spot bytes the format states outright: block 3's bad byte on page 0, block 125 the first
    // entry of page 1, block 508 the last of page 3; the table blocks' own flags.
    EXPECT_EQ(tables[2][0][12 + 12], 0xFF);
    EXPECT_EQ(tables[2][1][0], 0xFF);
    EXPECT_EQ(tables[2][3][4 * 127], 0xFF);
    EXPECT_EQ(tables[0][0][12 + 4 * 56 + 2], 0xFF);
    EXPECT_EQ(tables[0][0][12 + 4 * 57 + 3], 0xFF);
    // Logical 57 and every other block: the image's page.
    const Delivery d57 = Deliver(h, 57, 1);
    EXPECT_EQ(d57.mode, DATA_MODE_GANG);
    EXPECT_EQ(d57.pages[0], ImagePageBytes(h, 57, 1));

    ASSERT_TRUE(h.program());
    EXPECT_EQ(h.active_at_program(), 0xF);
    for (unsigned s = 0; s < 4; ++s) {
        EXPECT_TRUE(h.device(s).rewritten.empty());
        for (u32 p = 0; p < 4; ++p)
            EXPECT_EQ(Written(h, s, t1[s], p), tables[s][p]) << "socket " << s << " page " << p;
        ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(h, s, t2[s], 57));
        ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(h, s, LinuxPlace(bad[s], t1[s], t2[s], 591, 600), 591));
    }
    harness::ExpectPlacementSound(h);
    EXPECT_EQ(harness::DestroyLines(h),
              (std::vector<std::string>{"BBMgr_Skip_LinuxFS: dtor", "BBMgr_Skip: dtor",
                                        "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.host().live_blocks(), live);
    EXPECT_TRUE(h.host().faults().empty());
}

// The sockets that cannot hold the table: a table block at 60 or above (first or second), a
// list with no room left for the second table block (as many factory bad blocks as allowed),
// a bad block beyond the table's last entry (on this build's device, blocks 4093 to 4095).
// Each fails once with its line and data 1, gets no block for anything and is not written;
// the other sockets keep their tables.
TEST(LinuxFs, SocketsWithoutRoomForTheTableFail) {
    struct Case {
        const char* what;
        harness::Geometry g;
        BadSet bad;  // socket 1's
        const char* line;
    };
    const Case cases[] = {
        {"second table block at 60", LinuxGeometry(), BadSet{57, 58, 59},
         "Area for Map Table is bad, too many bad blocks on DUT2 \n"},
        {"first table block at 60", LinuxGeometry(), BadSet{56, 57, 58, 59},
         "Area for Map Table is bad, too many bad blocks on DUT2 \n"},
        {"list full after the first table block", LinuxGeometry(),
         BadSet{1, 2, 3, 4, 5, 6, 7, 8},
         "Area for Map Table is bad, too many bad blocks on DUT2 \n"},
        {"bad block past the table", LinuxGeometry(), BadSet{509, 520},
         "Reserved block array too small, need:521 blocks on DUT2 \n"},
        {"this build's device, block 4093", harness::Geometry::SmallPage(), BadSet{4093},
         "Reserved block array too small, need:4094 blocks on DUT2 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(c.g);
        h.set_random_image(3, 100);
        h.set_bad_blocks(1, std::vector<u32>(c.bad.begin(), c.bad.end()));
        h.set_bad_blocks(2, {4});
        h.construct_by_id(0xd);
        ASSERT_TRUE(h.initialize());
        h.host().clear_event_log();
        EXPECT_FALSE(h.power_up());
        EXPECT_EQ(SchemeLines(h), std::vector<std::string>{c.line});
        EXPECT_EQ(Reports(h.host()), (std::vector<std::pair<unsigned, unsigned>>{{2, 1}}));
        EXPECT_TRUE(h.host().errors().empty());
        for (u32 l : {0u, 56u, 57u, 99u}) EXPECT_EQ(Translate(h, l)[1], kNone) << l;
        const Delivery d = Deliver(h, 56, 0);
        EXPECT_TRUE(d.null[1]);
        EXPECT_EQ(d.pages[2], tblref::LinuxFsTable({4}, 56, 57, 4, 512, 16)[0]);
        ASSERT_TRUE(h.program());
        EXPECT_EQ(h.active_at_program(), 0xD);
        EXPECT_TRUE(h.device(1).pages.empty());
        harness::ExpectPlacementSound(h);
        EXPECT_TRUE(h.host().faults().empty());
    }
}

// A second power-up with other bad blocks starts from empty tables.
TEST(LinuxFs, EachPowerUpRebuildsTheTables) {
    SchemeHarness h(LinuxGeometry());
    h.set_bad_blocks(0, {10, 56});
    h.construct_by_id(0xd);
    ASSERT_TRUE(h.initialize());
    EXPECT_FALSE(h.power_up());
    h.set_bad_blocks(0, {200});
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(Translate(h, 56)[0], 56u);
    EXPECT_EQ(Deliver(h, 56, 0).pages[0], tblref::LinuxFsTable({200}, 56, 57, 4, 512, 16)[0]);
    EXPECT_EQ(Deliver(h, 56, 1).pages[0], tblref::LinuxFsTable({200}, 56, 57, 4, 512, 16)[1]);
}

// ------------------------------------------------------------------ Hakone Boot Program (0xa)

harness::Geometry HakoneGeometry() { return SmallDevice(600, 8, 4); }

// Boot block j of a socket: the skip rule inside the boot area (0xFFFF when unset or pushed
// out of it); the table block: the first good block from 500.
std::vector<u32> BootMap(const BadSet& bad, u32 n) {
    std::vector<u32> map(500, 0xFFFF);
    for (u32 j = 0; j < n; ++j) {
        const u32 b = harness::RefSkip(bad, j, 0, 500);
        if (b != kNone) map[j] = b;
    }
    return map;
}

TEST(Hakone, Make3ByteCodeVectors) {
    struct Case {
        const char* what;
        u32 at;
        u8 value;
        std::array<u8, 3> want;
    };
    const Case cases[] = {
        {"all zero", 0, 0x00, {0x00, 0x00, 0x03}},
        {"byte 1 = 01", 1, 0x01, {0x56, 0x55, 0x57}},
        {"byte 0 = 01", 0, 0x01, {0x55, 0x55, 0x57}},
    };
    for (const Case& c : cases) {
        std::vector<u8> d(256, 0x00);
        d[c.at] = c.value;
        std::array<u8, 3> got{};
        BBMgr_SkipBBTable::Make3BYTEECC(d.data(), got.data());
        EXPECT_EQ(got, c.want) << c.what;
        EXPECT_EQ(tblref::Ecc256Plain(d.data()), c.want) << "reference: " << c.what;
    }
    std::mt19937 rng(5);
    for (int i = 0; i < 50; ++i) {
        std::vector<u8> d(256);
        for (u8& v : d) v = static_cast<u8>(rng());
        std::array<u8, 3> got{};
        BBMgr_SkipBBTable::Make3BYTEECC(d.data(), got.data());
        ASSERT_EQ(got, tblref::Ecc256Plain(d.data())) << i;
    }
}

// N = 20. Socket 0 no bad block (entries 0 to 19, table on 500); socket 1 block 3 bad
// (entries 3 to 19 are 4 to 20); socket 2 block 500 bad (table on 501); socket 3 blocks 500
// and 501 bad and a bad block in its boot image's range. The selection, both table pages of
// every socket, the unset entries, a logical block past 500, the program pass.
TEST(Hakone, MapsTablePagesSelectionAndProgramPass) {
    SchemeHarness h(HakoneGeometry());
    h.set_random_image(11, 600);
    h.host().set_param("BootCode SizeBlock", 20);
    const std::array<BadSet, 4> bad = {BadSet{}, BadSet{3}, BadSet{500}, BadSet{0x10, 500, 501}};
    const std::array<u32, 4> table = {500, 500, 501, 502};
    SetAllBad(h, bad);
    const std::size_t live = h.host().live_blocks();
    h.plat().clear_debug();
    BadBlockMgr* m = h.construct_by_id(0xa);
    ASSERT_NE(dynamic_cast<BBMgr_SkipBBTable*>(m), nullptr);
    harness::ExpectRegistryRow(0xa, "Hakone Boot Program", kHakoneFile);
    ASSERT_TRUE(h.initialize());
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(h.plat().lines()[0], "Bootcode_size = 20");
    EXPECT_EQ(m->NumBlocksProgGet(), 501u);
    EXPECT_EQ(m->NumBlocksReadGet(), 20u);
    ASSERT_TRUE(m->HasSpecialBBmark());
    const u16* rec = m->GetSpecialBBmark();
    EXPECT_EQ(h.host().block_size(rec), 18u);
    EXPECT_EQ(std::vector<u16>(rec, rec + 9), (std::vector<u16>{0, 0, 0, 0, 0, 0, 3, 3, 15}));

    h.host().clear_event_log();
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(SchemeLines(h).empty());
    EXPECT_TRUE(h.host().miscompares().empty());
    // 500 into the program selection, 20 to 499 out, one commit.
    const auto& sel = h.host().block_select_changes();
    ASSERT_EQ(sel.size(), 481u);
    EXPECT_EQ(sel[0].block, 500u);
    EXPECT_TRUE(sel[0].selected);
    for (u32 i = 1; i < sel.size(); ++i) {
        EXPECT_EQ(sel[i].kind, BLOCK_SELECT_PROG);
        EXPECT_EQ(sel[i].block, 19 + i);
        EXPECT_FALSE(sel[i].selected);
    }
    EXPECT_EQ(h.host().commits(), 1u);

    std::array<std::vector<u32>, 4> maps;
    for (unsigned s = 0; s < 4; ++s) maps[s] = BootMap(bad[s], 20);
    EXPECT_EQ(maps[1][3], 4u);
    EXPECT_EQ(maps[1][19], 20u);
    EXPECT_EQ(maps[0][20], 0xFFFFu);
    for (u32 l = 0; l < 20; ++l) {
        const std::array<u32, 4> t = Translate(h, l);
        for (unsigned s = 0; s < 4; ++s) ASSERT_EQ(t[s], maps[s][l]) << s << " " << l;
    }
    EXPECT_EQ(Translate(h, 500), table);
    for (u32 p = 0; p < 2; ++p) {
        const Delivery d = Deliver(h, 500, p);
        EXPECT_EQ(d.result, 0);
        ASSERT_EQ(d.mode, DATA_MODE_SET);
        for (unsigned s = 0; s < 4; ++s)
            EXPECT_EQ(d.pages[s], tblref::BootMapPage(maps[s], p, 512, 16)) << s << " " << p;
    }
    // Entry 1 of socket 0 on page 0: 01 00; entry 20 on: FF FF.
    EXPECT_EQ(Deliver(h, 500, 0).pages[0][2], 0x01);
    EXPECT_EQ(Deliver(h, 500, 0).pages[0][3], 0x00);
    EXPECT_EQ(Deliver(h, 500, 0).pages[0][40], 0xFF);
    // Pages 2 on: the image's.
    const Delivery d2 = Deliver(h, 500, 2);
    EXPECT_EQ(d2.mode, DATA_MODE_GANG);
    EXPECT_EQ(d2.pages[0], ImagePageBytes(h, 500, 2));

    // An unset entry gives no block and error 40; a block past 500 its line and the last block.
    h.host().clear_errors();
    EXPECT_EQ(Translate(h, 20), (std::array<u32, 4>{kNone, kNone, kNone, kNone}));
    ASSERT_FALSE(h.host().errors().empty());
    EXPECT_EQ(h.host().errors()[0].code, 40u);
    EXPECT_EQ(h.host().errors()[0].file, kHakoneFile);
    h.host().clear_errors();
    h.host().clear_event_log();
    EXPECT_EQ(Translate(h, 600), (std::array<u32, 4>{599, 599, 599, 599}));
    EXPECT_EQ(h.host().event_log(), std::vector<std::string>{"Not used block 600 called \n"});

    h.host().clear_errors();
    ASSERT_TRUE(h.program());
    EXPECT_TRUE(h.host().errors().empty());
    for (unsigned s = 0; s < 4; ++s) {
        EXPECT_TRUE(h.device(s).rewritten.empty());
        for (u32 l = 0; l < 20; ++l)
            ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(h, s, maps[s][l], l));
        for (u32 p = 0; p < 2; ++p)
            EXPECT_EQ(Written(h, s, table[s], p), tblref::BootMapPage(maps[s], p, 512, 16));
        EXPECT_EQ(Written(h, s, table[s], 3), ImagePageBytes(h, 500, 3));
        EXPECT_EQ(harness::WrittenBlocks(h, s).size(), 21u);
    }
    harness::ExpectPlacementSound(h);
    EXPECT_EQ(harness::DestroyLines(h),
              (std::vector<std::string>{"BBMgr_SkipBBTable: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.host().live_blocks(), live);
    EXPECT_TRUE(h.host().faults().empty());
}

// N = 498: a socket with three listed bad blocks could take the reserve of two; it is reported
// at every boot block (498 lines, data 0). Its last boot block, pushed out of the boot area,
// has no block and FF FF in the map.
TEST(Hakone, ReserveReportRepeatedPerBootBlock) {
    SchemeHarness h(HakoneGeometry());
    h.host().set_param("BootCode SizeBlock", 498);
    h.set_bad_blocks(2, {7, 100, 200});
    h.set_bad_blocks(1, {7});
    h.construct_by_id(0xa);
    ASSERT_TRUE(h.initialize());
    h.host().clear_event_log();
    EXPECT_FALSE(h.power_up());
    const std::vector<std::string> lines = SchemeLines(h);
    ASSERT_EQ(lines.size(), 498u);
    for (const std::string& l : lines)
        ASSERT_EQ(l, "Reserved block array too small, too many bad blocks, need:3 blocks on DUT3 \n");
    const auto reports = Reports(h.host());
    ASSERT_EQ(reports.size(), 498u);
    for (const auto& r : reports) ASSERT_EQ(r, (std::pair<unsigned, unsigned>{4, 0}));
    const std::vector<u32> map2 = BootMap({7, 100, 200}, 498);
    EXPECT_EQ(map2[496], 499u);
    EXPECT_EQ(map2[497], 0xFFFFu);
    EXPECT_EQ(Translate(h, 497)[1], 498u);
    EXPECT_EQ(Translate(h, 497)[0], 497u);
    EXPECT_EQ(Deliver(h, 500, 1).pages[2], tblref::BootMapPage(map2, 1, 512, 16));
}

// A device of 502 blocks with blocks 500 and 501 bad on socket 0 has no block for its table:
// that socket fails (data 1) and is not written; the others keep theirs.
TEST(Hakone, NoGoodBlockForTheTableFailsTheSocket) {
    SchemeHarness h(SmallDevice(502, 8, 4));
    h.set_random_image(2, 502);
    h.host().set_param("BootCode SizeBlock", 10);
    h.set_bad_blocks(0, {500, 501});
    h.construct_by_id(0xa);
    ASSERT_TRUE(h.initialize());
    h.host().clear_event_log();
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(SchemeLines(h),
              std::vector<std::string>{
                  "Reserved block array too small, too many bad blocks, need:2 blocks on DUT1 \n"});
    EXPECT_EQ(Reports(h.host()), (std::vector<std::pair<unsigned, unsigned>>{{1, 1}}));
    ASSERT_TRUE(h.program());
    EXPECT_TRUE(h.device(0).pages.empty());
    EXPECT_EQ(Written(h, 1, 500, 0), tblref::BootMapPage(BootMap({}, 10), 0, 512, 16));
    harness::ExpectPlacementSound(h);
}

// The refusals: no setting, a boot size the 500-entry map cannot hold, a device without block
// 500. The job then goes on as if there were no scheme.
TEST(Hakone, RefusedSettingsAndDevice) {
    struct Case {
        const char* what;
        harness::Geometry g;
        int boot;  // -1: the setting is missing
        u32 code;
        u16 line;  // 0: any
        const char* text;
    };
    const Case cases[] = {
        {"missing", HakoneGeometry(), -1, 553, 0, "Missing parameter: BootCode SizeBlock"},
        {"above 500", HakoneGeometry(), 501, 553, 179, "boot code size should smaller than 500"},
        {"device of 500 blocks", SmallDevice(500, 8, 4), 20, 552, 0,
         "Boot map table needs 501 blocks, device has 500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(c.g);
        if (c.boot >= 0) h.host().set_param("BootCode SizeBlock", static_cast<u32>(c.boot));
        h.construct_by_id(0xa);
        h.initialize();
        ASSERT_EQ(h.host().errors().size(), 1u);
        skiptest::ExpectError(h.host(), 0, c.code, kHakoneFile, c.text);
        if (c.line) {
            EXPECT_EQ(h.host().errors()[0].line, c.line);
        }
        skiptest::ExpectRefused(h, c.text);
        EXPECT_TRUE(h.host().block_select_changes().empty());
        EXPECT_TRUE(h.host().faults().empty());
    }
}

// No host memory for the record: error 553 "memory not available", no record (the factory
// mark applies), the scheme otherwise runs. The record is the last host block Initialize
// takes, for this scheme and for the EMP twins.
TEST(FixedRecords, NoMemoryForTheRecordLeavesTheFactoryMark) {
    for (u32 id : {0xau, 0x92u}) {
        SCOPED_TRACE(id);
        std::uint64_t calls = 0;
        {
            SchemeHarness dry(HakoneGeometry());
            dry.host().set_param("BootCode SizeBlock", 20);
            dry.construct_by_id(id);
            const std::uint64_t before = dry.host().alloc_calls();
            ASSERT_TRUE(dry.initialize());
            calls = dry.host().alloc_calls() - before;
        }
        SchemeHarness h(HakoneGeometry());
        h.host().set_param("BootCode SizeBlock", 20);
        BadBlockMgr* m = h.construct_by_id(id);
        h.host().set_memalloc_fail_at(h.host().alloc_calls() + calls);
        h.initialize();
        ASSERT_EQ(h.host().errors().size(), 1u);
        EXPECT_EQ(h.host().errors()[0].code, 553u);
        EXPECT_EQ(h.host().errors()[0].text, "memory not available");
        EXPECT_FALSE(m->HasSpecialBBmark());
        EXPECT_EQ(m->GetSpecialBBmark(), nullptr);
        EXPECT_GT(m->NumBlocksProgGet(), 0u);
        h.set_bad_blocks(0, {5});
        EXPECT_FALSE(h.power_up());
        EXPECT_TRUE(h.host().miscompares().empty());
    }
}

// ------------------------------------------------------------------ the EMP twins (0x79, 0x92)

// 2048 + 64-byte pages, 64 blocks of 2 pages, six bad blocks allowed.
harness::Geometry EmpGeometry() { return skiptest::SmallLarge(64, 6); }

// Image of `blocks` random blocks whose pages carry each sector's inverted code in spare bytes
// 11 + 3k to 13 + 3k, the rest of the spare 0xFF.
std::vector<u8> EmpImage(const harness::Geometry& g, u32 blocks, u32 seed) {
    std::mt19937 rng(seed);
    std::vector<u8> img(std::size_t{blocks} * g.block_bytes(), 0xFF);
    for (std::size_t p = 0; p < img.size() / g.page_bytes(); ++p) {
        u8* page = img.data() + p * g.page_bytes();
        for (u32 i = 0; i < 2048; ++i) page[i] = static_cast<u8>(rng());
        for (u32 k = 0; k < 4; ++k) {
            const auto e = tblref::Sector512Inverted(page + 512 * k);
            for (u32 i = 0; i < 3; ++i) page[2048 + 11 + 3 * k + i] = e[i];
        }
    }
    return img;
}

TEST(Emp, SectorReferenceMatchesTheGivenVectors) {
    std::vector<u8> d(512, 0x00);
    EXPECT_EQ(tblref::Sector512Inverted(d.data()), (std::array<u8, 3>{0xFF, 0xFF, 0xFF}));
    d[0] = 0x01;
    EXPECT_EQ(tblref::Sector512Inverted(d.data()), (std::array<u8, 3>{0xAA, 0xAA, 0xAA}));
    d[0] = 0x00;
    d[256] = 0x01;
    EXPECT_EQ(tblref::Sector512Inverted(d.data()), (std::array<u8, 3>{0xAA, 0xAA, 0xA9}));
    d[256] = 0x00;
    d[1] = 0x01;
    EXPECT_EQ(tblref::Sector512Inverted(d.data()), (std::array<u8, 3>{0xA9, 0xAA, 0xAA}));
}

// Rows, records, counts and the translation of both twins: CABS from L + 3, SDKR2A from L,
// every listed bad block counting; the IFBS and MBBS lines with data 0; destructor lines.
TEST(Emp, RowsRecordsTranslationAndControlBlockLines) {
    struct Case {
        u32 id;
        const char* name;
        const char* file;
        const char* cls;
        std::vector<u16> record;
        u32 start;
    };
    const Case cases[] = {
        {0x79, "Skip with CABS File System", kCabsFile, "BBMgr_CABS_EMP",
         {4, 4, 0, 0, 0, 4, 15}, 3},
        {0x92, "EMP File System for SDKR2A", kSdkFile, "BBMgr_EMP_SDKR2A",
         {3, 3, 0, 0, 0, 3, 15}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SchemeHarness h(EmpGeometry());
        h.set_image(EmpImage(h.geometry(), 40, 1));
        const std::array<BadSet, 4> bad = {BadSet{5, 6}, BadSet{2}, BadSet{1, 9}, BadSet{0}};
        SetAllBad(h, bad);
        const std::size_t live = h.host().live_blocks();
        BadBlockMgr* m = h.construct_by_id(c.id);
        harness::ExpectRegistryRow(c.id, c.name, c.file);
        ASSERT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty());
        ASSERT_TRUE(m->HasSpecialBBmark());
        const u16* rec = m->GetSpecialBBmark();
        EXPECT_EQ(h.host().block_size(rec), 18u);
        EXPECT_EQ(std::vector<u16>(rec, rec + 7), c.record);
        EXPECT_EQ(m->NumBlocksProgGet(), 58u);
        EXPECT_EQ(m->NumBlocksReadGet(), 58u);

        h.host().clear_event_log();
        EXPECT_FALSE(h.power_up());
        std::vector<std::string> mine;
        for (const std::string& l : SchemeLines(h))
            if (l.find("block of DUT") != std::string::npos) mine.push_back(l);
        EXPECT_EQ(mine, (std::vector<std::string>{"\tMBBS block of DUT3\tis bad\n",
                                                  "\tIFBS block of DUT4\tis bad\n"}));
        std::vector<std::pair<unsigned, unsigned>> data0;
        for (const auto& r : Reports(h.host()))
            if (r.second == 0) data0.push_back(r);
        EXPECT_EQ(data0, (std::vector<std::pair<unsigned, unsigned>>{{4, 0}, {8, 0}}));

        for (u32 l = 0; l < 58; ++l) {
            const std::array<u32, 4> t = Translate(h, l);
            for (unsigned s = 0; s < 4; ++s)
                ASSERT_EQ(t[s], harness::RefSkip(bad[s], l + c.start, 0, 64)) << s << " " << l;
        }
        if (c.start == 3) {
            EXPECT_EQ(Translate(h, 0), (std::array<u32, 4>{3, 4, 4, 4}));
            EXPECT_EQ(Translate(h, 2)[0], 7u);
            EXPECT_EQ(Translate(h, 3)[0], 8u);
        } else {
            EXPECT_EQ(Translate(h, 0), (std::array<u32, 4>{0, 0, 0, 1}));
        }
        h.host().set_socket_present(2, false);
        h.host().set_socket_present(3, false);
        h.host().reset_sockets();
        ASSERT_TRUE(h.program());
        EXPECT_TRUE(h.host().errors().empty());
        skiptest::ExpectPlacement(h, 58, [&](unsigned s, u32 l) {
            return harness::RefSkip(bad[s], l + c.start, 0, 64);
        });
        EXPECT_EQ(harness::DestroyLines(h),
                  (std::vector<std::string>{std::string(c.cls) + ":\tdtor", "BadBlockMgr: dtor"}));
        EXPECT_EQ(h.host().live_blocks(), live);
        EXPECT_TRUE(h.host().faults().empty());
    }
}

// No host memory for LinuxFS's table buffers (its first host blocks) or for Hakone's maps
// (taken just before its record): error 553 "memory not available", the scheme refused,
// nothing held after its destruction.
TEST(TableBuffers, NoMemoryRefusesTheScheme) {
    struct Case {
        u32 id;
        u32 from_end;  // the failing call, counted back from Initialize's last host block
    };
    for (const Case& c : {Case{0xd, 0}, Case{0xa, 4}}) {
        SCOPED_TRACE(c.id);
        std::uint64_t calls = 0;
        {
            SchemeHarness dry(HakoneGeometry());
            dry.host().set_param("BootCode SizeBlock", 20);
            dry.construct_by_id(c.id);
            const std::uint64_t before = dry.host().alloc_calls();
            ASSERT_TRUE(dry.initialize());
            calls = dry.host().alloc_calls() - before;
        }
        SchemeHarness h(HakoneGeometry());
        h.host().set_param("BootCode SizeBlock", 20);
        const std::size_t live = h.host().live_blocks();
        h.construct_by_id(c.id);
        const u32 nth = c.id == 0xd ? 1 : static_cast<u32>(calls - c.from_end);
        h.host().set_memalloc_fail_at(h.host().alloc_calls() + nth);
        h.initialize();
        ASSERT_FALSE(h.host().errors().empty());
        EXPECT_EQ(h.host().errors()[0].code, 553u);
        EXPECT_EQ(h.host().errors()[0].text, "memory not available");
        skiptest::ExpectRefused(h, "memory not available");
        h.destroy();
        EXPECT_EQ(h.host().live_blocks(), live);
        EXPECT_TRUE(h.host().faults().empty());
    }
}

// The records are the same on a 16-bit bus; any other width refuses the scheme.
TEST(FixedRecords, SameRecordsOnA16BitBus) {
    struct Case {
        u32 id;
        std::vector<u16> record;
    };
    const Case cases[] = {{0x79, {4, 4, 0, 0, 0, 4, 15}},
                          {0x92, {3, 3, 0, 0, 0, 3, 15}},
                          {0xa, {0, 0, 0, 0, 0, 0, 3, 3, 15}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        SchemeHarness h(harness::Geometry::Wide16(600));
        h.host().set_param("BootCode SizeBlock", 20);
        BadBlockMgr* m = h.construct_by_id(c.id);
        ASSERT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty());
        ASSERT_TRUE(m->HasSpecialBBmark());
        const u16* rec = m->GetSpecialBBmark();
        EXPECT_EQ(std::vector<u16>(rec, rec + c.record.size()), c.record);
    }
    // A 32-bit bus: the record's own error, line and all, and the scheme refused.
    const u16 lines[] = {216, 216, 231};
    for (unsigned i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].id);
        harness::Geometry g = HakoneGeometry();
        g.data_width = 32;
        g.page_words = 512;
        SchemeHarness h(g);
        h.host().set_param("BootCode SizeBlock", 20);
        BadBlockMgr* m = h.construct_by_id(cases[i].id);
        h.initialize();
        ASSERT_FALSE(h.host().errors().empty());
        EXPECT_EQ(h.host().errors()[0].code, 553u);
        EXPECT_EQ(h.host().errors()[0].line, lines[i]);
        EXPECT_EQ(h.host().errors()[0].text, "device data width specified niether 16 nor 8!?");
        EXPECT_FALSE(m->HasSpecialBBmark());
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
    }
}

// CABS's image check while programming: one wrong code byte in one sector of one page raises
// error 553 once, naming block and page, and the page is still programmed; two wrong sectors
// in a page raise once. Verify and read passes compare nothing. SDKR2A never compares.
TEST(Emp, CabsChecksTheImageCodesOnlyWhileProgramming) {
    for (u32 id : {0x79u, 0x92u}) {
        SCOPED_TRACE(id);
        SchemeHarness h(EmpGeometry());
        const harness::Geometry& g = h.geometry();
        std::vector<u8> img = EmpImage(g, 20, 9);
        auto spare = [&](u32 l, u32 p) {
            return img.data() + (std::size_t{l} * g.pages_per_block + p) * g.page_bytes() + 2048;
        };
        spare(4, 1)[11 + 3 * 2 + 1] ^= 0x10;  // block 4 page 1, sector 2, second byte
        spare(9, 0)[11] ^= 0x01;               // block 9 page 0, sectors 0 and 3
        spare(9, 0)[11 + 9 + 2] ^= 0x80;
        h.set_image(img);
        h.construct_by_id(id);
        ASSERT_TRUE(h.initialize());
        EXPECT_FALSE(h.power_up());
        ASSERT_TRUE(h.program());
        if (id == 0x79) {
            ASSERT_EQ(h.host().errors().size(), 2u);
            skiptest::ExpectError(h.host(), 0, 553, kCabsFile,
                                  "\tECC\tvalue does not match with data file\ton blk:4, page:1\n");
            EXPECT_EQ(h.host().errors()[0].line, 423);
            skiptest::ExpectError(h.host(), 1, 553, kCabsFile,
                                  "\tECC\tvalue does not match with data file\ton blk:9, page:0\n");
        } else {
            EXPECT_TRUE(h.host().errors().empty());
        }
        ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(h, 0, 4 + (id == 0x79 ? 3 : 0), 4));
        ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(h, 0, 9 + (id == 0x79 ? 3 : 0), 9));
        h.host().clear_errors();
        for (u32 op : {10u, 13u, 6u}) {
            h.host().set_current_op(op);
            Deliver(h, 4, 1);
            Deliver(h, 9, 0);
        }
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_TRUE(h.read(0));
        EXPECT_TRUE(h.host().errors().empty());
    }
}

// CABS refuses a main area other than 2048 bytes (this build's device included): 552 naming
// the page size, then no scheme. SDKR2A runs on this build's page.
TEST(Emp, CabsRefusesOtherPageSizes) {
    {
        SchemeHarness h(SmallDevice(64, 6, 2));
        h.construct_by_id(0x79);
        h.initialize();
        const char* const text = "Image ECC check needs 2048-byte pages, device has 512";
        ASSERT_EQ(h.host().errors().size(), 1u);
        skiptest::ExpectError(h.host(), 0, 552, kCabsFile, text);
        skiptest::ExpectRefused(h, text);
    }
    SchemeHarness h(SmallDevice(64, 6, 2));
    h.set_random_image(4, 30);
    h.set_bad_blocks(0, {3});
    h.construct_by_id(0x92);
    ASSERT_TRUE(h.initialize());
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_FALSE(h.power_up());
    ASSERT_TRUE(h.program());
    EXPECT_TRUE(h.host().errors().empty());
    skiptest::ExpectPlacement(h, 58, [&](unsigned s, u32 l) {
        return harness::RefSkip(s == 0 ? BadSet{3} : BadSet{}, l, 0, 64);
    });
}

// CABS's count leaves out its three reserved blocks: with more than m_max_bad_blocks - 3
// listed, the last image blocks fall past the device end. Blank there (or out of the
// selection) they are left out without error; holding data, the socket fails at power-up
// with the blocks the image needs. SDKR2A's translation past the end raises error 40 on the
// socket.
TEST(Emp, CabsBlocksPastTheEnd) {
    struct Case {
        const char* what;
        u32 data_blocks;  // image blocks holding data
        bool fails;
    };
    const Case cases[] = {
        {"blank past the end", 55, false},
        {"data on logical 57", 58, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(EmpGeometry());
        h.set_image(EmpImage(h.geometry(), c.data_blocks, 2));
        const BadSet bad = BadRun(20, 6);
        h.set_bad_blocks(1, std::vector<u32>(bad.begin(), bad.end()));
        h.construct_by_id(0x79);
        ASSERT_TRUE(h.initialize());
        h.host().clear_event_log();
        EXPECT_FALSE(h.power_up());
        if (c.fails) {
            // Logical 57 would go to block 57 + 3 + 6 = 66: 67 blocks needed.
            EXPECT_EQ(SchemeLines(h),
                      std::vector<std::string>{"To many bad blocks on Skt3, need:67 blocks"});
            EXPECT_EQ(Reports(h.host()), (std::vector<std::pair<unsigned, unsigned>>{{2, 1}}));
        } else {
            EXPECT_TRUE(SchemeLines(h).empty());
            EXPECT_TRUE(h.host().miscompares().empty());
        }
        ASSERT_TRUE(h.program());
        EXPECT_TRUE(h.host().errors().empty());
        if (!c.fails) {
            EXPECT_EQ(h.device(1).unplaced, (std::vector<u32>{55, 56, 57}));
            skiptest::ExpectPlacement(h, 58, [&](unsigned s, u32 l) {
                return harness::RefSkip(s == 1 ? bad : BadSet{}, l + 3, 0, 64);
            });
        } else {
            EXPECT_TRUE(h.device(1).pages.empty());
            harness::ExpectPlacementSound(h);
        }
    }
    // SDKR2A: a translation past the end, socket 2 with a bad block: error 40 without text.
    SchemeHarness h(EmpGeometry());
    h.set_bad_blocks(2, {10});
    h.construct_by_id(0x92);
    ASSERT_TRUE(h.initialize());
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(Translate(h, 63), (std::array<u32, 4>{63, 63, kNone, 63}));
    ASSERT_EQ(h.host().errors().size(), 1u);
    skiptest::ExpectError(h.host(), 0, 40, kSdkFile, nullptr);
    EXPECT_EQ(h.host().errors()[0].line, 367);
}

}  // namespace
