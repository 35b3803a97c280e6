// "Pantech Bad Block Management" (0x76) through the scheme harness on 2048 blocks of 64 pages of
// 2048 + 64 bytes: the selection its settings give, the three area walks against a layout
// counted here, the system block of every socket against the format computed in OknfsRef.h,
// the sockets an area or a table has no room for, and the refusals.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "BBMgr_PantechH9_Skip.h"
#include "OknfsRef.h"
#include "SkipTestUtil.h"

using harness::BlockSet;
using harness::Deliver;
using harness::Delivery;
using harness::Geometry;
using harness::ImagePageBytes;
using harness::SchemeHarness;
using harness::SchemeLines;
using harness::SetAllBad;
using harness::Written;
using oknfsref::Bytes;

namespace {

const u32 kId = 0x76;
const char* const kFile = "..\\BBMgr_PantechH9_Skip.cpp";
const char* const kBoot = "Pantech_Skip: Boot and DMSS Size (in blocks)";
const char* const kData1 = "Pantech_Skip: Data 1 Size (in blocks)";
const char* const kData2 = "Pantech_Skip: Data 2 Size (in blocks)";
const char* const kPadding = "A bad block (unused) padding sector is being translated.";
const u32 kPageBytes = 2112;

// 2048 blocks of 64 pages of 2112 bytes; the image's blocks (the host's buffer holds them all).
Geometry H9Geometry(u32 image_blocks) {
    Geometry g = Geometry::LargePage(2048);
    g.image_blocks = image_blocks;
    return g;
}

struct Sizes {
    u32 boot, data1, data2;
};

BadBlockMgr* Make(SchemeHarness& h, const Sizes& z) {
    h.host().set_param(kBoot, z.boot);
    h.host().set_param(kData1, z.data1);
    h.host().set_param(kData2, z.data2);
    h.ensure_image();
    BadBlockMgr* m = h.construct_by_id(kId);
    EXPECT_NE(m, nullptr);
    EXPECT_TRUE(h.initialize());
    return m;
}

// The layout of one socket, counted from its bad blocks: each area's t-th used logical block on
// its t-th good block from the area's start (none past the area's end), and the table entries:
// the bad blocks from the area's start below its last placed block, times 16.
struct Layout {
    std::vector<u32> map;  // logical block -> physical block, BB_NO_BLOCK where unmapped
    std::array<std::vector<std::uint32_t>, 3> entries;
};

Layout RefLayout(const BlockSet& bad, const Sizes& z, u32 count, u32 dev) {
    Layout l;
    l.map.assign(dev, BB_NO_BLOCK);
    const u32 start[3] = {0, 384, 1024}, end[3] = {384, 1024, dev};
    const u32 used[3] = {z.boot ? z.boot : 1, z.data1, count > 1024 ? count - 1024 : 0};
    for (u32 p = 0; p < 3; ++p) {
        for (u32 t = 0; t < used[p]; ++t)
            l.map[start[p] + t] = harness::RefSkip(bad, start[p] + t, start[p], end[p]);
        if (used[p] == 0) continue;
        const u32 last = l.map[start[p] + used[p] - 1];
        for (u32 b : bad)
            if (b >= start[p] && b < last) l.entries[p].push_back(b * 16);
    }
    return l;
}

// The blocks out of the program selection for these sizes, in order, then block 0 back in.
std::vector<sim::BlockSelectChange> RefSelection(const Sizes& z) {
    std::vector<sim::BlockSelectChange> v;
    for (u32 b = z.boot; b < 384; ++b) v.push_back({BLOCK_SELECT_PROG, b, false});
    for (u32 b = 384 + z.data1; b < 1024; ++b) v.push_back({BLOCK_SELECT_PROG, b, false});
    for (u32 b = 1024 + z.data2; b <= 2046; ++b) v.push_back({BLOCK_SELECT_PROG, b, false});
    v.push_back({BLOCK_SELECT_PROG, 0, true});
    return v;
}

// Random main areas in the image's logical blocks `blocks`.
void FillBlocks(SchemeHarness& h, const std::vector<u32>& blocks, std::uint32_t seed) {
    h.ensure_image();
    std::mt19937 rng(seed);
    const Geometry& g = h.geometry();
    std::vector<std::uint8_t>& img = h.host().image_buffer();
    for (u32 l : blocks)
        for (u32 p = 0; p < g.pages_per_block; ++p) {
            const std::size_t at = (std::size_t{l} * g.pages_per_block + p) * g.page_bytes();
            for (u32 i = 0; i < g.main_bytes(); ++i) img[at + i] = static_cast<std::uint8_t>(rng());
        }
}

// Page `page` of a system block's page image.
Bytes ImagePage(const Bytes& img, u32 page) {
    return Bytes(img.begin() + kPageBytes * page, img.begin() + kPageBytes * (page + 1));
}

// The errors raised, as code and text.
std::vector<std::pair<u32, std::string>> Errors(const sim::SimHost& host) {
    std::vector<std::pair<u32, std::string>> v;
    for (const sim::RaisedError& e : host.errors()) {
        EXPECT_EQ(e.file, kFile);
        v.emplace_back(e.code, e.has_text ? e.text : std::string("<none>"));
    }
    return v;
}

}  // namespace

// The row, and the selection each set of sizes gives: every area's unused blocks out (data 2's
// up to 2046), block 0 in (also with a boot size of 0: it carries the system block), one
// commit; no error.
TEST(PantechH9, RowAndSelection) {
    harness::ExpectRegistryRow(kId, "Pantech Bad Block Management", kFile);
    const Sizes cases[] = {{10, 20, 30}, {0, 640, 1023}, {384, 0, 0}};
    for (const Sizes& z : cases) {
        SCOPED_TRACE(std::to_string(z.boot) + " " + std::to_string(z.data1) + " " +
                     std::to_string(z.data2));
        SchemeHarness h(H9Geometry(16));
        h.plat().clear_debug();
        Make(h, z);
        EXPECT_TRUE(h.host().errors().empty()) << h.host().errors()[0].text;
        const std::vector<sim::BlockSelectChange> want = RefSelection(z);
        const auto& got = h.host().block_select_changes();
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].kind, want[i].kind) << i;
            ASSERT_EQ(got[i].block, want[i].block) << i;
            EXPECT_EQ(got[i].selected, want[i].selected) << i;
        }
        EXPECT_EQ(h.host().commits(), 1u);
        EXPECT_TRUE(h.plat().has_line("Initialize Function Out"));
    }
}

// Sizes 10, 20, 30 on an image of 1060 blocks (data 2's walk runs to logical 1059, past its
// used size). Socket 1 has the worked example (bad blocks 3 and 400); socket 2 bad blocks at the
// areas' starts 384 and 1024 and one in data 2 beyond its used size; socket 3 bad blocks only in
// the unused tails, and one its boot walk steps over. Every programmed block holds its image
// data where the layout puts it, block 0 pages 0 to 7 hold each socket's system block, and
// every sector of it is checked against the format.
TEST(PantechH9, AreasAndSystemBlockPerSocket) {
    const Sizes z = {10, 20, 30};
    const u32 count = 1060;
    SchemeHarness h(H9Geometry(count));
    const std::array<BlockSet, 4> bad = {BlockSet{}, BlockSet{3, 400},
                                         BlockSet{5, 384, 390, 1024, 1056},
                                         BlockSet{9, 200, 700, 1500, 2040}};
    SetAllBad(h, bad);
    std::vector<u32> used;
    for (u32 l = 0; l < 10; ++l) used.push_back(l);
    for (u32 l = 384; l < 404; ++l) used.push_back(l);
    for (u32 l = 1024; l < 1054; ++l) used.push_back(l);
    FillBlocks(h, used, 0x76);
    const std::size_t live = h.host().live_blocks();
    BadBlockMgr* m = Make(h, z);
    ASSERT_EQ(m->NumBlocksProgGet(), count);
    EXPECT_EQ(m->NumBlocksReadGet(), count);

    h.host().clear_event_log();
    h.plat().clear_debug();
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(SchemeLines(h).empty()) << SchemeLines(h)[0];
    EXPECT_TRUE(h.host().miscompares().empty());

    std::array<Layout, 4> ref;
    std::vector<std::string> debug;
    for (unsigned s = 0; s < 4; ++s) {
        ref[s] = RefLayout(bad[s], z, count, 2048);
        debug.push_back("MapBlocks Function In Socket Count = " + std::to_string(s));
        for (u32 p = 0; p < 3; ++p)
            for (u32 e : ref[s].entries[p])
                debug.push_back("add_bad_block drive = " + std::to_string(p) +
                                ", bad_block = " + std::to_string(e / 16));
    }
    std::vector<std::string> walkLines;
    for (const std::string& l : h.plat().lines())
        if (l.rfind("MapBlocks", 0) == 0 || l.rfind("add_bad_block", 0) == 0)
            walkLines.push_back(l);
    EXPECT_EQ(walkLines, debug);

    // The worked example and the areas' first blocks.
    EXPECT_EQ(ref[1].map[3], 4u);
    EXPECT_EQ(ref[1].map[384], 384u);
    EXPECT_EQ(ref[1].map[400], 401u);
    EXPECT_EQ(ref[1].entries, (std::array<std::vector<std::uint32_t>, 3>{
                                  std::vector<std::uint32_t>{48}, {6400}, {}}));
    EXPECT_EQ(ref[2].entries, (std::array<std::vector<std::uint32_t>, 3>{
                                  std::vector<std::uint32_t>{80}, {384 * 16, 390 * 16},
                                  {1024 * 16, 1056 * 16}}));
    EXPECT_EQ(ref[3].entries, (std::array<std::vector<std::uint32_t>, 3>{
                                  std::vector<std::uint32_t>{144}, {}, {}}));

    ASSERT_TRUE(h.program());
    for (unsigned s = 0; s < 4; ++s) {
        SCOPED_TRACE("socket " + std::to_string(s));
        for (u32 l : used) {
            ASSERT_EQ(h.translation()[l][s], ref[s].map[l]) << "logical " << l;
            if (l != 0) {
                ASSERT_NO_FATAL_FAILURE(harness::ExpectHolds(h, s, ref[s].map[l], l));
            }
        }
        // Data 2 past its used size is mapped, though out of the selection.
        for (u32 l = 1054; l < count; ++l) {
            u32 phys[4];
            m->BlockNumTranslate(l, phys);
            EXPECT_EQ(phys[s], ref[s].map[l]) << "logical " << l;
        }
        const Bytes img = oknfsref::PageImage(oknfsref::Content(ref[s].entries));
        for (u32 p = 0; p < 8; ++p)
            ASSERT_EQ(Written(h, s, 0, p), ImagePage(img, p)) << "page " << p;
        for (u32 p = 8; p < 64; ++p) ASSERT_EQ(Written(h, s, 0, p), ImagePageBytes(h, 0, p));
    }
    // Socket 1's tables on the device: partition 0 in page 1, partition 1 in page 2, both from
    // sector 1's byte 0 (content offset 0x200 of the page); each count and entry most
    // significant byte first.
    const Bytes p1 = Written(h, 1, 0, 1), p2 = Written(h, 1, 0, 2);
    EXPECT_EQ(Bytes(p1.begin() + 536, p1.begin() + 544), (Bytes{0, 0, 0, 1, 0, 0, 0, 0x30}));
    EXPECT_EQ(Bytes(p2.begin() + 536, p2.begin() + 544), (Bytes{0, 0, 0, 1, 0, 0, 0x19, 0}));
    harness::ExpectPlacementSound(h);
    EXPECT_TRUE(h.host().errors().empty()) << h.host().errors()[0].text;

    EXPECT_EQ(harness::DestroyLines(h),
              (std::vector<std::string>{"BBMgr_PantechH9_Skip: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.host().live_blocks(), live);
    EXPECT_EQ(h.host().leak_report(), "");
    EXPECT_TRUE(h.host().faults().empty());
}

// Block 0 pages 0 to 7 come per socket from the page image with a hex dump of each; page 8 from
// the image; a page outside the blocks walked or the block raises error 40 once, from the
// scheme's file; an unused logical block raises 553 for each socket and gets no block.
TEST(PantechH9, PagesDumpsAndUnusedBlocks) {
    const Sizes z = {10, 20, 30};
    SchemeHarness h(H9Geometry(16));
    h.set_bad_blocks(2, {4});
    BadBlockMgr* m = Make(h, z);
    ASSERT_FALSE(h.power_up());
    ASSERT_EQ(m->NumBlocksProgGet(), 16u);

    h.plat().clear_debug();
    const Delivery d = Deliver(h, 0, 3);
    EXPECT_EQ(d.result, 0);
    EXPECT_EQ(d.mode, DATA_MODE_SET);
    for (unsigned s = 0; s < 4; ++s) {
        const Layout l = RefLayout(s == 2 ? BlockSet{4} : BlockSet{}, z, 16, 2048);
        const Bytes page = ImagePage(oknfsref::PageImage(oknfsref::Content(l.entries)), 3);
        EXPECT_EQ(d.pages[s], page) << "socket " << s;
        std::string dump = "\n\n\n SKT num = " + std::to_string(s) + "\n\n";
        for (u32 row = 0; row < kPageBytes; row += 16) {
            char text[16];
            std::snprintf(text, sizeof text, "\n%08X :", row);
            dump += text;
            for (u32 k = 0; k < 16; ++k) {
                std::snprintf(text, sizeof text, "%02X ", page[row + k]);
                dump += text;
            }
        }
        dump += "\n";
        EXPECT_NE(h.plat().text().find(dump), std::string::npos) << "dump of socket " << s;
    }
    EXPECT_TRUE(h.plat().has_line("PageDataGet Function Out BlockNum = 0, PageNum = 3"));

    const Delivery p8 = Deliver(h, 0, 8);
    EXPECT_EQ(p8.mode, DATA_MODE_GANG);
    EXPECT_EQ(p8.pages[0], ImagePageBytes(h, 0, 8));
    EXPECT_TRUE(h.host().errors().empty());

    for (const std::pair<u32, u32>& bp : {std::make_pair(16u, 0u), std::make_pair(1u, 64u)}) {
        h.host().clear_errors();
        const Delivery out = Deliver(h, bp.first, bp.second);
        EXPECT_NE(out.result, 0);
        for (unsigned s = 0; s < 4; ++s) EXPECT_TRUE(out.null[s]);
        EXPECT_EQ(Errors(h.host()), (std::vector<std::pair<u32, std::string>>{{40, "<none>"}}));
    }

    h.host().clear_errors();
    u32 phys[4];
    m->BlockNumTranslate(10, phys);
    for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(phys[s], BB_NO_BLOCK);
    EXPECT_EQ(Errors(h.host()), (std::vector<std::pair<u32, std::string>>(4, {553, kPadding})));
}

// An area without room for its used blocks fails the socket (the event-log line with the blocks
// the walk needs, and the report) and its last logical blocks get no block, never one of the
// next area; the Part's error follows once, after every socket. A partition table with more than
// 507 entries fails the socket before anything is written: that socket gets no system block; 507
// fit. The other sockets are mapped as usual.
TEST(PantechH9, SocketsWithoutRoom) {
    struct Case {
        const char* what;
        Sizes z;
        u32 max_bad;
        std::array<BlockSet, 4> bad;
        std::vector<std::string> lines;
        std::vector<std::pair<u32, std::string>> errors;
        u8 no_system;  // sockets without a system block
    };
    const std::string area = "Device Block in block map exceeds device FS start.";
    const Case cases[] = {
        {"areas",
         {384, 640, 0},
         40,
         {BlockSet{100}, BlockSet{500}, BlockSet{1500}, BlockSet{100, 500}},
         {"Reserved block array too small, need:385 blocks on DUT4 \n",
          "Reserved block array too small, need:641 blocks on DUT3 \n",
          "Reserved block array too small, need:385 blocks on DUT1 \n"},
         {{553, area}},
         0},
        {"tables",
         {1, 1, 0},
         600,
         {harness::BadRun(384, 508), harness::BadRun(384, 507), BlockSet{}, BlockSet{}},
         {"Reserved block array too small, need:508 blocks on DUT4 \n"},
         {},
         0x1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Geometry g = H9Geometry(16);
        g.max_bad_blocks = c.max_bad;
        SchemeHarness h(g);
        SetAllBad(h, c.bad);
        BadBlockMgr* m = Make(h, c.z);
        h.host().clear_event_log();
        EXPECT_FALSE(h.power_up());
        EXPECT_EQ(SchemeLines(h), c.lines);
        EXPECT_EQ(Errors(h.host()), c.errors);

        std::vector<unsigned> masks;
        for (unsigned s = 0; s < 4; ++s) {
            const Layout l = RefLayout(c.bad[s], c.z, 16, 2048);
            const bool boot = l.map[c.z.boot - 1] == BB_NO_BLOCK;
            const bool data1 = l.map[384 + c.z.data1 - 1] == BB_NO_BLOCK;
            const bool table = l.entries[1].size() > 507;
            if (boot || data1 || table) masks.push_back(1u << s);
            // Where the layout has no block the socket gets none; no error for it.
            h.host().clear_errors();
            for (u32 k : {c.z.boot - 1, 384 + c.z.data1 - 1, 384u}) {
                u32 phys[4];
                m->BlockNumTranslate(k, phys);
                EXPECT_EQ(phys[s], l.map[k]) << "socket " << s << " logical " << k;
            }
            EXPECT_TRUE(h.host().errors().empty());
        }
        EXPECT_EQ(harness::ReportMasks(h.host()), masks);

        const Delivery d = Deliver(h, 0, 2);
        for (unsigned s = 0; s < 4; ++s) {
            EXPECT_EQ(d.null[s], (c.no_system >> s) & 1u) << "socket " << s;
            if (d.null[s]) continue;
            const Layout l = RefLayout(c.bad[s], c.z, 16, 2048);
            EXPECT_EQ(d.pages[s], ImagePage(oknfsref::PageImage(oknfsref::Content(l.entries)), 2));
        }
    }
}

// A socket whose failure by the framework's checks the host refused (block 0 bad) gets no block
// and no system block, without errors for its blocks; the other sockets are mapped as usual.
TEST(PantechH9, SocketRefusedByTheHost) {
    const Sizes z = {10, 20, 30};
    SchemeHarness h(H9Geometry(16));
    h.set_bad_blocks(1, {0, 7});
    h.set_bad_blocks(3, {7});
    BadBlockMgr* m = Make(h, z);
    h.host().set_miscompare_answer(false);
    h.host().clear_event_log();
    EXPECT_TRUE(h.power_up());
    EXPECT_EQ(SchemeLines(h), std::vector<std::string>{"Block 0 is bad on Skt3"});
    for (u32 l : {0u, 8u, 9u}) {
        std::array<u32, 4> phys{};
        m->BlockNumTranslate(l, phys.data());
        const u32 skipped = l >= 7 ? l + 1 : l;
        EXPECT_EQ(phys, (std::array<u32, 4>{l, BB_NO_BLOCK, l, skipped}));
    }
    EXPECT_TRUE(h.host().errors().empty());
    const Delivery d = Deliver(h, 0, 0);
    EXPECT_EQ(d.null, (std::array<bool, 4>{false, true, false, false}));
}

// What the scheme cannot serve refuses it in Initialize, each fault with its own error in
// order: a device without 2112-byte pages (this build's device among them), fewer than 8 pages
// per block or 2048 blocks; sizes over their limits or missing; host memory refused for a map or
// a system block buffer. It then counts no blocks, makes no selection and fails every active
// socket after each power-up; its memory goes back.
TEST(PantechH9, Refusals) {
    struct Case {
        const char* what;
        Geometry g;
        Sizes z;
        std::function<void(SchemeHarness&)> setup;
        std::vector<std::pair<u32, std::string>> errors;
    };
    Geometry small = Geometry::SmallPage();
    small.image_blocks = 16;
    Geometry few = H9Geometry(16);
    few.pages_per_block = 4;
    Geometry half = Geometry::LargePage(1024);
    half.image_blocks = 16;
    const auto none = [](SchemeHarness&) {};
    const std::string missing = "Missing parameter: ";
    const Case cases[] = {
        {"this build's device",
         small,
         {10, 20, 30},
         none,
         {{552, "System block needs 2112-byte pages, device pages have 528"}}},
        {"4 pages per block",
         few,
         {10, 20, 30},
         none,
         {{552, "System block needs 8 pages per block, device has 4"}}},
        {"1024 blocks",
         half,
         {10, 20, 30},
         none,
         {{552, "Areas need 2048 blocks, device has 1024"}}},
        {"every size over its limit",
         H9Geometry(16),
         {385, 641, 1024},
         none,
         {{553, "Too many bytes in Boot and DMSS Code"},
          {553, "Data 1 Size too large"},
          {553, "Data 2 Size too large"}}},
        {"data 1 over", H9Geometry(16), {384, 641, 1023}, none, {{553, "Data 1 Size too large"}}},
        {"sizes missing",
         H9Geometry(16),
         {10, 20, 30},
         [](SchemeHarness& h) {
             h.host().remove_param(kBoot);
             h.host().remove_param(kData2);
         },
         {{553, missing + kBoot}, {553, missing + kData2}}},
        {"first map",
         H9Geometry(16),
         {10, 20, 30},
         [](SchemeHarness& h) { h.host().set_memalloc_fail_at(1); },
         {{553, "memory not available"}}},
        {"first content buffer",
         H9Geometry(16),
         {10, 20, 30},
         [](SchemeHarness& h) { h.host().set_memalloc_fail_at(5); },
         {{553, "memory not available"}}},
        {"last page image",
         H9Geometry(16),
         {10, 20, 30},
         [](SchemeHarness& h) { h.host().set_memalloc_fail_at(12); },
         {{553, "memory not available"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(c.g);
        const std::size_t live = h.host().live_blocks();
        h.host().set_param(kBoot, c.z.boot);
        h.host().set_param(kData1, c.z.data1);
        h.host().set_param(kData2, c.z.data2);
        c.setup(h);
        ASSERT_NE(h.construct_by_id(kId), nullptr);
        ASSERT_TRUE(h.initialize());
        EXPECT_EQ(Errors(h.host()), c.errors);
        EXPECT_TRUE(h.host().block_select_changes().empty());
        ASSERT_NO_FATAL_FAILURE(skiptest::ExpectRefused(h, c.errors[0].second));
        h.destroy();
        EXPECT_EQ(h.host().live_blocks(), live);
    }
}
