// The FPGA driver object: pool placement, Initialize with its address queries, the
// identification of the FPGA kind, the two self-tests, the defaults and their restoration.
#include <cstdio>

#include "NandApiRig.h"

namespace napitest {
namespace {

using sim::SimFpgaSM;

// Upper-case digits without leading zeros, as the expected log texts spell them: 7 becomes "0x7".
// "0x", eight digits and the terminator fit the 16 bytes.
std::string hexs(unsigned v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", v);
    return b;
}

// Looks in the debug output captured by the rig's simulated platform. init_fast clears that
// output, so a test that wants the self-test lines must call Initialize directly.
bool debug_has(const Rig& rig, const std::string& line) { return rig.plat.has_line(line); }

// ---------------------------------------------------------------- object

TEST(NandApiObject, CreateObjPlacesAZeroedObjectInThePool) {
    // The rig's constructor has already called CreateObj but not Initialize, so these checks see
    // the object before any FPGA version has been read.
    Rig rig;
    ASSERT_NE(rig.api, nullptr);
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 1u);
    // The version is the one field checked here that does not start at zero.
    EXPECT_EQ(rig.api->m_version, 12);
    EXPECT_EQ(rig.api->m_revision, 0);
    EXPECT_FALSE(rig.api->SpeedUpInstalled());
    EXPECT_FALSE(rig.api->IsDUTSpecificCESupported());
    EXPECT_EQ(rig.api->m_flashapi_p, nullptr);
    EXPECT_FALSE(rig.api->m_GANG_SKT_DATA.valid());
    // The OR is zero only if each of the three masks is zero, so one check covers them all.
    EXPECT_EQ(rig.api->m_AleMask | rig.api->m_CleMask | rig.api->m_CtrlSwitchMask, 0u);
    // The pool count must drop with the object. release() also nulls the pointer, so the rig's
    // destructor does not delete the object a second time.
    rig.release();
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);
}

TEST(NandApiObject, CreateObjWithTheFullPoolGivesNull) {
    Rig rig;
    // The rig's own object is given back first; otherwise a single block of POOL_SIZE could not be
    // had from the pool.
    rig.release();
    ASSERT_NE(LM_Phapi::AlignedBufGet(LM_Phapi::POOL_SIZE), nullptr);
    EXPECT_EQ(NANDHardwareAPI::CreateObj(), nullptr);
    LM_Phapi::AlignedBufFree(nullptr);
}

// Mend: an object whose Initialize never ran (or ran without a host) has no registers; its
// destruction restores nothing and makes no bus access.
TEST(NandApiObject, DestroyingAnUninitialisedObjectTouchesNoRegister) {
    Rig rig;
    // Counting restarts after the rig is built, so the totals below belong to the destruction
    // alone.
    rig.bus.reset_counters();
    rig.release();
    EXPECT_EQ(rig.bus.reads() + rig.bus.writes(), 0u);
    // The host's call counter is not reset, so this covers everything since the rig was made:
    // creating and deleting the object must not call the host at all.
    EXPECT_EQ(rig.host.total_calls(), 0u);

    // Second half: Initialize does run, but gets no host and returns 1, where success is 0. The
    // object is stored in the rig so that release() deletes it the usual way.
    rig.api = NANDHardwareAPI::CreateObj();
    EXPECT_EQ(rig.api->Initialize(nullptr, true), 1);
    rig.release();
    EXPECT_EQ(rig.bus.reads() + rig.bus.writes(), 0u);
    // Still zero although LM_Phapi has a registered host: the driver must not fall back on that
    // one when it is handed null.
    EXPECT_EQ(rig.host.total_calls(), 0u);
}

TEST(NandApiObject, InitializeAsksTheAddressesInOrderAndLocatesTheWindow) {
    Rig rig;
    EXPECT_EQ(rig.api->Initialize(&rig.host, false), 0);
    // Negative entries are the three data ports, the others register indices, in the order of the
    // calls. The whole vector is compared, so an added, dropped or swapped query fails here. The
    // indices follow the members checked below: 4 is the level register, 0 to 3 the DUT data
    // registers, 13 to 16 the DUT read registers, then 7, 26, 21, 8, 9 and 5.
    EXPECT_EQ(rig.host.asked, (std::vector<int>{-1, -2, -3, 4, 0, 1, 2, 3, 13, 14, 15, 16, 7,
                                                26, 21, 8, 9, 5, 12}));
    NANDHardwareAPI& a = *rig.api;
    EXPECT_EQ(a.m_SINGLE_SKT_DATA.addr(), sim::FPGA_SINGLE_PORT);
    EXPECT_EQ(a.m_GANG_SKT_DATA.addr(), sim::FPGA_GANG_PORT);
    EXPECT_EQ(a.m_COMPARE_DATA.addr(), sim::FPGA_COMPARE_PORT);
    EXPECT_EQ(a.m_ADX_LEVEL_REG.addr(), sim::fpga_reg_addr(4));
    for (unsigned d = 0; d < 4; ++d) {
        EXPECT_EQ(a.m_DUT_DATA_REG[d].addr(), sim::fpga_reg_addr(d));
        EXPECT_EQ(a.m_DUT_READ_REG[d].addr(), sim::fpga_reg_addr(13 + d));
    }
    EXPECT_EQ(a.m_DUT_DATA_SEL_REG.addr(), sim::fpga_reg_addr(7));
    EXPECT_EQ(a.m_NAND_MODE_REG.addr(), sim::fpga_reg_addr(26));
    EXPECT_EQ(a.m_PIN_ROUTE_REG.addr(), sim::fpga_reg_addr(21));
    EXPECT_EQ(a.m_ADX_ENABLE_REG.addr(), sim::fpga_reg_addr(8));
    EXPECT_EQ(a.m_AUX_CTRL_REG.addr(), sim::fpga_reg_addr(9));
    EXPECT_EQ(a.m_SKT_MODE_REG.addr(), sim::fpga_reg_addr(5));
    // No register index was asked for the state machine registers; they must lie at fixed offsets
    // from the start of the FPGA window. They get their addresses here even though the rig's
    // default version, 0x0010, is not an accelerated one.
    const hw::BusAddr w = sim::FPGA_BASE;
    EXPECT_EQ(a.m_SM_CTRL_REG.addr(), w + 0x80);
    EXPECT_EQ(a.m_SM_COUNT_REG.addr(), w + 0x84);
    EXPECT_EQ(a.m_SM_START_ADDR_REG.addr(), w + 0x88);
    EXPECT_EQ(a.m_SM_COMP_Q_REG.addr(), w + 0x8C);
    EXPECT_EQ(a.m_SM_SWITCH_MASK_REG[0].addr(), w + 0x90);
    EXPECT_EQ(a.m_SM_SWITCH_MASK_REG[1].addr(), w + 0x94);
    EXPECT_EQ(a.m_SM_SWITCH_MASK_REG[2].addr(), w + 0x98);
    EXPECT_EQ(a.m_PIN_FUNC_REG.addr(), w + 0xA0);
    EXPECT_EQ(a.m_SM_BITERR_REG.addr(), w + 0xA4);
    EXPECT_EQ(a.m_EXT_PIN_REG.addr(), w + 0xA8);
    EXPECT_EQ(a.m_SM_BUSYWAIT_REG.addr(), w + 0xAC);
    EXPECT_EQ(a.m_BRAM0.addr(), sim::FPGA_BRAM0);
    EXPECT_EQ(a.m_ADDR_RAM.addr(), sim::FPGA_ADDR_RAM);
    EXPECT_EQ(a.m_BRAM2.addr(), sim::FPGA_BRAM2);
    EXPECT_EQ(a.m_flashapi_p, &rig.host);
    EXPECT_FALSE(a.m_legacy);
}

TEST(NandApiObject, ExceptionThrowPassesItsArgumentsToTheHost) {
    Rig rig;
    rig.api->Initialize(&rig.host, true);
    // Anything raised by Initialize is dropped, so exactly one error can be expected after the
    // call.
    rig.host.clear_errors();
    rig.api->ExceptionThrow(77, 4321, "somefile", "some text");
    ASSERT_EQ(rig.host.errors().size(), 1u);
    const sim::RaisedError& e = rig.host.errors()[0];
    EXPECT_EQ(e.code, 77u);
    EXPECT_EQ(e.line, 4321);
    EXPECT_EQ(e.file, "somefile");
    EXPECT_EQ(e.text, "some text");
}

// ---------------------------------------------------------------- classification

struct KindCase {
    std::uint16_t version;
    std::uint8_t revision;
    std::vector<std::string> log;  // after "FPGA version (...)\n"
    std::uint32_t code;            // 0: no error
    // Line number passed along with the error. It is compared literally, so the driver has to keep
    // reporting the same number when its source moves.
    std::uint16_t line;
    std::string text;
};

TEST(NandApiKinds, VersionWordDecidesTheKindItsLogLinesAndErrors) {
    // The rows sit on the edges of the version ranges: 0x7 is refused and 0x8 accepted, 0xFFF
    // still counts as standard, 0x2000 does not. 0xF018 and 0xF112, the neighbours of the
    // recognised 0xF019 and 0xF110/0xF111, get no line of their own and no error. The accelerated
    // versions appear with revisions below 3 and are reported as obsolete.
    const KindCase cases[] = {
        {0x0007, 0,
         {"I expect to see a standard FPGA version 8 or higher, but this is version 0x7\n"},
         553, 189, "wrong FPGA version"},
        {0x0000, 0,
         {"I expect to see a standard FPGA version 8 or higher, but this is version 0x0\n"},
         553, 189, "wrong FPGA version"},
        {0x0008, 0, {"Using standard FPGA (0x8)\n"}, 0, 0, ""},
        {0x0FFF, 9, {"Using standard FPGA (0xFFF)\n"}, 0, 0, ""},
        {0x2000, 0, {}, 0, 0, ""},
        {0xF000, 0, {}, 0, 0, ""},
        {0xF018, 0, {}, 0, 0, ""},
        {0xF112, 6, {}, 0, 0, ""},
        {0xF019, 1, {"Using Nandx16 TSOP FPGA (0xF019)\n"}, 0, 0, ""},
        {0xF110, 2, {"Using Nand accelerated FPGA (0xF110; revision 2)\n"}, 32, 218,
         "obsolete FPGA revision 0x2"},
        {0xF111, 0, {"Using Nand accelerated FPGA (0xF111; revision 0)\n"}, 32, 218,
         "obsolete FPGA revision 0x0"},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(hexs(c.version) + " revision " + std::to_string(c.revision));
        Rig rig(c.version, c.revision);
        // Initialize returns 0 even for a wrong or obsolete FPGA; such findings reach the host as
        // raised errors, not through the return value.
        EXPECT_EQ(rig.api->Initialize(&rig.host, true), 0);
        // The general version line comes first for every kind, followed by the lines of the case.
        // Comparing the whole log also catches a line too many.
        std::vector<std::string> log{"FPGA version (" + hexs(c.version) + "; revision " +
                                     std::to_string(c.revision) + ")\n"};
        log.insert(log.end(), c.log.begin(), c.log.end());
        EXPECT_EQ(rig.host.event_log(), log);
        if (c.code == 0) {
            EXPECT_TRUE(rig.host.errors().empty());
        } else {
            ASSERT_EQ(rig.host.errors().size(), 1u);
            const sim::RaisedError& e = rig.host.errors()[0];
            EXPECT_EQ(e.code, c.code);
            EXPECT_EQ(e.line, c.line);
            EXPECT_EQ(e.file, NANDAPI_FILE);
            EXPECT_EQ(e.text, c.text);
        }
        EXPECT_EQ(rig.api->m_version, c.version);
        EXPECT_EQ(rig.api->m_revision, c.revision);
        // Holds for 0xF110 and 0xF111 as well: an obsolete revision is named as accelerated in the
        // log, yet the speed-up stays off.
        EXPECT_FALSE(rig.api->SpeedUpInstalled());
        EXPECT_FALSE(debug_has(rig, "FPGARegisterTest")) << "no self-test";
        // The buffer RAM test takes a block from the host, so no allocation is a second sign that
        // it did not run.
        EXPECT_EQ(rig.host.count(sim::HostOp::MemAlloc), 0u);
        if (c.code == 32) {
            EXPECT_TRUE(debug_has(rig, c.text)) << "the obsolete-revision text on the debug port";
        }
    }
}

TEST(NandApiKinds, RevisionByteIsTheTopByteOfTheVersionWord) {
    Rig rig(0xF111, 3);
    // Replaces the revision 3 given to the constructor, and must come before init_fast, which
    // reads the version. 0xA3 has its top bit set, so a revision kept as a signed byte would not
    // compare equal below.
    rig.fpga.set_version(0xF111, 0xA3);  // word 0xA300F111: revision 0xA3
    rig.init_fast();
    EXPECT_EQ(rig.api->m_version, 0xF111);
    EXPECT_EQ(rig.api->m_revision, 0xA3);
    EXPECT_TRUE(rig.api->SpeedUpInstalled());
}

TEST(NandApiKinds, SocketSpecificChipEnablesFromAcceleratedRevisionFive) {
    // Revisions 4 and 5 lie on either side of the limit. The last two rows have revisions above it
    // but are not accelerated, which shows that the revision alone is not enough.
    const struct {
        std::uint16_t version;
        std::uint8_t revision;
        bool accelerated, ce;
    } cases[] = {{0xF111, 3, true, false}, {0xF110, 4, true, false}, {0xF110, 5, true, true},
                 {0xF111, 6, true, true},  {0x0010, 7, false, false}, {0xF019, 6, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(hexs(c.version) + " revision " + std::to_string(c.revision));
        Rig rig(c.version, c.revision);
        // An accelerated FPGA would run the long buffer RAM test, which init_fast cuts short. The
        // other kinds run no self-test, so a plain Initialize is quick enough.
        if (c.accelerated)
            rig.init_fast();
        else
            rig.api->Initialize(&rig.host, true);
        EXPECT_EQ(rig.api->SpeedUpInstalled(), c.accelerated);
        EXPECT_EQ(rig.api->IsDUTSpecificCESupported(), c.ce);
    }
}

// ---------------------------------------------------------------- self-tests, passing

// A sound accelerated FPGA of revision 3: both tests pass, buffer RAM 2 (absent below
// revision 4, a bus fault there) is never touched, the RAMs are left cleared and the test
// block goes back to the host.
TEST(NandApiSelfTest, SoundRevisionThreePassesWithoutBufferRamTwo) {
    Rig rig(0xF111, 3);
    // Non-zero contents beforehand, so that the zeros checked at the end come from the driver and
    // not from a RAM that was empty all along.
    for (unsigned i = 0; i < 16; ++i) rig.sm.set_ram(SimFpgaSM::Ram::AddrRam, i, 0x11110000 + i);
    // Called directly rather than through init_fast, because here the buffer RAM test has to run
    // to its end and pass.
    EXPECT_EQ(rig.api->Initialize(&rig.host, true), 0);
    EXPECT_TRUE(rig.host.errors().empty());
    EXPECT_EQ(rig.host.event_log(),
              (std::vector<std::string>{"FPGA version (0xF111; revision 3)\n",
                                        "Using Nand accelerated FPGA (0xF111; revision 3)\n"}));
    EXPECT_TRUE(rig.api->SpeedUpInstalled());
    EXPECT_TRUE(debug_has(rig, "FPGARegisterTest"));
    EXPECT_TRUE(debug_has(rig, "FPGATest_BRAM"));
    EXPECT_EQ(rig.host.count(sim::HostOp::MemAlloc), 1u);
    EXPECT_EQ(rig.host.count(sim::HostOp::MemFree), 1u);
    EXPECT_EQ(rig.host.live_blocks(), 0u);
    for (unsigned i = 0; i < 2048; ++i) ASSERT_EQ(rig.sm.ram(SimFpgaSM::Ram::Bram0, i), 0u);
    for (unsigned i = 0; i < 16; ++i) EXPECT_EQ(rig.sm.ram(SimFpgaSM::Ram::AddrRam, i), 0u);
}

TEST(NandApiSelfTest, SoundRevisionSixPassesAndRestoresTheTestedRegisters) {
    Rig rig(0xF111, 6);
    // Distinct values for the seven locations the register test overwrites, in its own order:
    // compare port, registers 0 to 3, 7 and 9. A value put back in the wrong place therefore shows
    // up. The last one stays within the low byte, the part of register 9 that the test compares.
    const std::uint16_t preset[7] = {0x0102, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x0066};
    hw::Reg16(sim::FPGA_COMPARE_PORT).write(preset[0]);
    for (unsigned d = 0; d < 4; ++d) reg16(d).write(preset[1 + d]);
    reg16(7).write(preset[5]);
    reg16(9).write(preset[6]);
    // Revision 6 has buffer RAM 2, so it is filled with non-zero words here and must come out
    // cleared like the other RAMs.
    for (unsigned i = 0; i < 2048; ++i) rig.sm.set_ram(SimFpgaSM::Ram::Bram2, i, 0xDEAD0000 + i);
    EXPECT_EQ(rig.api->Initialize(&rig.host, true), 0);
    EXPECT_TRUE(rig.host.errors().empty());
    EXPECT_EQ(hw::Reg16(sim::FPGA_COMPARE_PORT).read(), preset[0]);
    for (unsigned d = 0; d < 4; ++d) EXPECT_EQ(reg16(d).read(), preset[1 + d]);
    EXPECT_EQ(reg16(7).read(), preset[5]);
    EXPECT_EQ(reg16(9).read(), preset[6]);
    for (unsigned i = 0; i < 2048; ++i) ASSERT_EQ(rig.sm.ram(SimFpgaSM::Ram::Bram2, i), 0u);
    EXPECT_EQ(rig.host.live_blocks(), 0u);
}

// ---------------------------------------------------------------- register test failures

struct StuckCase {
    const char* what;
    // Each pair gives a bus address and the mask of the bits held at that level; one case may
    // break several registers at once.
    std::vector<std::pair<hw::BusAddr, std::uint32_t>> stuck_at_zero;  // address, bits
    std::vector<std::pair<hw::BusAddr, std::uint32_t>> stuck_at_one;
    // Place of the location in the test's order, counted from 1: compare port 1, registers 0 to 3
    // are 2 to 5, register 7 is 6 and register 9 is 7.
    int code;  // 0: the register test passes
};

TEST(NandApiSelfTest, RegisterTestReportsTheLastMismatchingLocation) {
    const hw::BusAddr CMP = sim::FPGA_COMPARE_PORT;
    // The last row breaks two locations, codes 2 and 6, and expects 6: a later mismatch replaces
    // an earlier one, so the code does not name the first fault.
    const StuckCase cases[] = {
        {"compare port bit 0 stuck at 1", {}, {{CMP, 0x0001}}, 1},
        {"register 3 bit 15 stuck at 0", {{sim::fpga_reg_addr(3), 0x8000}}, {}, 5},
        {"register 7 bit 4 stuck at 1", {}, {{sim::fpga_reg_addr(7), 0x0010}}, 6},
        {"register 9 bit 2 stuck at 1", {}, {{sim::fpga_reg_addr(9), 0x0004}}, 7},
        {"register 9 bit 8 stuck: only its low byte is compared", {},
         {{sim::fpga_reg_addr(9), 0x0100}}, 0},
        {"registers 0 and 7 dead", {{sim::fpga_reg_addr(0), 0xFFFF}, {sim::fpga_reg_addr(7), 0xFFFF}},
         {}, 6},
    };
    for (const StuckCase& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(0xF111, 4);
        // The arguments are address, mask and level of the masked bits: 0 holds them low, while
        // passing the mask again as the level holds them high.
        for (const auto& s : c.stuck_at_zero) rig.fpga.set_stuck_bits(s.first, s.second, 0);
        for (const auto& s : c.stuck_at_one) rig.fpga.set_stuck_bits(s.first, s.second, s.second);
        // Keep the buffer RAM test short: it fails at once on word 0.
        rig.sm.set_stuck_bits(sim::FPGA_BRAM0, 0x1, 0x1);
        EXPECT_EQ(rig.api->Initialize(&rig.host, true), 0);
        std::vector<std::string> texts;
        for (const sim::RaisedError& e : rig.host.errors()) texts.push_back(e.text);
        std::vector<std::string> expect;
        // The texts are compared exactly: the register test's message ends with a newline, the
        // buffer RAM test's does not.
        if (c.code) expect.push_back("FPGARegisterTest failed - code " + std::to_string(c.code) + "\n");
        expect.push_back("FPGATest_BRAM failed - code 1");
        EXPECT_EQ(texts, expect) << "the buffer RAM test runs whether the register test passed";
        if (c.code) {
            // The register test runs before the buffer RAM test, so its error is the first in the
            // list.
            EXPECT_EQ(rig.host.errors()[0].code, 32u);
            EXPECT_EQ(rig.host.errors()[0].line, 1974);
        }
        EXPECT_TRUE(rig.api->SpeedUpInstalled()) << "still accelerated after a failed self-test";
    }
}

// The table of test values moves on by one every round and keeps its values: the next run
// starts 1000 higher.
TEST(NandApiSelfTest, RegisterTestTableKeepsItsValuesFromRunToRun) {
    // The table's values before any run. The table outlives the driver object, and tests run
    // earlier in the same process may have moved it on, so the checks below work with the offset
    // from these values and not with absolute ones.
    const std::uint16_t initial[11] = {0x1234, 0x0000, 0xFFFF, 0x5555, 0xAA55, 0x55AA,
                                       0x00FF, 0xFF00, 0xABCD, 0xDEAD, 0xBEEF};
    const hw::BusAddr loc[7] = {sim::FPGA_COMPARE_PORT, sim::fpga_reg_addr(0), sim::fpga_reg_addr(1),
                                sim::fpga_reg_addr(2),  sim::fpga_reg_addr(3), sim::fpga_reg_addr(7),
                                sim::fpga_reg_addr(9)};
    std::uint16_t first_value[2];
    // Each pass builds a new rig and a new driver object, so a difference between the passes can
    // only come from the table being kept outside the object.
    for (int run = 0; run < 2; ++run) {
        Rig rig(0xF111, 3);
        rig.sm.set_stuck_bits(sim::FPGA_BRAM0, 0x1, 0x1);
        rig.bus.trace(true);
        rig.api->Initialize(&rig.host, true);
        rig.bus.trace(false);
        const std::vector<sim::BusAccess>& t = rig.bus.traced();
        // The first access to the compare port after the version read begins the test: seven
        // saving reads, then round 0 row 0: seven writes and seven reads.
        std::size_t s = 0;
        while (s < t.size() && t[s].addr != sim::FPGA_COMPARE_PORT) ++s;
        // Guards the indexing below, which reaches s + 21: seven saving reads, seven writes and
        // seven read-backs take s to s + 20, and s + 21 is the first write of row 1.
        ASSERT_LT(s + 21, t.size());
        for (int j = 0; j < 7; ++j) {
            EXPECT_EQ(t[s + j].addr, loc[j]);
            EXPECT_FALSE(t[s + j].write);
        }
        // How far the table has moved, taken from its first entry: 0 if no test has run it yet,
        // 1000 after one run.
        const std::uint16_t n = static_cast<std::uint16_t>(t[s + 7].value - initial[0]);
        EXPECT_EQ(n % 1000, 0) << "the table has moved on by whole runs";
        for (int j = 0; j < 7; ++j) {
            EXPECT_EQ(t[s + 7 + j].addr, loc[j]);
            EXPECT_TRUE(t[s + 7 + j].write);
            // The entries wrap at 16 bits: with n = 1000, 0xFFFF becomes 999. The cast is needed
            // because the sum is computed as an int.
            EXPECT_EQ(t[s + 7 + j].value, static_cast<std::uint16_t>(initial[j] + n));
            EXPECT_EQ(t[s + 14 + j].addr, loc[j]);
            EXPECT_FALSE(t[s + 14 + j].write);
        }
        // Row 1 starts at entry 1.
        EXPECT_EQ(t[s + 21].value, static_cast<std::uint16_t>(initial[1] + n));
        first_value[run] = static_cast<std::uint16_t>(t[s + 7].value);
    }
    // The cast keeps the difference right across a wrap: from 65024 the next run starts at 488,
    // and 488 - 65024 is 1000 in 16 bits.
    EXPECT_EQ(static_cast<std::uint16_t>(first_value[1] - first_value[0]), 1000);
}

// ---------------------------------------------------------------- buffer RAM test failures

struct RamCase {
    const char* what;
    std::uint8_t revision;
    hw::BusAddr addr;
    // The bits in mask always read as they stand in value, whatever is written to the word.
    std::uint32_t mask, value;
    // 1 and 2 come from the address test, for buffer RAM 0 and buffer RAM 2. The data test gives
    // 50 plus the area: 0 for buffer RAM 0, 1 for the address RAM, 2 for buffer RAM 2.
    int code;
};

TEST(NandApiSelfTest, BufferRamTestCodes) {
    // Addresses are in bytes, so word 100 is at offset 400. Its address test value 100 * k is even
    // for every k, so bit 0 stuck at 1 is bound to differ. The buffer RAM 2 rows use revisions 4
    // and 5 because lower ones do not have that RAM.
    const RamCase cases[] = {
        // Address test: word i holds i * k (buffer RAM 0) and i * (k + 1) (buffer RAM 2).
        {"buffer RAM 0 word 100 bit 0 stuck at 1", 3, sim::FPGA_BRAM0 + 400, 0x1, 0x1, 1},
        {"buffer RAM 2 word 7 bit 3 stuck at 1", 4, sim::FPGA_BRAM2 + 28, 0x8, 0x8, 2},
        // Data test: word 2 of each area first holds 0xFFFFFFFF, a value the address test
        // never writes to it.
        {"buffer RAM 0 word 2 bit 31 stuck at 0", 3, sim::FPGA_BRAM0 + 8, 0x80000000, 0, 50},
        {"address RAM word 2 bit 31 stuck at 0", 3, sim::FPGA_ADDR_RAM + 8, 0x80000000, 0, 51},
        {"buffer RAM 2 word 2 bit 31 stuck at 0", 5, sim::FPGA_BRAM2 + 8, 0x80000000, 0, 52},
    };
    for (const RamCase& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig(0xF110, c.revision);
        rig.sm.set_stuck_bits(c.addr, c.mask, c.value);
        EXPECT_EQ(rig.api->Initialize(&rig.host, true), 0);
        // One error, although the fault remains in place: the test reports a single code, and the
        // register test before it passes.
        ASSERT_EQ(rig.host.errors().size(), 1u);
        const sim::RaisedError& e = rig.host.errors()[0];
        EXPECT_EQ(e.code, 32u);
        EXPECT_EQ(e.line, 2107);
        EXPECT_EQ(e.text, "FPGATest_BRAM failed - code " + std::to_string(c.code));
        EXPECT_EQ(rig.host.live_blocks(), 0u);
        // Buffer RAM 0 must be left cleared after a failure too. A bit stuck at 1 cannot be
        // cleared, so it is masked out of its own word: for offset 400 that is bit 0 of word 100,
        // while every other word must be zero.
        for (unsigned i = 0; i < 2048; ++i)
            ASSERT_EQ(rig.sm.ram(SimFpgaSM::Ram::Bram0, i) & ~(i == (c.addr - sim::FPGA_BRAM0) / 4 ? c.mask : 0), 0u);
    }
}

// Mend: without its host block the buffer RAM test does not run; it raises 553 "memory not
// available" and touches no RAM.
TEST(NandApiSelfTest, BufferRamTestWithoutHostBlockIsSkipped) {
    Rig rig(0xF111, 6);
    // The first allocation is the one to fail. The buffer RAM test makes the only allocation
    // during Initialize, so this hits its block.
    rig.host.set_memalloc_fail_at(1);
    rig.bus.trace(true);
    EXPECT_EQ(rig.api->Initialize(&rig.host, true), 0);
    rig.bus.trace(false);
    ASSERT_EQ(rig.host.errors().size(), 1u);
    EXPECT_EQ(rig.host.errors()[0].code, 553u);
    EXPECT_EQ(rig.host.errors()[0].line, 2107);
    EXPECT_EQ(rig.host.errors()[0].text, "memory not available");
    // Relies on the address map: the ports and registers used during Initialize lie below buffer
    // RAM 0, so an access at or above that address would be one to a RAM.
    for (const sim::BusAccess& a : rig.bus.traced())
        ASSERT_LT(a.addr, sim::FPGA_BRAM0) << "no RAM access";
    EXPECT_TRUE(rig.api->SpeedUpInstalled());
}

// ---------------------------------------------------------------- defaults

TEST(NandApiDefaults, SetFPGADefaultsClearsTheStateMachineRegisters) {
    // Revisions 4 and 5 are the last without and the first with socket-specific chip enables, so
    // both outcomes for register 5 are covered.
    for (std::uint8_t rev : {4, 5}) {
        SCOPED_TRACE(rev);
        Rig rig(0xF111, rev);
        rig.init_fast();
        // Written after init_fast, so that the zeros found later are the work of the
        // SetFPGADefaults call below and not of the initialisation.
        for (std::uint32_t off : {0x84u, 0x88u, 0x90u, 0x94u, 0x98u, 0xA0u})
            hw::Reg32(sim::FPGA_BASE + off).write(0x5A5A);
        // 0x4000 is the bit that switches the socket-specific chip enables on; 0x8 stands for the
        // rest of the register and must survive. Revision 5 therefore ends with 0x8, revision 4
        // with the untouched 0x4008.
        reg16(5).write(0x4000 | 0x8);
        rig.api->SetFPGADefaults();
        EXPECT_TRUE(rig.host.errors().empty());
        for (std::uint32_t off : {0x84u, 0x88u, 0x90u, 0x94u, 0x98u, 0xA0u})
            EXPECT_EQ(rig.sm.reg(off), 0u) << hexs(off);
        // Socket-specific chip enables (revision 5) are switched off; revision 4 has none.
        EXPECT_EQ(reg16(5).read(), rev >= 5 ? 0x8 : 0x4008);
    }
}

TEST(NandApiDefaults, SetFPGADefaultsReportsARegisterThatDoesNotClear) {
    Rig rig(0xF111, 6);
    rig.init_fast();
    // Has to follow init_fast, which removes all stuck bits at its end. Bit 1 of the third switch
    // mask register then reads back as 1 after being cleared, which is how the failure is noticed.
    rig.sm.set_stuck_bits(sim::FPGA_BASE + 0x98, 0x2, 0x2);
    rig.api->SetFPGADefaults();
    ASSERT_EQ(rig.host.errors().size(), 1u);
    EXPECT_EQ(rig.host.errors()[0].code, 32u);
    EXPECT_EQ(rig.host.errors()[0].line, 1639);
    EXPECT_EQ(rig.host.errors()[0].text, "SetFPGADefaults: Register reset fail");
}

TEST(NandApiDefaults, DeleteObjRestoresTheHardwareDefaults) {
    for (bool accelerated : {false, true}) {
        SCOPED_TRACE(accelerated);
        Rig rig(accelerated ? 0xF111 : 0x0010, accelerated ? 6 : 0);
        // Read before Initialize, as the reference for the wait states that must be back after the
        // deletion.
        const std::uint32_t default_or = rig.ctrl.option_reg(3);
        if (accelerated)
            rig.init_fast();
        else
            rig.api->Initialize(&rig.host, true);
        rig.api->InitPins(PIN_CE, PIN_A6, PIN_A7, PIN_A5, PIN_A4);
        EXPECT_EQ(reg16(26).read() & 0x110, 0x110);
        // Moves the wait states away from their default; without this step the restoration check
        // below would pass even if nothing were restored.
        LM_Phapi::SetFPGAAccessWS(3);
        EXPECT_NE(rig.ctrl.option_reg(3), default_or);
        for (std::uint32_t off : {0x90u, 0x94u, 0x98u}) hw::Reg32(sim::FPGA_BASE + off).write(0xF0);
        // Drops the calls made while setting up, so the single AccessTimingSet expected below has
        // to come from the deletion.
        rig.host.clear_call_log();
        rig.release();
        EXPECT_EQ(reg16(26).read() & 0x110, 0) << "legacy mode and the NAND pin bit cleared";
        EXPECT_EQ(rig.ctrl.option_reg(3), default_or) << "default wait states back";
        EXPECT_EQ(rig.host.calls_of(sim::HostOp::AccessTimingSet),
                  (std::vector<sim::HostCall>{{sim::HostOp::AccessTimingSet, 0, 0, 0, 0}}));
        // The switch masks are cleared on an accelerated FPGA alone. On a standard one the driver
        // must leave the state machine registers untouched, so the 0xF0 written above is still
        // there.
        for (std::uint32_t off : {0x90u, 0x94u, 0x98u})
            EXPECT_EQ(rig.sm.reg(off), accelerated ? 0u : 0xF0u) << hexs(off);
        EXPECT_TRUE(rig.host.errors().empty());
    }
}

}  // namespace
}  // namespace napitest
