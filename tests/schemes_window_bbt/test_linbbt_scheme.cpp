// "Multi-Partition w NFC an BBT" through the scheme harness on the devices its table page is
// written for (2048 blocks of pages of 512 + 16 bytes, 8- and 16-bit buses): the row and its
// record, the table pages per socket on page 0 of the table partition's blocks only, no table
// partition with one used partition, the notification's debug trace with the worked parities,
// the checked translation, the page bounds, the read-back position, and the devices and
// set-ups it refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_NFC_GMPF_LinBBT.h"
#include "DeviceGeo.h"
#include "LinBbtRef.h"
#include "schemes_partition/PartitionTestUtil.h"

using namespace parttest;
using harness::SchemeHarness;
using windowtest::Geo;

namespace {

// 2048 blocks of 512 + 16 bytes on each bus width.
harness::Geometry X8() { return Geo(2048, 512, 16, 8); }
harness::Geometry X16() { return Geo(2048, 256, 8, 16); }

BBMgr_NFC_GMPF_LinBBT* Make(SchemeHarness& h, const std::vector<Part>& parts) {
    SetPartitions(h.host(), "QMP", parts);
    auto* m = static_cast<BBMgr_NFC_GMPF_LinBBT*>(h.construct_by_id(0xa0));
    EXPECT_NE(m, nullptr);
    h.initialize();
    return m;
}

const char* const kFile = "..\\BBMgr_NFC_GMPF_LinBBT.cpp";

}  // namespace

// The row: its name, its 48 settings, the whole device as its counts, the 64-entry record of
// each bus width (offered on every page size), bad blocks filled with zeros, and its destructor
// chain with every host block returned.
TEST(NfcGmpfLinBbt, RowRecordAndDestructorChain) {
    struct Case {
        const char* what;
        harness::Geometry g;
        std::vector<std::pair<u32, u16>> codes;  // every other entry of the 64 is 0
    };
    const Case cases[] = {
        {"x8", X8(), {{0, 3}, {53, 3}, {54, 15}}},
        {"x16", X16(), {{0, 1}, {5, 1}, {6, 15}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(c.g);
        BadBlockMgr* m = Make(h, {{1, 100, 90}, {101, 200, 90}});
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_TRUE(Logged(h.host(), "Bad blocking scheme = Multi-Partition w NFC an BBT"));
        EXPECT_EQ(m->GetBadBlockMarkOffset(), 0u);
        EXPECT_EQ(PartitionSettingsAsked(h.host()), PartitionSettingNames("QMP"));
        EXPECT_EQ(m->NumBlocksProgGet(), 2048u);
        EXPECT_EQ(m->NumBlocksReadGet(), 2048u);
        EXPECT_TRUE(m->FillBadBlocksWithZeros());
        ASSERT_TRUE(m->HasSpecialBBmark());
        const u16* r = m->GetSpecialBBmark();
        ASSERT_NE(r, nullptr);
        std::vector<u16> codes(64, 0);
        for (const auto& kv : c.codes) codes[kv.first] = kv.second;
        EXPECT_EQ(std::vector<u16>(r, r + 64), codes);
        EXPECT_EQ(DestroyLines(h), (std::vector<std::string>{"BBMgr_NFC_GMPF_LinBBT: dtor",
                                                             "BBMgr_Qualcomm: dtor",
                                                             "BBMgr_Skip: dtor",
                                                             "BadBlockMgr: dtor"}));
        EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
    }
}

// Each socket's table page goes on page 0 of every block programmed in the table partition
// (the last used one in index order), also where the image has data there; every other page,
// and page 0 of every other block, is the image's. The pages differ per socket: socket 0 with
// block 1 bad against socket 1 with none differ in byte 0 and in the parity. With the
// partitions out of block order the table partition is still the last in index order, and its
// pages stay inside it.
TEST(NfcGmpfLinBbt, TablePagesPerSocketOnTablePartitionOnly) {
    struct Case {
        const char* what;
        harness::Geometry g;
        std::vector<Part> parts;
        Part table;
    };
    const Case cases[] = {
        {"x8", X8(), {{0, 999, 990}, {1000, 1019, 16}}, {1000, 1019, 16}},
        {"x16", X16(), {{0, 999, 990}, {1000, 1019, 16}}, {1000, 1019, 16}},
        {"x8, out of order", X8(), {{1000, 1019, 16}, {0, 99, 90}}, {0, 99, 90}},
    };
    const std::vector<std::set<u32>> bad = {{1}, {}, {1005, 2047}, {500, 1000, 1001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(c.g);
        SetBad(h, bad);
        h.set_random_image(7, c.g.dev_blocks);
        BBMgr_NFC_GMPF_LinBBT* m = Make(h, c.parts);
        EXPECT_EQ(m->m_BbtStartBlock, c.table.start);
        EXPECT_FALSE(h.power_up());
        h.plat().clear_debug();
        h.program();
        EXPECT_TRUE(h.host().errors().empty());
        std::vector<linbbtref::Bytes> tables;
        for (unsigned s = 0; s < 4; ++s) tables.push_back(linbbtref::Page(bad[s], c.g.word_bytes()));
        EXPECT_NE(tables[0][0], tables[1][0]);
        EXPECT_NE(harness::PageBytes(tables[0].begin() + 519, tables[0].end()),
                  harness::PageBytes(tables[1].begin() + 519, tables[1].end()));

        std::vector<std::string> located;
        for (u32 l = c.table.start; l < c.table.start + c.table.length; ++l)
            for (const char* t : {"", " Location of BBT is Block# "})
                located.push_back(*t ? t + std::to_string(l) + "; page 0" : t);
        EXPECT_EQ(h.plat().lines(), located);

        for (unsigned s = 0; s < 4; ++s) {
            std::set<u32> placed;
            for (const Part& p : c.parts)
                for (u32 t = 0; t < p.length; ++t) {
                    const u32 l = p.start + t;
                    const u32 phys = RefPartitionBlock(bad[s], p, t);
                    ASSERT_EQ(h.translation()[l][s], phys) << "socket " << s << " logical " << l;
                    placed.insert(phys);
                    const bool table = l >= c.table.start && l < c.table.start + c.table.length;
                    ASSERT_EQ(harness::Written(h, s, phys, 0),
                              table ? tables[s] : harness::ImagePageBytes(h, l, 0))
                        << "socket " << s << " logical " << l;
                    ASSERT_EQ(harness::Written(h, s, phys, 1), harness::ImagePageBytes(h, l, 1))
                        << "socket " << s << " logical " << l;
                }
            EXPECT_EQ(WrittenBlocks(h, s), placed) << "socket " << s;
        }
        ExpectPlacementSound(h);
    }
}

// With one used partition, whichever slot it is in, there is no table partition: every page
// is the image's.
TEST(NfcGmpfLinBbt, NoTablePartitionWithOneUsedPartition) {
    const std::vector<std::vector<Part>> layouts = {
        {{1, 300, 290}},
        {{UNUSED, UNUSED, UNUSED}, {UNUSED, UNUSED, UNUSED}, {1000, 1299, 290}},
    };
    const std::vector<std::set<u32>> bad = {{5}, {}, {1001}, {}};
    for (const std::vector<Part>& parts : layouts) {
        SchemeHarness h(X8());
        SetBad(h, bad);
        h.set_random_image(3, 2048);
        BBMgr_NFC_GMPF_LinBBT* m = Make(h, parts);
        EXPECT_EQ(m->m_BbtStartBlock, 2048u);
        EXPECT_FALSE(h.power_up());
        h.program();
        std::vector<Part> used;
        for (const Part& p : parts)
            if (p.start != UNUSED) used.push_back(p);
        ExpectLayout(h, used, bad);
        EXPECT_TRUE(h.host().errors().empty());
    }
}

// The notification's debug trace: its lines, then each socket's parity (socket 0 with no bad
// block, socket 1 with blocks 1 and 6, socket 2 with block 0, whose failure by the framework's
// checks does not keep its page from being built), then the map's lines; the parities are the
// format's worked ones.
TEST(NfcGmpfLinBbt, NotificationTrace) {
    SchemeHarness h(X8());
    SetBad(h, {{}, {1, 6}, {0}, {}});
    Make(h, {{1, 100, 90}, {101, 200, 90}});
    h.plat().clear_debug();
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(ReportMasks(h.host()), std::vector<unsigned>{4u});
    const std::string none = "C8 7C A1 AC F5 D9 62 B7 EB ";
    EXPECT_EQ(h.plat().lines(),
              (std::vector<std::string>{"",
                                        "BBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()",
                                        "",
                                        "BBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify(); Build BBT",
                                        "",
                                        " ECC for Socket# 4: " + none,
                                        "",
                                        " ECC for Socket# 3: 52 BF 39 02 5A 58 E8 6F F7 ",
                                        "",
                                        " ECC for Socket# 2: AD DB 5A 50 F7 D5 D3 A9 BE ",
                                        "",
                                        " ECC for Socket# 1: " + none,
                                        "",
                                        "Call:  BBMgr_NFC_GMPF_LinBBT::MapBlocks()",
                                        "BBMgr_NFC_GMPF_LinBBT::MapBlocks()"}));
}

// The translation: the map's entry; error 40 (no text, this file) for each active socket
// whose entry names no block. A block outside every partition has none on any socket; a
// socket whose partition ran out of good blocks (its failure refused by the host) has none
// for the data that does not fit.
TEST(NfcGmpfLinBbt, TranslationRaises40ForBlocksWithoutEntry) {
    SchemeHarness h(X8());
    h.host().set_miscompare_answer(false);
    SetBad(h, {{}, {3, 4, 5}});
    h.set_present(3, false);
    BBMgr_NFC_GMPF_LinBBT* m = Make(h, {{1, 10, 8}, {11, 20, 8}});
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(ReportMasks(h.host()), std::vector<unsigned>{2u});
    struct Case {
        u32 logical;
        std::vector<u32> phys;
        unsigned errors;
    };
    const Case cases[] = {
        {1, {1, 1, 1, BB_NO_BLOCK}, 0},
        {7, {7, 10, 7, BB_NO_BLOCK}, 0},
        {8, {8, BB_NO_BLOCK, 8, BB_NO_BLOCK}, 1},
        {0, {BB_NO_BLOCK, BB_NO_BLOCK, BB_NO_BLOCK, BB_NO_BLOCK}, 3},
        {1500, {BB_NO_BLOCK, BB_NO_BLOCK, BB_NO_BLOCK, BB_NO_BLOCK}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logical);
        h.host().clear_errors();
        u32 phys[4];
        h.host().call([&] { m->BlockNumTranslate(c.logical, phys); });
        // Socket 3 is absent: its entry is the map's, no error.
        EXPECT_EQ(std::vector<u32>(phys, phys + 3), std::vector<u32>(c.phys.begin(), c.phys.begin() + 3));
        ASSERT_EQ(h.host().errors().size(), c.errors);
        for (const sim::RaisedError& e : h.host().errors()) {
            EXPECT_EQ(e.code, 40u);
            EXPECT_EQ(e.file, kFile);
            EXPECT_EQ(e.text, "");
        }
    }
}

// Pages outside the device or the block raise error 40 and deliver nothing; Read's page of a
// table block is the image's position, so a read-back stores the device's table page where
// the image had its own page.
TEST(NfcGmpfLinBbt, PageBoundsAndReadPosition) {
    SchemeHarness h(X8());
    h.ensure_image();
    BBMgr_NFC_GMPF_LinBBT* m = Make(h, {{1, 100, 90}, {101, 200, 90}});
    EXPECT_FALSE(h.power_up());
    ImagePageInfo info = h.host().window_info(0, 2048);
    for (const std::pair<u32, u32>& bp : {std::pair<u32, u32>{2048, 0}, {5, 2}}) {
        SCOPED_TRACE(std::to_string(bp.first) + "/" + std::to_string(bp.second));
        h.host().clear_errors();
        DATA_MODE_E mode = DATA_MODE_SET;
        u8* bufs[4] = {info.data_p, info.data_p, info.data_p, info.data_p};
        int r = 0;
        h.host().call([&] { r = m->PageDataGet(bp.first, bp.second, mode, bufs, info); });
        EXPECT_NE(r, 0);
        for (u8* b : bufs) EXPECT_EQ(b, nullptr);
        ASSERT_EQ(h.host().errors().size(), 1u);
        EXPECT_EQ(h.host().errors()[0].code, 40u);
        EXPECT_EQ(h.host().errors()[0].file, kFile);
    }
    h.host().clear_errors();
    const harness::Delivery d = harness::Deliver(h, 101, 0);
    EXPECT_EQ(d.mode, DATA_MODE_SET);
    EXPECT_EQ(d.pages[0], linbbtref::Page({}, 1));
    u8* dst = nullptr;
    m->PageDataGetRead(101, 0, dst, info);
    EXPECT_EQ(dst, info.data_p + 101 * 2 * 528);
    EXPECT_TRUE(h.host().errors().empty());
}

// What the scheme cannot serve refuses it: this build's 4096 blocks, pages of another size
// (each fault its own error 552), a bus of another width (the record's 553, raised by the
// constructor), no host memory for a map, a table page or a symbol array (553 "No Enough
// memory allocated\n"). Nothing is counted, no record is offered, no bad block is filled, and
// every active socket fails after the power-up.
TEST(NfcGmpfLinBbt, Refusals) {
    const std::string tooMany = "Bad block table page holds 2048 blocks, device has 4096 blocks";
    const std::string memory = "No Enough memory allocated\n";
    struct Case {
        const char* what;
        harness::Geometry g;
        u32 fail_alloc;
        std::vector<std::string> errors;
        u32 code;
        std::string reason;
        bool selected;  // the selection was set before the refusal
    };
    const Case cases[] = {
        {"this build's device", harness::Geometry::SmallPage(), 0, {tooMany}, 552, tooMany,
         false},
        {"large pages", Geo(1024, 2048, 64, 8), 0,
         {"Bad block table page needs pages of 512 + 16 bytes, device pages have 2048 + 64"}, 552,
         "Bad block table page needs pages of 512 + 16 bytes, device pages have 2048 + 64",
         false},
        {"16-bit large pages, 4096 blocks", Geo(4096, 1024, 32, 16), 0,
         {"Bad block table page needs pages of 512 + 16 bytes, device pages have 2048 + 64",
          tooMany},
         552, "Bad block table page needs pages of 512 + 16 bytes, device pages have 2048 + 64",
         false},
        {"32-bit bus", Geo(2048, 128, 4, 32), 0,
         {"device data width specified niether 16 nor 8!?"}, 553,
         "device data width specified niether 16 nor 8!?", false},
        {"no map", X8(), 2, {memory}, 553, "No Enough memory allocated", true},
        {"no table page", X8(), 7, {memory}, 553, "No Enough memory allocated", true},
        {"no symbol array", X8(), 12, {memory}, 553, "No Enough memory allocated", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(c.g);
        SetBad(h, {{}, {7}});
        h.set_present(2, false);
        SetPartitions(h.host(), "QMP", {{1, 100, 90}, {101, 200, 90}});
        BadBlockMgr* m = h.construct_by_id(0xa0);
        ASSERT_NE(m, nullptr);
        if (c.fail_alloc) h.host().set_memalloc_fail_at(h.host().alloc_calls() + c.fail_alloc);
        h.initialize();
        EXPECT_EQ(ErrorTexts(h.host()), c.errors);
        for (const sim::RaisedError& e : h.host().errors()) {
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(e.file, kFile);
        }
        EXPECT_EQ(h.host().block_select_changes().empty(), !c.selected);
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        EXPECT_FALSE(m->HasSpecialBBmark());
        EXPECT_EQ(m->GetSpecialBBmark(), nullptr);
        EXPECT_FALSE(m->FillBadBlocksWithZeros());
        ExpectRefusedJob(h, c.reason);
        h.destroy();
        EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
    }
}
