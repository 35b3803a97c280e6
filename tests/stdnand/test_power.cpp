// StdNand power sequencing: supplies and pins in order, the scheme's notifications, blocks
// the scheme marks, and the mark re-check at power-down.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Rig.h"

using namespace sntest;

namespace {

RigOptions Probe() {
    RigOptions o;
    o.scheme = PROBE_SCHEME_ID;
    return o;
}

// The host calls of some kinds, in order, as "Op(a,b)".
std::vector<std::string> Calls(sim::SimHost& h, std::initializer_list<sim::HostOp> ops) {
    std::vector<std::string> v;
    for (const sim::HostCall& c : h.call_log())
        for (sim::HostOp op : ops)
            if (c.op == op)
                v.push_back(std::string(sim::host_op_name(op)) + "(" + std::to_string(c.a) + "," +
                            std::to_string(c.b) + ")");
    return v;
}

}  // namespace

// Supplies: first, third, then the second with the settle flag (the third first with
// AlgFlags bit 31); off in the order 1, 2, 3 with the settle flag on the last.
TEST(StdNandPower, SuppliesInTheDevicesOrder) {
    for (bool thirdFirst : {false, true}) {
        Rig rig;
        if (thirdFirst) rig.alg().GetDevParms()->AlgFlags = 0x80000000u;
        rig.Init();
        rig.host().clear_call_log();
        ASSERT_TRUE(rig.PowerUp());
        const auto ops = {sim::HostOp::Supply1Set, sim::HostOp::Supply2Set, sim::HostOp::Supply3Set};
        std::vector<std::string> up = Calls(rig.host(), ops);
        const std::vector<std::string> wantUp =
            thirdFirst ? std::vector<std::string>{"Supply3Set(170,0)", "Supply1Set(180,0)", "Supply2Set(800,1)"}
                       : std::vector<std::string>{"Supply1Set(180,0)", "Supply3Set(170,0)", "Supply2Set(800,1)"};
        EXPECT_EQ(up, wantUp);
        rig.host().clear_call_log();
        ASSERT_TRUE(rig.PowerDown());
        const std::vector<std::string> wantDown = {"Supply1Set(0,0)", "Supply2Set(0,0)",
                                                   "Supply3Set(0,1)"};
        EXPECT_EQ(Calls(rig.host(), ops), wantDown);
        EXPECT_FALSE(rig.prog().devices_powered());
    }
}

// Pins around the supplies: SE, 12 and 179 low before; 12 high, 179 low and the drivers on
// after (with 10 ms); at power-down 12 low and the drivers off. The adapter that keeps pin 179
// never sees it.
TEST(StdNandPower, PinsAroundTheSupplies) {
    for (bool keep179 : {false, true}) {
        Rig rig;
        if (keep179) rig.alg().GetDevParms()->AdapterNum = StdNand::ADAPTER_KEEP_PIN179;
        rig.Init();
        rig.host().clear_call_log();
        ASSERT_TRUE(rig.PowerUp());
        const auto ops = {sim::HostOp::PinSet, sim::HostOp::PinDriversEnable,
                          sim::HostOp::Supply1Set, sim::HostOp::Supply2Set,
                          sim::HostOp::Supply3Set};
        std::vector<std::string> up = Calls(rig.host(), ops);
        std::vector<std::string> want = {"PinSet(169,0)", "PinSet(12,0)"};
        if (!keep179) want.push_back("PinSet(179,0)");
        for (const char* s : {"Supply1Set(180,0)", "Supply3Set(170,0)", "Supply2Set(800,1)",
                              "PinSet(12,1)"})
            want.push_back(s);
        if (!keep179) want.push_back("PinSet(179,0)");
        want.push_back("PinDriversEnable(1,0)");
        EXPECT_EQ(up, want);
        EXPECT_NE(std::find(rig.prog().os().delays().begin(), rig.prog().os().delays().end(), 10u),
                  rig.prog().os().delays().end());
        EXPECT_TRUE(rig.Debug("StdNand::PowerUp"));
        EXPECT_TRUE(rig.Debug("StdNand::SetUpPrePowerUp"));
        EXPECT_TRUE(rig.Debug("StdNand::SetUpPostPowerUp"));
        rig.host().clear_call_log();
        ASSERT_TRUE(rig.PowerDown());
        const std::vector<std::string> down = {"PinSet(12,0)", "PinDriversEnable(0,0)",
                                               "Supply1Set(0,0)", "Supply2Set(0,0)",
                                               "Supply3Set(0,1)"};
        EXPECT_EQ(Calls(rig.host(), ops), down);
        EXPECT_TRUE(rig.Debug("StdNand::PowerDown()"));
    }
}

// The scheme's notifications at power-up and power-down, in order.
TEST(StdNandPower, SchemeNotificationOrder) {
    Rig rig(Probe());
    rig.Init();
    rig.MarkBad(2, 12);
    rig.MarkBad(0, 12);
    rig.MarkBad(1, 40);
    ASSERT_TRUE(rig.PowerUp());
    const std::vector<std::string> up = {
        "BB_InitialHandleBBMark", "GetBlocksToMarkBad", "NewDevicesNotify",
        "ReportBadBlock(0x5,12)", "ReportBadBlock(0x2,40)", "ReportBackBadBlock",
        "PostBadBlockInfo",       "BadBlocksReadNotify"};
    EXPECT_EQ(g_probe.calls, up);
    // The framework's listing follows the reports.
    EXPECT_TRUE(rig.Logged("Skt4 bad blocks= < 1> 12,"));
    g_probe.calls.clear();
    ASSERT_TRUE(rig.PowerDown());
    const std::vector<std::string> down = {"BB_InitialHandleBBMark", "CleanUpGetBlocksToMarkBad"};
    EXPECT_EQ(g_probe.calls, down);
    EXPECT_TRUE(rig.host().miscompares().empty());
    EXPECT_TRUE(rig.host().errors().empty());
    // Both tables cleared.
    for (u32 b = 0; b < 64; ++b) {
        EXPECT_EQ(rig.alg().m_PrimaryBadBlockInfo_p[b], 0);
        EXPECT_EQ(rig.alg().m_SecondaryBadBlockInfo_p[b], 0);
    }
}

// A mark that appears during the job: one event-log line per changed block and one READ
// report of the changed sockets at address 0.
TEST(StdNandPower, MarkAppearingDuringTheJobIsReported) {
    Rig rig;
    rig.Init();
    rig.MarkBad(1, 7);
    ASSERT_TRUE(rig.PowerUp());
    rig.MarkBad(2, 30);
    rig.MarkBad(0, 31);
    rig.MarkBad(2, 31);
    ASSERT_TRUE(rig.PowerDown());
    EXPECT_TRUE(rig.Logged("Inconsistent Bad Block Info: Block 30 was 0x0, now it's 0x4\n"));
    EXPECT_TRUE(rig.Logged("Inconsistent Bad Block Info: Block 31 was 0x0, now it's 0x5\n"));
    EXPECT_FALSE(rig.Logged("Inconsistent Bad Block Info: Block 7 was 0x2, now it's 0x2\n"));
    ASSERT_EQ(rig.host().miscompares().size(), 1u);
    const sim::MisCompareReport& m = rig.host().miscompares()[0];
    EXPECT_EQ(m.op, AlgorithmTypes::READ);
    EXPECT_EQ(m.mask, 0x5);
    EXPECT_EQ(m.address, 0u);
    EXPECT_EQ(m.data, 0u);
    // Supplies off all the same.
    EXPECT_FALSE(rig.prog().devices_powered());
}

// No re-check when "Check BB Marker In DataFile" is 0 or the host has a pending event; the
// tables are cleared and the supplies go off in any case.
TEST(StdNandPower, NoRecheckWhenOffOrEventPending) {
    for (int variant = 0; variant < 2; ++variant) {
        Rig rig;
        if (variant == 0) rig.host().set_param("Check BB Marker In DataFile", 0);
        rig.Init();
        ASSERT_TRUE(rig.PowerUp());
        rig.MarkBad(3, 20);
        if (variant == 1) rig.host().set_sysevt_at(rig.host().count(sim::HostOp::SysEvtChk) + 1);
        rig.host().clear_call_log();
        ASSERT_TRUE(rig.PowerDown());
        EXPECT_TRUE(rig.host().calls_of(sim::HostOp::BBScanGate).empty()) << variant;
        EXPECT_TRUE(rig.host().miscompares().empty());
        EXPECT_FALSE(rig.prog().devices_powered());
        for (u32 b = 0; b < 64; ++b) EXPECT_EQ(rig.alg().m_SecondaryBadBlockInfo_p[b], 0);
    }
}

// Blocks the scheme marks: added to the table at power-up (from the active sockets), kept in
// a copy; a second power-up without power-down raises "Memory Leak Detected".
TEST(StdNandPower, BlocksToMarkAndTheSavedTable) {
    Rig rig(Probe());
    rig.Init();
    g_probe.mark_result = 1;
    g_probe.mark_lists[1] = {33, 34};
    g_probe.mark_lists[3] = {50};
    rig.MarkBad(1, 5);
    ASSERT_TRUE(rig.PowerUp());
    StdNand& a = rig.alg();
    EXPECT_EQ(a.m_MarkBadResult, 1);
    ASSERT_NE(a.m_SavedBadBlockInfo_p, nullptr);
    EXPECT_EQ(a.m_SavedBadBlockInfo_p[5], 0x2);
    EXPECT_EQ(a.m_SavedBadBlockInfo_p[33], 0);
    EXPECT_EQ(a.m_PrimaryBadBlockInfo_p[33], 0x2);
    EXPECT_EQ(a.m_PrimaryBadBlockInfo_p[34], 0x2);
    EXPECT_EQ(a.m_PrimaryBadBlockInfo_p[50], 0x8);
    // Reported to the scheme with the factory block, in block order.
    std::vector<std::string> reports;
    for (const std::string& c : g_probe.calls)
        if (c.compare(0, 14, "ReportBadBlock") == 0) reports.push_back(c);
    const std::vector<std::string> want = {"ReportBadBlock(0x2,5)", "ReportBadBlock(0x2,33)",
                                           "ReportBadBlock(0x2,34)", "ReportBadBlock(0x8,50)"};
    EXPECT_EQ(reports, want);

    // Power-up again without power-down.
    rig.MarkBad(0, 6);
    rig.PowerUp();
    ASSERT_TRUE(rig.Raised(553, "Memory Leak Detected"));
    EXPECT_EQ(rig.host().errors().back().line, 3683u);
    // The copy is this power-up's table.
    EXPECT_EQ(a.m_SavedBadBlockInfo_p[6], 0x1);

    // Power-down: result 1 adds the listed blocks to the re-check too; nothing changed.
    rig.host().clear_miscompares();
    ASSERT_TRUE(rig.PowerDown());
    EXPECT_TRUE(rig.host().miscompares().empty());
    EXPECT_EQ(a.m_SavedBadBlockInfo_p, nullptr);
}

// A copy still held when the object is destroyed goes back to the heap.
TEST(StdNandPower, DestroyedBetweenPowerUpAndPowerDown) {
    Rig rig(Probe());
    rig.Init();
    g_probe.mark_result = 1;
    g_probe.mark_lists[0] = {9};
    ASSERT_TRUE(rig.PowerUp());
    ASSERT_NE(rig.alg().m_SavedBadBlockInfo_p, nullptr);
    rig.Destroy();
    EXPECT_EQ(rig.prog().os().live_heap_blocks(), 0u);
}

// The scheme's refusal after the reports, and a failing scan, are raised with their texts.
TEST(StdNandPower, SetUpFailuresAreRaised) {
    {
        // Block 0 bad and the host refuses the socket's failure.
        Rig rig;
        rig.Init();
        rig.MarkBad(2, 0);
        rig.host().set_miscompare_answer(false);
        rig.PowerUp();
        EXPECT_TRUE(rig.Logged("Block 0 is bad on Skt2"));
        EXPECT_TRUE(rig.Raised(553, "unexpected number or position of bad blocks see eventlog"));
        EXPECT_EQ(rig.host().errors().back().line, 3713u);
    }
    {
        // A device that never leaves its reset, refused: the resets fail.
        Rig rig;
        rig.Init();
        rig.nand(1).timing().reset = 100000;
        rig.host().set_miscompare_answer(false);
        rig.PowerUp();
        EXPECT_TRUE(rig.Raised(553, "Unknown error calling ResetDie"));
        EXPECT_TRUE(rig.Raised(553, "Unknown error calling BadBlockMemUpdate"));
        EXPECT_EQ(rig.host().errors()[0].line, 3659u);
        EXPECT_EQ(rig.host().scan_gate_depth(), 0);
        rig.nand(1).timing().reset = 2;
    }
}

// Power-up ends with a device reset (each die reset and left reading page 0 of block 0).
TEST(StdNandPower, PowerUpEndsWithReset) {
    Rig rig;
    rig.Init();
    for (int s = 0; s < 4; ++s) rig.nand(s).trace_commands(true);
    ASSERT_TRUE(rig.PowerUp());
    // The last commands: the final reset and its read of block 0 page 0.
    for (int s = 0; s < 4; ++s) {
        const std::vector<u8>& c = rig.nand(s).commands();
        ASSERT_GE(c.size(), 5u);
        EXPECT_EQ(c[c.size() - 1], NAND_CMD_READ0);
        EXPECT_EQ(c[c.size() - 3], NAND_CMD_READ0);
        EXPECT_TRUE(rig.nand(s).protocol_faults().empty());
    }
    EXPECT_TRUE(rig.host().errors().empty());
    EXPECT_EQ(rig.alg().m_FirstJobFlags, 0xFF);
}
