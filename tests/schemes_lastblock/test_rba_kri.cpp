// "RBA with BBT in LB" through the scheme harness on its one device (2048 blocks of 32 pages of
// 512 + 16 bytes): the table against one computed here from the layout, the table pages of block
// 2047 and the mark page of block 0 byte for byte, the area failures, the skipped area's overflow
// only for programmed blocks, the selection, the translation, a program pass with a short image,
// and the refusal of this build's device.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_RBA_KRI.h"
#include "SchemeTestUtil.h"

namespace {

using harness::Geometry;
using harness::SchemeHarness;
using Bytes = std::vector<std::uint8_t>;
using BadSet = std::set<std::uint32_t>;

Geometry Kri(std::uint32_t image) {
    Geometry g = harness::SmallDevice(2048, 40, 32);
    g.image_blocks = image;
    return g;
}

struct Rig {
    // The host's buffer covers the whole device, as a programmer's does; the image's first
    // `image_data` blocks hold random data.
    Rig(const Geometry& g, const std::vector<BadSet>& bad, std::uint32_t image_data = 8) : h(g) {
        for (unsigned s = 0; s < bad.size(); ++s)
            h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
        h.set_random_image(5, std::min(image_data, g.image_blocks));
        std::vector<std::uint8_t> buf = h.image();
        buf.resize(static_cast<std::size_t>(g.dev_blocks) * g.block_bytes(), 0xFF);
        h.set_image(buf);
        m = h.construct_by_id(0x4a);
        EXPECT_NE(m, nullptr);
        h.initialize();
    }
    SchemeHarness h;
    BadBlockMgr* m = nullptr;
};

// The table from the layout: the replaced area's bad blocks get 2046, 2045, ... in ascending
// order; logical block b of the skipped area is the (b - 1568)-th good block of 1568 .. 2016
// (FFFF when there is none); every other entry is its own block.
std::vector<std::uint32_t> RefTable(const BadSet& bad) {
    std::vector<std::uint32_t> t(2048);
    std::uint32_t r = 2046;
    std::vector<std::uint32_t> good;
    for (std::uint32_t b = 1568; b < 2017; ++b)
        if (!bad.count(b)) good.push_back(b);
    for (std::uint32_t b = 0; b < 2048; ++b) {
        t[b] = b;
        if (b >= 32 && b < 1568 && bad.count(b)) t[b] = r--;
        if (b >= 1568 && b < 2017) t[b] = b - 1568 < good.size() ? good[b - 1568] : 0xFFFF;
    }
    return t;
}

// Page p of block 2047: entries 256p .. 256p + 255 low byte first, spare FF.
Bytes RefTablePage(const std::vector<std::uint32_t>& t, std::uint32_t p) {
    Bytes page(528, 0xFF);
    for (std::uint32_t i = 0; i < 256; ++i) {
        page[2 * i] = static_cast<std::uint8_t>(t[256 * p + i]);
        page[2 * i + 1] = static_cast<std::uint8_t>(t[256 * p + i] >> 8);
    }
    return page;
}

Bytes MarkPage() {
    Bytes page(528, 0xFF);
    page[520] = 0x00;
    page[521] = 0x07;
    page[522] = 0x0F;
    page[523] = 0x0F;
    return page;
}

}  // namespace

TEST(RbaKri, RegistryRowCountsSelectionAndLines) {
    harness::ExpectRegistryRow(0x4a, "RBA with BBT in LB", "..\\BBMgr_RBA_KRI.cpp");
    Rig r(Kri(2048), {});
    EXPECT_TRUE(r.h.host().errors().empty());
    EXPECT_EQ(r.m->NumBlocksProgGet(), 2048u);
    EXPECT_EQ(r.m->NumBlocksReadGet(), 2017u);
    const auto& log = r.h.host().event_log();
    EXPECT_NE(std::find(log.begin(), log.end(), "UBA_num_blocks = 2017, Max user data size = 34079232 bytes"),
              log.end());
    EXPECT_FALSE(r.h.power_up());
    std::vector<std::pair<std::uint32_t, bool>> want = {{0, true}, {2047, true}};
    for (std::uint32_t b : {1, 2, 3}) want.push_back({b, false});
    for (std::uint32_t b = 19; b < 32; ++b) want.push_back({b, false});
    for (std::uint32_t b = 2017; b < 2047; ++b) want.push_back({b, false});
    std::vector<std::pair<std::uint32_t, bool>> got;
    for (const sim::BlockSelectChange& c : r.h.host().block_select_changes()) {
        EXPECT_EQ(c.kind, BLOCK_SELECT_PROG);
        got.push_back({c.block, c.selected});
    }
    EXPECT_EQ(got, want);
    EXPECT_EQ(r.h.host().commits(), 1u);
    const BBMgr_RBA_KRI* k = static_cast<BBMgr_RBA_KRI*>(r.m);
    const std::pair<std::uint32_t, std::uint32_t> areas[] = {
        {0, 0},    {1, 3},    {3, 3},    {4, 0},    {18, 0},   {19, 3},    {31, 3},    {32, 2},
        {1567, 2}, {1568, 1}, {2016, 1}, {2017, 3}, {2046, 3}, {2047, 0}};
    for (const auto& a : areas) EXPECT_EQ(k->CheckArea(a.first), a.second) << a.first;
    // No line of its own at destruction.
    EXPECT_EQ(harness::DestroyLines(r.h), (std::vector<std::string>{"BadBlockMgr: dtor"}));
    EXPECT_EQ(r.h.host().live_blocks(), 0u);
}

// The worked tables: block 2047 pages 0 to 7, block 0 page 24, the translation.
TEST(RbaKri, TablePages) {
    const BadSet cases[] = {{}, {100, 200}, {1600, 1601}, {2, 25}, {40, 1568, 1569, 2016}};
    for (const BadSet& bad : cases) {
        SCOPED_TRACE(bad.size());
        Rig r(Kri(2048), {bad, bad, bad, bad});
        // 2015 and 2016 are programmed, but their socket failures are for another test.
        r.h.host().set_miscompare_answer(true);
        EXPECT_FALSE(r.h.power_up());
        const std::vector<std::uint32_t> t = RefTable(bad);
        if (bad.count(100)) {
            EXPECT_EQ(t[100], 2046u);
            EXPECT_EQ(t[200], 2045u);
        }
        for (std::uint32_t p = 0; p < 8; ++p) {
            const harness::Delivery d = harness::Deliver(r.h, 2047, p);
            ASSERT_EQ(d.mode, DATA_MODE_SET);
            for (unsigned s = 0; s < 4; ++s) ASSERT_EQ(d.pages[s], RefTablePage(t, p)) << p;
        }
        const harness::Delivery d = harness::Deliver(r.h, 0, 24);
        ASSERT_EQ(d.mode, DATA_MODE_SET);
        for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(d.pages[s], MarkPage());
        for (std::uint32_t l : {0u, 2u, 25u, 100u, 200u, 1567u, 1600u, 1601u, 2014u, 2015u, 2016u}) {
            u32 phys[4];
            r.m->BlockNumTranslate(l, phys);
            EXPECT_EQ(phys[1], t[l] == 0xFFFF ? BB_NO_BLOCK : t[l]) << l;
        }
        EXPECT_TRUE(r.h.host().errors().empty());
    }
    // No bad block: 00 00 01 00 02 00 .. FF 07 over the eight pages.
    const std::vector<std::uint32_t> t = RefTable({});
    EXPECT_EQ(RefTablePage(t, 7)[510], 0xFF);
    EXPECT_EQ(RefTablePage(t, 7)[511], 0x07);
}

// The failures per socket: its line and its report data.
TEST(RbaKri, SocketFailures) {
    struct Case {
        const char* name;
        BadSet bad;
        std::uint32_t image;
        std::vector<std::string> lines;
        std::vector<unsigned> data;
    };
    BadSet many;
    for (std::uint32_t b = 40; b < 71; ++b) many.insert(b);
    const Case cases[] = {
        {"boot block 10", {10}, 2048,
         {"Bad block is in Boot Strap or Boot Loader area in socket 4 \n",
          "Blocks in Fixed Area is bad on DUT1"},
         {1, 0}},
        {"reserve block", {2020}, 2048, {"Bad block is in Replace area in socket 4 \n"}, {1}},
        {"table block", {2047}, 2048,
         {"Bad block is in Boot Strap or Boot Loader area in socket 4 \n",
          "Blocks for map table are bad on DUT1", "Blocks in Fixed Area is bad on DUT1"},
         {1, 0, 0}},
        {"31 bad blocks", many, 2048, {"too many bad block, 31 bad block in socket 4 \n"}, {1}},
        {"overflow programmed", {1600, 1601}, 2048,
         {"Too Many bad blocks before block 2015 on DUT1", "Too Many bad blocks before block 2016 on DUT1"},
         {0, 0}},
        {"overflow in the last block only", {1600, 1601}, 2016,
         {"Too Many bad blocks before block 2015 on DUT1"}, {0}},
        {"overflow not programmed", {1600, 1601}, 2015, {}, {}},
        {"padding blocks", {2, 25}, 2048, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(Kri(c.image), {c.bad});
        r.h.host().clear_event_log();
        EXPECT_FALSE(r.h.power_up());
        EXPECT_EQ(harness::SchemeLines(r.h), c.lines);
        std::vector<unsigned> data;
        for (const auto& rep : harness::Reports(r.h.host())) {
            EXPECT_EQ(rep.first, 1u);
            data.push_back(rep.second);
        }
        EXPECT_EQ(data, c.data);
    }
}

// A reserve block asked for raises error 40 "bad block error" with its line; 2047 is itself.
TEST(RbaKri, TranslationOfTheReserve) {
    Rig r(Kri(2048), {});
    EXPECT_FALSE(r.h.power_up());
    r.h.host().clear_event_log();
    u32 phys[4];
    r.m->BlockNumTranslate(2047, phys);
    for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(phys[s], 2047u);
    EXPECT_TRUE(r.h.host().errors().empty());
    r.m->BlockNumTranslate(2017, phys);
    ASSERT_EQ(r.h.host().errors().size(), 1u);
    EXPECT_EQ(r.h.host().errors()[0].code, 40u);
    EXPECT_EQ(r.h.host().errors()[0].text, "bad block error");
    EXPECT_EQ(harness::SchemeLines(r.h),
              (std::vector<std::string>{"A bad block (unused) padding sector is being translated. 2017 \n"}));
}

// A program pass with a 40-block image and bad blocks 10 (socket 1, failed) and 33: the image's
// blocks, block 0's page 24 and the table pages of block 2047 are written, nothing between the
// image and the table block, nothing on the padding.
TEST(RbaKri, ProgramPassShortImage) {
    const std::vector<BadSet> bad = {{33}, {10}, {}, {2, 20}};
    Rig r(Kri(40), bad, 40);
    EXPECT_FALSE(r.h.power_up());
    ASSERT_TRUE(r.h.program());
    EXPECT_TRUE(r.h.host().errors().empty());
    for (unsigned s : {0u, 2u, 3u}) {
        SCOPED_TRACE(s);
        const std::vector<std::uint32_t> t = RefTable(bad[s]);
        std::set<std::uint32_t> want = {2047};
        for (std::uint32_t l = 0; l < 40; ++l)
            if (l == 0 || (l >= 4 && l < 19) || l >= 32) want.insert(t[l]);
        EXPECT_EQ(harness::WrittenBlocks(r.h, s), want);
        for (std::uint32_t p = 0; p < 32; ++p) {
            if (p < 8)
                EXPECT_EQ(harness::Written(r.h, s, 2047, p), RefTablePage(t, p));
            else
                EXPECT_TRUE(harness::Written(r.h, s, 2047, p).empty());
        }
        EXPECT_EQ(harness::Written(r.h, s, 0, 24), MarkPage());
        EXPECT_EQ(harness::Written(r.h, s, 0, 23), harness::ImagePageBytes(r.h, 0, 23));
        EXPECT_EQ(harness::Written(r.h, s, t[33], 5), harness::ImagePageBytes(r.h, 33, 5));
    }
    harness::ExpectPlacementSound(r.h);
}

// This build's device: error 553, nothing built or programmed, every socket failed.
TEST(RbaKri, OtherDeviceRefused) {
    for (const Geometry& g : {harness::SmallDevice(4096, 40, 32), Geometry::LargePage(2048)}) {
        Geometry gi = g;
        gi.image_blocks = 8;
        SchemeHarness h(gi);
        h.set_random_image(3, 8);
        BadBlockMgr* m = h.construct_by_id(0x4a);
        ASSERT_NE(m, nullptr);
        h.initialize();
        ASSERT_EQ(h.host().errors().size(), 1u);
        EXPECT_EQ(h.host().errors()[0].code, 553u);
        EXPECT_EQ(h.host().errors()[0].text, "Device Size does not 32MB");
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        h.power_up();
        EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{1, 2, 4, 8}));
        EXPECT_TRUE(h.host().block_select_changes().empty());
        h.program();
        for (unsigned s = 0; s < 4; ++s) EXPECT_TRUE(harness::WrittenBlocks(h, s).empty());
    }
}
