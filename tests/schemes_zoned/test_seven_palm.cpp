// "7 partition skip" and "Palm MultiPartition": their partitions, padding or reserves out of
// the selection, the layouts with bad blocks, the translation-time failure of a partition
// that overflows, the settings of the second and their refusals, the power-up checks, the
// reserve translation, and the registry's three rows of ID 0x55.
#include <gtest/gtest.h>

#include "BBMgr_7_Patition_Skip.h"
#include "BBMgr_Palm_MultiPartition.h"
#include "ZonedTestUtil.h"

using harness::SchemeHarness;
using namespace zonetest;

namespace {

const char* const kFilePalm = "..\\BBMgr_Palm_MultiPartition.cpp";

// The seven partitions of the Part's table on 4096 blocks.
const std::vector<Zone> kSeven = {{0, 15, 11},       {16, 23, 3},      {24, 43, 19},
                                  {44, 63, 19},      {64, 1471, 1403}, {1472, 1663, 177},
                                  {1664, 4095, 2382}};

BadBlockMgr* MakeSeven(SchemeHarness& h) { return Make(h, BBMgr_7Partition_Skip::Construct); }

std::set<u32> Blocks(u32 first, u32 last) {
    std::set<u32> s;
    for (u32 b = first; b <= last; ++b) s.insert(b);
    return s;
}

// The Palm settings: boot max, tokens max, tokens start, OS start.
void SetPalm(sim::SimHost& host, u32 boot, u32 tokens, u32 ts, u32 os) {
    host.set_param("PMP: BootCode Parition MaxBB", boot);
    host.set_param("PMP: Tokens Parition MaxBB", tokens);
    host.set_param("PMP: Tokens Parition Physical Block starts", ts);
    host.set_param("PMP: OS Image Parition Physical Block starts", os);
}

BadBlockMgr* MakePalm(SchemeHarness& h) { return Make(h, 0x5du); }

using Raised = std::vector<std::pair<u32, std::string>>;

}  // namespace

// ------------------------------------------------------------------ 7 partition skip

// The registry holds ID 0x55 three times, this row between the two earlier ones; selection by
// the ID gives the first, so this scheme is built by direct construction.
TEST(SevenPartition, RegistryRows) {
    SchemeHarness h(Device());
    std::vector<std::pair<std::string, std::string>> rows;
    for (int i = 0; i < BadBlockMgr::BBSchemeCount(); ++i) {
        BB_SCHEME_ROW r{};
        if (BadBlockMgr::BBSchemeRowGet(i, &r) && r.id == 0x55) rows.emplace_back(r.name, r.file);
    }
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{
                        {"Qualcomm MSM6250", "..\\BBMgr_Qualcomm6250.cpp"},
                        {"7 partition skip", "..\\BBMgr_7_Patition_Skip.cpp"},
                        {"Qualcomm MSM6250", "..\\BBMgr_Qualcomm6550.cpp"}}));
    BadBlockMgr* m = h.construct_by_id(0x55);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(dynamic_cast<BBMgr_7Partition_Skip*>(m), nullptr);
}

// No bad blocks: 11-15, 19-23, 43, 63, 1467-1471, 1649-1663 and 4046-4095 out of the
// selection (ascending, one commit). Then bad blocks at partition starts, in padding and in
// runs, 50 in the last partition: each data block on the good block of its partition.
TEST(SevenPartition, SelectionAndLayouts) {
    TraceHost th;
    SchemeHarness ht(Device());
    BadBlockMgr* t = MakeTraced(ht, th, BBMgr_7Partition_Skip::Construct);
    t->NewDevicesNotify();
    EXPECT_FALSE(t->BadBlocksReadNotify());
    std::vector<u32> pad;
    for (const std::set<u32>& r : {Blocks(11, 15), Blocks(19, 23), Blocks(43, 43), Blocks(63, 63),
                                   Blocks(1467, 1471), Blocks(1649, 1663), Blocks(4046, 4095)})
        pad.insert(pad.end(), r.begin(), r.end());
    EXPECT_EQ(th.trace, DeselectTrace(pad));
    EXPECT_EQ(PaddingBlocks(kSeven), pad);
    const u32* limit = static_cast<BBMgr_7Partition_Skip*>(t)->m_part_limit;
    EXPECT_EQ(std::vector<u32>(limit, limit + 7),
              (std::vector<u32>{11, 19, 43, 63, 1467, 1649, 4046}));
    t->DeleteObj();

    std::vector<std::set<u32>> bad = {
        {}, {16, 24, 64, 1472, 1664}, {11, 12, 43, 1470, 4090}, Blocks(100, 104)};
    for (u32 b : Blocks(1700, 1749)) bad[3].insert(b);
    SchemeHarness h(Device());
    h.set_random_image(11, 4096);
    SetBad(h, bad);
    BadBlockMgr* m = MakeSeven(h);
    EXPECT_EQ(m->NumBlocksProgGet(), 4096u);
    ASSERT_FALSE(h.power_up());
    h.program();
    ExpectZoneLayout(h, kSeven, bad);
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_TRUE(h.host().miscompares().empty());
    EXPECT_EQ(harness::DestroyLines(h), (std::vector<std::string>{"BadBlockMgr: dtor"}));
}

// Partition 3 (24-43) with one bad block at 30 on socket 0: logical 42 on 43. With a second,
// 42 reaches 44: the socket fails with data 0, and error 40 follows only when refused.
TEST(SevenPartition, OverflowAtTranslation) {
    struct Case {
        std::set<u32> bad;
        bool accept;
        u32 to;
        Raised errors;
    } cases[] = {{{30}, true, 43, {}},
                 {{30, 31}, true, BB_NO_BLOCK, {}},
                 {{30, 31}, false, BB_NO_BLOCK, {{40, "too many bad block"}}}};
    for (const Case& c : cases) {
        SchemeHarness h(Device());
        SetBad(h, {c.bad});
        BadBlockMgr* m = MakeSeven(h);
        ASSERT_FALSE(h.power_up());
        h.host().set_miscompare_answer(c.accept);
        h.host().clear_event_log();
        u32 phys[4];
        h.host().call([&] { m->BlockNumTranslate(42, phys); });
        EXPECT_EQ(phys[0], c.to);
        EXPECT_EQ(phys[1], 42u);
        const bool fails = c.to == BB_NO_BLOCK;
        EXPECT_EQ(h.host().event_log(),
                  fails ? std::vector<std::string>{"translated error blk = 42, skt = 0 \n"}
                        : std::vector<std::string>{});
        const std::vector<std::pair<unsigned, unsigned>> reports(fails ? 1 : 0, {1, 0});
        EXPECT_EQ(Reports(h.host()), reports);
        EXPECT_EQ(Errors(h.host()), c.errors);
    }
}

// A padding block asked for directly: the padding line once for each socket, the block left
// as it is, no error. Block 0 bad: the framework's line, then the scheme's with data 0.
TEST(SevenPartition, PaddingAndBlockZero) {
    SchemeHarness h(Device());
    SetBad(h, {{0}});
    BadBlockMgr* m = MakeSeven(h);
    h.host().clear_event_log();
    ASSERT_FALSE(h.power_up());
    ExpectBlockZeroLines(h);
    h.host().clear_event_log();
    u32 phys[4];
    h.host().call([&] { m->BlockNumTranslate(43, phys); });
    for (u32 p : phys) EXPECT_EQ(p, 43u);
    EXPECT_EQ(h.host().event_log(),
              std::vector<std::string>(
                  4, "A bad block (unused) padding sector is being translated. 43 \n"));
    EXPECT_TRUE(h.host().errors().empty());
}

TEST(SevenPartition, DeviceTooSmall) {
    for (u32 n : {1714u, 1715u}) {
        SchemeHarness h(Device(n));
        BadBlockMgr* m = MakeSeven(h);
        const Raised want =
            n < 1715 ? Raised{{552, "Zone layout needs 1715 blocks, device has 1714"}} : Raised{};
        EXPECT_EQ(Errors(h.host()), want);
        EXPECT_EQ(m->NumBlocksProgGet(), n < 1715 ? 0u : n);
    }
}

// ------------------------------------------------------------------ Palm MultiPartition

// Settings 2, 3, 10, 40 on 64 blocks with 8 allowed: blocks 8-9 and 37-39 out of the selection
// (ascending, one commit), 61 logical blocks; logical 5 with bad block 3 on 6, logical 10 on
// 10 unless block 10 is bad; the debug and destructor lines.
TEST(PalmMP, SettingsSelectionAndLayout) {
    TraceHost th;
    SchemeHarness ht(Device(64, 8));
    SetPalm(th, 2, 3, 10, 40);
    ht.plat().clear_debug();
    BadBlockMgr* t = MakeTraced(ht, th, BBMgr_PalmMP::Construct);
    EXPECT_EQ(th.trace, DeselectTrace({8, 9, 37, 38, 39}));
    std::vector<std::string> debug;
    for (const std::string& l : ht.plat().lines())
        if (l.compare(0, 8, "BBMgr_Pa") == 0 || l.compare(0, 8, "BCPMAXBB") == 0)
            debug.push_back(l);
    EXPECT_EQ(debug,
              (std::vector<std::string>{"BBMgr_PalmMP: contruct", "BBMgr_PalmMP::Initialize ()",
                                        "BCPMAXBB=#2, TPMAXBB=#3,TPBS=#10,OPBS=#40"}));
    EXPECT_TRUE(th.errors().empty());
    t->DeleteObj();

    const std::vector<std::set<u32>> bad = {{3}, {10}, {9, 10, 11, 12, 45}, {41, 42, 63}};
    SchemeHarness h(Device(64, 8));
    h.set_random_image(13, 64);
    SetPalm(h.host(), 2, 3, 10, 40);
    SetBad(h, bad);
    BadBlockMgr* m = MakePalm(h);
    EXPECT_EQ(m->NumBlocksProgGet(), 61u);
    EXPECT_EQ(m->NumBlocksReadGet(), 61u);
    ASSERT_FALSE(h.power_up());
    EXPECT_TRUE(h.host().miscompares().empty());
    h.program();
    EXPECT_EQ(h.translation()[5][0], 6u);
    EXPECT_EQ(h.translation()[10][0], 10u);
    EXPECT_EQ(h.translation()[10][1], 11u);
    ExpectZoneLayout(h, {{0, 9, 8}, {10, 39, 27}, {40, 63, 24}}, bad);
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(harness::DestroyLines(h),
              (std::vector<std::string>{"BBMgr_PalmMP: dtor", "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
}

// Missing and inconsistent settings each raise their 553 in order; the scheme is then refused:
// nothing deselected, no blocks to walk, every active socket failed after the scan.
TEST(PalmMP, RefusedSettings) {
    struct Case {
        const char* what;
        std::vector<u32> values;           // boot, tokens, tokens start, OS start
        std::vector<const char*> missing;  // settings left out
        std::vector<std::string> errors;
    } cases[] = {
        {"boot max above tokens start",
         {11, 3, 10, 40},
         {},
         {"ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock"}},
        {"tokens max fills the partition",
         {2, 30, 10, 40},
         {},
         {"ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"}},
        {"both",
         {11, 30, 10, 40},
         {},
         {"ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock",
          "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"}},
        {"OS below tokens",
         {2, 3, 40, 10},
         {},
         {"ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock"}},
        {"OS past the device",
         {2, 3, 10, 65},
         {},
         {"Invalid setting for \"PMP: OS Image Parition Physical Block starts\""}},
        {"one missing",
         {2, 3, 10, 40},
         {"PMP: Tokens Parition MaxBB"},
         {"Missed Special Feature 'PMP: Tokens Parition MaxBB'"}},
        {"all missing",
         {2, 3, 10, 40},
         {"PMP: BootCode Parition MaxBB", "PMP: Tokens Parition MaxBB",
          "PMP: Tokens Parition Physical Block starts",
          "PMP: OS Image Parition Physical Block starts"},
         {"Missed Special Feature 'PMP: BootCode Parition MaxBB'",
          "Missed Special Feature 'PMP: Tokens Parition MaxBB'",
          "Missed PMP: Tokens Parition Physical Block starts'",
          "Missed PMP: OS Image Parition Physical Block starts'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(Device(64, 8));
        SetPalm(h.host(), c.values[0], c.values[1], c.values[2], c.values[3]);
        for (const char* n : c.missing) h.host().remove_param(n);
        h.plat().clear_debug();
        BadBlockMgr* m = MakePalm(h);
        Raised want;
        for (const std::string& e : c.errors) want.push_back({553, e});
        EXPECT_EQ(Errors(h.host()), want);
        for (const sim::RaisedError& e : h.host().errors()) EXPECT_EQ(e.file, kFilePalm);
        EXPECT_TRUE(h.host().block_select_changes().empty());
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        for (const std::string& l : h.plat().lines()) EXPECT_NE(l, "BBMgr_PalmMP::Initialize ()");
        h.host().clear_event_log();
        ASSERT_FALSE(h.power_up());
        EXPECT_EQ(CountLogged(h.host(), c.errors[0] + " on Skt2"), 1u);
        EXPECT_EQ(h.host().active_mask(), 0u);
    }
}

// After the scan: the boot-code and tokens reserves (a bad block at the tokens start counts
// against the tokens partition), and the OS-image partition, which holds the logical blocks
// up to 61 only with at most 8 - 3 - 2 = 3 bad blocks; at the limits every socket passes.
TEST(PalmMP, PowerUpChecks) {
    struct Case {
        std::vector<std::set<u32>> bad;
        std::vector<std::string> lines;
    } cases[] = {
        {{{3, 4, 5}, {10, 11, 12, 13}, {9, 10, 11, 12}, {41, 42, 43, 44}},
         {"There are too many bad blocks#3 in bootcode partition on DUT4 \n",
          "There are too many bad blocks#4 in tokens partition on DUT3 \n",
          "Found too many bad blocks: 4, on DUT1, max allowed is 3 \n"}},
        {{{8, 9}, {37, 38, 39}, {60, 61, 62}, {1, 20, 50}}, {}},
    };
    for (const Case& c : cases) {
        SchemeHarness h(Device(64, 8));
        h.set_random_image(17, 64);
        SetPalm(h.host(), 2, 3, 10, 40);
        SetBad(h, c.bad);
        MakePalm(h);
        h.host().clear_event_log();
        ASSERT_FALSE(h.power_up());
        EXPECT_EQ(SchemeLines(h.host()), c.lines);
        for (const auto& r : Reports(h.host())) EXPECT_EQ(r.second, 1u);
        EXPECT_EQ(h.host().miscompares().size(), c.lines.size());
        h.program();
        EXPECT_TRUE(h.host().errors().empty());
        harness::ExpectPlacementSound(h);
        for (unsigned s = 0; s < 4; ++s) EXPECT_TRUE(h.device(s).unplaced.empty()) << s;
    }
}

// A reserve block asked for directly: the highest block good in every socket, on all four;
// none and error 553 when that lies in the programmed range (below 61).
TEST(PalmMP, ReserveTranslation) {
    struct Case {
        std::vector<std::set<u32>> bad;
        u32 to;
    } cases[] = {
        {{}, 63}, {{{}, {}, {63}}, 62}, {{{63}, {62}}, 61}, {{{63}, {62}, {61}}, BB_NO_BLOCK}};
    for (const Case& c : cases) {
        SchemeHarness h(Device(64, 8));
        SetPalm(h.host(), 2, 3, 10, 40);
        SetBad(h, c.bad);
        BadBlockMgr* m = MakePalm(h);
        ASSERT_FALSE(h.power_up());
        for (u32 l : {8u, 39u}) {
            h.host().clear_errors();
            u32 phys[4];
            h.host().call([&] { m->BlockNumTranslate(l, phys); });
            for (u32 p : phys) EXPECT_EQ(p, c.to) << l;
            const Raised want =
                c.to == BB_NO_BLOCK
                    ? Raised{{553, "Too many BadBlocks ERROR: Please use another chip to load!"}}
                    : Raised{};
            EXPECT_EQ(Errors(h.host()), want);
        }
    }
}

// A socket over the boot-code reserve whose failure the host refuses stays in the job: its
// block pushed past the partition gets no block (not the tokens partition's first block) and
// error 40; the other sockets are placed as usual.
TEST(PalmMP, OverReserveSocketGetsNoBlock) {
    SchemeHarness h(Device(64, 8));
    SetPalm(h.host(), 2, 3, 10, 40);
    SetBad(h, {{3, 4, 5}});
    BadBlockMgr* m = MakePalm(h);
    h.host().set_miscompare_answer(false);
    EXPECT_TRUE(h.power_up());
    u32 phys[4];
    h.host().call([&] { m->BlockNumTranslate(7, phys); });
    EXPECT_EQ(phys[0], BB_NO_BLOCK);
    EXPECT_EQ(phys[1], 7u);
    ASSERT_EQ(Errors(h.host()), (Raised{{40, ""}}));
    EXPECT_FALSE(h.host().errors()[0].has_text);
}
