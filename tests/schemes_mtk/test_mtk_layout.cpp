// "MTK File Trans format": its row and settings, the layouts it refuses, the program
// selection, the FS area's bad-block limit, the maps (code area, pattern blocks, the region
// packing the image's table decides) against a layout stated independently, the sockets
// without room, and the translation's last-block answer.
#include <gtest/gtest.h>

#include "BBMgr_MTK.h"
#include "MtkTestUtil.h"
#include "schemes_partition/PartitionTestUtil.h"

using namespace mtktest;
using harness::SchemeHarness;
using parttest::Commit;
using parttest::DestroyLines;
using parttest::ErrorTexts;
using parttest::ExpectPlacementSound;
using parttest::In;
using parttest::Logged;
using parttest::Out;
using parttest::ReportMasks;
using parttest::SelCall;
using parttest::TraceHost;

namespace {

const char* const kFile = "..\\BBMgr_MTK.cpp";

// The Part's example: K = 2, F = 32, R = 4, L = 900.
const std::vector<MtkPart> kExample = {{0, 2, 1, 0}, {2, 30, 1, 1}, {32, 1024, 0, 900}};
// The same on a device of 512 blocks: one region, 20 FS blocks.
const std::vector<MtkPart> kSmall = {{0, 2, 1, 0}, {2, 30, 1, 1}, {32, 256, 0, 20}};

harness::Geometry Geo(std::uint32_t blocks, std::uint32_t pages = 2, std::uint32_t max_bad = 80) {
    return harness::SmallDevice(blocks, max_bad, pages);
}

// v_k = k: FS block k goes to the region whose cumulative capacity first exceeds k.
std::vector<std::uint32_t> Ascending(std::uint32_t n) {
    std::vector<std::uint32_t> t(n);
    for (std::uint32_t k = 0; k < n; ++k) t[k] = k;
    return t;
}

// The image: `data` logical blocks of data (one byte per page not 0xFF) and the region
// table at image block F + L + R.
std::vector<std::uint8_t> Image(const harness::Geometry& g, const Figures& f,
                                const std::vector<std::uint32_t>& table,
                                const std::set<std::uint32_t>& data = {}) {
    const std::size_t blockBytes = g.block_bytes();
    const std::vector<std::uint8_t> t = TableBytes(table);
    std::vector<std::uint8_t> img((f.F + f.L + f.R) * blockBytes + t.size(), 0xFF);
    std::copy(t.begin(), t.end(),
              img.begin() + static_cast<std::ptrdiff_t>((f.F + f.L + f.R) * blockBytes));
    for (std::uint32_t l : data)
        for (std::uint32_t p = 0; p < g.pages_per_block; ++p)
            img[l * blockBytes + p * g.page_bytes()] = static_cast<std::uint8_t>(l);
    return img;
}

BBMgr_MTK* Make(SchemeHarness& h, const std::vector<MtkPart>& parts) {
    SetMtk(h.host(), parts);
    BadBlockMgr* m = h.construct_by_id(0x63);
    EXPECT_NE(m, nullptr);
    h.initialize();
    return static_cast<BBMgr_MTK*>(m);
}

// What the translation answers on socket s: the reference block; no block where the layout
// has no room (inside the layout's blocks F + L + R); the last block for a block the layout
// never places.
void ExpectTranslation(BBMgr_MTK* m, unsigned s, const RefLayout& ref, const Figures& f,
                       std::uint32_t count, std::uint32_t dev) {
    for (std::uint32_t l = 0; l < count; ++l) {
        u32 phys[4];
        m->BlockNumTranslate(l, phys);
        std::uint32_t want = ref.map[l];
        if (want == NONE) want = l < f.F + f.L + f.R ? BB_NO_BLOCK : dev - 1;
        ASSERT_EQ(phys[s], want) << "socket " << s << " logical " << l;
    }
}

}  // namespace

// ------------------------------------------------------------------ row, settings, refusals

TEST(Mtk, RowSettingsAndDestructorChain) {
    SchemeHarness h(Geo(512));
    BBMgr_MTK* m = Make(h, kSmall);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_TRUE(Logged(h.host(), "Bad blocking scheme = MTK File Trans format"));
    const std::string debug = h.plat().text();
    EXPECT_NE(debug.find("BBMgr_MTK: ctor\n"), std::string::npos);
    EXPECT_NE(debug.find("m_region_num = 1, m_logical_blk_num = 20, m_Codepart_num = 2\n"),
              std::string::npos);
    std::vector<std::string> want;
    for (int n = 1; n <= 16; ++n)
        for (const char* f : {"Start", "Size", "CodeFlag", "MFlag"})
            want.push_back("MTK Partition " + std::to_string(n) + " " + f);
    std::vector<std::string> got;
    for (const std::string& n : h.host().params_asked())
        if (n.compare(0, 4, "MTK ") == 0) got.push_back(n);
    EXPECT_EQ(got, want);
    EXPECT_EQ(m->m_Codepart_num, 2u);
    EXPECT_EQ(m->m_FS_Start, 32u);
    EXPECT_EQ(m->m_region_num, 1u);
    EXPECT_EQ(m->m_logical_blk_num, 20u);
    EXPECT_TRUE(m->m_bFSPartition);
    EXPECT_EQ(m->NumBlocksProgGet(), 512u - 80u);
    EXPECT_EQ(m->NumBlocksReadGet(), 512u - 80u);
    EXPECT_FALSE(m->HasSpecialBBmark());
    // One map of the device and one whole page per socket, from the host.
    EXPECT_EQ(h.host().live_blocks(), 8u);
    EXPECT_EQ(DestroyLines(h), (std::vector<std::string>{"BBMgr_MTK: dtor", "BBMgr_Qualcomm: dtor",
                                                         "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
}

// Layouts the scheme cannot hold: each raises its error (553, this file, its line) and the
// scheme is refused: it changes no selection, counts no block and fails every active socket
// after the power-up with the reason.
TEST(Mtk, RefusedSettings) {
    const std::string inv = "Invalid setting for \"MTK Partition ";
    struct Case {
        const char* what;
        std::vector<MtkPart> parts;
        const char* missing;          // a setting the host does not have
        std::uint32_t memalloc_fail;  // the n-th MemAlloc of Initialize fails (0: none)
        std::vector<std::string> errors;
        std::vector<std::uint16_t> lines;
    } cases[] = {
        {"missing flag",
         kSmall,
         "MTK Partition 3 MFlag",
         0,
         {"Missing parameter: MTK Partition 3 MFlag"},
         {287}},
        {"missing start",
         kSmall,
         "MTK Partition 9 Start",
         0,
         {"Missing parameter: MTK Partition 9 Start"},
         {284}},
        {"start beyond the device",
         {{0, 2, 1, 0}, {600, 30, 1, 1}, {32, 256, 0, 20}},
         nullptr,
         0,
         {"Partition Address exceeds device size."},
         {290}},
        // A start on the device end names no block of the device either (the check of the
        // settings alone lets it pass).
        {"start on the device end",
         {{0, 2, 1, 0}, {2, 30, 1, 1}, {32, 256, 0, 20}, {512, 4, 1, 0}},
         nullptr,
         0,
         {"Partition Address exceeds device size."},
         {290}},
        {"FS partition first", {{0, 256, 0, 10}}, nullptr, 0, {inv + "1 CodeFlag\""}, {292}},
        // 244 R - L would wrap and the FS area's limit never fail.
        {"more FS blocks than the regions hold",
         {{0, 2, 1, 0}, {2, 30, 1, 1}, {32, 256, 0, 245}},
         nullptr,
         0,
         {inv + "3 MFlag\""},
         {292}},
        {"regions past the device end",
         {{0, 2, 1, 0}, {2, 30, 1, 1}, {32, 512, 0, 20}},
         nullptr,
         0,
         {inv + "3 Size\""},
         {292}},
        {"code partitions overlapping",
         {{0, 4, 1, 0}, {2, 30, 1, 1}, {32, 256, 0, 20}},
         nullptr,
         0,
         {inv + "2 Start\""},
         {292}},
        {"code partition into the FS area",
         {{0, 2, 1, 0}, {2, 31, 1, 1}, {32, 256, 0, 20}},
         nullptr,
         0,
         {inv + "2 Size\""},
         {292}},
        {"unused code partition",
         {{0, 2, 1, 0}, {UNUSED, 0, 1, 0}, {32, 256, 0, 20}},
         nullptr,
         0,
         {inv + "2 Start\""},
         {292}},
        // F + L + R = 501 lies beyond the 472 blocks the algorithm programs.
        {"pattern blocks past the programmed blocks",
         {{0, 2, 1, 0}, {2, 254, 1, 1}, {256, 256, 0, 244}},
         nullptr,
         0,
         {inv + "3 MFlag\""},
         {292}},
        {"two faults",
         {{0, 2, 1, 0}, {1, 40, 1, 1}, {32, 256, 0, 300}},
         nullptr,
         0,
         {inv + "2 Start\"", inv + "3 MFlag\""},
         {292, 292}},
        {"no memory for a map", kSmall, nullptr, 2, {"memory not available"}, {305}},
        {"no memory for a page buffer", kSmall, nullptr, 6, {"memory not available"}, {305}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(Geo(512, 2, 40));
        h.set_bad_blocks(1, {7});
        h.set_present(2, false);
        SetMtk(h.host(), c.parts);
        if (c.missing) h.host().remove_param(c.missing);
        BadBlockMgr* base = h.construct_by_id(0x63);
        ASSERT_NE(base, nullptr);
        if (c.memalloc_fail)
            h.host().set_memalloc_fail_at(h.host().alloc_calls() + c.memalloc_fail);
        h.initialize();
        EXPECT_EQ(ErrorTexts(h.host()), c.errors);
        std::vector<std::uint16_t> lines;
        for (const sim::RaisedError& e : h.host().errors()) {
            EXPECT_EQ(e.code, 553u);
            EXPECT_EQ(e.file, kFile);
            lines.push_back(e.line);
        }
        EXPECT_EQ(lines, c.lines);
        EXPECT_TRUE(h.host().block_select_changes().empty());
        EXPECT_EQ(h.host().commits(), 0u);
        EXPECT_EQ(base->NumBlocksProgGet(), 0u);
        EXPECT_EQ(base->NumBlocksReadGet(), 0u);
        h.host().set_memalloc_fail_at(0);
        parttest::ExpectRefusedJob(h, c.errors[0]);
        h.destroy();
        EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
    }
}

// ------------------------------------------------------------------ selection

// The Part's example on this build's 4096 blocks: the code partitions' first blocks 0 and 2
// and the pattern blocks 932 to 935 in, no gap between block 32 and F, blocks 936 to 4095
// out, one commit.
TEST(Mtk, ExampleSelectionTraced) {
    SchemeHarness h(Geo(4096));
    TraceHost th;
    th.attach_fpga(&h.rig.regs);
    SetMtk(th, kExample);
    BB_SCHEME_PARAMS p = h.params();
    p.flashapi_p = &th;
    BadBlockMgr* m = BBMgr_MTK::Construct(&p);
    ASSERT_NE(m, nullptr);
    h.plat().clear_debug();
    m->Initialize();
    EXPECT_TRUE(th.errors().empty());
    std::vector<SelCall> want = {In(0), In(2), In(932), In(933), In(934), In(935)};
    for (std::uint32_t b = 936; b < 4096; ++b) want.push_back(Out(b));
    want.push_back(Commit());
    EXPECT_EQ(th.trace, want);
    std::vector<std::string> lines;
    for (const std::string& l : h.plat().lines())
        if (l.compare(0, 4, "m_re") == 0 || l.compare(0, 4, "nBlk") == 0) lines.push_back(l);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "m_region_num = 4, m_logical_blk_num = 900, m_Codepart_num = 2",
                         "nBlk = 32, m_FS_Start = 32", "nBlk = 4096, m_dev_blocks = 4096"}));
    m->DeleteObj();
}

// The gap after the last code partition goes out of the selection; without an FS
// partition (none with CodeFlag 0, or its Start unused) only the code partitions' first
// blocks go in, without a commit, and the whole device is the code area.
TEST(Mtk, GapAndNoFsPartition) {
    struct Case {
        const char* what;
        std::vector<MtkPart> parts;
        std::vector<SelCall> trace;
    };
    std::vector<SelCall> gap = {In(0), In(2), In(52)};
    for (std::uint32_t b = 20; b < 32; ++b) gap.push_back(Out(b));
    for (std::uint32_t b = 53; b < 512; ++b) gap.push_back(Out(b));
    gap.push_back(Commit());
    const Case cases[] = {
        {"gap", {{0, 2, 1, 0}, {2, 18, 1, 1}, {32, 256, 0, 20}}, gap},
        {"no CodeFlag 0", {{0, 2, 1, 0}, {2, 18, 1, 1}}, {In(0), In(2)}},
        {"FS partition unused", {{0, 2, 1, 0}, {2, 18, 1, 1}, {UNUSED, 0, 0, 20}}, {In(0), In(2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(Geo(512));
        TraceHost th;
        th.attach_fpga(&h.rig.regs);
        SetMtk(th, c.parts);
        BB_SCHEME_PARAMS p = h.params();
        p.flashapi_p = &th;
        BBMgr_MTK* m = static_cast<BBMgr_MTK*>(BBMgr_MTK::Construct(&p));
        ASSERT_NE(m, nullptr);
        m->Initialize();
        EXPECT_TRUE(th.errors().empty());
        EXPECT_EQ(th.trace, c.trace);
        const bool fs = c.trace.size() > 2;
        EXPECT_EQ(m->m_bFSPartition, fs);
        EXPECT_EQ(m->m_Codepart_num, 2u);
        EXPECT_EQ(m->m_FS_Start, fs ? 32u : 512u);
        m->DeleteObj();
    }
}

// ------------------------------------------------------------------ FS area and maps

// The Part's example on 4096 blocks, allowance 976 - 900 = 76 per socket: 76 bad blocks in
// the FS area pass (socket 0); a bad block at F + 1024, one past the last region, counts
// (socket 1: 77); 77 in the regions fail (socket 2). Socket 3 has bad blocks 3 and 4 in
// the code area. Every socket's map follows the independent layout, the pattern blocks
// carry their debug lines, and a block outside the layout translates to the last block.
TEST(Mtk, ExampleFsAreaLimitAndMaps) {
    const harness::Geometry g = Geo(4096);
    SchemeHarness h(g);
    const Figures f = FiguresOf(kExample);
    ASSERT_EQ(f.F + f.L + f.R, 936u);
    const std::vector<std::uint32_t> table = Ascending(f.L);
    h.set_image(Image(g, f, table));
    std::vector<std::set<std::uint32_t>> bad(4);
    for (std::uint32_t b = 40; b < 116; ++b) bad[0].insert(b);   // 76, region 0
    for (std::uint32_t b = 300; b < 376; ++b) bad[1].insert(b);  // 76, region 1
    bad[1].insert(1056);                                         // F + 1024
    for (std::uint32_t b = 600; b < 677; ++b) bad[2].insert(b);  // 77, region 2
    bad[3] = {3, 4, 288, 1000, 1055};
    for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, {bad[s].begin(), bad[s].end()});
    BBMgr_MTK* m = Make(h, kExample);
    ASSERT_TRUE(h.host().errors().empty());
    h.plat().clear_debug();
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(ReportMasks(h.host()), (std::vector<unsigned>{2u, 4u}));
    EXPECT_TRUE(Logged(h.host(),
                       "Found too many bad blocks in FS area: 77, on DUT3, max allowed is 76 \n"));
    EXPECT_TRUE(Logged(h.host(),
                       "Found too many bad blocks in FS area: 77, on DUT2, max allowed is 76 \n"));

    const std::string debug = h.plat().text();
    EXPECT_NE(debug.find("m_BadBlksInRegion[0][0] = 76\n"), std::string::npos);
    EXPECT_NE(debug.find("m_BadBlksInRegion[3][1] = 1\n"), std::string::npos);
    EXPECT_NE(debug.find("m_BadBlksInRegion[3][3] = 2\n"), std::string::npos);
    EXPECT_NE(debug.find("Make Pattern blk 932 ==> 32\n"), std::string::npos);
    EXPECT_NE(debug.find("Make Pattern blk 933 ==> 289\n"), std::string::npos);  // socket 3
    EXPECT_NE(debug.find("Make Pattern blk 935 ==> 800\n"), std::string::npos);
    for (unsigned s = 0; s < 4; ++s) {
        const RefLayout ref = RefMap(bad[s], f, g.dev_blocks, table);
        for (std::uint32_t j = 0; j < f.R; ++j)
            EXPECT_EQ(m->m_BadBlksInRegion[s][j], ref.region_bad[j]) << s << " " << j;
        ExpectTranslation(m, s, ref, f, m->NumBlocksProgGet(), g.dev_blocks);
    }
    // Socket 3: image block 3 on block 5; image blocks 30 and 31 would land on blocks 32 and
    // 33, the pattern block and the first FS block of region 0: they have no block (their
    // image is blank, so the socket passes).
    u32 phys[4];
    m->BlockNumTranslate(3, phys);
    EXPECT_EQ(phys[3], 5u);
    m->BlockNumTranslate(31, phys);
    EXPECT_EQ(phys[3], BB_NO_BLOCK);
    EXPECT_EQ(phys[0], 31u);
    h.plat().clear_debug();
    m->BlockNumTranslate(936, phys);
    for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(phys[s], 4095u);
    EXPECT_EQ(h.plat().lines(),
              (std::vector<std::string>{
                  "unused 936 blk in 0 has called", "unused 936 blk in 1 has called",
                  "unused 936 blk in 2 has called", "unused 936 blk in 3 has called"}));
}

// The code area ends below F. The Part's example places image block 31 of a socket with bad
// blocks 3 and 4 on block 33, which the FS area gives to its first FS block (block 32 being
// the pattern block): the two would share a block. Here block 31 has no block on that
// socket; the socket fails at power-up when the block holds image data the host programs,
// and passes with the block left out otherwise.
TEST(Mtk, CodeAreaEndsBelowF) {
    struct Case {
        const char* what;
        bool data;
        bool selected;
        bool fails;
    } cases[] = {
        {"block 31 holds data", true, true, true},
        {"block 31 blank", false, true, false},
        {"block 31 not programmed", true, false, false},
    };
    const harness::Geometry g = Geo(512);
    const Figures f = FiguresOf(kSmall);
    const std::vector<std::uint32_t> table = Ascending(f.L);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(g);
        std::set<std::uint32_t> data = {0, 3, 29, 32, 33, 40};
        if (c.data) data.insert(31);
        h.set_image(Image(g, f, table, data));
        const std::vector<std::set<std::uint32_t>> bad = {{}, {3, 4}, {40}, {3}};
        for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, {bad[s].begin(), bad[s].end()});
        BBMgr_MTK* m = Make(h, kSmall);
        if (!c.selected) h.host().set_selected(BLOCK_SELECT_PROG, 31, false);
        EXPECT_FALSE(h.power_up());
        if (c.fails) {
            EXPECT_EQ(ReportMasks(h.host()), (std::vector<unsigned>{2u, 8u}));
            // Partition index 1 ("MTK Partition 2") holds block 31; socket index 1 is DUT3.
            EXPECT_TRUE(Logged(h.host(), "Not enough blocks in partition 1 on DUT3 \n"));
            EXPECT_TRUE(Logged(h.host(), "Not enough blocks in partition 1 on DUT1 \n"));
        } else {
            EXPECT_TRUE(h.host().miscompares().empty());
        }
        u32 phys[4];
        m->BlockNumTranslate(31, phys);
        EXPECT_EQ(phys[1], BB_NO_BLOCK);
        EXPECT_EQ(phys[3], BB_NO_BLOCK);  // socket 3: block 32 would be past F as well
        m->BlockNumTranslate(30, phys);
        EXPECT_EQ(phys[1], BB_NO_BLOCK);
        EXPECT_EQ(phys[3], 31u);
        m->BlockNumTranslate(32, phys);  // FS block 0 on position 1 of region 0
        EXPECT_EQ((std::vector<u32>(phys, phys + 4)), (std::vector<u32>{33, 33, 33, 33}));
        h.program();
        ExpectPlacementSound(h);
        for (unsigned s = 0; s < 4; ++s) {
            const RefLayout ref = RefMap(bad[s], f, g.dev_blocks, table);
            for (std::uint32_t l = 0; l < f.F + f.L + f.R; ++l) {
                if (!h.host().selected(BLOCK_SELECT_PROG, l) || !(h.active_at_program() >> s & 1))
                    continue;
                EXPECT_EQ(h.translation()[l][s], ref.map[l] == NONE ? BB_NO_BLOCK : ref.map[l])
                    << s << " " << l;
            }
        }
    }
}

// What the region table decides: values that go back are packed by each region's own count;
// a value past the last region's capacity, or more FS blocks in a region than its good
// blocks after the pattern block, fail the socket whose bad blocks make it so (the others
// keep the independent layout); a table the host cannot give refuses the power-up with 552
// and places nothing.
TEST(Mtk, RegionTable) {
    // Two regions: F = 32, R = 2, L = 300, on 640 blocks.
    const std::vector<MtkPart> parts = {{0, 2, 1, 0}, {2, 30, 1, 1}, {32, 512, 0, 300}};
    const harness::Geometry g = Geo(640, 2, 40);
    const Figures f = FiguresOf(parts);
    struct Case {
        const char* what;
        std::vector<std::uint32_t> table;
        std::vector<std::set<std::uint32_t>> bad;
        std::vector<unsigned> failing;  // report masks
    };
    std::vector<std::uint32_t> back = Ascending(f.L);
    back[10] = 400;  // into region 1 and back to region 0
    back[299] = 5;
    std::vector<std::uint32_t> last = Ascending(f.L);
    last[299] = 487;  // region 1 on a clean socket; past region 1 once region 0 has 2 bad
    std::vector<std::uint32_t> full(f.L, 0);  // 250 blocks into region 0
    for (std::uint32_t k = 250; k < f.L; ++k) full[k] = 300;
    std::set<std::uint32_t> five, six;
    for (std::uint32_t b = 100; b < 105; ++b) five.insert(b);
    six = five;
    six.insert(105);
    const Case cases[] = {
        {"values going back", back, {{40, 300}, {}, {290, 291}, {32}}, {}},
        {"value past the last region", last, {{}, {50, 51}, {}, {5, 6}}, {2u}},
        {"region fuller than its good blocks", full, {five, six, {}, six}, {2u, 8u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(g);
        h.set_image(Image(g, f, c.table));
        for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, {c.bad[s].begin(), c.bad[s].end()});
        BBMgr_MTK* m = Make(h, parts);
        EXPECT_FALSE(h.power_up());
        EXPECT_EQ(ReportMasks(h.host()), c.failing);
        for (unsigned mask : c.failing) {
            const int s = mask == 2u ? 1 : 3;
            EXPECT_TRUE(Logged(h.host(), "Not enough blocks in partition 2 on DUT" +
                                             std::to_string(4 - s) + " \n"));
        }
        for (unsigned s = 0; s < 4; ++s)
            ExpectTranslation(m, s, RefMap(c.bad[s], f, g.dev_blocks, c.table), f,
                              m->NumBlocksProgGet(), g.dev_blocks);
        h.program();
        ExpectPlacementSound(h);
    }

    // The host's image ends before the table: 552 at power-up, no block for anything.
    harness::Geometry shortImage = g;
    shortImage.image_blocks = f.F + f.L;
    SchemeHarness h(shortImage);
    BBMgr_MTK* m = Make(h, parts);
    EXPECT_TRUE(h.power_up());
    ASSERT_EQ(h.host().errors().size(), 1u);
    EXPECT_EQ(h.host().errors()[0].code, 552u);
    EXPECT_EQ(h.host().errors()[0].line, 412u);
    EXPECT_EQ(h.host().errors()[0].text, "Region table at block 334 is not in the image");
    for (std::uint32_t l : {0u, 5u, 40u, 332u, 333u}) {
        u32 phys[4];
        m->BlockNumTranslate(l, phys);
        for (unsigned s = 0; s < 4; ++s) EXPECT_EQ(phys[s], BB_NO_BLOCK) << l;
    }
}

// A socket failure the host refuses (by the framework's checks or the FS area's limit): the
// notification answers true, that socket has no block for anything (nothing of an earlier
// map stays, nothing goes to the last block), the other sockets keep their layout.
TEST(Mtk, RefusedFailureLeavesThatSocketWithoutBlocks) {
    // 240 FS blocks in one region: 4 bad blocks allowed in the FS area.
    const std::vector<MtkPart> parts = {{0, 2, 1, 0}, {2, 30, 1, 1}, {32, 256, 0, 240}};
    const harness::Geometry g = Geo(512, 2, 80);
    const Figures f = FiguresOf(parts);
    const std::vector<std::uint32_t> table = Ascending(f.L);
    struct Case {
        const char* what;
        unsigned socket;
        std::set<std::uint32_t> bad;
        std::string line;
    } cases[] = {
        {"framework", 1, {0, 7}, "Block 0 is bad on Skt3"},
        {"FS area",
         2,
         {100, 101, 102, 103, 104},
         "Found too many bad blocks in FS area: 5, on DUT2, max allowed is 4 \n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(g);
        h.set_image(Image(g, f, table));
        h.set_bad_blocks(3, {40});
        BBMgr_MTK* m = Make(h, parts);
        EXPECT_FALSE(h.power_up());
        u32 phys[4];
        m->BlockNumTranslate(5, phys);
        EXPECT_EQ(phys[c.socket], 5u);
        h.set_bad_blocks(c.socket, {c.bad.begin(), c.bad.end()});
        h.host().set_miscompare_answer(false);
        EXPECT_TRUE(h.power_up());
        EXPECT_TRUE(Logged(h.host(), c.line));
        EXPECT_EQ(ReportMasks(h.host()), (std::vector<unsigned>{1u << c.socket}));
        for (unsigned s = 0; s < 4; ++s) {
            const std::set<std::uint32_t> bad =
                s == 3 ? std::set<std::uint32_t>{40} : std::set<std::uint32_t>{};
            const RefLayout ref = RefMap(bad, f, g.dev_blocks, table);
            for (std::uint32_t l = 0; l < f.F + f.L + f.R; ++l) {
                m->BlockNumTranslate(l, phys);
                ASSERT_EQ(phys[s], s == c.socket ? BB_NO_BLOCK : ref.map[l]) << s << " " << l;
            }
        }
    }
}
