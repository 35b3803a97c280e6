// "MTK NAND FDM 4.5": its row, its 82 settings and the layouts it refuses, and the reserved
// placement of the code area (feature set bit 0 = 0) against a layout stated independently:
// the program selection without the blocks it leaves unplaced, the maps, the translation's
// last-block answer for those blocks, and a partition whose bad blocks overflow its room.
#include <gtest/gtest.h>

#include "BBMgr_MTK_FDM45.h"
#include "FdmTestUtil.h"
#include "schemes_partition/PartitionTestUtil.h"

using namespace fdmtest;
using harness::SchemeHarness;
using parttest::Commit;
using parttest::DestroyLines;
using parttest::ErrorTexts;
using parttest::ExpectPlacementSound;
using parttest::In;
using parttest::Logged;
using parttest::Out;
using parttest::Range;
using parttest::ReportMasks;
using parttest::SelCall;
using parttest::TraceHost;

namespace {

const char* const kFile = "..\\BBMgr_MTK_FDM45.cpp";

// Partitions 1 and 2 (index 0 and 1) on the skip rule; index 2 without Max blocks and with a
// block table; index 3 with 20 blocks of room and the "RESB" marker; index 4 after a gap of
// two image blocks; the FS partition from block 64, one region, 20 FS blocks.
const std::vector<FdmPart> kReserved = {{0, 2, 1, 0, 0},   {2, 4, 1, 0, 0},  {6, 6, 1, 1, 0},
                                        {12, 5, 1, 2, 20}, {19, 4, 1, 0, 0}, {64, 256, 0, 0, 20}};

harness::Geometry Geo(std::uint32_t blocks = 512) { return harness::SmallDevice(blocks, 40, 2); }

std::vector<std::uint32_t> Ascending(std::uint32_t n) {
    std::vector<std::uint32_t> t(n);
    for (std::uint32_t k = 0; k < n; ++k) t[k] = k;
    return t;
}

// The image: one byte not 0xFF in each page of the `data` logical blocks, and the region
// table at image block F + L + R.
std::vector<std::uint8_t> Image(const harness::Geometry& g, const mtktest::Figures& f,
                                const std::set<std::uint32_t>& data) {
    const std::vector<std::uint8_t> t = mtktest::TableBytes(Ascending(f.L));
    const std::size_t at = static_cast<std::size_t>(f.F + f.L + f.R) * g.block_bytes();
    std::vector<std::uint8_t> img(at + t.size(), 0xFF);
    std::copy(t.begin(), t.end(), img.begin() + static_cast<std::ptrdiff_t>(at));
    for (std::uint32_t l : data)
        for (std::uint32_t p = 0; p < g.pages_per_block; ++p)
            img[l * g.block_bytes() + p * g.page_bytes()] = static_cast<std::uint8_t>(l);
    return img;
}

BBMgr_MTK_FDM45* Make(SchemeHarness& h, const std::vector<FdmPart>& parts, std::uint32_t version,
                      std::uint32_t features) {
    SetFdm(h.host(), parts, version, features);
    BadBlockMgr* m = h.construct_by_id(0x9d);
    EXPECT_NE(m, nullptr);
    h.initialize();
    return static_cast<BBMgr_MTK_FDM45*>(m);
}

// What the translation answers on socket s for the layout's blocks: the reference block; no
// block for one without room; the device's last block for one no rule places.
void ExpectTranslation(BBMgr_MTK_FDM45* m, unsigned s, const mtktest::RefLayout& ref,
                       std::uint32_t count, std::uint32_t dev) {
    for (std::uint32_t l = 0; l < count; ++l) {
        u32 phys[4];
        m->BlockNumTranslate(l, phys);
        std::uint32_t want = ref.map[l];
        if (want == NONE) want = dev - 1;
        if (want == NOROOM) want = BB_NO_BLOCK;
        ASSERT_EQ(phys[s], want) << "socket " << s << " logical " << l;
    }
}

}  // namespace

// ------------------------------------------------------------------ row and settings

TEST(MtkFdm45, RowSettingsAndDestructorChain) {
    SchemeHarness h(Geo());
    BBMgr_MTK_FDM45* m = Make(h, kReserved, 2, 0x10);
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(h.host().errors().empty()) << ErrorTexts(h.host())[0];
    EXPECT_TRUE(Logged(h.host(), "Bad blocking scheme = MTK NAND FDM 4.5"));
    const std::string debug = h.plat().text();
    EXPECT_NE(debug.find("BBMgr_MTK_FDM45: ctor\n"), std::string::npos);
    EXPECT_EQ(debug.find("BBMgr_MTK: ctor"), std::string::npos);
    EXPECT_NE(debug.find("m_region_num = 1, m_logical_blk_num = 20, m_Codepart_num = 5\n"),
              std::string::npos);
    // The 82 settings in order: five per partition, then "Version" and "Feature set".
    std::vector<std::string> want;
    for (int n = 1; n <= 16; ++n)
        for (const char* f : {"Start", "Size", "CodeFlag", "MRFlag", "Max blocks"})
            want.push_back("MTK Partition " + std::to_string(n) + " " + f);
    want.push_back("Version");
    want.push_back("Feature set");
    std::vector<std::string> got;
    for (const std::string& n : h.host().params_asked())
        if (n.compare(0, 4, "MTK ") == 0 || n == "Version" || n == "Feature set") got.push_back(n);
    EXPECT_EQ(got, want);
    // MRFlag and Max blocks by partition kind: the FS partition's Max blocks is its count.
    EXPECT_EQ(m->m_PartMRFlag[2], 1u);
    EXPECT_EQ(m->m_PartMRFlag[3], 2u);
    EXPECT_EQ(m->m_PartMaxBlocks[3], 20u);
    EXPECT_EQ(m->m_logical_blk_num, 20u);
    EXPECT_EQ(m->m_FS_Start, 64u);
    EXPECT_EQ(m->m_Codepart_num, 5u);
    EXPECT_EQ(m->m_Version, 2u);
    EXPECT_EQ(m->m_FeatureSet, 0x10u);
    EXPECT_EQ(m->NumBlocksProgGet(), 512u - 40u);
    EXPECT_EQ(DestroyLines(h),
              (std::vector<std::string>{"BBMgr_MTK_FDM45: dtor", "BBMgr_Qualcomm: dtor",
                                        "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
}

// Each fault raises 553 from this file at its line and refuses the scheme: no selection
// change, no block counted, every active socket failed after the power-up.
TEST(MtkFdm45, RefusedSettings) {
    struct Case {
        const char* what;
        std::vector<FdmPart> parts;
        const char* missing;
        std::uint32_t memalloc_fail;
        std::string error;
        std::uint16_t line;
    };
    std::vector<FdmPart> beyond = kReserved;
    beyond[4].start = 600;
    std::vector<FdmPart> tooMany = kReserved;
    tooMany[5].max = 245;  // 244 R - L would wrap
    const Case cases[] = {
        {"Start", kReserved, "MTK Partition 1 Start", 0, "Missing parameter: MTK Partition 1 Start",
         386},
        {"Size", kReserved, "MTK Partition 4 Size", 0, "Missing parameter: MTK Partition 4 Size",
         387},
        {"CodeFlag", kReserved, "MTK Partition 2 CodeFlag", 0,
         "Missing parameter: MTK Partition 2 CodeFlag", 388},
        {"MRFlag", kReserved, "MTK Partition 3 MRFlag", 0,
         "Missing parameter: MTK Partition 3 MRFlag", 389},
        {"Max blocks", kReserved, "MTK Partition 16 Max blocks", 0,
         "Missing parameter: MTK Partition 16 Max blocks", 390},
        {"Version", kReserved, "Version", 0, "Missing parameter: Version", 419},
        {"Feature set", kReserved, "Feature set", 0, "Missing parameter: Feature set", 420},
        {"start beyond the device", beyond, nullptr, 0, "Partition Address exceeds device size.",
         393},
        {"FS blocks beyond the regions", tooMany, nullptr, 0,
         "Invalid setting for \"MTK Partition 6 Max blocks\"", 395},
        {"no memory for a map", kReserved, nullptr, 2, "memory not available", 408},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(Geo());
        h.set_bad_blocks(1, {7});
        h.set_present(2, false);
        SetFdm(h.host(), c.parts, 2, 0);
        if (c.missing) h.host().remove_param(c.missing);
        BadBlockMgr* m = h.construct_by_id(0x9d);
        ASSERT_NE(m, nullptr);
        if (c.memalloc_fail)
            h.host().set_memalloc_fail_at(h.host().alloc_calls() + c.memalloc_fail);
        h.initialize();
        ASSERT_EQ(ErrorTexts(h.host()), std::vector<std::string>{c.error});
        EXPECT_EQ(h.host().errors()[0].code, 553u);
        EXPECT_EQ(h.host().errors()[0].line, c.line);
        EXPECT_EQ(h.host().errors()[0].file, kFile);
        EXPECT_TRUE(h.host().block_select_changes().empty());
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        h.host().set_memalloc_fail_at(0);
        parttest::ExpectRefusedJob(h, c.error);
        h.destroy();
        EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
    }
}

// ------------------------------------------------------------------ reserved placement

// The placement example: partition index 2 (Max blocks 0) follows the skip rule from block
// 0; index 3 starts right after index 2's last block; index 4 starts 20 blocks after index
// 3's first block. The blocks no rule places (the image gap 17..18 and 23 up to F) go out of
// the selection with the gap and translate to the last block; they are never programmed.
// With index 4 of CodeFlag 2 the placement ends after index 3: index 4's blocks are
// unplaced and out of the selection as well.
TEST(MtkFdm45, ReservedPlacement) {
    struct Case {
        const char* what;
        std::vector<FdmPart> parts;
        std::uint32_t unplaced_from;  // after index 3 up to F nothing but index 4
        bool index4_placed;
    };
    std::vector<FdmPart> flag2 = kReserved;
    flag2[4].codeflag = 2;
    const Case cases[] = {{"index 4 a code partition", kReserved, 17, true},
                          {"index 4 with CodeFlag 2", flag2, 17, false}};
    const harness::Geometry g = Geo();
    const std::vector<std::set<std::uint32_t>> bad = {{}, {3, 9}, {14, 15, 33}, {12, 31}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const mtktest::Figures f = FiguresOf(c.parts);
        ASSERT_EQ(f.F + f.L, 84u);

        // The selection: the code partitions' first blocks and the pattern block in; the
        // unplaced code blocks and everything from the region table on out; one commit.
        SchemeHarness t(g);
        TraceHost th;
        th.attach_fpga(&t.rig.regs);
        SetFdm(th, c.parts, 2, 0);
        BB_SCHEME_PARAMS p = t.params();
        p.flashapi_p = &th;
        BadBlockMgr* traced = BBMgr_MTK_FDM45::Construct(&p);
        ASSERT_NE(traced, nullptr);
        traced->Initialize();
        EXPECT_TRUE(th.errors().empty());
        std::vector<SelCall> want = {In(0), In(2), In(6), In(12), In(19), In(84)};
        if (c.index4_placed) {
            Range(want, 17, 2, false);
            Range(want, 23, 64 - 23, false);
        } else {
            Range(want, 17, 64 - 17, false);
        }
        Range(want, 85, 512 - 85, false);
        want.push_back(Commit());
        EXPECT_EQ(th.trace, want);
        traced->DeleteObj();

        // The maps, the translation and the program pass.
        SchemeHarness h(g);
        std::set<std::uint32_t> data;
        for (std::uint32_t l = 0; l < f.F + f.L + f.R; ++l) data.insert(l);
        h.set_image(Image(g, f, data));
        for (unsigned s = 0; s < 4; ++s) h.set_bad_blocks(s, {bad[s].begin(), bad[s].end()});
        BBMgr_MTK_FDM45* m = Make(h, c.parts, 2, 0);
        EXPECT_FALSE(h.power_up());
        EXPECT_TRUE(h.host().miscompares().empty());
        for (unsigned s = 0; s < 4; ++s) {
            const mtktest::RefLayout ref = RefFdmMap(bad[s], c.parts, 512, Ascending(f.L), true);
            ExpectTranslation(m, s, ref, m->NumBlocksProgGet(), 512);
        }
        // The figures by hand: socket 1 (bad 3, 9) puts index 3 on 14..18 (after index 2's
        // last block 13) and index 4 on 34..37 (14 + 20); socket 3 (bad 12) starts index 3
        // on 13 and index 4 on 33.
        u32 phys[4];
        m->BlockNumTranslate(12, phys);
        EXPECT_EQ((std::vector<u32>(phys, phys + 4)), (std::vector<u32>{12, 14, 12, 13}));
        m->BlockNumTranslate(19, phys);
        if (c.index4_placed)
            EXPECT_EQ((std::vector<u32>(phys, phys + 4)), (std::vector<u32>{32, 34, 32, 33}));
        else
            EXPECT_EQ((std::vector<u32>(phys, phys + 4)), (std::vector<u32>{511, 511, 511, 511}));
        h.plat().clear_debug();
        m->BlockNumTranslate(17, phys);
        EXPECT_EQ(h.plat().lines()[0], "unused 17 blk in 0 has called");
        EXPECT_FALSE(h.host().selected(BLOCK_SELECT_PROG, 17));

        h.program();
        ExpectPlacementSound(h);
        for (unsigned s = 0; s < 4; ++s) {
            const mtktest::RefLayout ref = RefFdmMap(bad[s], c.parts, 512, Ascending(f.L), true);
            std::set<std::uint32_t> placed;
            for (std::uint32_t l = 0; l < f.F + f.L + f.R; ++l)
                if (h.host().selected(BLOCK_SELECT_PROG, l)) placed.insert(ref.map[l]);
            EXPECT_EQ(parttest::WrittenBlocks(h, s), placed) << "socket " << s;
            EXPECT_EQ(placed.count(511), 0u);
        }
    }
}

// A partition with Max blocks whose bad blocks leave its data no room. Placed from the end
// of the room before it: index 2 holds 4 blocks in a room of 5, and socket 1's bad blocks 7
// and 8 would put its fourth block (image block 9) on block 11, the first block of index
// 3's room. Placed by the skip rule: index 1 holds 4 blocks in a room of 5, and socket 1's
// bad blocks 3 and 4 would put its last block (image block 5) on block 7, the first of
// index 2's room. That block has no block on socket 1: the socket fails at power-up when it
// holds image data, naming the partition's index, and the other sockets keep their layout
// (socket 2's room moves past its bad blocks and still holds the partition); a blank block
// is left out.
TEST(MtkFdm45, RoomOverflowFailsThatSocket) {
    struct Case {
        const char* what;
        std::vector<FdmPart> parts;
        std::vector<std::set<std::uint32_t>> bad;
        std::uint32_t lost;  // the image block socket 1 has no room for
        std::uint32_t next;  // the next partition's first block
        std::vector<u32> lost_at, next_at;
        const char* line;
    };
    const Case cases[] = {
        {"placed from the room before",
         {{0, 2, 1, 0, 0}, {2, 4, 1, 0, 0}, {6, 4, 1, 0, 5}, {10, 4, 1, 0, 0}, {32, 256, 0, 0, 10}},
         {{}, {7, 8}, {6, 7, 8, 9, 10}, {}},
         9,
         10,
         {9, BB_NO_BLOCK, 14, 9},
         {11, 11, 16, 11},
         "Not enough blocks in partition 2 on DUT3 \n"},
        {"placed by the skip rule",
         {{0, 2, 1, 0, 0}, {2, 4, 1, 0, 5}, {6, 4, 1, 0, 5}, {10, 4, 1, 0, 0}, {32, 256, 0, 0, 10}},
         {{}, {3, 4}, {2, 3}, {}},
         5,
         6,
         {5, BB_NO_BLOCK, 7, 5},
         {7, 7, 9, 7},
         "Not enough blocks in partition 1 on DUT3 \n"},
    };
    const harness::Geometry g = Geo();
    for (const Case& c : cases) {
        const mtktest::Figures f = FiguresOf(c.parts);
        for (bool blank : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (blank ? ", blank" : ", holding data"));
            SchemeHarness h(g);
            std::set<std::uint32_t> data = {0, 2, 6, 7, 8, 10, 13};
            data.erase(c.lost);
            if (!blank) data.insert(c.lost);
            h.set_image(Image(g, f, data));
            for (unsigned s = 0; s < 4; ++s)
                h.set_bad_blocks(s, {c.bad[s].begin(), c.bad[s].end()});
            BBMgr_MTK_FDM45* m = Make(h, c.parts, 1, 0);
            EXPECT_FALSE(h.power_up());
            if (blank) {
                EXPECT_TRUE(h.host().miscompares().empty());
            } else {
                EXPECT_EQ(ReportMasks(h.host()), (std::vector<unsigned>{2u}));
                EXPECT_TRUE(Logged(h.host(), c.line));
            }
            u32 phys[4];
            m->BlockNumTranslate(c.lost, phys);
            EXPECT_EQ(std::vector<u32>(phys, phys + 4), c.lost_at);
            m->BlockNumTranslate(c.next, phys);
            EXPECT_EQ(std::vector<u32>(phys, phys + 4), c.next_at);
            for (unsigned s = 0; s < 4; ++s) {
                const mtktest::RefLayout ref =
                    RefFdmMap(c.bad[s], c.parts, 512, Ascending(f.L), true);
                ExpectTranslation(m, s, ref, m->NumBlocksProgGet(), 512);
            }
            h.program();
            ExpectPlacementSound(h);
        }
    }
}

// Without an FS partition the whole device is the code area: the blocks the placement leaves
// unplaced still go out of the selection, after the code partitions' first blocks, with one
// commit.
TEST(MtkFdm45, NoFsPartitionDeselectsUnplacedBlocks) {
    const std::vector<FdmPart> parts(kReserved.begin(), kReserved.begin() + 5);
    SchemeHarness h(Geo());
    TraceHost th;
    th.attach_fpga(&h.rig.regs);
    SetFdm(th, parts, 2, 0);
    BB_SCHEME_PARAMS p = h.params();
    p.flashapi_p = &th;
    BBMgr_MTK_FDM45* m = static_cast<BBMgr_MTK_FDM45*>(BBMgr_MTK_FDM45::Construct(&p));
    ASSERT_NE(m, nullptr);
    m->Initialize();
    EXPECT_TRUE(th.errors().empty());
    EXPECT_FALSE(m->m_bFSPartition);
    std::vector<SelCall> want = {In(0), In(2), In(6), In(12), In(19)};
    Range(want, 17, 2, false);
    Range(want, 23, 512 - 23, false);
    want.push_back(Commit());
    EXPECT_EQ(th.trace, want);
    m->DeleteObj();
}
