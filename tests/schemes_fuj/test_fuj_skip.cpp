// "Fuj_Skip" through the scheme harness on 2048 blocks of 528-byte pages with a limit of 64:
// the placement of every logical block in its driver and both BMT pages of every socket
// against the layout and the OKNFS sector computed here (the Reed-Solomon code as a plain
// polynomial division, OknfsRef.h), with the format's examples byte for byte; the limits and
// failures of the bad-block reports with their debug lines; the BMT blocks' pages; the
// refusal of other devices and limits and of a heap without room.
#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_Fuj_Skip.h"
#include "SchemeTestUtil.h"
#include "SkipTestUtil.h"
#include "schemes_oknfs/OknfsRef.h"

namespace {

using harness::Geometry;
using harness::SchemeHarness;
using Bytes = std::vector<std::uint8_t>;
using BadSet = std::set<std::uint32_t>;
using Bad4 = std::array<BadSet, 4>;
using Texts = std::vector<std::string>;

const char* const kFile = "..\\BBMgr_Fuj_Skip.cpp";

// 2048 blocks of 528-byte pages, limit 64; `pages` pages per block.
Geometry Device(std::uint32_t pages = 2, std::uint32_t image = 2048) {
    Geometry g = harness::SmallDevice(2048, 64, pages);
    g.image_blocks = image;
    return g;
}

// The (k+1)-th good block from `from`.
std::uint32_t Good(const BadSet& bad, std::uint32_t from, std::uint32_t k) {
    for (std::uint32_t b = from;; ++b)
        if (!bad.count(b) && k-- == 0) return b;
}

// Where logical block l lies: the BMT blocks for 991 and 1983, driver 0's good blocks from 0
// for l < 991, driver 1's from 1024 for 992 .. 1982.
std::uint32_t Block(const BadSet& bad, std::uint32_t l) {
    if (l == 991) return 1023;
    if (l == 1983) return 2047;
    return l < 991 ? Good(bad, 0, l) : Good(bad, 1024, l - 992);
}

// Driver k's BMT page as the device holds it: the list's 520 input bytes ("OKNFS010", the
// count and the driver's data-area blocks most significant byte first, 0xFF, "OKNFS010" at
// 504, 8 bytes 0xFF) as one OKNFS sector, 0xFF to the page's end.
Bytes BmtPage(const BadSet& bad, int k, std::uint32_t page_bytes = 528) {
    Bytes in(520, 0xFF);
    const std::string id = "OKNFS010";
    std::vector<std::uint32_t> blocks;
    for (std::uint32_t b : bad)
        if (k == 0 ? b < 1023 : (b >= 1024 && b < 2047)) blocks.push_back(b);
    auto be32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) in[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    for (std::size_t i = 0; i < 8; ++i) in[i] = in[504 + i] = static_cast<std::uint8_t>(id[i]);
    be32(8, static_cast<std::uint32_t>(blocks.size()));
    for (std::size_t i = 0; i < blocks.size(); ++i) be32(12 + 4 * i, blocks[i]);
    Bytes page = oknfsref::Sector(in);
    page.resize(page_bytes, 0xFF);
    return page;
}

Bytes Slice(const Bytes& b, std::size_t at, std::size_t n) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(at),
                 b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

struct Rig {
    explicit Rig(const Geometry& g, const Bad4& b = {}) : h(g), bad(b) {
        harness::SetAllBad(h, bad);
        h.set_random_image(9, g.image_blocks);
        m = h.construct_by_id(0x1b);
        EXPECT_NE(m, nullptr);
        EXPECT_TRUE(h.initialize());
        EXPECT_TRUE(h.host().errors().empty());
    }
    BBMgr_Fuj_Skip* fuj() { return static_cast<BBMgr_Fuj_Skip*>(m); }
    SchemeHarness h;
    Bad4 bad;
    BadBlockMgr* m = nullptr;
};

}  // namespace

// The whole image on four sockets: no bad blocks; the format's 5 and 1500; 31 bad blocks in
// driver 0 and 32 in driver 1 (both BMT pages full of entries, driver 0's data reaching
// block 1021); bad blocks of driver 0 between 992 and 1022, which must not move driver 1. Every
// logical block on its block, every page the image's but the BMT blocks' (page 0 the socket's
// BMT page, the others blank); the shared checker.
TEST(FujSkip, LayoutAndBmtPages) {
    BadSet full = harness::BadRun(10, 31);
    for (std::uint32_t b = 1100; b < 1132; ++b) full.insert(b);
    const Bad4 bad = {{BadSet{}, BadSet{5, 1500}, full, BadSet{992, 1000, 1022, 1024, 2046}}};
    Rig r(Device(), bad);
    EXPECT_FALSE(r.h.power_up());
    EXPECT_TRUE(r.h.host().miscompares().empty());
    EXPECT_EQ(r.m->NumBlocksProgGet(), 1984u);
    ASSERT_TRUE(r.h.program());
    for (unsigned s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        for (std::uint32_t l = 0; l < 1984; ++l)
            ASSERT_EQ(r.h.translation()[l][s], Block(bad[s], l)) << "logical " << l;
        ASSERT_EQ(r.h.device(s).pages.size(), 1984u * 2);
        for (const auto& e : r.h.device(s).pages) {
            const harness::WrittenPage& w = e.second;
            Bytes want = harness::ImagePageBytes(r.h, w.logical, w.page);
            if (w.logical == 991 || w.logical == 1983)
                want = w.page == 0 ? BmtPage(bad[s], w.logical == 991 ? 0 : 1) : Bytes(528, 0xFF);
            ASSERT_EQ(w.bytes, want) << "logical " << w.logical << " page " << w.page;
        }
    }
    harness::ExpectPlacementSound(r.h);
    // The examples as programmed: an empty list begins 46 4E 4B 4F 30 31 30 53 00 00 00 00;
    // bad blocks 5 and 1500 give count 1 and entry 5 in driver 0, 1500 (DC 05 00 00) in
    // driver 1; bytes 512 to 519 are 0xFF, the code follows.
    const Bytes empty = harness::Written(r.h, 0, 1023, 0);
    EXPECT_EQ(Slice(empty, 0, 12),
              (Bytes{0x46, 0x4E, 0x4B, 0x4F, 0x30, 0x31, 0x30, 0x53, 0, 0, 0, 0}));
    EXPECT_EQ(Slice(empty, 12, 492), Bytes(492, 0xFF));
    EXPECT_EQ(Slice(empty, 512, 8), Bytes(8, 0xFF));
    EXPECT_EQ(Slice(harness::Written(r.h, 1, 1023, 0), 8, 8), (Bytes{1, 0, 0, 0, 5, 0, 0, 0}));
    EXPECT_EQ(Slice(harness::Written(r.h, 1, 2047, 0), 8, 8),
              (Bytes{1, 0, 0, 0, 0xDC, 0x05, 0, 0}));
}

// The reports of a scan one by one (bad blocks in ascending order, limit 64, half 32): a
// socket whose driver 0 holds 32 fails at its next bad block, even one in driver 1; 31 in
// driver 0 and 32 in driver 1 are stored and the next fails. A bad BMT block fails its socket
// with data 0 (stored when the host accepts; with a host that refuses, ReportBadBlock stops at
// once with 1); a block outside both drivers fails with data 0 and, accepted, is stored but in
// neither BMT page. Lines on the debug port only, numbering as the format prints them; the
// found counts count every report and a new scan clears them with the driver counts.
TEST(FujSkip, ReportsAndLimits) {
    Rig r(Device());
    BadBlockMgr* m = r.m;
    sim::SimHost& host = r.h.host();
    r.h.plat().clear_debug();
    host.clear_event_log();
    m->NewDevicesNotify();
    for (std::uint32_t b = 0; b < 32; ++b) EXPECT_EQ(m->ReportBadBlock(0x1, 100 + b), 0);
    EXPECT_EQ(m->ReportBadBlock(0x1, 1500), 0);  // driver 0 full: socket 0 fails
    for (std::uint32_t b = 0; b < 31; ++b) EXPECT_EQ(m->ReportBadBlock(0x2, 100 + b), 0);
    for (std::uint32_t b = 0; b < 32; ++b) EXPECT_EQ(m->ReportBadBlock(0x2, 1100 + b), 0);
    EXPECT_EQ(m->ReportBadBlock(0x2, 1200), 0);  // driver 1 full: socket 1 fails
    EXPECT_EQ(m->m_bad_blk_listed[0], 32u);
    EXPECT_EQ(m->m_bad_blk_listed[1], 63u);
    EXPECT_EQ(r.fuj()->m_drv_bad[1][0], 31u);
    EXPECT_EQ(r.fuj()->m_drv_bad[1][1], 32u);
    EXPECT_EQ(m->m_bad_blk_found[0], 33u);
    EXPECT_EQ(m->m_bad_blk_found[1], 64u);
    EXPECT_EQ(m->ReportBadBlock(0x4, 1023), 0);  // a BMT block, accepted: stored
    EXPECT_EQ(m->ReportBadBlock(0x4, 2048), 0);  // outside both drivers, accepted: stored
    EXPECT_EQ(m->m_bad_blk_listed[2], 2u);
    EXPECT_EQ(r.fuj()->m_drv_bad[2][0] + r.fuj()->m_drv_bad[2][1], 0u);
    EXPECT_EQ(r.h.plat().lines(), (Texts{"Too many bad blocks on Skt4, need:33 blocks",
                                         "Too many bad blocks on Skt3, need:64 blocks",
                                         "A BMT is bad on socket 3 , device fails.",
                                         "A block was found outside of either driver on skt 3"}));
    EXPECT_EQ(harness::Reports(host),
              (std::vector<std::pair<unsigned, unsigned>>{{1, 1}, {2, 1}, {4, 0}, {4, 0}}));
    EXPECT_TRUE(host.event_log().empty());
    // Neither stored block is in socket 2's BMT pages.
    EXPECT_EQ(r.fuj()->BMTBufferGenerate(), 0);
    const BadSet none;
    EXPECT_EQ(Bytes(r.fuj()->m_bmt_buf.Buffer(2), r.fuj()->m_bmt_buf.Buffer(2) + 528),
              BmtPage(none, 0));
    EXPECT_EQ(Bytes(r.fuj()->m_bmt_buf.Buffer(6), r.fuj()->m_bmt_buf.Buffer(6) + 528),
              BmtPage(none, 1));
    // A host that refuses: a bad BMT block returns 1 at once (socket 3 is not reached), as
    // does a full socket or an outside block for the sockets after it.
    host.set_miscompare_answer(false);
    host.clear_miscompares();
    r.h.plat().clear_debug();
    EXPECT_EQ(m->ReportBadBlock(0xC, 2047), 1);
    EXPECT_EQ(r.h.plat().lines(), Texts{"A BMT is bad on socket 3 , device fails."});
    EXPECT_EQ(harness::Reports(host), (std::vector<std::pair<unsigned, unsigned>>{{4, 0}}));
    EXPECT_EQ(m->m_bad_blk_listed[2], 2u);
    EXPECT_EQ(m->m_bad_blk_listed[3], 0u);
    EXPECT_EQ(m->ReportBadBlock(0x1, 7), 1);  // still full
    EXPECT_EQ(m->m_bad_blk_listed[0], 32u);
    // A new scan clears the lists, the found counts and the driver counts.
    m->NewDevicesNotify();
    for (unsigned s = 0; s < 4; ++s) {
        EXPECT_EQ(m->m_bad_blk_listed[s], 0u);
        EXPECT_EQ(m->m_bad_blk_found[s], 0u);
        EXPECT_EQ(r.fuj()->m_drv_bad[s][0] + r.fuj()->m_drv_bad[s][1], 0u);
    }
}

// The BMT blocks' logical numbers go to 1023 and 2047 on every socket whatever their bad
// blocks; page 5 of 991 is one blank page for all sockets; a target past driver 1's data
// area has no block (error 40); before Initialize the report and the notification raise 32.
TEST(FujSkip, TranslationPagesAndOrder) {
    {
        Rig r(Device(32, 40), {{BadSet{3}, BadSet{1023, 5}, BadSet{}, BadSet{2047}}});
        r.h.power_up();
        u32 phys[4];
        r.m->BlockNumTranslate(991, phys);
        for (u32 p : phys) EXPECT_EQ(p, 1023u);
        r.m->BlockNumTranslate(1983, phys);
        for (u32 p : phys) EXPECT_EQ(p, 2047u);
        const harness::Delivery d = harness::Deliver(r.h, 991, 5, r.h.host().window_info(0, 2048));
        EXPECT_EQ(d.mode, DATA_MODE_GANG);
        EXPECT_EQ(d.pages[0], Bytes(528, 0xFF));
        const harness::Delivery p0 =
            harness::Deliver(r.h, 1983, 0, r.h.host().window_info(0, 2048));
        EXPECT_EQ(p0.mode, DATA_MODE_SET);
        EXPECT_EQ(p0.pages[1], BmtPage(BadSet{5}, 1));
        r.h.host().clear_errors();
        r.m->BlockNumTranslate(2015, phys);  // 2015 + 32 = 2047: past the data area
        for (u32 p : phys) EXPECT_EQ(p, BB_NO_BLOCK);
        skiptest::ExpectError(r.h.host(), 0, 40, kFile, nullptr);
    }

    SchemeHarness h(Device());
    BadBlockMgr* m = h.construct_by_id(0x1b);
    ASSERT_NE(m, nullptr);
    m->NewDevicesNotify();
    EXPECT_EQ(m->ReportBadBlock(1, 5), 0);
    ASSERT_EQ(h.host().errors().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i)
        skiptest::ExpectError(h.host(), i, 32, kFile, "not intialized");
    EXPECT_EQ(h.host().errors()[0].line, 442u);
    EXPECT_EQ(h.host().errors()[1].line, 252u);
    EXPECT_EQ(harness::DestroyLines(h),
              (Texts{"BBMgr_Fuj_Skip: dtor", "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}));
}

// Other devices and limits (this build's 4096 blocks with 80 among them) and pages shorter than
// a sector: 552 naming them, nothing counted, every active socket failed after each power-up;
// no room on the module heap: 553 "memory not available", refused the same way.
TEST(FujSkip, Refusals) {
    Geometry build = harness::SmallDevice(4096, 80, 32);
    Geometry limit = Device();
    limit.max_bad_blocks = 62;
    Geometry small = Device();
    small.page_words = 256;
    small.spare_words = 8;
    const struct {
        Geometry g;
        const char* text;
    } cases[] = {
        {build,
         "Two-driver layout needs 2048 blocks, limit 64, pages of 528 bytes; device has 4096 "
         "blocks, limit 80, pages of 528 bytes"},
        {limit,
         "Two-driver layout needs 2048 blocks, limit 64, pages of 528 bytes; device has 2048 "
         "blocks, limit 62, pages of 528 bytes"},
        {small,
         "Two-driver layout needs 2048 blocks, limit 64, pages of 528 bytes; device has 2048 "
         "blocks, limit 64, pages of 264 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SchemeHarness h(c.g);
        ASSERT_NE(h.construct_by_id(0x1b), nullptr);
        EXPECT_TRUE(h.initialize());
        ASSERT_EQ(h.host().errors().size(), 1u);
        skiptest::ExpectError(h.host(), 0, 552, kFile, c.text);
        skiptest::ExpectRefused(h, c.text);
    }
    // The scheme's own allocations are the last of Initialize: the BMT pages, then the blank
    // page.
    std::uint64_t calls = 0;
    {
        SchemeHarness h(Device());
        ASSERT_NE(h.construct_by_id(0x1b), nullptr);
        const std::uint64_t before = h.rig.os.heap_calls();
        ASSERT_TRUE(h.initialize());
        calls = h.rig.os.heap_calls() - before;
    }
    for (std::uint64_t n : {calls - 1, calls}) {
        SCOPED_TRACE("heap allocation " + std::to_string(n));
        SchemeHarness h(Device());
        ASSERT_NE(h.construct_by_id(0x1b), nullptr);
        h.rig.os.set_heap_fail_at(h.rig.os.heap_calls() + n);
        EXPECT_TRUE(h.initialize());
        ASSERT_EQ(h.host().errors().size(), 1u);
        skiptest::ExpectError(h.host(), 0, 553, kFile, "memory not available");
        skiptest::ExpectRefused(h, "memory not available");
    }
}
