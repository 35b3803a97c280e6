// "Samsung GBBM (Unistore) V1.8" through the scheme harness: the format's case on this build's
// device (the trailer's block numbers, the mark at byte 515), the pages of small devices served
// two and four times against those computed here (a bad RBA block in neither map page, an
// unlocked-area setting apart from the sum, a large page with the mark in its main area), 120
// and 121 listed bad blocks, the settings read and not read, and the destructor chain.
#include <gtest/gtest.h>

#include "BBMgr_GBBM_V18.h"
#include "GbbmRig.h"
#include "schemes_skip/SkipTestUtil.h"

namespace {

using namespace gbbmtest;
using harness::SmallDevice;

const char* const kFile = "..\\BBMgr_GBBM_V18.cpp";

const Geometry kSmall = SmallDevice(256, 80, 8);

}  // namespace

// No bad blocks, RBA 4056 to 4095 of 4096 blocks: both map pages carry 4058 at bytes 488-489
// (DA 0F), 4095 at 492-493 (FF 0F) and 4057 (UBMP, D9 0F) or 4094 (LBMP, FE 0F) at 494-495,
// the tag at 500, and 0xFE at byte 515 after the spare bytes; the partition info page starts
// "GBBM", "002" and its zero, version 00 00 01 00, the unlocked-area setting.
TEST(GbbmV18Scheme, TheFormatsCaseOnThisBuildsDevice) {
    Rig r(kV18, Geometry::SmallPage(), {4056, 40, 0, 10, 100}, {{}, {}, {}, {}}, true, 110);
    ExpectLayout(r);
    const harness::Delivery ubmp = harness::Deliver(r.h, r.u, 0), lbmp = harness::Deliver(r.h, r.u + 2, 1);
    const Bytes ut(ubmp.pages[0].begin() + 484, ubmp.pages[0].begin() + 506);
    const Bytes lt(lbmp.pages[0].begin() + 484, lbmp.pages[0].begin() + 506);
    EXPECT_EQ(ut, (Bytes{0, 0, 0, 0, 0xDA, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F, 0xD9, 0x0F, 1, 0, 0, 0, 'U', 'B', 'M', 'P', 0xFF, 0xFF}));
    EXPECT_EQ(lt, (Bytes{0, 0, 0, 0, 0xDA, 0x0F, 0xFF, 0xFF, 0xFF, 0x0F, 0xFE, 0x0F, 1, 0, 0, 0, 'L', 'B', 'M', 'P', 0xFF, 0xFF}));
    for (const harness::Delivery* d : {&ubmp, &lbmp}) {
        EXPECT_EQ(Bytes(d->pages[1].begin(), d->pages[1].begin() + 4), (Bytes{0xFE, 0xFD, 0x01, 0x00}));
        EXPECT_EQ(Bytes(d->pages[1].begin() + 4, d->pages[1].begin() + 484), Bytes(480, 0xFF));
        EXPECT_EQ(Bytes(d->pages[1].begin() + 506, d->pages[1].begin() + 512), Bytes(6, 0xFF));
        std::uint8_t ecc[3];
        rbaref::Ecc3(d->pages[1].data(), false, ecc);
        EXPECT_EQ(Bytes(d->pages[1].begin() + 512, d->pages[1].end()),
                  (Bytes{0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, ecc[0], ecc[1], ecc[2], 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    }
    const harness::Delivery info = harness::Deliver(r.h, r.u + 4, 3);
    EXPECT_EQ(info.mode, DATA_MODE_GANG);
    EXPECT_EQ(Bytes(info.pages[0].begin(), info.pages[0].begin() + 16),
              (Bytes{'G', 'B', 'B', 'M', '0', '0', '2', 0, 0, 0, 1, 0, 110, 0, 0, 0}));
    for (unsigned s = 0; s < 4; ++s)
        for (std::uint32_t k = 0; k < 5; ++k)
            for (std::uint32_t page : {0u, 1u, 2u, 3u, 4u, 31u})
                EXPECT_EQ(harness::Deliver(r.h, r.u + k, page).pages[s], r.Served(s, k, page)) << s << "/" << k << "/" << page;
}

// Whole program passes: the map pages on pages 0 and 1, the partition info page on pages 0 to
// 3, every other page blank. A bad RBA block is its own replacement and in neither map page; a
// bad block between the unlocked-area setting and the sum goes to the LBMP page (the split is
// the sum), while bytes 12-15 of the partition info page carry the setting and 36-39 the sum.
// On 2048-byte pages the mark at byte 515 lies in the main area.
TEST(GbbmV18Scheme, PagesServedTwiceAndFourTimes) {
    struct Case {
        const char* what;
        Geometry g;
        Areas a;
        std::uint32_t unlocked_setting;
        std::vector<BadSet> bad;
    };
    Geometry large = Geometry::LargePage();
    large.dev_blocks = large.image_blocks = 64;
    large.pages_per_block = 8;
    const Case cases[] = {
        {"512 + 16, the setting below the sum", kSmall, {236, 20, 0, 10, 100}, 13,
         {{}, {5, 50, 150}, {236, 240, 255}, {3, 109, 110, 237, 238, 253}}},
        {"512 + 16, x16, the setting above the sum", harness::SmallDeviceOfWidth(256, 80, 8, 16), {236, 20, 4, 2, 30}, 100,
         {{1, 31, 32}, {236}, {}, {250, 251, 100}}},
        {"2048 + 64", large, {54, 10, 0, 2, 10}, 13, {{5, 20}, {54, 63}, {}, {2, 30, 56}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(kV18, c.g, c.a, c.bad, true, c.unlocked_setting);
        EXPECT_FALSE(r.refused);
        EXPECT_TRUE(r.h.host().errors().empty());
        EXPECT_EQ(static_cast<BBMgr_GBBM_V18*>(r.m)->m_UnlockedAreaStartBlk, c.a.unlocked());
        for (unsigned s = 0; s < 4; ++s)
            EXPECT_EQ(static_cast<BBMgr_GBBM_V18*>(r.m)->m_rba_third_blk[s], r.Layout(s).third) << s;
        ExpectLayout(r);
        ExpectJob(r);
        const Bytes info = harness::Deliver(r.h, r.u + 4, 0).pages[0];
        EXPECT_EQ(Bytes(info.begin() + 12, info.begin() + 16),
                  (Bytes{static_cast<std::uint8_t>(c.unlocked_setting), 0, 0, 0}));
        EXPECT_EQ(Bytes(info.begin() + 36, info.begin() + 40),
                  (Bytes{static_cast<std::uint8_t>(c.a.unlocked()), 0, 0, 0}));
        EXPECT_EQ(info[515], 0xFE);
    }
    // The first case's socket 2: 236 (bad) and 240 in no page; socket 1: 5 and 50 in the LBMP
    // page, 150 in the UBMP page.
    Rig r(kV18, kSmall, {236, 20, 0, 10, 100}, {{}, {5, 50, 150}, {236, 240, 255}}, true, 13);
    EXPECT_EQ(r.m->m_bad_blk_list_p[2][1].replacement, 240u);
    const harness::Delivery ubmp = harness::Deliver(r.h, r.u, 0), lbmp = harness::Deliver(r.h, r.u + 2, 0);
    EXPECT_EQ(Bytes(ubmp.pages[2].begin(), ubmp.pages[2].begin() + 8), (Bytes{0xFE, 0xFD, 0x01, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(lbmp.pages[1].begin() + 4, lbmp.pages[1].begin() + 14),
              (Bytes{0x05, 0x00, 0xFC, 0x00, 0x32, 0x00, 0xFB, 0x00, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(ubmp.pages[1].begin() + 4, ubmp.pages[1].begin() + 10), (Bytes{0x96, 0x00, 0xEF, 0x00, 0xFF, 0xFF}));
}

// 120 listed bad blocks fill the map pages up to byte 483; 121 fail the socket with the
// format's line and leave its pages out.
TEST(GbbmV18Scheme, MapPagesOf120And121Entries) {
    const Areas a = {300, 212, 0, 3, 10};
    BadSet one, over;
    for (u32 b = 13; b < 133; ++b) one.insert(b);
    over = one;
    over.insert(133);
    Rig r(kV18, SmallDevice(512, 80, 5), a, {one, over, {}, {}});
    EXPECT_EQ(harness::SchemeLines(r.h), Texts{"Map table is too small for 121 blocks on DUT2 \n"});
    EXPECT_EQ(harness::ReportMasks(r.h.host()), std::vector<unsigned>{2});
    const harness::Delivery d = harness::Deliver(r.h, r.u, 1);
    EXPECT_TRUE(d.null[1]);
    // Entry 119 {132, its replacement} at bytes 480 to 483, the trailer right after it.
    EXPECT_EQ(Bytes(d.pages[0].begin() + 480, d.pages[0].begin() + 482), (Bytes{132, 0}));
    EXPECT_EQ(Bytes(d.pages[0].begin() + 484, d.pages[0].begin() + 488), Bytes(4, 0));
    EXPECT_TRUE(r.h.host().errors().empty());
    ExpectJob(r, 0x2);
}

// "Unlocked area: Start block" is required (its preset 13 is kept when it is missing, and the
// scheme is refused); the partition info settings are not read. The lines, counts and the
// destructor chain.
TEST(GbbmV18Scheme, SettingsLinesAndDestruction) {
    harness::ExpectRegistryRow(kV18, "Samsung GBBM (Unistore) V1.8", kFile);
    Settings settings = SettingsOf({236, 20, 0, 10, 100}, kV18, 13);
    for (auto mode : {sim::SimHost::ErrorMode::Return, sim::SimHost::ErrorMode::Throw}) {
        SchemeHarness h(kSmall);
        for (const auto& s : settings)
            if (s.first != "Unlocked area: Start block") h.host().set_param(s.first, s.second);
        h.host().set_error_mode(mode);
        BadBlockMgr* m = h.construct_by_id(kV18);
        h.initialize();
        ASSERT_EQ(h.host().errors().size(), 1u);
        skiptest::ExpectError(h.host(), 0, 553, kFile, "Missing parameter: Unlocked area: Start block");
        EXPECT_EQ(static_cast<BBMgr_GBBM_V18*>(m)->m_unlocked_start, 13u);
        skiptest::ExpectRefused(h, "Missing parameter: Unlocked area: Start block");
    }
    SchemeHarness h(kSmall);
    for (const auto& s : settings) h.host().set_param(s.first, s.second);
    const std::size_t heap = h.rig.os.live_heap_blocks();
    BadBlockMgr* m = h.construct_by_id(kV18);
    h.host().clear_event_log();
    ASSERT_TRUE(h.initialize());
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(h.host().event_log(), (Texts{"m_usRBAStartNo=236, m_usRBABlkAmount=20", "m_usUBAStartNo=0",
                                           "m_UnlockedAreaStartBlk=110"}));
    EXPECT_EQ(m->m_max_bad_blocks, 14u);
    EXPECT_EQ(m->NumBlocksProgGet(), 241u);
    EXPECT_EQ(m->NumBlocksReadGet(), 236u);
    EXPECT_EQ(h.host().block_select_changes().size(), 10u);
    EXPECT_EQ(h.host().commits(), 1u);
    const BBMgr_GBBM_V18* v = static_cast<BBMgr_GBBM_V18*>(m);
    EXPECT_STREQ(v->m_UBMP_tag, "UBMP");
    EXPECT_EQ(v->m_partinfo_blk, 4u);
    EXPECT_EQ(harness::DestroyLines(h), (Texts{"BBMgr_GBBM_V18: dtor", "BBMgr_GBBM: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
}
