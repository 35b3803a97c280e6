// "Generic Multiple Partition" and its two subclasses: settings, selection, the per-partition
// skip map on several sockets, the reserve rule and its socket failures, refused layouts,
// the special mark records, memory and destruction.
#include <gtest/gtest.h>

#include "BBMgr_GenericMPF.h"
#include "PartitionTestUtil.h"

using namespace parttest;
using harness::SchemeHarness;

namespace {

const char* const kFile = "..\\BBMgr_GenericMPF.cpp";

// Sets the partitions, constructs the scheme by its ID and initializes it.
BBMgr_GenericMPF* Make(SchemeHarness& h, const std::vector<Part>& parts, u32 id = 0x74) {
    SetPartitions(h.host(), "QMP", parts);
    BadBlockMgr* m = h.construct_by_id(id);
    EXPECT_NE(m, nullptr);
    h.initialize();
    return static_cast<BBMgr_GenericMPF*>(m);
}

}  // namespace

// ------------------------------------------------------------------ rows and construction

TEST(GenericMPF, RowsClassesAndDestructorChains) {
    struct Case {
        u32 id;
        const char* name;
    } cases[] = {{0x74, "Generic Multiple Partition"}, {0x72, "X-Loader Skip"}, {0x81, "NFC MPF"}};
    for (const Case& c : cases) {
        SchemeHarness h(Small());
        BBMgr_GenericMPF* m = Make(h, {{1, 50, 40}}, c.id);
        ASSERT_NE(m, nullptr);
        EXPECT_TRUE(Logged(h.host(), std::string("Bad blocking scheme = ") + c.name));
        EXPECT_EQ(m->GetBadBlockMarkOffset(), 0u);
        EXPECT_EQ(dynamic_cast<BBMgr_XLoader_Skip*>(m) != nullptr, c.id == 0x72);
        EXPECT_EQ(dynamic_cast<BBMgr_NFC_ECC_Multiple_Parition*>(m) != nullptr, c.id == 0x81);
        EXPECT_EQ(DestroyLines(h), (std::vector<std::string>{"BBMgr_GenericMPF: dtor",
                                                             "BBMgr_Qualcomm: dtor",
                                                             "BBMgr_Skip: dtor",
                                                             "BadBlockMgr: dtor"}))
            << c.name;
        EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
        EXPECT_TRUE(h.host().errors().empty());
    }
}

// All 48 settings are read, partition by partition, also for unused partitions.
TEST(GenericMPF, ReadsAll48Settings) {
    SchemeHarness h(Small());
    Make(h, {{1, 50, 40}});
    std::vector<std::string> want;
    for (int n = 1; n <= 16; ++n)
        for (const char* f : {"Start", "End", "Length"})
            want.push_back("QMP Partition " + std::to_string(n) + " " + f);
    std::vector<std::string> got;
    for (const std::string& n : h.host().params_asked())
        if (n.compare(0, 4, "QMP ") == 0) got.push_back(n);
    EXPECT_EQ(got, want);
    EXPECT_TRUE(h.host().errors().empty());
}

// ------------------------------------------------------------------ selection

// Every block out, ascending, then each used partition's data range in; no commit.
TEST(GenericMPF, SelectionSequence) {
    SchemeHarness h(Small(64));
    TraceHost th;
    th.attach_fpga(&h.rig.regs);
    SetPartitions(th, "QMP", {{2, 11, 5}, {UNUSED, UNUSED, UNUSED}, {40, 63, 20}, {20, 29, 0}});
    BB_SCHEME_PARAMS p = h.params();
    p.flashapi_p = &th;
    BadBlockMgr* m = BBMgr_GenericMPF::Construct(&p);
    ASSERT_NE(m, nullptr);
    m->Initialize();
    std::vector<SelCall> want;
    Range(want, 0, 64, false);
    Range(want, 2, 5, true);
    Range(want, 40, 20, true);
    EXPECT_EQ(th.trace, want);
    EXPECT_EQ(th.commits(), 0u);
    EXPECT_TRUE(th.errors().empty());
    m->DeleteObj();
    EXPECT_EQ(th.live_blocks(), 0u) << th.leak_report();
}

// ------------------------------------------------------------------ the map

// No bad blocks: every selected logical block on itself; the reserves and the blocks outside
// the partitions are out of the selection and get nothing.
TEST(GenericMPF, NoBadBlocks) {
    SchemeHarness h(Small());
    const std::vector<Part> parts = {{1, 30, 25}, {31, 100, 70}, {150, 255, 50}};
    BBMgr_GenericMPF* m = Make(h, parts);
    EXPECT_EQ(m->NumBlocksProgGet(), 256u);
    EXPECT_EQ(m->NumBlocksReadGet(), 256u);
    EXPECT_FALSE(h.power_up());
    h.program();
    ExpectLayout(h, parts, {});
    for (const Part& p : parts)
        for (u32 t = 0; t < p.length; ++t) EXPECT_EQ(h.translation()[p.start + t][2], p.start + t);
    EXPECT_TRUE(h.host().miscompares().empty());
    EXPECT_TRUE(h.host().errors().empty());
}

// The worked example: Start 100, End 199, Length 90, bad blocks 105 and 150 on socket 0.
TEST(GenericMPF, WorkedExample) {
    SchemeHarness h(Small());
    const std::vector<Part> parts = {{100, 199, 90}};
    SetBad(h, {{105, 150}});
    BBMgr_GenericMPF* m = Make(h, parts);
    EXPECT_FALSE(h.power_up());
    u32 phys[4];
    struct Range {
        u32 first, last, to;
    } ranges[] = {{100, 104, 100}, {105, 148, 106}, {149, 189, 151}};
    for (const Range& r : ranges)
        for (u32 l = r.first; l <= r.last; ++l) {
            m->BlockNumTranslate(l, phys);
            EXPECT_EQ(phys[0], r.to + (l - r.first)) << l;
            EXPECT_EQ(phys[1], l);
        }
    EXPECT_EQ(m->m_PartBadCount[0][0], 2u);
    EXPECT_EQ(m->m_PartSize[0], 100u);
    h.program();
    ExpectLayout(h, parts, {{105, 150}});
    EXPECT_TRUE(h.host().miscompares().empty());
}

// The reserve of 10 holds up to ten bad blocks in 100..199; the eleventh fails socket 0 with
// the line for partition index 0 and DUT number 4, the other sockets go on.
TEST(GenericMPF, ReserveRule) {
    for (u32 count : {10u, 11u}) {
        SchemeHarness h(Small());
        std::set<u32> bad;
        for (u32 i = 0; i < count; ++i) bad.insert(100 + 9 * i);
        SetBad(h, {bad, {}, {150}});
        Make(h, {{100, 199, 90}});
        EXPECT_FALSE(h.power_up());
        if (count == 10) {
            EXPECT_TRUE(h.host().miscompares().empty());
        } else {
            EXPECT_EQ(ReportMasks(h.host()), std::vector<unsigned>{1u});
            EXPECT_EQ(h.host().event_log().back(), "Not enough blocks in partition 0 on DUT4 \n");
            EXPECT_TRUE(h.host().socket_failed(0));
        }
        h.program();
        ExpectLayout(h, {{100, 199, 90}}, {bad, {}, {150}});
        EXPECT_TRUE(h.host().errors().empty());
    }
}

// Several partitions, bad blocks at partition starts, at partition ends and in runs, on
// different sockets; two sockets fail partitions of their own; an unused partition between.
TEST(GenericMPF, SeveralPartitionsOnFourSockets) {
    SchemeHarness h(Small());
    const std::vector<Part> parts = {{1, 40, 30},
                                     {41, 80, 40},
                                     {UNUSED, UNUSED, UNUSED},
                                     {81, 150, 60},
                                     {151, 255, 90}};
    const std::vector<std::set<u32>> bad = {
        {1, 40, 81, 82, 150, 151, 255},            // starts and ends: all fit
        {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},  // a run, more than partition 1's reserve
        {41},                                      // partition 2 has no reserve
        {90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 200, 201, 202}};
    SetBad(h, bad);
    BBMgr_GenericMPF* m = Make(h, parts);
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(ReportMasks(h.host()), (std::vector<unsigned>{2u, 4u}));
    EXPECT_TRUE(Logged(h.host(), "Not enough blocks in partition 0 on DUT3 \n"));
    EXPECT_TRUE(Logged(h.host(), "Not enough blocks in partition 1 on DUT2 \n"));
    EXPECT_EQ(m->m_PartBadCount[0][0], 2u);
    EXPECT_EQ(m->m_PartBadCount[0][1], 0u);
    EXPECT_EQ(m->m_PartBadCount[0][3], 3u);
    EXPECT_EQ(m->m_PartBadCount[0][4], 2u);
    EXPECT_EQ(m->m_PartBadCount[3][3], 10u);
    EXPECT_EQ(m->m_PartBadCount[0][2], 0u);
    h.program();
    EXPECT_EQ(h.active_at_program(), 0x9u);
    ExpectLayout(h, parts, bad);
    EXPECT_TRUE(h.host().errors().empty());
}

// Bad blocks outside every partition neither count nor move anything; a bad Start moves the
// first data block to Start + 1.
TEST(GenericMPF, BadBlocksOutsideAndAtStart) {
    SchemeHarness h(Small());
    const std::vector<Part> parts = {{10, 59, 45}, {100, 149, 50}};
    const std::vector<std::set<u32>> bad = {{5, 60, 61, 99, 200}, {10}};
    SetBad(h, bad);
    BBMgr_GenericMPF* m = Make(h, parts);
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(m->m_PartBadCount[0][0], 0u);
    EXPECT_EQ(m->m_PartBadCount[0][1], 0u);
    u32 phys[4];
    m->BlockNumTranslate(10, phys);
    EXPECT_EQ(phys[0], 10u);
    EXPECT_EQ(phys[1], 11u);
    m->BlockNumTranslate(100, phys);
    EXPECT_EQ(phys[0], 100u);
    // Blocks outside the partitions have no block on any socket.
    for (u32 l : {0u, 60u, 99u, 150u, 255u}) {
        m->BlockNumTranslate(l, phys);
        for (int s = 0; s < 4; ++s) EXPECT_EQ(phys[s], BB_NO_BLOCK) << l;
    }
    h.program();
    ExpectLayout(h, parts, bad);
}

// A host that refuses the socket failure: the family goes on (the notification still answers
// false) and the socket stays in the job, but the partition's data never goes past its End:
// the blocks it cannot place get no block.
TEST(GenericMPF, RefusedFailureNeverWritesPastThePartition) {
    SchemeHarness h(Small());
    h.host().set_miscompare_answer(false);
    const std::vector<Part> parts = {{1, 20, 18}, {21, 40, 20}};
    const std::vector<std::set<u32>> bad = {{3, 4, 5, 6}, {}, {30}};
    SetBad(h, bad);
    BBMgr_GenericMPF* m = Make(h, parts);
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(ReportMasks(h.host()), (std::vector<unsigned>{1u, 4u}));
    EXPECT_EQ(h.host().active_mask(), 0xFu);
    u32 phys[4];
    m->BlockNumTranslate(16, phys);
    EXPECT_EQ(phys[0], 20u);
    for (u32 l : {17u, 18u}) {
        m->BlockNumTranslate(l, phys);
        EXPECT_EQ(phys[0], BB_NO_BLOCK) << l;
    }
    m->BlockNumTranslate(40, phys);
    EXPECT_EQ(phys[2], BB_NO_BLOCK);
    h.program();
    EXPECT_EQ(h.device(0).unplaced, (std::vector<u32>{17, 18}));
    EXPECT_EQ(h.device(2).unplaced, (std::vector<u32>{40}));
    ExpectLayout(h, parts, bad);
    for (u32 b : WrittenBlocks(h, 0)) EXPECT_LE(b, 40u);
}

// A socket failed by the framework's own checks: with the host refusing, the notification
// answers true and that socket keeps no block of this scan (nor one of an earlier scan),
// while the other sockets are mapped as usual.
TEST(GenericMPF, FrameworkRefusalLeavesOnlyTheRefusedSocketWithoutAMap) {
    SchemeHarness h(Small(256, 3));
    BBMgr_GenericMPF* m = Make(h, {{1, 50, 40}});
    EXPECT_FALSE(h.power_up());
    u32 phys[4];
    m->BlockNumTranslate(5, phys);
    EXPECT_EQ(phys[1], 5u);
    SetBad(h, {{}, {2, 3, 4, 5}});
    h.host().set_miscompare_answer(false);
    EXPECT_TRUE(h.power_up());
    EXPECT_TRUE(Logged(h.host(), "To many bad blocks on Skt3, need:5 blocks"));
    for (u32 l : {1u, 5u, 40u}) {
        m->BlockNumTranslate(l, phys);
        for (int s = 0; s < 4; ++s) EXPECT_EQ(phys[s], s == 1 ? BB_NO_BLOCK : l) << l;
    }
    EXPECT_EQ(m->m_PartBadCount[1][0], 0u);
}

// An unused partition needs its three settings, selects nothing, counts nothing, maps
// nothing.
TEST(GenericMPF, UnusedPartitionStillNeedsItsSettings) {
    SchemeHarness h(Small());
    SetPartitions(h.host(), "QMP", {{1, 50, 40}});
    h.host().remove_param("QMP Partition 9 Length");
    ASSERT_NE(h.construct_by_id(0x74), nullptr);
    h.initialize();
    ASSERT_EQ(h.host().errors().size(), 1u);
    EXPECT_EQ(h.host().errors()[0].text, "Missing parameter: QMP Partition 9 Length");
    EXPECT_EQ(h.host().errors()[0].code, 553u);
    EXPECT_EQ(h.host().errors()[0].file, kFile);
}

// ------------------------------------------------------------------ refused layouts

// Each refused layout raises its errors, changes nothing of the selection, programs nothing
// and fails every active socket after each power-up with the first reason.
TEST(GenericMPF, RefusedLayouts) {
    const std::string inv = "Invalid setting for \"QMP Partition ";
    const RefusedCase cases[] = {
        {"end beyond the device", {{1, 50, 40}, {51, 300, 40}},
         {"Partition End Address exceeds device size."}},
        {"end on the device end", {{1, 50, 40}, {51, 256, 40}},
         {"Partition End Address exceeds device size."}},
        {"start beyond the device", {{257, 255, 0}},
         {"Partition Start Address is invalid value.", "Partition Length is invalid value."}},
        {"data beyond the device", {{200, 255, 60}}, {"Partition Length is invalid value."}},
        {"length beyond the partition", {{1, 50, 40}, {51, 60, 11}}, {inv + "2 Length\""}},
        {"end below start", {{51, 50, 0}}, {inv + "1 End\""}},
        {"overlap", {{1, 50, 40}, {100, 149, 10}, {140, 160, 10}}, {inv + "3 Start\""}},
        {"two faults", {{1, 50, 60}, {30, 40, 5}}, {inv + "1 Length\"", inv + "2 Start\""}},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(Small());
        SetBad(h, {{}, {7}});
        h.set_present(2, false);
        BBMgr_GenericMPF* m = Make(h, c.parts);
        EXPECT_EQ(ErrorTexts(h.host()), c.errors);
        for (const sim::RaisedError& e : h.host().errors()) {
            EXPECT_EQ(e.code, 553u);
            EXPECT_EQ(e.file, kFile);
        }
        EXPECT_TRUE(h.host().block_select_changes().empty());
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        EXPECT_EQ(m->NumBlocksReadGet(), 0u);
        EXPECT_FALSE(m->HasSpecialBBmark());
        ExpectRefusedJob(h, c.errors[0]);
    }
}

// Holes and partitions out of order are sound layouts for this scheme: its selection and map
// treat each partition on its own.
TEST(GenericMPF, HolesAndOrderAreAccepted) {
    SchemeHarness h(Small());
    const std::vector<Part> parts = {{UNUSED, UNUSED, UNUSED}, {200, 249, 45}, {UNUSED, UNUSED, UNUSED},
                                     {1, 50, 50}};
    const std::vector<std::set<u32>> bad = {{200, 201}, {}, {}, {}};
    SetBad(h, bad);
    Make(h, parts);
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_FALSE(h.power_up());
    h.program();
    ExpectLayout(h, parts, bad);
}

// An unused partition's End beyond the device raises the text but refuses nothing.
TEST(GenericMPF, UnusedPartitionEndBeyondTheDevice) {
    SchemeHarness h(Small());
    SetPartitions(h.host(), "QMP", {{1, 50, 40}});
    h.host().set_param("QMP Partition 4 End", 1000);
    BadBlockMgr* m = h.construct_by_id(0x74);
    h.initialize();
    EXPECT_EQ(ErrorTexts(h.host()),
              std::vector<std::string>{"Partition End Address exceeds device size."});
    EXPECT_EQ(m->NumBlocksProgGet(), 256u);
    EXPECT_FALSE(h.power_up());
    EXPECT_TRUE(h.host().miscompares().empty());
}

// A host that ends Initialize inside ErrorRaise finds the scheme refused all the same, and
// nothing leaks.
TEST(GenericMPF, RefusalWithAThrowingHost) {
    SchemeHarness h(Small());
    h.host().set_error_mode(sim::SimHost::ErrorMode::Throw);
    BBMgr_GenericMPF* m = Make(h, {{1, 50, 40}, {40, 60, 10}});
    EXPECT_EQ(h.host().errors().size(), 1u);
    EXPECT_EQ(h.host().aborted_ops(), 1u);
    EXPECT_EQ(m->NumBlocksProgGet(), 0u);
    h.power_up();
    EXPECT_EQ(ReportMasks(h.host()), (std::vector<unsigned>{1u, 2u, 4u, 8u}));
    h.destroy();
    EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
}

// ------------------------------------------------------------------ memory

TEST(GenericMPF, MapMemoryMissingRefuses) {
    SchemeHarness h(Small());
    SetPartitions(h.host(), "QMP", {{1, 50, 40}});
    BadBlockMgr* m = h.construct_by_id(0x74);
    h.host().set_memalloc_fail_at(h.host().alloc_calls() + 2);
    h.initialize();
    EXPECT_EQ(ErrorTexts(h.host()), std::vector<std::string>{"memory not available"});
    EXPECT_EQ(m->NumBlocksProgGet(), 0u);
    h.power_up();
    EXPECT_TRUE(Logged(h.host(), "memory not available on Skt2"));
    h.destroy();
    EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
}

// Without memory for the record the scheme works with the algorithm's factory-mark test.
TEST(GenericMPF, RecordMemoryMissing) {
    SchemeHarness h(Small());
    SetPartitions(h.host(), "QMP", {{1, 50, 40}});
    BadBlockMgr* m = h.construct_by_id(0x74);
    h.host().set_memalloc_fail_at(h.host().alloc_calls() + 5);
    h.initialize();
    EXPECT_EQ(ErrorTexts(h.host()), std::vector<std::string>{"memory not available"});
    EXPECT_FALSE(m->HasSpecialBBmark());
    EXPECT_EQ(m->NumBlocksProgGet(), 256u);
}

// The maps (4 x device blocks bytes each) and the record (18 bytes) are taken once; a second
// Initialize reuses them.
TEST(GenericMPF, MemoryTakenOnce) {
    SchemeHarness h(Small());
    SetPartitions(h.host(), "QMP", {{1, 50, 40}});
    BBMgr_GenericMPF* m = static_cast<BBMgr_GenericMPF*>(h.construct_by_id(0x74));
    const auto before = h.host().live_blocks();
    h.initialize();
    EXPECT_EQ(h.host().live_blocks(), before + 5);
    for (int s = 0; s < 4; ++s) EXPECT_EQ(h.host().block_size(m->m_dwBlockMap[s]), 4u * 256u);
    EXPECT_EQ(h.host().block_size(m->GetSpecialBBmark()), 18u);
    const auto calls = h.host().alloc_calls();
    h.initialize();
    EXPECT_EQ(h.host().alloc_calls(), calls);
}

// ------------------------------------------------------------------ special mark records

TEST(GenericMPF, SpecialMarkRecords) {
    struct Case {
        const char* what;
        harness::Geometry g;
        u32 id;
        bool has;
        std::vector<u16> head;  // the record up to its end code
    };
    harness::Geometry x16 = Small();
    x16.page_words = 256;
    x16.spare_words = 8;
    x16.data_width = 16;
    harness::Geometry large = Small();
    large.page_words = 2048;
    large.spare_words = 64;
    std::vector<u16> nfc8(55, 0);
    nfc8[0] = 3;
    nfc8[53] = 3;
    nfc8[54] = 15;
    const Case cases[] = {
        {"x8", Small(), 0x74, true, {3, 0, 0, 0, 0, 3, 15}},
        {"x16", x16, 0x74, true, {1, 0, 0, 0, 0, 1, 15}},
        {"x8, 2048-word pages", large, 0x74, false, {}},
        {"X-Loader x8", Small(), 0x72, true, {3, 0, 0, 0, 0, 3, 15}},
        {"NFC x8", Small(), 0x81, true, nfc8},
        {"NFC x16", x16, 0x81, true, {1, 0, 0, 0, 0, 1, 15}},
        {"NFC x8, 2048-word pages", large, 0x81, true, nfc8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(c.g);
        BBMgr_GenericMPF* m = Make(h, {{1, 50, 40}}, c.id);
        EXPECT_TRUE(h.host().errors().empty());
        EXPECT_EQ(m->HasSpecialBBmark(), c.has);
        if (!c.has) continue;
        const u16* r = m->GetSpecialBBmark();
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(std::vector<u16>(r, r + c.head.size()), c.head);
        if (c.id == 0x81) {
            // Its own 64 entries, zero after the end code; the 18-byte record of the base
            // is built and unused.
            for (u32 i = static_cast<u32>(c.head.size()); i < 64; ++i) EXPECT_EQ(r[i], 0u) << i;
            EXPECT_FALSE(h.host().is_live_block(r));
            EXPECT_EQ(h.host().block_size(m->m_SpecialBBmark_p.Codes()), 18u);
        }
    }
}

// "NFC MPF" fills the bad blocks with zeros at the first Program; the others do not.
TEST(GenericMPF, FillBadBlocksWithZeros) {
    for (u32 id : {0x74u, 0x72u, 0x81u}) {
        SchemeHarness h(Small());
        BBMgr_GenericMPF* m = Make(h, {{1, 50, 40}}, id);
        EXPECT_EQ(m->FillBadBlocksWithZeros(), id == 0x81) << id;
    }
}

// "NFC MPF" on a device of another word size: its record is refused in the constructor and
// the scheme with it.
TEST(GenericMPF, NfcRefusesOtherWordSizes) {
    harness::Geometry g = Small();
    g.data_width = 32;
    SchemeHarness h(g);
    BBMgr_GenericMPF* m = Make(h, {{1, 50, 40}}, 0x81);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ErrorTexts(h.host())[0], "device data width specified niether 16 nor 8!?");
    EXPECT_FALSE(m->HasSpecialBBmark());
    EXPECT_EQ(m->GetSpecialBBmark(), nullptr);
    EXPECT_FALSE(m->FillBadBlocksWithZeros());
    EXPECT_EQ(m->NumBlocksProgGet(), 0u);
    h.destroy();
    EXPECT_EQ(h.host().live_blocks(), 0u);
}
