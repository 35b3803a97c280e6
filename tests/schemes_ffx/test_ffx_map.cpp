// The FlashFX block map through the scheme harness: the walks and both pages of every socket
// against the format's own algorithm and table computed in the test (FfxRef.h), the format's
// worked examples, the header of this build's device byte by byte, both parity forms, the
// block-size code, the set-up and the copies' service, the newer layout (its profiles, the
// 16-bit device form, the limits of an 8192-block device), the sockets whose blocks do not fit
// (the format's checks, the pool running out, the top walk reaching the pool, entries past the
// page) and the set-ups the scheme refuses.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "FfxTestUtil.h"

namespace {

using ffxref::BadSet;
using ffxref::Bytes;
using ffxtest::Rig;
using ffxtest::TestFfx;
using ffxtest::Texts;
using harness::Geometry;
using harness::SmallDevice;

const std::uint32_t kNoBlock = BB_NO_BLOCK;

std::uint32_t EntryAt(const Bytes& page, std::uint32_t i) {
    const std::size_t at = 32 + 4 * i;
    return page[at] | (page[at + 1] << 8) | (page[at + 2] << 16) | (static_cast<std::uint32_t>(page[at + 3]) << 24);
}

// This build's device with "Datalight FlashFX Pro 1.11": pool 4000 .. 4095, K = 4000, the
// header of the FlashFX Pro 1.11 profile (V32 = 4000, the block-size code of 16 KB blocks).
const Geometry kDevice = SmallDevice(4096, 80, 32);
const ffxref::Header kDeviceHeader = ffxtest::OlderHeader(4000, 0x4000, 512);

// Every socket's pages and blocks against the walks computed here.
void ExpectSocketMap(Rig& r, unsigned s, const BadSet& bad, const ffxref::Header& hd) {
    SCOPED_TRACE("socket " + std::to_string(s));
    const Geometry& g = r.h.geometry();
    const std::uint32_t D = g.dev_blocks, P = (D / 1024) * 24;
    const ffxref::Map ref = ffxref::Walks(D, D - P, bad, 0, ffxref::OrEntry);
    for (unsigned c = 0; c < 2; ++c) {
        const Bytes want = ffxref::Page(g.page_bytes(), static_cast<std::uint8_t>(0x50 + 2 * s + c), hd, c,
                                        ref.entries, 120, 512, g.spare_words);
        EXPECT_EQ(r.Copy(c, s), want) << "copy " << c;
        EXPECT_EQ(r.Tr(r.K() + c)[s], ref.copy0 + c) << "copy " << c;
    }
    for (std::uint32_t b : bad) {
        if (b < D - P) {
            EXPECT_EQ(r.Tr(b)[s], ref.repl.at(b)) << "listed " << b;
        }
    }
    for (std::uint32_t l : {0u, 1u, 7u, 99u, 101u, r.K() - 1}) {
        if (!bad.count(l)) {
            EXPECT_EQ(r.Tr(l)[s], l);
        }
    }
}

}  // namespace

// The walks on every kind of bad-block set, and the format's worked examples.
TEST(FfxMap, WalksAndPagesFollowTheFormat) {
    const std::array<BadSet, 4> sets[] = {
        // none; the last block; the block below it (the good last block is given up); one
        // user block
        {BadSet{}, {4095}, {4094}, {100}},
        // a pool candidate bad; a top run of both kinds; a run of bad pool blocks passed in
        // one sweep; a listed block on the pool start (replaced, no entry)
        {BadSet{5, 9, 4093}, {300, 4093, 4094}, {7, 8, 4092, 4093}, {50, 4000}},
    };
    for (unsigned i = 0; i < 2; ++i) {
        const auto& bad = sets[i];
        Rig r(kDevice, 0xc, bad);
        EXPECT_FALSE(r.refused);
        EXPECT_TRUE(r.h.host().miscompares().empty());
        for (unsigned s = 0; s < 4; ++s) ExpectSocketMap(r, s, bad[s], kDeviceHeader);
        // The format's examples, as it states them.
        if (i == 0) {
            EXPECT_EQ(r.Tr(4000), (std::array<u32, 4>{4094, 4093, 4092, 4094}));
            EXPECT_EQ(r.Tr(4001), (std::array<u32, 4>{4095, 4094, 4093, 4095}));
            const Bytes none = r.Copy(0, 0), last = r.Copy(0, 1), below = r.Copy(0, 2), user = r.Copy(0, 3);
            EXPECT_EQ(EntryAt(none, 0), 0x7FFFFFFFu);
            EXPECT_EQ(EntryAt(none, 1), 0x7FFFFFFFu);
            for (std::uint32_t e = 2; e < 120; ++e) ASSERT_EQ(EntryAt(none, e), 0xFFFFFFFFu) << e;
            EXPECT_EQ((std::vector<u32>{EntryAt(last, 0), EntryAt(last, 1), EntryAt(last, 2)}),
                      (std::vector<u32>{0x7FFFFFFE, 0x7FFFFFFF, 0x7FFFFFFF}));
            EXPECT_EQ((std::vector<u32>{EntryAt(below, 0), EntryAt(below, 1), EntryAt(below, 2),
                                        EntryAt(below, 3)}),
                      (std::vector<u32>{0x7FFFFFFE, 0x7FFFFFFE, 0x7FFFFFFF, 0x7FFFFFFF}));
            EXPECT_EQ(EntryAt(user, 2), 0x80000064u);
            EXPECT_EQ(r.Tr(100)[3], 4093u);
        } else {
            const Bytes p = r.Copy(0, 0);
            EXPECT_EQ((std::vector<u32>{EntryAt(p, 2), EntryAt(p, 3), EntryAt(p, 4), EntryAt(p, 5)}),
                      (std::vector<u32>{0x7FFFFFFE, 0x80000005, 0x80000009, 0xFFFFFFFF}));
            EXPECT_EQ(r.Tr(5)[0], 4092u);
            EXPECT_EQ(r.Tr(9)[0], 4091u);
            EXPECT_EQ(r.Tr(4000)[0], 4094u);
        }
    }
}

// Copy 0 and copy 1 of this build's device, byte by byte from the format's table.
TEST(FfxMap, HeaderOfThisDevice) {
    Rig r(kDevice, 0xc, {BadSet{}, {}, {}, {}});
    const Bytes head0 = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C, 0xA0, 0x0F, 0x00,
                         0x80, 0x00, 0x40, 0x00, 0x00, 0xA0, 0x0F, 0x00, 0x80, 0x00, 0x40,
                         0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    Bytes head1 = head0;
    head1[14] = head1[15] = 0xFF;
    for (unsigned c = 0; c < 2; ++c) {
        const Bytes page = r.Copy(c, 1);
        ASSERT_EQ(page.size(), 528u);
        EXPECT_EQ(Bytes(page.begin(), page.begin() + 32), c ? head1 : head0);
        EXPECT_EQ(Bytes(page.begin() + 512, page.end()), Bytes(16, 0xFF));
    }
    EXPECT_EQ(ffxref::OddParity(4000, 31, false), 0x80000FA0u);
    EXPECT_EQ(harness::SchemeLines(r.h), Texts{});
}

// Both parity forms, as members of the writers: the older form only ever sets the bit, the
// newer one clears it first; mode 1 gives odd parity, any other mode even parity; a bit outside
// the value changes nothing and raises 553.
TEST(FfxMap, ParityBitForms) {
    struct Case {
        std::uint32_t value;
        int bit;
        int mode;
        bool narrow;
        std::uint32_t older, newer;
    };
    const Case cases[] = {
        {4000, 31, 1, false, 0x80000FA0, 0x80000FA0},   // six one bits
        {3839, 31, 1, false, 0x00000EFF, 0x00000EFF},   // eleven
        {96, 15, 1, true, 0x8060, 0x8060},
        {92, 15, 1, true, 0x805C, 0x805C},
        {17, 15, 1, false, 0x8011, 0x8011},              // the code of 128 KB blocks
        {0x4000, 15, 1, true, 0x4000, 0x4000},
        {0x80000001, 31, 1, false, 0x80000001, 0x00000001},  // bit already one, count odd
        {0x8001, 15, 1, true, 0x8001, 0x0001},
        {0x80000003, 31, 1, false, 0x80000003, 0x80000003},  // bit already one, count even
        {4000, 31, 0, false, 0x00000FA0, 0x00000FA0},        // even parity
        {0x80000FA1, 31, 0, false, 0x80000FA1, 0x80000FA1},
    };
    TestFfx::format = &ffxtest::kNewerPro30;
    for (bool newer : {false, true}) {
        SCOPED_TRACE(newer ? "newer form" : "older form");
        Rig r(SmallDevice(1024, 24, 2), newer ? 0 : 0xc, {});
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.value) + " bit " + std::to_string(c.bit));
            const std::uint32_t want = newer ? c.newer : c.older;
            if (c.narrow) {
                u16 v = static_cast<u16>(c.value);
                r.ffx()->InsertParityBit(v, c.mode, c.bit);
                EXPECT_EQ(v, want);
            } else {
                u32 v = c.value;
                r.ffx()->InsertParityBit(v, c.mode, c.bit);
                EXPECT_EQ(v, want);
            }
            if (c.mode == 1) {
                EXPECT_EQ(ffxref::OddParity(c.value, c.bit, newer), want);
            }
        }
        // Outside the field.
        u32 wide = 0x1234;
        u16 narrow = 0x1234;
        r.ffx()->InsertParityBit(wide, 1, 32);
        r.ffx()->InsertParityBit(wide, 1, -1);
        r.ffx()->InsertParityBit(narrow, 1, 16);
        EXPECT_EQ(wide, 0x1234u);
        EXPECT_EQ(narrow, 0x1234u);
        const auto& e = r.h.host().errors();
        ASSERT_EQ(e.size(), 3u);
        for (const sim::RaisedError& x : e) {
            EXPECT_EQ(x.code, 553u);
            EXPECT_EQ(x.text, "parity bit location invalid");
            EXPECT_EQ(x.file, newer ? "test" : "..\\BBMgr_Datalight.cpp");
        }
    }
}

TEST(FfxMap, BlockSizeCode) {
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        {0x8000, 15}, {0x10000, 16}, {0x20000, 17}, {0x40000, 18}, {0x80000, 19}, {0x100000, 20},
        {0x200000, 21}, {0x4000, 0x4000}, {0x21000, 0x21000}, {0x400000, 0x400000}, {0, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(bbm::FfxBlockSizeCode(c.first), c.second) << c.first;
        EXPECT_EQ(ffxref::BlockSizeCode(c.first), c.second) << c.first;
    }
}

// K = image blocks - P; both copies join the program selection with one commit; the counts,
// the word counts, the pages of the copy blocks and a block past them.
TEST(FfxMap, SetUpAndServingTheCopies) {
    Rig r(kDevice, 0xc, {BadSet{}, {9}, {}, {}});
    const auto& changes = r.h.host().block_select_changes();
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].kind, BLOCK_SELECT_PROG);
    EXPECT_EQ(changes[0].block, 4000u);
    EXPECT_TRUE(changes[0].selected);
    EXPECT_EQ(changes[1].block, 4001u);
    EXPECT_TRUE(changes[1].selected);
    EXPECT_EQ(r.h.host().commits(), 1u);
    EXPECT_EQ(r.ffx()->m_usRBAStartNo, 4000u);
    EXPECT_EQ(r.ffx()->m_usRBABlkAmount, 96u);
    EXPECT_EQ(r.ffx()->m_usUBAStartNo, 0u);
    EXPECT_EQ(r.ffx()->m_usUBABlkAmount, 4000u);
    EXPECT_EQ(r.ffx()->m_lastDeviceBlock, 4095u);
    EXPECT_EQ(r.m->m_max_bad_blocks, 96u);
    EXPECT_EQ(r.m->NumBlocksProgGet(), 4002u);
    EXPECT_EQ(r.m->NumBlocksReadGet(), 4000u);
    for (std::uint32_t b : {0u, 3999u, 4000u, 4001u}) {
        EXPECT_EQ(r.m->NumWordsProgPerPageGet(b, 0), 528u);
        EXPECT_EQ(r.m->NumWordsReadPerPageGet(b, 0), 528u);
    }
    // Page 0 per socket, the other pages of the copy blocks blank for all sockets.
    const harness::Delivery p0 = harness::Deliver(r.h, 4001, 0);
    EXPECT_EQ(p0.mode, DATA_MODE_SET);
    EXPECT_NE(p0.pages[0], p0.pages[1]);
    for (std::uint32_t page : {1u, 31u}) {
        const harness::Delivery d = harness::Deliver(r.h, 4000, page);
        EXPECT_EQ(d.mode, DATA_MODE_GANG);
        EXPECT_EQ(d.pages[0], Bytes(528, 0xFF));
    }
    EXPECT_TRUE(r.h.host().errors().empty());
    // Past the copies.
    const harness::Delivery past = harness::Deliver(r.h, 4002, 0);
    EXPECT_NE(past.result, 0);
    EXPECT_TRUE(past.null[0]);
    ASSERT_EQ(r.h.host().errors().size(), 1u);
    EXPECT_EQ(r.h.host().errors()[0].code, 32u);
    EXPECT_EQ(r.h.host().errors()[0].text, "assert failed: bmp_copy<2 && bmp_copy>=0");
}

// A whole program pass on a small device: every logical block of every socket where the walks
// put it, both copies on their blocks, and the shared checker.
TEST(FfxMap, ProgramPassPlacesTheImageAndTheCopies) {
    const std::array<BadSet, 4> bad = {BadSet{3, 500, 1022}, {1000, 1001, 1023}, {}, {17, 18, 999, 1020}};
    Rig r(SmallDevice(1024, 80, 2), 0xc, bad);
    harness::SchemeHarness* h = &r.h;
    h->set_random_image(11, 1024);
    ASSERT_TRUE(h->program());
    ASSERT_EQ(h->translation().size(), 1002u);
    for (unsigned s = 0; s < 4; ++s) {
        const ffxref::Map ref = ffxref::Walks(1024, 1000, bad[s], 0, ffxref::OrEntry);
        for (std::uint32_t l = 0; l < 1000; ++l) {
            const std::uint32_t want = bad[s].count(l) ? ref.repl.at(l) : l;
            ASSERT_EQ(h->translation()[l][s], want) << "socket " << s << " logical " << l;
            ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(*h, s, want, l));
        }
        for (unsigned c = 0; c < 2; ++c) {
            EXPECT_EQ(h->translation()[1000 + c][s], ref.copy0 + c);
            EXPECT_EQ(harness::Written(*h, s, ref.copy0 + c, 0),
                      ffxref::Page(528, 0, ffxtest::OlderHeader(1000, 1024, 512), c, ref.entries, 120, 512, 16));
            EXPECT_EQ(harness::Written(*h, s, ref.copy0 + c, 1), Bytes(528, 0xFF));
        }
    }
    harness::ExpectPlacementSound(*h);
}

// Sockets whose bad blocks do not fit: the format's own checks, and the bounds it leaves open
// (the pool running out below its start, counting the good blocks the top walk gave up; the
// top walk reaching the pool; entries past the page's last). Each fails only its socket, with
// its line; nothing is handed out below the pool and no entry is written past the page.
TEST(FfxMap, SocketsThatDoNotFitFail) {
    // Bad blocks 100 .. 192 with 4094: the format's checks pass (94 listed), but the last
    // replacement would be 3999, the home of logical block 3999.
    BadSet exhaust;
    for (std::uint32_t b = 100; b <= 192; ++b) exhaust.insert(b);
    exhaust.insert(4094);
    // 23 user blocks on a pool of 24: more than P - 2.
    BadSet over;
    for (std::uint32_t b = 10; b < 33; ++b) over.insert(b);
    // Every other block of the top of a 1024-block device: the copies would sit below 1000.
    BadSet top;
    for (std::uint32_t b = 1022; b >= 1000; b -= 2) top.insert(b);
    struct Case {
        const char* what;
        Geometry g;
        BadSet bad;
        Texts lines;
    };
    const Case cases[] = {
        {"pool runs out", kDevice, exhaust, {"Reserved block array too small, need:94 blocks on DUT1 \n"}},
        {"more than P - 2", SmallDevice(1024, 80, 2), over,
         {"Reserved block array too small, need:23 blocks on DUT1 \n"}},
        {"top walk reaches the pool", SmallDevice(1024, 80, 2), top,
         {"Reserved block array too small, need:12 blocks on DUT1 \n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool accept : {true, false}) {
            Rig r(c.g, 0xc, {c.bad, {5}, {}, {}}, accept);
            EXPECT_EQ(r.refused, !accept);
            EXPECT_EQ(harness::SchemeLines(r.h), c.lines);
            EXPECT_EQ(harness::ReportMasks(r.h.host()), std::vector<unsigned>{1});
            const std::uint32_t pool = r.ffx()->m_usRBAStartNo, K = r.K();
            // Nothing of socket 0 below the pool but its own user blocks; the other sockets as usual.
            for (std::uint32_t b : c.bad) {
                if (b >= pool) continue;
                const u32 to = r.Tr(b)[0];
                EXPECT_TRUE(to == kNoBlock || (to >= pool && to < c.g.dev_blocks)) << b << " -> " << to;
            }
            for (unsigned cp = 0; cp < 2; ++cp) {
                const u32 to = r.Tr(K + cp)[0];
                EXPECT_TRUE(to == kNoBlock || to >= pool) << to;
            }
            EXPECT_EQ(r.Tr(5)[1], c.g.dev_blocks - 3);
        }
    }
    // The pool ran out at block 192: 100 .. 191 have 4091 .. 4000, 192 has none.
    {
        Rig r(kDevice, 0xc, {exhaust, {}, {}, {}}, false);
        EXPECT_EQ(r.Tr(191)[0], 4000u);
        EXPECT_EQ(r.Tr(192)[0], kNoBlock);
        EXPECT_EQ(r.Tr(4000)[0], 4092u);
    }
    // The top walk left the copies no place in the pool.
    Rig t(SmallDevice(1024, 80, 2), 0xc, {top, {}, {}, {}}, false);
    EXPECT_EQ(t.Tr(1000)[0], kNoBlock);
    EXPECT_EQ(t.Tr(1001)[0], kNoBlock);
    t.h.set_random_image(3, 1024);
    ASSERT_TRUE(t.h.program());
    harness::ExpectPlacementSound(t.h);
}

// An 8192-block device has a pool of 192 blocks, more than the older page's 120 entries: 25
// listed blocks every other block from the top (two entries each) and 69 user blocks pass the
// format's checks but need 121 entries. The format's own limit of 114 listed blocks too.
TEST(FfxMap, OlderPageEntriesNeverPassItsEnd) {
    const Geometry g = SmallDevice(8192, 80, 2);
    BadSet runs;
    for (std::uint32_t i = 1; i <= 25; ++i) runs.insert(8192 - 2 * i);
    for (std::uint32_t b = 200; b < 269; ++b) runs.insert(b);
    BadSet many;
    for (std::uint32_t b = 300; b < 415; ++b) many.insert(b);  // 115
    BadSet fits;
    for (std::uint32_t b = 300; b < 414; ++b) fits.insert(b);  // 114
    Rig r(g, 0xc, {runs, many, fits, {}});
    EXPECT_EQ(harness::SchemeLines(r.h), (Texts{"Map table is too small for 94 blocks on DUT1 \n",
                                               "Map table is too small for 115 blocks on DUT2 \n"}));
    EXPECT_EQ(harness::ReportMasks(r.h.host()), (std::vector<unsigned>{1, 2}));
    // What the page holds of the first socket: the first 120 entries as the format computes them,
    // nothing beyond.
    const ffxref::Map ref = ffxref::Walks(8192, 8000, runs, 0, ffxref::OrEntry);
    EXPECT_EQ(ref.k, 121u);
    const Bytes page = r.Copy(0, 0);
    for (std::uint32_t i = 0; i < 120; ++i) ASSERT_EQ(EntryAt(page, i), ref.entries[i]) << i;
    EXPECT_EQ(Bytes(page.begin() + 512, page.end()), Bytes(16, 0xFF));
    // The socket that fits has its page whole.
    const ffxref::Map ok = ffxref::Walks(8192, 8000, fits, 0, ffxref::OrEntry);
    EXPECT_EQ(r.Copy(1, 2), ffxref::Page(528, 0x55, ffxtest::OlderHeader(8000, 1024, 512), 1, ok.entries,
                                        120, 512, 16));
}

// The newer layout: FlashFX Pro 3.0 on this build's device (V32 and R16 with their parity
// bits), a 16-bit device (every word of the main area exchanged, the signature C0 DB 77 95 ...),
// and the file-system-area profile from a base block.
TEST(FfxMap, NewerLayout) {
    TestFfx::format = &ffxtest::kNewerPro30;
    {
        Geometry g = kDevice;
        g.max_bad_blocks = 96;
        const BadSet bad = {100, 4093};
        Rig r(g, 0, {bad, {}, {}, {}});
        const Bytes page = r.Copy(0, 0);
        EXPECT_EQ(Bytes(page.begin() + 8, page.begin() + 32),
                  (Bytes{0xA0, 0x0F, 0x00, 0x80, 0x00, 0x40, 0x00, 0x00, 0xA0, 0x0F, 0x00, 0x80,
                         0x00, 0x40, 0x00, 0x02, 0xFF, 0xFF, 0x60, 0x80, 0x60, 0x80, 0xFF, 0xFF}));
        const ffxref::Map ref = ffxref::Walks(4096, 4000, bad, 0, ffxref::OrEntry);
        const ffxref::Header hd = {0x80000FA0, 0x4000, 512, true, 0x8060};
        EXPECT_EQ(page, ffxref::Page(528, 0x50, hd, 0, ref.entries, 120, 512, 16));
        EXPECT_EQ(r.Copy(1, 0), ffxref::Page(528, 0x51, hd, 1, ref.entries, 120, 512, 16));
    }
    {
        // 16-bit bus, 1024 + 32 words: 2048 main bytes, 504 entries, blocks of 128 KB (code 17).
        Geometry g = Geometry::Wide16(1024);
        g.max_bad_blocks = 24;
        const BadSet bad = {1023, 40};
        Rig r(g, 0, {bad, {}, {}, {}});
        const Bytes page = r.Copy(0, 0);
        EXPECT_EQ(Bytes(page.begin(), page.begin() + 16),
                  (Bytes{0xC0, 0xDB, 0x77, 0x95, 0x5C, 0x7A, 0x2C, 0xF7, 0x03, 0xE8, 0x80, 0x00,
                         0x80, 0x11, 0x00, 0x00}));
        const ffxref::Map ref = ffxref::Walks(1024, 1000, bad, 0, ffxref::OrEntry);
        const ffxref::Header hd = {ffxref::OddParity(1000, 31, true), 0x8011, 2048, true,
                                   static_cast<std::uint16_t>(ffxref::OddParity(24, 15, true))};
        const Bytes plain = ffxref::Page(2112, 0x50, hd, 0, ref.entries, 504, 2048, 64);
        EXPECT_EQ(page, ffxref::SwapWords(plain, 2048));
        EXPECT_EQ(Bytes(page.begin() + 2048, page.end()), Bytes(64, 0xFF));
    }
    {
        // The file-system area from block 165: N = 3931, R = 92, V32 = 3839; the remap entry
        // of block 200 is 35 with its parity bit.
        TestFfx::format = &ffxtest::kNewerFsArea;
        TestFfx::base = 165;
        Geometry g = kDevice;
        g.max_bad_blocks = 80;
        Rig r(g, 0, {BadSet{200}, {}, {}, {}});
        TestFfx::base = 0;
        const Bytes page = r.Copy(0, 0);
        EXPECT_EQ(Bytes(page.begin() + 8, page.begin() + 32),
                  (Bytes{0xFF, 0x0E, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0xFF, 0x0E, 0x00, 0x00,
                         0x00, 0x40, 0x00, 0x02, 0xFF, 0xFF, 0x5C, 0x80, 0x5C, 0x80, 0xFF, 0xFF}));
        EXPECT_EQ(EntryAt(page, 2), 0x00000023u);
        EXPECT_EQ(r.Tr(200)[0], 4093u);
        const ffxref::Map ref = ffxref::Walks(4096, 4016, {200}, 165, ffxref::RelativeEntry);
        const ffxref::Header hd = {0x00000EFF, 0x4000, 512, true, 0x805C};
        EXPECT_EQ(page, ffxref::Page(528, 0xFF, hd, 0, ref.entries, 120, 512, 16));
    }
}

// An 8192-block device with 512-byte pages in the newer layout, P = 192: 118 listed blocks pass
// both checks, 119 fail the page's, 191 both.
TEST(FfxMap, NewerLayoutLimitsOn8192Blocks) {
    TestFfx::format = &ffxtest::kNewerPro30;
    Geometry g = SmallDevice(8192, 192, 2);
    auto users = [](std::uint32_t n) {
        BadSet b;
        for (std::uint32_t i = 0; i < n; ++i) b.insert(100 + i);
        return b;
    };
    Rig r(g, 0, {users(118), users(119), users(191), {}});
    EXPECT_EQ(harness::SchemeLines(r.h),
              (Texts{"Map table is too small for 119 blocks on DUT2 \n",
                     "Reserved block array too small, need:191 blocks on DUT3 \n",
                     "Map table is too small for 191 blocks on DUT3 \n"}));
    EXPECT_EQ(harness::ReportMasks(r.h.host()), (std::vector<unsigned>{2, 4, 4}));
    const ffxref::Map ref = ffxref::Walks(8192, 8000, users(118), 0, ffxref::OrEntry);
    EXPECT_EQ(ref.k, 120u);
    const Bytes page = r.Copy(0, 0);
    for (std::uint32_t i = 0; i < 120; ++i) ASSERT_EQ(EntryAt(page, i), ref.entries[i]) << i;
}

// A socket the framework's checks failed, with a host that refuses the failure: that socket
// gets no block; the others are laid out as usual.
TEST(FfxMap, SocketRefusedByTheFrameworkGetsNoBlock) {
    Rig r(SmallDevice(1024, 80, 2), 0xc, {BadSet{0, 40}, {40}, {}, {}}, false);
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(harness::SchemeLines(r.h), Texts{"Block 0 is bad on Skt4"});
    for (std::uint32_t l : {1u, 40u, 1000u, 1001u}) EXPECT_EQ(r.Tr(l)[0], kNoBlock) << l;
    EXPECT_EQ(r.Tr(40)[1], 1021u);
    EXPECT_EQ(r.Tr(1000)[1], 1022u);
    EXPECT_TRUE(r.Copy(0, 0).empty());
    EXPECT_FALSE(r.Copy(0, 1).empty());
}

// Set-ups the layout cannot hold refuse the scheme: it counts no block and every active socket
// fails after each power-up with the reason.
TEST(FfxMap, RefusedSetUps) {
    Geometry small = SmallDevice(1000, 80, 2);
    Geometry short_image = SmallDevice(1024, 80, 2);
    short_image.image_blocks = 20;
    Geometry big_image = SmallDevice(1024, 80, 2);
    big_image.image_blocks = 1100;
    Geometry tiny_page = SmallDevice(1024, 80, 2);
    tiny_page.page_words = 256;
    tiny_page.spare_words = 8;
    struct Case {
        const char* what;
        Geometry g;
        std::uint32_t code;
        std::string reason;
    };
    const Case cases[] = {
        {"device below 1024 blocks", small, 552, "FlashFX pool of 0 blocks is below 2 blocks (device of 1000 blocks)"},
        {"image smaller than the pool", short_image, 552,
         "Image area of 20 blocks is smaller than the FlashFX pool of 24 blocks"},
        {"image larger than the device", big_image, 553, "Image blks exceed device blks"},
        {"main area below 512 bytes", tiny_page, 552, "FlashFX block map does not fit a main area of 256 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::uint32_t id : {0xcu, 0x67u}) {
            harness::SchemeHarness h(c.g);
            h.set_bad_blocks(1, {7});
            h.set_present(3, false);
            BadBlockMgr* m = h.construct_by_id(id);
            ASSERT_NE(m, nullptr);
            ASSERT_TRUE(h.initialize());
            ASSERT_EQ(h.host().errors().size(), 1u);
            EXPECT_EQ(h.host().errors()[0].code, c.code);
            EXPECT_EQ(h.host().errors()[0].text, c.reason);
            EXPECT_EQ(m->NumBlocksProgGet(), 0u);
            EXPECT_EQ(m->NumBlocksReadGet(), 0u);
            EXPECT_FALSE(m->HasSpecialBBmark());
            EXPECT_EQ(h.host().block_select_changes().size(), 0u);
            h.host().clear_event_log();
            h.power_up();
            const Texts lines = harness::SchemeLines(h);
            ASSERT_EQ(lines.size(), 3u);
            for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(lines[i], c.reason + " on Skt" + std::to_string(4 - i));
            EXPECT_EQ(harness::ReportMasks(h.host()), (std::vector<unsigned>{1, 2, 4}));
        }
    }
}
