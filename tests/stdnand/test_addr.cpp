// StdNand addressing: address bytes of each style, block and die translation, socket
// parking, the failure-report wrapper, busy waiting and resets, on the simulated programmer.
#include <gtest/gtest.h>

#include <vector>

#include "Rig.h"

using namespace sntest;

namespace {

// A rig after power-up with the job's sockets back to the start.
struct Powered {
    explicit Powered(const RigOptions& o = RigOptions()) : rig(o) {
        rig.host().set_param("BB: max allowed", 4);
        rig.Init();
        EXPECT_TRUE(rig.PowerUp());
        rig.host().reset_sockets();
        rig.host().clear_miscompares();
        rig.host().clear_errors();
    }
    Rig rig;
};

}  // namespace

// Address bytes per socket for every style: column bytes (low first) unless only the row is
// wanted, then the row (block x pages per block + page) low byte first.
TEST(StdNandAddr, AddressBytesOfEachStyle) {
    Rig rig;
    StdNand& a = rig.alg();
    // Block 100 page 5 of 32 pages per block: row 3205 = 0x000C85.
    const u32 blocks[4] = {100, 100, 100, 100};
    struct Case {
        u32 style;
        bool rowOnly;
        u32 column;
        std::vector<u8> bytes;
    } cases[] = {
        {0, false, 0, {0x00, 0x85, 0x0C}},
        {0, true, 0, {0x85, 0x0C}},
        {1, false, 0, {0x00, 0x85, 0x0C, 0x00}},
        {1, true, 0, {0x85, 0x0C, 0x00}},
        {1, false, 5, {0x05, 0x85, 0x0C, 0x00}},
        {2, false, 0, {0x00, 0x00, 0x85, 0x0C}},
        {2, true, 0, {0x85, 0x0C}},
        {3, false, 0x805, {0x05, 0x08, 0x85, 0x0C, 0x00}},
        {3, true, 0, {0x85, 0x0C, 0x00}},
        {4, false, 0, {0x00, 0x00, 0x85, 0x0C}},
        {5, false, 0, {0x00, 0x00, 0x85, 0x0C, 0x00}},
        {6, true, 0, {0x85, 0x0C, 0x00}},
        {7, false, 0, {0x00, 0x00, 0x85, 0x0C, 0x00}},
        {8, false, 0, {}},
    };
    for (const Case& c : cases) {
        a.m_AleStyle = c.style;
        u8 bytes[5][4];
        const unsigned n = a.AddrBytes(blocks, 5, c.column, c.rowOnly, bytes);
        ASSERT_EQ(n, c.bytes.size()) << "style " << c.style << " rowOnly " << c.rowOnly;
        for (unsigned k = 0; k < n; ++k)
            for (int s = 0; s < 4; ++s)
                EXPECT_EQ(bytes[k][s], c.bytes[k]) << "style " << c.style << " cycle " << k;
    }
    // Each socket its own block: rows 0x21, 0x41 + page.
    a.m_AleStyle = 1;
    const u32 per[4] = {1, 2, 0x200, 0x10000};
    u8 bytes[5][4];
    ASSERT_EQ(a.AddrBytes(per, 1, 0, false, bytes), 4u);
    const u32 rows[4] = {33, 65, 0x4001, 0x200001};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(bytes[0][s], 0);
        EXPECT_EQ(bytes[1][s], rows[s] & 0xFF);
        EXPECT_EQ(bytes[2][s], (rows[s] >> 8) & 0xFF);
        EXPECT_EQ(bytes[3][s], (rows[s] >> 16) & 0xFF);
    }
}

// A page address reaches every socket with its own block: each socket reads back its own
// page's first byte.
TEST(StdNandAddr, PerSocketPageAddressesReachTheDevices) {
    Powered p;
    Rig& rig = p.rig;
    StdNand& a = rig.alg();
    const u32 blocks[4] = {3, 9, 17, 60};
    for (int s = 0; s < 4; ++s) rig.nand(s).set_byte(blocks[s], 2, 0, static_cast<u8>(0x11 * (s + 1)));
    a.ChipEnable(true);
    ASSERT_EQ(a.BlkAddSet(NAND_CMD_READ0, true, 0, blocks, 2, 50, false), 0);
    a.CompareMaskSet(0xFF00);
    a.CompareValueSet(0x00FF);
    EXPECT_EQ(a.GangFlags(), 0xF);
    for (int s = 0; s < 4; ++s)
        EXPECT_EQ(a.m_DutDataReg_p[s].read() & 0xFF, 0x11u * (s + 1)) << s;
    a.ChipEnable(false);
    for (int s = 0; s < 4; ++s) EXPECT_TRUE(rig.nand(s).protocol_faults().empty());
}

// Block translation: the scheme for mapped blocks, the caller's blocks or the logical number
// otherwise; die-relative numbers with AlgFlags 0x1000; a block in no die keeps its number.
TEST(StdNandAddr, BlockTranslation) {
    Powered p;
    Rig& rig = p.rig;
    StdNand& a = rig.alg();
    // The scheme's mapping needs a bad block: block 2 on socket index 1 (the rig's devices
    // were scanned at power-up without marks), so report one through a new power-up.
    rig.MarkBad(1, 2);
    rig.PowerDown();
    rig.host().reset_sockets();
    ASSERT_TRUE(rig.PowerUp());
    rig.host().reset_sockets();
    ASSERT_EQ(a.m_PrimaryBadBlockInfo_p[2], 0x02);

    u32 phys[4] = {7, 7, 7, 7}, die[4], idx[4];
    EXPECT_TRUE(a.BlockNumTranslate(2, phys, die, idx));
    const u32 want[4] = {2, 3, 2, 2};
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(phys[s], want[s]);
        EXPECT_EQ(die[s], want[s]);
        EXPECT_EQ(idx[s], 0u);
    }
    // Without phys the scheme is not asked.
    EXPECT_TRUE(a.BlockNumTranslate(2, nullptr, die, nullptr));
    for (int s = 0; s < 4; ++s) EXPECT_EQ(die[s], 2u);
    // Above both counts (60 = 64 - "BB: max allowed" 4): the caller's blocks stay.
    u32 mine[4] = {61, 62, 63, 0};
    EXPECT_TRUE(a.BlockNumTranslate(62, mine, die, idx));
    EXPECT_EQ(mine[0], 61u);
    EXPECT_EQ(mine[1], 62u);
    EXPECT_EQ(mine[2], 63u);
    EXPECT_EQ(mine[3], 0u);
    EXPECT_EQ(die[2], 63u);

    // Two dies of 32 blocks with die-relative numbers.
    NandDieInfo dies[2] = {{0x36, 8, 0, 31, {0, 0, 0, 0}}, {0x36, 8, 32, 63, {0, 0, 0, 0}}};
    NandDieInfo* own = a.m_NandDieInfo_p;
    const u32 flags = a.GetDevParms()->AlgFlags;
    a.m_NandDieInfo_p = dies;
    a.m_bOwnDieInfo = false;
    a.GetDevParms()->AlgFlags = 0x1100;
    u32 relPhys[4] = {0, 0, 0, 0};
    EXPECT_TRUE(a.BlockNumTranslate(40, nullptr, die, idx));
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(die[s], 8u);
        EXPECT_EQ(idx[s], 1u);
    }
    (void)relPhys;
    EXPECT_TRUE(a.CheckDieExist(1, idx));
    EXPECT_FALSE(a.CheckDieExist(0, idx));
    // A block beyond every die: false, the socket flagged, its number kept.
    u32 far[4] = {70, 5, 5, 5};
    EXPECT_FALSE(a.BlockNumTranslate(62, far, die, idx));
    EXPECT_EQ(a.m_NoDieSockets, 0x1);
    EXPECT_EQ(die[0], 70u);
    EXPECT_EQ(idx[0], BB_NO_BLOCK);
    EXPECT_EQ(die[1], 5u);
    EXPECT_EQ(idx[1], 0u);
    a.GetDevParms()->AlgFlags = flags;
    a.m_NandDieInfo_p = own;
    a.m_bOwnDieInfo = true;

    // Single die: die selection touches nothing.
    rig.prog().bus().reset_counters();
    EXPECT_TRUE(a.SwitchToDie(0, nullptr));
    EXPECT_TRUE(a.CheckDieExist(3, idx));
    EXPECT_EQ(rig.prog().bus().reads() + rig.prog().bus().writes(), 0u);
}

// Socket parking: sockets not wanted go out through the host and come back only if parked by
// the algorithm.
TEST(StdNandAddr, SocketParking) {
    Powered p;
    Rig& rig = p.rig;
    StdNand& a = rig.alg();
    rig.host().clear_call_log();
    EXPECT_TRUE(a.SetDutsState(0x5));
    EXPECT_EQ(a.m_DisabledDuts, 0xAu);
    EXPECT_EQ(rig.host().active_mask(), 0x5);
    std::vector<sim::HostCall> sets = rig.host().calls_of(sim::HostOp::SocketStateSet);
    ASSERT_EQ(sets.size(), 2u);
    // Socket index 1 is host socket 3, index 3 host socket 1.
    EXPECT_EQ(sets[0].a, 4u);
    EXPECT_EQ(sets[0].b, 3u);
    EXPECT_EQ(sets[1].a, 4u);
    EXPECT_EQ(sets[1].b, 1u);
    // Parked sockets make a refused or empty report "go on".
    rig.host().set_miscompare_answer(false);
    EXPECT_TRUE(a.MisCompare(AlgorithmTypes::PROGRAM, 0x1, 0x5003, 0xC0));
    EXPECT_TRUE(a.MisCompare(AlgorithmTypes::PROGRAM, 0, 0, 0));
    rig.host().set_miscompare_answer(true);
    ASSERT_EQ(rig.host().miscompares().size(), 1u);

    // The host takes socket index 2 out itself: it stays out.
    rig.host().SocketStateSet(SOCKET_STATE_OUT, 2);
    EXPECT_TRUE(a.SetDutsState(0xFF));
    EXPECT_EQ(a.m_DisabledDuts, 0u);
    EXPECT_EQ(rig.host().active_mask(), 0xB);
    // Nothing wanted: false.
    EXPECT_FALSE(a.SetDutsState(0));
    EXPECT_TRUE(a.SetDutsState(0xFF));
    EXPECT_EQ(rig.host().active_mask(), 0xB);
}

// The report wrapper: masks cut to the four sockets; an empty mask never reaches the host.
TEST(StdNandAddr, FailureReportWrapper) {
    Powered p;
    Rig& rig = p.rig;
    StdNand& a = rig.alg();
    EXPECT_FALSE(a.MisCompare(AlgorithmTypes::VERIFY, 0, 0x1000, 0));
    EXPECT_FALSE(a.MisCompare(AlgorithmTypes::VERIFY, 0x30, 0x1000, 0));
    EXPECT_TRUE(rig.host().miscompares().empty());
    EXPECT_TRUE(a.MisCompare(AlgorithmTypes::VERIFY, 0x36, 0x9002, 0x12));
    ASSERT_EQ(rig.host().miscompares().size(), 1u);
    const sim::MisCompareReport& r = rig.host().miscompares()[0];
    EXPECT_EQ(r.op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(r.mask, 0x6);
    EXPECT_EQ(r.address, 0x9002u);
    EXPECT_EQ(r.data, 0x12);
    rig.host().set_miscompare_answer(false);
    EXPECT_FALSE(a.MisCompare(AlgorithmTypes::VERIFY, 0x1, 0, 0));
    EXPECT_TRUE(rig.host().faults().empty());
}

// Busy waiting: only the ready bit counts; a socket that stays busy is reported with the
// operation and address; the host's refusal stops the caller.
TEST(StdNandAddr, BusyWait) {
    Powered p;
    Rig& rig = p.rig;
    StdNand& a = rig.alg();
    a.ChipEnable(true);
    for (int s = 0; s < 4; ++s) rig.nand(s).trace_commands(true);
    EXPECT_EQ(a.BusyWait(0, AlgorithmTypes::READ, 0, true), 0);
    for (int s = 0; s < 4; ++s) {
        ASSERT_EQ(rig.nand(s).commands().size(), 1u);
        EXPECT_EQ(rig.nand(s).commands()[0], NAND_CMD_STATUS);
    }
    // Write protect clears status bit 7: still ready.
    rig.nand(0).set_write_protect(true);
    EXPECT_EQ(a.BusyWait(5, AlgorithmTypes::READ, 0, true), 0);
    EXPECT_TRUE(rig.host().miscompares().empty());
    rig.nand(0).set_write_protect(false);

    // Socket index 2 stays busy after the program of block 5 page 0.
    rig.nand(2).add_stuck_busy(5, 0);
    const u32 blocks[4] = {5, 5, 5, 5};
    ASSERT_EQ(a.BlkAddSet(NAND_CMD_PROGRAM, false, 5, blocks, 0, 50, false), 0);
    a.CmdWrite(NAND_CMD_PROGRAM_CONFIRM);
    EXPECT_EQ(a.BusyWait(20, AlgorithmTypes::PROGRAM, 0x5000, true), 0);
    ASSERT_EQ(rig.host().miscompares().size(), 1u);
    const sim::MisCompareReport r = rig.host().miscompares()[0];
    EXPECT_EQ(r.op, AlgorithmTypes::PROGRAM);
    EXPECT_EQ(r.mask, 0x4);
    EXPECT_EQ(r.address, 0x5000u);
    EXPECT_EQ(r.data, 0);
    // Dropped by the host: the others are ready, nothing more is reported.
    rig.host().clear_miscompares();
    EXPECT_EQ(a.BusyWait(20, AlgorithmTypes::PROGRAM, 0x5000, true), 0);
    EXPECT_TRUE(rig.host().miscompares().empty());
    // Taken back into the job and refused: the wait stops the caller, a reset fails.
    rig.host().reset_sockets();
    rig.host().set_miscompare_answer(false);
    EXPECT_EQ(a.BusyWait(20, AlgorithmTypes::PROGRAM, 0x5000, true), 1);
    EXPECT_EQ(a.ResetDevice(), 1);
    rig.host().set_miscompare_answer(true);
    a.ChipEnable(false);
}

// Resets: every die reset and left reading page 0 of block 0.
TEST(StdNandAddr, ResetDevice) {
    Powered p;
    Rig& rig = p.rig;
    for (int s = 0; s < 4; ++s) rig.nand(s).trace_commands(true);
    EXPECT_EQ(rig.alg().ResetDevice(), 0);
    // Reset, status polls, the read of block 0 page 0 with its status poll and the read
    // command once more.
    for (int s = 0; s < 4; ++s) {
        const std::vector<u8>& c = rig.nand(s).commands();
        ASSERT_GE(c.size(), 5u);
        EXPECT_EQ(c[0], NAND_CMD_RESET);
        EXPECT_EQ(c[1], NAND_CMD_STATUS);
        EXPECT_EQ(c[c.size() - 3], NAND_CMD_READ0);
        EXPECT_EQ(c[c.size() - 2], NAND_CMD_STATUS);
        EXPECT_EQ(c[c.size() - 1], NAND_CMD_READ0);
        EXPECT_TRUE(rig.nand(s).protocol_faults().empty());
    }
    EXPECT_TRUE(rig.host().miscompares().empty());
}
