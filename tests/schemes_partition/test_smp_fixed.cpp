// "Skip Partitions with FixStartBlk": its settings, the gap deselection with its commits, the
// per-partition skip map, the bad first blocks and the fixed partitions that fail a socket,
// and the layouts it refuses.
#include <gtest/gtest.h>

#include "BBMgr_SMP_FixedStart.h"
#include "PartitionTestUtil.h"

using namespace parttest;
using harness::SchemeHarness;

namespace {

const char* const kFile = "..\\BBMgr_SMP_FixedStart.cpp";

// The partitions with their Fixed settings (unused partitions: all 0xFFFFFFFF, Fixed 0).
void SetSmp(sim::SimHost& host, const std::vector<Part>& parts,
            const std::vector<u32>& fixed = {}, u32 fixStart = 1) {
    SetPartitions(host, "SMP", parts);
    for (unsigned n = 0; n < 16; ++n)
        host.set_param("SMP Partition " + std::to_string(n + 1) + " Fixed",
                       n < fixed.size() ? fixed[n] : 0);
    host.set_param("Fix Partition Start Block", fixStart);
}

BBMgr_SMP_Fixed* Make(SchemeHarness& h, const std::vector<Part>& parts,
                      const std::vector<u32>& fixed = {}, u32 fixStart = 1) {
    SetSmp(h.host(), parts, fixed, fixStart);
    BadBlockMgr* m = h.construct_by_id(0x75);
    EXPECT_NE(m, nullptr);
    h.initialize();
    return static_cast<BBMgr_SMP_Fixed*>(m);
}

}  // namespace

TEST(SmpFixed, RowSettingsAndDestructorChain) {
    SchemeHarness h(Small());
    BBMgr_SMP_Fixed* m = Make(h, {{1, 50, 40}}, {}, 7);
    EXPECT_TRUE(Logged(h.host(), "Bad blocking scheme = Skip Partitions with FixStartBlk"));
    EXPECT_TRUE(h.host().errors().empty());
    EXPECT_EQ(m->m_bFixStart, 7u);
    EXPECT_NE(h.plat().text().find("m_bFixStart = 7"), std::string::npos);
    std::vector<std::string> want;
    for (int n = 1; n <= 16; ++n)
        for (const char* f : {"Start", "End", "Length", "Fixed"})
            want.push_back("SMP Partition " + std::to_string(n) + " " + f);
    want.push_back("Fix Partition Start Block");
    std::vector<std::string> got;
    for (const std::string& n : h.host().params_asked())
        if (n.compare(0, 4, "SMP ") == 0 || n == "Fix Partition Start Block") got.push_back(n);
    EXPECT_EQ(got, want);
    EXPECT_EQ(m->NumBlocksProgGet(), 256u);
    EXPECT_TRUE(m->HasSpecialBBmark());
    const u16* r = m->GetSpecialBBmark();
    EXPECT_EQ(std::vector<u16>(r, r + 7), (std::vector<u16>{3, 0, 0, 0, 0, 3, 15}));
    EXPECT_EQ(DestroyLines(h), (std::vector<std::string>{"BBMgr_SMP_Fixed: dtor",
                                                         "BBMgr_Qualcomm: dtor",
                                                         "BBMgr_Skip: dtor",
                                                         "BadBlockMgr: dtor"}));
    EXPECT_EQ(h.host().live_blocks(), 0u) << h.host().leak_report();
}

// The gap deselection with a commit after each of the 16 slots, traced call by call.
TEST(SmpFixed, GapDeselectionTraced) {
    SchemeHarness h(Small(64));
    TraceHost th;
    th.attach_fpga(&h.rig.regs);
    SetSmp(th, {{2, 11, 5}, {12, 31, 20}, {40, 59, 10}});
    BB_SCHEME_PARAMS p = h.params();
    p.flashapi_p = &th;
    BadBlockMgr* m = BBMgr_SMP_Fixed::Construct(&p);
    ASSERT_NE(m, nullptr);
    m->Initialize();
    EXPECT_TRUE(th.errors().empty());
    std::vector<SelCall> want;
    for (int n = 16; n >= 5; --n) want.push_back(Commit());
    OutDown(want, 63, 50);  // slot 4 (unused): the device end down to partition 3's data end
    want.push_back(Commit());
    OutDown(want, 39, 32);  // slot 3
    want.push_back(Commit());
    OutDown(want, 11, 7);  // slot 2
    want.push_back(Commit());
    OutDown(want, 1, 0);  // slot 1
    want.push_back(Commit());
    EXPECT_EQ(th.trace, want);
    EXPECT_EQ(th.commits(), 16u);
    const BBMgr_SMP_Fixed* s = static_cast<BBMgr_SMP_Fixed*>(m);
    EXPECT_EQ(s->m_PartGap[3], 14u);
    EXPECT_EQ(s->m_PartGap[2], 8u);
    EXPECT_EQ(s->m_PartGap[1], 5u);
    EXPECT_EQ(s->m_PartGap[0], 2u);
    m->DeleteObj();
    EXPECT_EQ(th.live_blocks(), 0u) << th.leak_report();
}

// Several partitions with bad blocks at starts (allowed by "Fix Partition Start Block" 1),
// ends and in runs, on four sockets; one socket over a reserve.
TEST(SmpFixed, LayoutOnFourSockets) {
    SchemeHarness h(Small());
    const std::vector<Part> parts = {{1, 60, 50}, {61, 120, 55}, {121, 255, 100}};
    const std::vector<std::set<u32>> bad = {{1, 60, 61, 120, 121, 255},
                                            {30, 31, 32, 33, 34, 35},
                                            {62, 63, 64, 65, 66},
                                            {100, 101, 102, 103, 104, 105, 200}};
    SetBad(h, bad);
    BBMgr_SMP_Fixed* m = Make(h, parts);
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(ReportMasks(h.host()), std::vector<unsigned>{8u});
    EXPECT_EQ(h.host().event_log().back(), "Not enough blocks in partition 1 on DUT1 \n");
    EXPECT_EQ(m->m_PartBadCount[0][0], 2u);
    EXPECT_EQ(m->m_PartBadCount[2][1], 5u);
    h.program();
    ExpectLayout(h, parts, bad);
    EXPECT_TRUE(h.host().errors().empty());
}

// "Fix Partition Start Block" 0 and the Start of partition 3 bad on socket 1: the start-block
// line with 2 and 3, the block is not counted, and the partition's map starts at Start + 1.
// With 1 the same block counts against the reserve and is skipped, without a line.
TEST(SmpFixed, BadFirstBlock) {
    for (u32 fixStart : {0u, 1u}) {
        SchemeHarness h(Small());
        const std::vector<Part> parts = {{1, 50, 45}, {51, 100, 45}, {101, 150, 45}};
        const std::vector<std::set<u32>> bad = {{}, {101, 120}};
        SetBad(h, bad);
        BBMgr_SMP_Fixed* m = Make(h, parts, {}, fixStart);
        EXPECT_FALSE(h.power_up());
        if (fixStart == 0) {
            EXPECT_EQ(h.host().event_log().back(), "Partition Start Block 2 is bad on DUT3 \n");
            EXPECT_EQ(ReportMasks(h.host()), std::vector<unsigned>{2u});
            EXPECT_EQ(m->m_PartBadCount[1][2], 1u);
        } else {
            EXPECT_TRUE(h.host().miscompares().empty());
            EXPECT_EQ(m->m_PartBadCount[1][2], 2u);
        }
        u32 phys[4];
        m->BlockNumTranslate(101, phys);
        EXPECT_EQ(phys[1], 102u);
        m->BlockNumTranslate(119, phys);
        EXPECT_EQ(phys[1], 121u);
        // Bad first blocks of other partitions or sockets are not there: no other line.
        for (const std::string& l : h.host().event_log())
            EXPECT_EQ(l.find("Fixed Partition"), std::string::npos);
    }
}

// A fixed partition with two bad blocks: two lines and two reports for the socket, and the
// reserve rule sees a count of 0 (no reserve needed); its first block bad with "Fix
// Partition Start Block" 0: only the start-block line for that block.
TEST(SmpFixed, FixedPartition) {
    SchemeHarness h(Small());
    const std::vector<Part> parts = {{1, 50, 50}, {51, 100, 40}, {101, 150, 50}};
    const std::vector<std::set<u32>> bad = {{10, 20}, {}, {101, 102}};
    SetBad(h, bad);
    BBMgr_SMP_Fixed* m = Make(h, parts, {1, 0, 1}, 0);
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(ReportMasks(h.host()), (std::vector<unsigned>{1u, 1u, 4u, 4u}));
    const std::vector<std::string>& log = h.host().event_log();
    const std::vector<std::string> tail(log.end() - 4, log.end());
    EXPECT_EQ(tail, (std::vector<std::string>{"Fixed Partition 0 has bad on DUT4 \n",
                                              "Fixed Partition 0 has bad on DUT4 \n",
                                              "Partition Start Block 2 is bad on DUT2 \n",
                                              "Fixed Partition 2 has bad on DUT2 \n"}));
    EXPECT_EQ(m->m_PartBadCount[0][0], 0u);
    EXPECT_EQ(m->m_PartBadCount[2][2], 0u);
}

// The same fixed partition without a reserve: the two bad blocks do not count, so the reserve
// rule passes and only the two "Fixed Partition" reports fail the socket. A host refusing
// them keeps the socket in the job, and the data that no longer fits gets no block instead
// of going past End.
TEST(SmpFixed, RefusedFailureNeverWritesPastThePartition) {
    SchemeHarness h(Small());
    h.host().set_miscompare_answer(false);
    const std::vector<Part> parts = {{1, 30, 30}, {31, 60, 20}};
    const std::vector<std::set<u32>> bad = {{10, 20}};
    SetBad(h, bad);
    BBMgr_SMP_Fixed* m = Make(h, parts, {1});
    EXPECT_FALSE(h.power_up());
    EXPECT_EQ(ReportMasks(h.host()), (std::vector<unsigned>{1u, 1u}));
    EXPECT_EQ(m->m_PartBadCount[0][0], 0u);
    h.program();
    EXPECT_EQ(h.active_at_program(), 0xFu);
    EXPECT_EQ(h.device(0).unplaced, (std::vector<u32>{29, 30}));
    ExpectLayout(h, parts, bad);
    for (u32 b : WrittenBlocks(h, 0)) EXPECT_TRUE(b <= 30 || (b >= 31 && b <= 50)) << b;
}

// Layouts that would make the gap deselection wrap, run outside the device or take data
// ranges out of the job, and layouts with data outside their partitions: refused, the
// selection unchanged, nothing programmed, every active socket failed at power-up.
TEST(SmpFixed, RefusedLayouts) {
    const std::string inv = "Invalid setting for \"SMP Partition ";
    const RefusedCase cases[] = {
        {"hole", {{1, 50, 40}, {UNUSED, UNUSED, UNUSED}, {100, 149, 40}}, {inv + "2 Start\""}},
        {"first slot unused", {{UNUSED, UNUSED, UNUSED}, {1, 50, 40}}, {inv + "1 Start\""}},
        {"out of order", {{100, 149, 40}, {1, 50, 40}}, {inv + "2 Start\""}},
        {"overlap", {{1, 50, 40}, {50, 99, 40}}, {inv + "2 Start\""}},
        {"length beyond the partition", {{1, 50, 51}}, {inv + "1 Length\""}},
        {"start beyond the device", {{300, 310, 5}}, {"Partition End Address exceeds device size.",
                                                      inv + "1 Start\"", inv + "1 Length\""}},
        {"data beyond the device", {{200, 255, 57}}, {inv + "1 Length\""}},
        {"end on the device end", {{1, 256, 40}}, {"Partition End Address exceeds device size."}},
        {"end below start", {{10, 5, 0}}, {inv + "1 End\""}},
    };
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        SchemeHarness h(Small());
        BBMgr_SMP_Fixed* m = Make(h, c.parts);
        EXPECT_EQ(ErrorTexts(h.host()), c.errors);
        for (const sim::RaisedError& e : h.host().errors()) {
            EXPECT_EQ(e.code, 553u);
            EXPECT_EQ(e.file, kFile);
        }
        EXPECT_TRUE(h.host().block_select_changes().empty());
        EXPECT_EQ(h.host().commits(), 0u);
        EXPECT_EQ(m->NumBlocksProgGet(), 0u);
        EXPECT_FALSE(h.power_up());
        EXPECT_EQ(ReportMasks(h.host()), (std::vector<unsigned>{1u, 2u, 4u, 8u}));
        EXPECT_TRUE(Logged(h.host(), c.errors[0] + " on Skt3"));
    }
}

// A missing "Fix Partition Start Block" refuses the scheme like a missing partition setting.
TEST(SmpFixed, MissingFixStartSetting) {
    SchemeHarness h(Small());
    SetSmp(h.host(), {{1, 50, 40}});
    h.host().remove_param("Fix Partition Start Block");
    BadBlockMgr* m = h.construct_by_id(0x75);
    h.initialize();
    EXPECT_EQ(ErrorTexts(h.host()),
              std::vector<std::string>{"Missing parameter: Fix Partition Start Block"});
    EXPECT_EQ(m->NumBlocksProgGet(), 0u);
    EXPECT_EQ(h.host().commits(), 0u);
    EXPECT_EQ(h.plat().text().find("m_bFixStart"), std::string::npos);
}
