// "BroadCom XOR Remapping" through the scheme harness on the two geometries its window covers
// (main areas of 128 MiB and 256 MiB, 8- and 16-bit buses): the row, the conversions of the
// format's example, the converted lists sorted, the layout in the window view mapped back
// against an independent layout, the reserve rule counted in the window, the gap deselection
// on window numbers, the offset taken again at power-up, and the devices it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "BBMgr_BH200_Broadcom.h"
#include "DeviceGeo.h"
#include "schemes_partition/PartitionTestUtil.h"

using namespace parttest;
using harness::SchemeHarness;
using windowtest::Geo;

namespace {

const u32 kXor = 0x1FC00000u;

// The format's example: 1024 blocks of 128 KiB (128 MiB).
harness::Geometry Example() { return Geo(1024, 2048, 64, 8, 64, 128); }
// 128 MiB in blocks of 4 KiB, and 256 MiB on a 16-bit bus: small blocks keep the program
// pass small.
harness::Geometry Small128() { return Geo(32768, 2048, 64, 8, 2, 128); }
harness::Geometry Small256x16() { return Geo(65536, 1024, 32, 16, 2, 128); }

u32 MainBytesPerBlock(const harness::Geometry& g) {
    return g.page_words * g.word_bytes() * g.pages_per_block;
}
u32 Offset(const harness::Geometry& g) {
    const std::uint64_t d = std::uint64_t{MainBytesPerBlock(g)} * g.dev_blocks;
    return d <= 0x8000000u ? 0x18000000u : 0x10000000u;
}
// The window view of physical block b and back, as the format states them (32-bit
// arithmetic).
u32 Window(const harness::Geometry& g, u32 b) {
    const u32 c = MainBytesPerBlock(g);
    return (((b * c) ^ kXor) - Offset(g)) / c;
}
u32 Physical(const harness::Geometry& g, u32 l) {
    const u32 c = MainBytesPerBlock(g);
    return ((l * c + Offset(g)) ^ kXor) / c;
}

// The debug lines that give the start offset.
std::vector<std::string> OffsetLines(SchemeHarness& h) {
    std::vector<std::string> v;
    for (const std::string& l : h.plat().lines())
        if (l.find("m_dwStartOffset") != std::string::npos) v.push_back(l);
    return v;
}

BBMgr_BH200_Broadcom* Make(SchemeHarness& h, const std::vector<Part>& parts) {
    SetPartitions(h.host(), "QMP", parts);
    auto* m = static_cast<BBMgr_BH200_Broadcom*>(h.construct_by_id(0x56));
    EXPECT_NE(m, nullptr);
    h.initialize();
    return m;
}

// The layout stated independently: each socket's bad blocks in the window view, the
// per-partition skip there, each placed window block back to its physical block.
u32 RefBlock(const harness::Geometry& g, const std::set<u32>& bad, const Part& p, u32 t) {
    std::set<u32> window;
    for (u32 b : bad) window.insert(Window(g, b));
    const u32 w = RefPartitionBlock(window, p, t);
    return w == BB_NO_BLOCK ? BB_NO_BLOCK : Physical(g, w);
}

}  // namespace

// The row: its name in the event log, its 48 partition settings, the whole device as its
// counts, no special mark record, and its destructor chain with every host block returned.
TEST(BH200Broadcom, RowSettingsAndDestructorChain) {
    SchemeHarness h(Example());
    BadBlockMgr* m = Make(h, {{0, 99, 90}});
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_TRUE(Logged(h.host(), "Bad blocking scheme = BroadCom XOR Remapping"));
    EXPECT_EQ(m->GetBadBlockMarkOffset(), 0u);
    EXPECT_EQ(PartitionSettingsAsked(h.host()), PartitionSettingNames("QMP"));
    EXPECT_EQ(m->NumBlocksProgGet(), 1024u);
    EXPECT_EQ(m->NumBlocksReadGet(), 1024u);
    EXPECT_FALSE(m->HasSpecialBBmark());
    EXPECT_EQ(m->GetSpecialBBmark(), nullptr);
    EXPECT_EQ(DestroyLines(h), (std::vector<std::string>{"BBMgr_BH200_Broadcom: dtor",
                                                         "BBMgr_Qualcomm: dtor",
                                                         "BBMgr_Skip: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
}

// The conversions of the format's example (128 MiB, 128 KiB blocks): window blocks 0 to 31
// are physical 992 to 1023, 32 to 63 are 960 to 991, 1023 is 31; both directions are inverse
// over the whole device. On 256 MiB the offset is 0x10000000 and window 0 is block 2016.
TEST(BH200Broadcom, Conversions) {
    {
        SchemeHarness h(Example());
        h.plat().clear_debug();
        BBMgr_BH200_Broadcom* m = Make(h, {{0, 99, 90}});
        EXPECT_EQ(OffsetLines(h),
                  std::vector<std::string>{"m_dev_blocks = 1024, m_dwStartOffset = 0x18000000"});
        for (u32 l = 0; l < 32; ++l) {
            EXPECT_EQ(m->BlockOfWindow(l), 992 + l);
            EXPECT_EQ(m->BlockOfWindow(32 + l), 960 + l);
        }
        EXPECT_EQ(m->BlockOfWindow(1023), 31u);
        std::set<u32> seen;
        for (u32 b = 0; b < 1024; ++b) {
            ASSERT_LT(m->WindowOfBlock(b), 1024u);
            ASSERT_EQ(m->BlockOfWindow(m->WindowOfBlock(b)), b);
            seen.insert(m->WindowOfBlock(b));
        }
        EXPECT_EQ(seen.size(), 1024u);
    }
    {
        const harness::Geometry g = Geo(2048, 1024, 32, 16, 64, 128);
        SchemeHarness h(g);
        h.plat().clear_debug();
        BBMgr_BH200_Broadcom* m = Make(h, {{0, 99, 90}});
        EXPECT_EQ(OffsetLines(h),
                  std::vector<std::string>{"m_dev_blocks = 2048, m_dwStartOffset = 0x10000000"});
        EXPECT_EQ(m->BlockOfWindow(0), 2016u);
        for (u32 b = 0; b < 2048; ++b) ASSERT_EQ(m->WindowOfBlock(b), Window(g, b));
    }
}

// The format's example: partition 1 = window blocks 0 to 99 with Length 90, physical block 993
// bad on socket 0: the converted list holds window 1; window 0 maps to 992, window 1 to 994
// (the physical block of window 2) and window 89 to that of window 90. Socket 1 has no bad
// block: every window block maps to its own physical block.
TEST(BH200Broadcom, FormatExample) {
    SchemeHarness h(Example());
    h.set_bad_blocks(0, {993});
    BBMgr_BH200_Broadcom* m = Make(h, {{0, 99, 90}});
    EXPECT_FALSE(h.power_up());
    ASSERT_EQ(m->m_RemapListed[0], 1u);
    const auto* conv = reinterpret_cast<const BAD_BLK_ENTRY*>(m->m_RemapBadList.Buffer(0));
    EXPECT_EQ(conv[0].block, 1u);
    EXPECT_EQ(m->m_RemapListed[1], 0u);
    u32 phys[4];
    m->BlockNumTranslate(0, phys);
    EXPECT_EQ(phys[0], 992u);
    EXPECT_EQ(phys[1], 992u);
    m->BlockNumTranslate(1, phys);
    EXPECT_EQ(phys[0], 994u);
    EXPECT_EQ(phys[1], 993u);
    m->BlockNumTranslate(89, phys);
    EXPECT_EQ(phys[0], Physical(Example(), 90));
    EXPECT_EQ(phys[1], Physical(Example(), 89));
    EXPECT_TRUE(h.host().miscompares().empty());
    EXPECT_TRUE(h.host().errors().empty());
}

// Listed bad blocks whose window numbers come out descending (physical 31, 960, 992 are
// window 1023, 32, 0) are sorted ascending, and counted and skipped in that order: partition 1
// (windows 0 to 63, reserve 2) takes windows 0 and 32 and passes; with physical 961 (window 33)
// as well its reserve is short and the socket fails, counted in the window view (bad block
// 961 lies in no partition of the physical numbering).
TEST(BH200Broadcom, DescendingConversionsSorted) {
    const harness::Geometry g = Example();
    for (bool third : {false, true}) {
        SCOPED_TRACE(third ? "reserve short" : "reserve enough");
        SchemeHarness h(g);
        std::set<u32> bad = {31, 960, 992};
        if (third) bad.insert(961);
        SetBad(h, {bad});
        const std::vector<Part> parts = {{0, 63, 62}, {64, 1023, 900}};
        BBMgr_BH200_Broadcom* m = Make(h, parts);
        EXPECT_FALSE(h.power_up());
        std::vector<u32> want = {0, 32, 1023};
        if (third) want = {0, 32, 33, 1023};
        const auto* conv = reinterpret_cast<const BAD_BLK_ENTRY*>(m->m_RemapBadList.Buffer(0));
        ASSERT_EQ(m->m_RemapListed[0], want.size());
        for (u32 i = 0; i < want.size(); ++i) {
            EXPECT_EQ(conv[i].block, want[i]);
            EXPECT_EQ(conv[i].replacement, Physical(g, want[i]));
        }
        EXPECT_EQ(m->m_PartBadCount[0][0], third ? 3u : 2u);
        EXPECT_EQ(m->m_PartBadCount[0][1], 1u);
        EXPECT_EQ(ReportMasks(h.host()), third ? std::vector<unsigned>{1u} : std::vector<unsigned>{});
        EXPECT_EQ(Logged(h.host(), "Not enough blocks in partition 0 on DUT4 \n"), third);
        u32 phys[4];
        for (u32 t = 0; t < 62; ++t) {
            m->BlockNumTranslate(t, phys);
            ASSERT_EQ(phys[0], RefBlock(g, bad, parts[0], t)) << t;
        }
        m->BlockNumTranslate(0, phys);
        EXPECT_EQ(phys[0], 993u);  // window 1
    }
}

// Whole program passes on both window sizes: three partitions, bad blocks of four sockets in
// and between them; socket 2 has more bad windows in partition 2 than its reserve and the host
// refuses its failure: it stays in the job, and the data that does not fit gets no block.
// Each socket's devices hold every data block on the block of the independent layout; only the
// data ranges stay selected, after one commit per slot.
TEST(BH200Broadcom, LayoutOnBothWindows) {
    for (const harness::Geometry& g : {Small128(), Small256x16()}) {
        SCOPED_TRACE(std::to_string(g.dev_blocks) + " blocks");
        SchemeHarness h(g);
        h.host().set_miscompare_answer(false);
        const std::vector<Part> parts = {{1, 40, 34}, {41, 80, 36}, {81, 127, 40}};
        // Bad blocks given in the window view, so that they fall into the partitions.
        const std::vector<std::set<u32>> windows = {
            {1, 40, 41, 80, 81, 127}, {20, 21, 22, 23, 24, 25}, {50, 51, 52, 53, 54}, {}};
        std::vector<std::set<u32>> bad(4);
        for (unsigned s = 0; s < 4; ++s)
            for (u32 w : windows[s]) bad[s].insert(Physical(g, w));
        SetBad(h, bad);
        h.set_random_image(g.dev_blocks, g.image_blocks);
        BBMgr_BH200_Broadcom* m = Make(h, parts);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(h.host().commits(), 16u);
        EXPECT_FALSE(h.power_up());
        EXPECT_EQ(ReportMasks(h.host()), std::vector<unsigned>{4u});
        EXPECT_TRUE(Logged(h.host(), "Not enough blocks in partition 1 on DUT2 \n"));
        h.program();
        ExpectLayout(h, parts, bad,
                     [&](unsigned s, const Part& p, u32 t) { return RefBlock(g, bad[s], p, t); });
        EXPECT_EQ(h.device(2).unplaced, (std::vector<u32>{76}));
        EXPECT_TRUE(h.host().errors().empty());
    }
}

// The start offset is taken again after every power-up scan.
TEST(BH200Broadcom, OffsetTakenAgainAtPowerUp) {
    SchemeHarness h(Example());
    BBMgr_BH200_Broadcom* m = Make(h, {{0, 99, 90}});
    m->m_dwStartOffset = 0;
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(m->m_dwStartOffset, 0x18000000u);
    u32 phys[4];
    m->BlockNumTranslate(0, phys);
    EXPECT_EQ(phys[3], 992u);
}

// What the scheme cannot serve refuses it in Initialize: a main area the window does not
// cover exactly (this build's 64 MiB device, where window block 0 would be physical block
// 7936; 2 MiB; 512 MiB) with error 552, a layout the gap deselection cannot serve with 553, no
// host memory for a converted list with 553. Nothing is selected, no block counted, and every
// active socket fails after the power-up.
TEST(BH200Broadcom, Refusals) {
    struct Case {
        const char* what;
        harness::Geometry g;
        std::vector<Part> parts;
        u32 fail_alloc;  // 0: none; n: the n-th host allocation after construction
        u32 code;
        std::string error;
        std::string debug;  // the offset's debug line
    };
    const Case cases[] = {
        {"this build's device", harness::Geometry::SmallPage(), {{1, 50, 40}}, 0, 552,
         "XOR window needs a main area of 128 or 256 MiB, device has 65536 KiB",
         "m_dev_blocks = 4096, m_dwStartOffset = 0x18000000"},
        {"2 MiB", harness::SmallDevice(128, 40, 32), {{1, 50, 40}}, 0, 552,
         "XOR window needs a main area of 128 or 256 MiB, device has 2048 KiB",
         "m_dev_blocks = 128, m_dwStartOffset = 0x18000000"},
        {"512 MiB", Geo(4096, 2048, 64, 8, 64, 128), {{1, 50, 40}}, 0, 552,
         "XOR window needs a main area of 128 or 256 MiB, device has 524288 KiB",
         "m_dev_blocks = 4096, m_dwStartOffset = 0x   0"},
        {"hole", Example(), {{1, 50, 40}, {UNUSED, UNUSED, UNUSED}, {100, 149, 40}}, 0, 553,
         "Invalid setting for \"QMP Partition 2 Start\"",
         "m_dev_blocks = 1024, m_dwStartOffset = 0x18000000"},
        {"no memory for a list", Example(), {{1, 50, 40}}, 6, 553, "memory not available",
         "m_dev_blocks = 1024, m_dwStartOffset = 0x18000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(c.g);
        SetBad(h, {{}, {7}});
        h.set_present(2, false);
        SetPartitions(h.host(), "QMP", c.parts);
        BadBlockMgr* m = h.construct_by_id(0x56);
        ASSERT_NE(m, nullptr);
        if (c.fail_alloc) h.host().set_memalloc_fail_at(h.host().alloc_calls() + c.fail_alloc);
        h.plat().clear_debug();
        h.initialize();
        EXPECT_EQ(OffsetLines(h), std::vector<std::string>{c.debug});
        ASSERT_EQ(ErrorTexts(h.host()), std::vector<std::string>{c.error});
        EXPECT_EQ(h.host().errors()[0].code, c.code);
        EXPECT_EQ(h.host().errors()[0].file, "..\\BBMgr_BH200_Broadcom.cpp");
        if (!c.fail_alloc) {
            EXPECT_TRUE(h.host().block_select_changes().empty());
        }
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        EXPECT_FALSE(m->HasSpecialBBmark());
        ExpectRefusedJob(h, c.error);
        h.destroy();
        EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
    }
}
