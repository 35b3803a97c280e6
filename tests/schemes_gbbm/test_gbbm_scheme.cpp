// "Samsung GBBM style" through the scheme harness: the layouts and pages of small devices of
// each page form (a locked, an unlocked, an RBA and a last-block bad block among them) against
// those computed here; the worked cases of the format on this build's 4096-block device; 127
// and 128 listed bad blocks; an RBA that runs out; the set-ups that refuse the scheme in both
// error modes; counts, lines, the job selection and destruction.
#include <gtest/gtest.h>

#include "BBMgr_GBBM.h"
#include "GbbmRig.h"
#include "schemes_skip/SkipTestUtil.h"

namespace {

using namespace gbbmtest;
using harness::SmallDevice;

const char* const kFile = "..\\BBMgr_GBBM.cpp";
const std::uint32_t kGbbm = 0x3;

const Geometry kSmall = SmallDevice(256, 80, 8);

Geometry Shaped(Geometry g, std::uint32_t blocks, std::uint32_t pages) {
    g.dev_blocks = g.image_blocks = blocks;
    g.pages_per_block = pages;
    return g;
}

}  // namespace

// Each socket a case of its own: no bad blocks; a locked-area and an unlocked-area bad block;
// a bad RBA start, a bad block inside the RBA and a bad last block; bad blocks below the UBA
// start, next to the specials and between replacements. On 512 + 16-byte pages of an 8-bit
// and a 16-bit bus, 2048 + 64-byte pages of both, the same bytes, never swapped (the host's
// byte-swap option is not asked).
TEST(GbbmScheme, LayoutsAndPagesOfEachPageForm) {
    struct Case {
        const char* what;
        Geometry g;
        Areas a;
        std::vector<BadSet> bad;
    };
    const Case cases[] = {
        {"512 + 16, x8, UBA from 0", kSmall, {236, 20, 0, 10, 100},
         {{}, {5, 150}, {236, 240, 255}, {3, 109, 110, 237, 238, 239, 253, 254}}},
        {"512 + 16, x8, UBA from 4", kSmall, {236, 20, 4, 2, 30},
         {{1, 2}, {4, 31, 32}, {236, 237, 238, 239}, {250, 251, 252, 100}}},
        {"512 + 16, x16", harness::SmallDeviceOfWidth(256, 80, 8, 16), {236, 20, 0, 10, 100},
         {{5, 150}, {236, 255}, {}, {3, 240}}},
        {"2048 + 64, x8", Shaped(Geometry::LargePage(), 64, 8), {54, 10, 0, 2, 10}, {{5, 20}, {54, 63}, {}, {2, 30, 56}}},
        {"2048 + 64, x16", Shaped(Geometry::Wide16(), 64, 8), {54, 10, 0, 2, 10}, {{5, 20}, {54, 63}, {}, {2, 30, 56}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rig r(kGbbm, c.g, c.a, c.bad);
        EXPECT_FALSE(r.refused);
        EXPECT_EQ(r.m->m_max_bad_blocks, c.a.rba_blocks - 6);
        EXPECT_TRUE(r.h.host().miscompares().empty());
        EXPECT_TRUE(r.h.host().errors().empty());
        EXPECT_EQ(r.h.host().count(sim::HostOp::OptionGet), 0u);
        ExpectLayout(r);
        ExpectJob(r);
    }
    // The walks of the reference on the first case's sockets, as the format states them.
    const Areas a = {236, 20, 0, 10, 100};
    const gbbmref::SocketLayout two = gbbmref::Place(a, 256, {5, 150});
    EXPECT_EQ(std::vector<u32>(two.special, two.special + 5), (std::vector<u32>{236, 237, 253, 254, 255}));
    EXPECT_EQ(two.third, 238u);
    EXPECT_EQ(two.repl.at(5), 252u);    // the highest good block below the LBMP block
    EXPECT_EQ(two.repl.at(150), 239u);  // the lowest good block above the one passed over
    const gbbmref::SocketLayout three = gbbmref::Place(a, 256, {236, 240, 255});
    EXPECT_EQ(std::vector<u32>(three.special, three.special + 5), (std::vector<u32>{237, 238, 252, 253, 254}));
    EXPECT_EQ(three.repl.at(240), 240u);
}

// The format's cases on this build's device (4096 blocks, RBA 4056 to 4095, OS 10 + 100):
// without bad blocks the specials are 4056, 4057, 4093, 4094, 4095 and both map pages FE FD 01
// 00 then 0xFF; a bad last block moves the partition info block to 4094, the blank special to
// 4093 and the LBMP block to 4092; a locked bad block goes below the LBMP block, an unlocked
// one above the block passed over, and a bad RBA block is listed in the UBMP page with itself.
// The partition info page: the signature halves as read (12 34 56 78), the version reversed
// (78 56 34 12), the unlocked start 110 (6E 00 00 00).
TEST(GbbmScheme, TheFormatsCasesOnThisBuildsDevice) {
    const Areas a = {4056, 40, 0, 10, 100};
    Rig r(kGbbm, Geometry::SmallPage(), a, {{}, {4095}, {5, 200, 4059, 4060}});
    EXPECT_EQ(r.u, 4056u);
    ExpectLayout(r);
    auto special = [&](unsigned s) {
        std::vector<u32> v;
        for (u32 k = 0; k < 5; ++k) v.push_back(static_cast<BBMgr_GBBM*>(r.m)->SpecialBlk(k, static_cast<int>(s)));
        return v;
    };
    EXPECT_EQ(special(0), (std::vector<u32>{4056, 4057, 4093, 4094, 4095}));
    EXPECT_EQ(special(1), (std::vector<u32>{4056, 4057, 4092, 4093, 4094}));
    EXPECT_EQ(special(2), (std::vector<u32>{4056, 4057, 4093, 4094, 4095}));
    EXPECT_EQ(r.m->m_bad_blk_list_p[2][0].replacement, 4092u);
    EXPECT_EQ(r.m->m_bad_blk_list_p[2][1].replacement, 4061u);  // 4058 passed over, 4059, 4060 bad

    const harness::Delivery ubmp = harness::Deliver(r.h, r.u, 0), lbmp = harness::Deliver(r.h, r.u + 2, 0);
    const harness::Delivery info = harness::Deliver(r.h, r.u + 4, 0);
    EXPECT_EQ(ubmp.mode, DATA_MODE_SET);
    EXPECT_EQ(info.mode, DATA_MODE_GANG);
    for (const harness::Delivery* d : {&ubmp, &lbmp}) {
        EXPECT_EQ(Bytes(d->pages[0].begin(), d->pages[0].begin() + 4), (Bytes{0xFE, 0xFD, 0x01, 0x00}));
        EXPECT_EQ(Bytes(d->pages[0].begin() + 4, d->pages[0].begin() + 512), Bytes(508, 0xFF));
    }
    // Socket 2: UBMP {200, 4061}, {4059, 4059}, {4060, 4060}; LBMP {5, 4092}.
    EXPECT_EQ(Bytes(ubmp.pages[2].begin(), ubmp.pages[2].begin() + 18),
              (Bytes{0xFE, 0xFD, 0x01, 0x00, 0xC8, 0x00, 0xDD, 0x0F, 0xDB, 0x0F, 0xDB, 0x0F, 0xDC, 0x0F, 0xDC, 0x0F, 0xFF, 0xFF}));
    EXPECT_EQ(Bytes(lbmp.pages[2].begin(), lbmp.pages[2].begin() + 10),
              (Bytes{0xFE, 0xFD, 0x01, 0x00, 0x05, 0x00, 0xFC, 0x0F, 0xFF, 0xFF}));
    const Bytes& p = info.pages[0];
    EXPECT_EQ(Bytes(p.begin(), p.begin() + 16),
              (Bytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x78, 0x56, 0x34, 0x12, 0x6E, 0x00, 0x00, 0x00}));
    // 4096 - 40 - 110 = 3946 (0x0F6A) blocks in the unlocked partition.
    EXPECT_EQ(Bytes(p.begin() + 36, p.begin() + 52),
              (Bytes{0x6E, 0, 0, 0, 0x6A, 0x0F, 0, 0, 1, 0, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A}));
    // The spare bytes: FF x 6, the ECC, 00 00, FF x 5.
    for (const harness::Delivery* d : {&ubmp, &lbmp, &info}) {
        std::uint8_t ecc[3];
        rbaref::Ecc3(d->pages[2].data(), false, ecc);
        EXPECT_EQ(Bytes(d->pages[2].begin() + 512, d->pages[2].end()),
                  (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, ecc[0], ecc[1], ecc[2], 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
    }
    for (unsigned s = 0; s < 4; ++s)
        for (std::uint32_t k = 0; k < 5; ++k)
            for (std::uint32_t page : {0u, 1u, 31u})
                EXPECT_EQ(harness::Deliver(r.h, r.u + k, page).pages[s], r.Served(s, k, page)) << s << "/" << k << "/" << page;
}

// 127 listed bad blocks fit a map page (split by area, or all in one page ending on byte 511);
// 128 fail the socket with the format's line and leave its map pages out, with a host that
// accepts the failure and one that refuses it (the notification answers true; the others are
// built all the same).
TEST(GbbmScheme, MapPagesOf127And128Entries) {
    const Areas a = {300, 212, 0, 3, 10};
    BadSet split, one, over;
    for (u32 b = 1; b <= 127; ++b) split.insert(b);
    for (u32 b = 13; b < 140; ++b) one.insert(b);
    over = split;
    over.insert(128);
    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "host accepts" : "host refuses");
        Rig r(kGbbm, SmallDevice(512, 80, 4), a, {split, over, one, {}}, accept);
        EXPECT_EQ(r.m->m_max_bad_blocks, 206u);
        EXPECT_EQ(r.refused, !accept);
        EXPECT_EQ(harness::SchemeLines(r.h), Texts{"Map table is too small for 128 blocks on DUT2 \n"});
        EXPECT_EQ(harness::ReportMasks(r.h.host()), std::vector<unsigned>{2});
        for (u32 k : {0u, 2u}) EXPECT_TRUE(harness::Deliver(r.h, r.u + k, 0).null[1]) << k;
        const harness::Delivery d = harness::Deliver(r.h, r.u, 0);
        EXPECT_NE(d.pages[2][511], 0xFF);  // 127 entries end on byte 511
        EXPECT_TRUE(r.h.host().errors().empty());
        ExpectJob(r, 0x2);
    }
}

// An RBA that runs out (by a bad-block limit raised past what the RBA holds, which the scheme's
// own limit never allows): the socket fails with the family's reserve line, its block without a
// replacement gets no block and its pages are not built; "RBA table overflow" follows once,
// after every socket, also when the host ends the operation in it.
TEST(GbbmScheme, AnRbaThatRunsOut) {
    const Areas a = {246, 10, 0, 2, 10};
    const BadSet full = {1, 2, 3, 4, 20, 21};
    for (auto mode : {sim::SimHost::ErrorMode::Return, sim::SimHost::ErrorMode::Throw}) {
        SCOPED_TRACE(mode == sim::SimHost::ErrorMode::Throw ? "throw" : "return");
        SchemeHarness h(kSmall);
        for (const auto& s : SettingsOf(a, kGbbm)) h.host().set_param(s.first, s.second);
        const std::vector<BadSet> bad = {full, {5}, full, {}};
        for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, std::vector<std::uint32_t>(bad[s].begin(), bad[s].end()));
        h.host().set_error_mode(mode);
        BadBlockMgr* m = h.construct_by_id(kGbbm);
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(m->m_max_bad_blocks, 4u);
        m->m_max_bad_blocks = 100;  // the lists still hold 5
        h.host().clear_event_log();
        h.power_up();
        EXPECT_EQ(harness::SchemeLines(h), (Texts{"Reserved block array too small, need:5 blocks on DUT1 \n",
                                                  "Reserved block array too small, need:5 blocks on DUT3 \n"}));
        EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{1, 4}));
        ASSERT_EQ(h.host().errors().size(), 1u);
        skiptest::ExpectError(h.host(), 0, 552, kFile, "RBA table overflow");
        // Four of the RBA's ten blocks are left after the six held: 20 gets none.
        EXPECT_EQ(m->m_bad_blk_list_p[0][4].replacement, BB_NO_BLOCK);
        u32 phys[4];
        m->BlockNumTranslate(20, phys);
        EXPECT_EQ(phys[0], BB_NO_BLOCK);
        EXPECT_EQ(phys[1], 20u);
        const harness::Delivery d = harness::Deliver(h, 246, 0);
        EXPECT_TRUE(d.null[0]);
        EXPECT_TRUE(d.null[2]);
        EXPECT_FALSE(d.null[1]);
    }
}

// Settings and set-ups that refuse the scheme: each raises its own error in order, then the
// scheme counts no blocks and fails every active socket after each power-up; with a host that
// ends Initialize in the first error as well.
TEST(GbbmScheme, RefusedSetUps) {
    struct Case {
        const char* what;
        Geometry g;
        Settings settings;
        Texts errors;  // in order, error 553 unless it says 552
        bool no_heap = false;
    };
    const Settings good = SettingsOf({236, 20, 0, 10, 100}, kGbbm);
    auto without = [&](const char* name) {
        Settings m = good;
        m.erase(name);
        return m;
    };
    auto with = [&](std::vector<std::pair<const char*, std::uint32_t>> v) {
        Settings m = good;
        for (const auto& e : v) m[e.first] = e.second;
        return m;
    };
    Geometry bigImage = kSmall;
    bigImage.image_blocks = 257;
    Geometry tinyImage = kSmall;
    tinyImage.image_blocks = 50;
    Geometry tinyPage = kSmall;
    tinyPage.page_words = 256;
    tinyPage.spare_words = 8;
    const Case cases[] = {
        {"an RBA of five blocks", kSmall, with({{"RBA area: Number of blocks", 5}, {"RBA area: Start block", 251}}),
         {"Invalid setting for \"RBA area: Number of blocks\""}},
        {"no RBA size", kSmall, without("RBA area: Number of blocks"),
         {"Missing parameter: RBA area: Number of blocks", "RBA area is not at the end of the device"}},
        {"no OS start (read twice)", kSmall, without("OS: Start block"),
         {"Missing parameter: OS: Start block", "Missing parameter: OS: Start block"}},
        {"no signature", kSmall, without("Partition Info Signature (first half)"),
         {"Missing parameter: Partition Info Signature (first half)"}},
        {"no version of partition 1", kSmall, without("Version Partition 1"),
         {"Missing parameter: Version Partition 1"}},
        {"an unlocked start that wraps", kSmall, with({{"OS: Start block", 0xFFFFFFF0u}, {"OS: Number of blocks", 0x20}}),
         {"Invalid setting for \"OS: Number of blocks\""}},
        {"every check", bigImage,
         with({{"UBA area: Start block", 300}, {"RBA area: Start block", 250}, {"OS: Start block", 0}, {"OS: Number of blocks", 3}}),
         {"Image blks exceed device blks", "UBA area exceeds device size.", "RBA area exceeds device size.",
          "RBA area is not at the end of the device", "Start of second partition is below UBA start"}},
        {"UBA in the RBA and the second partition in it", kSmall,
         with({{"UBA area: Start block", 240}, {"OS: Start block", 200}, {"OS: Number of blocks", 45}}),
         {"UBA start block is in RBA area.", "Start of second partition overlaps with RBA area"}},
        {"an image smaller than the UBA and the RBA", tinyImage,
         with({{"UBA area: Start block", 40}, {"OS: Start block", 40}, {"OS: Number of blocks", 5}}),
         {"Invalid setting for \"UBA area: Start block\""}},
        {"256 + 8-byte pages", tinyPage, good, {"552 GBBM pages need 512 + 16 bytes, device has 256 + 8"}},
        {"blocks of one page", SmallDevice(256, 80, 1), good,
         {"552 Generated page 1 needs 2 pages per block, device has 1"}},
        {"no heap for the buffers", kSmall, good, {"memory not available"}, true},
    };
    for (const Case& c : cases) {
        for (auto mode : {sim::SimHost::ErrorMode::Return, sim::SimHost::ErrorMode::Throw}) {
            SCOPED_TRACE(std::string(c.what) + (mode == sim::SimHost::ErrorMode::Throw ? ", throw" : ""));
            SchemeHarness h(c.g);
            for (const auto& s : c.settings) h.host().set_param(s.first, s.second);
            h.host().set_error_mode(mode);
            for (unsigned s = 0; s < 3; ++s) h.set_bad_blocks(s, {3, 40, 41, 250});
            if (c.no_heap) h.rig.os.set_heap_fail_at(h.rig.os.heap_calls() + 6);
            const std::size_t heap = h.rig.os.live_heap_blocks();
            ASSERT_NE(h.construct_by_id(kGbbm), nullptr);
            EXPECT_EQ(h.initialize(), mode == sim::SimHost::ErrorMode::Return);
            const std::size_t raised = mode == sim::SimHost::ErrorMode::Throw ? 1 : c.errors.size();
            ASSERT_EQ(h.host().errors().size(), raised) << h.host().errors()[0].text;
            for (std::size_t i = 0; i < raised; ++i) {
                const std::string& t = c.errors[i];
                const bool is552 = t.compare(0, 4, "552 ") == 0;
                skiptest::ExpectError(h.host(), i, is552 ? 552 : 553, kFile, is552 ? t.c_str() + 4 : t.c_str());
            }
            EXPECT_LT(h.scheme()->m_max_bad_blocks, 256u);
            const std::string& first = c.errors[0];
            skiptest::ExpectRefused(h, first.compare(0, 4, "552 ") == 0 ? first.substr(4) : first);
            EXPECT_EQ(h.host().commits(), 0u);
            h.destroy();
            EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
        }
    }
}

// The lines of Initialize, the counts, the five special blocks into the job (program, then
// erase, per block, then one commit), the page lengths, requests past the specials and their
// pages, the registry row and the destruction.
TEST(GbbmScheme, CountsLinesSelectionAndDestruction) {
    harness::ExpectRegistryRow(kGbbm, "Samsung GBBM style", kFile);
    SchemeHarness h(kSmall);
    for (const auto& s : SettingsOf({236, 20, 0, 10, 100}, kGbbm)) h.host().set_param(s.first, s.second);
    const std::size_t heap = h.rig.os.live_heap_blocks();
    BadBlockMgr* m = h.construct_by_id(kGbbm);
    h.host().clear_event_log();
    ASSERT_TRUE(h.initialize());
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(h.host().event_log(), (Texts{"m_usRBAStartNo=236, m_usRBABlkAmount=20", "m_usUBAStartNo=0",
                                           "m_UnlockedAreaStartBlk=110"}));
    EXPECT_EQ(static_cast<BBMgr_GBBM*>(m)->m_UnlockedAreaStartBlk, 110u);
    EXPECT_EQ(m->m_max_bad_blocks, 14u);
    EXPECT_EQ(m->NumBlocksProgGet(), 241u);
    EXPECT_EQ(m->NumBlocksReadGet(), 236u);
    EXPECT_EQ(m->NumWordsProgPerPageGet(0, 0), 528u);
    EXPECT_EQ(m->NumWordsProgPerPageGet(240, 0), 528u);
    EXPECT_EQ(m->NumWordsReadPerPageGet(237, 0), 528u);
    const auto& ch = h.host().block_select_changes();
    ASSERT_EQ(ch.size(), 10u);
    for (unsigned i = 0; i < 10; ++i) {
        EXPECT_EQ(ch[i].kind, i % 2 ? BLOCK_SELECT_ERASE : BLOCK_SELECT_PROG);
        EXPECT_EQ(ch[i].block, 236u + i / 2);
        EXPECT_TRUE(ch[i].selected);
    }
    EXPECT_EQ(h.host().commits(), 1u);
    // The lists, the eight map pages, the blank page, the partition info page.
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap + 4 + 8 + 1 + 1);

    // Before any scan the specials have no block.
    u32 phys[4];
    m->BlockNumTranslate(237, phys);
    for (u32 p : phys) EXPECT_EQ(p, BB_NO_BLOCK);
    h.power_up();
    m->BlockNumTranslate(240, phys);
    EXPECT_EQ(phys[3], 255u);
    EXPECT_TRUE(h.host().errors().empty());
    // Past the specials, or past a block's pages: error 40 without text, no block or page.
    m->BlockNumTranslate(241, phys);
    for (u32 p : phys) EXPECT_EQ(p, BB_NO_BLOCK);
    skiptest::ExpectError(h.host(), 0, 40, kFile, nullptr);
    for (const std::pair<u32, u32>& lp : {std::make_pair(241u, 0u), std::make_pair(240u, 8u)}) {
        const harness::Delivery d = harness::Deliver(h, lp.first, lp.second);
        EXPECT_NE(d.result, 0);
        for (bool n : d.null) EXPECT_TRUE(n);
    }
    ASSERT_EQ(h.host().errors().size(), 3u);
    skiptest::ExpectError(h.host(), 2, 40, kFile, nullptr);

    EXPECT_EQ(harness::DestroyLines(h), (Texts{"BBMgr_GBBM: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.rig.os.live_heap_blocks(), heap);
}
