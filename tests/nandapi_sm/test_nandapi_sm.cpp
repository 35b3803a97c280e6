// The driver's state-machine operations against the simulated state machine, with the
// simulated host recording errors and a captured debug port.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "NANDHardwareAPI.h"
#include "SimFpgaSM.h"
#include "SimHost.h"
#include "SmDoubles.h"
#include "SmWire.h"

namespace {

using sim::SimFpgaSM;
using smtest::RecNand;

const hw::BusAddr W = sim::FPGA_BASE;

struct Rig {
    smtest::DebugCapture dbg;
    sim::SimBus bus;
    smtest::FakeTimer timer{bus};
    smtest::FakeSockets sockets;
    RecNand nand[4];
    SimFpgaSM sm{sockets};
    sim::SimHost host;
    NANDHardwareAPI api;

    explicit Rig(unsigned rev = 6, u16 version = 0xF111) {
        sockets.rev = rev;
        for (unsigned d = 0; d < 4; ++d) sockets.dev[d] = &nand[d];
        sm.attach(bus);
        smtest::wire(api, &host, W, rev, version);
    }
    void params(u32 pageSize = 528, u32 width = 8, u32 addrBytes = 4, u32 ws = 0, u8 twoByte = 0,
                u32 us = 0) {
        NAND_API_PARMS p = {pageSize, addrBytes, width, ws, twoByte, us};
        api.SM_InitNandParameters(&p);
    }
    std::uint32_t reg(std::uint32_t off) const { return sm.reg(off); }
    bool one_error(u32 code, u16 line, const std::string& text) const {
        return host.errors().size() == 1 && host.errors()[0].code == code &&
               host.errors()[0].line == line && host.errors()[0].file == "nandapi" &&
               host.errors()[0].text == text;
    }
};

sim::BusAccess W32(hw::BusAddr a, std::uint32_t v) { return sim::BusAccess{a, 32, true, v}; }
sim::BusAccess R32(hw::BusAddr a, std::uint32_t v) { return sim::BusAccess{a, 32, false, v}; }

// ---- SM_InitNandParameters ----------------------------------------------------------------

TEST(SM_InitNandParameters, ConfigurationStartWordSwitchMaskAndSecondBufferOffset) {
    struct Case {
        unsigned rev;
        u32 pageSize, width, addrBytes, ws;
        u8 twoByte;
        u32 config, start, dataMask, offset;
        const char* line;
    };
    const Case cases[] = {
        // This build's device: 528 units, four address bytes, 8 bits, no wait states.
        {6, 528, 8, 4, 0, 0, 0x304, 0x210, 0xFF, 0x4000,
         "NandAPI params: PageSize=528\tNumAddrBytes=4\tTwoByteReadCmd=0\tWaitStates=0\n"},
        {3, 2112, 8, 5, 3, 1, 0x3315, 0x840, 0xFF, 0x1000,
         "NandAPI params: PageSize=2112\tNumAddrBytes=5\tTwoByteReadCmd=1\tWaitStates=3\n"},
        // Wait states 9 keep only the field's three bits: 9 << 12 AND 0x7000 = 0x1000.
        {4, 264, 16, 4, 9, 0, 0x1404, 0x108, 0xFFFF, 0x1000,
         "NandAPI params: PageSize=264\tNumAddrBytes=4\tTwoByteReadCmd=0\tWaitStates=1\n"},
        {3, 0x12345, 16, 11, 0, 0, 0x403, 0x2345, 0xFFFF, 0x800,
         "NandAPI params: PageSize=9029\tNumAddrBytes=3\tTwoByteReadCmd=0\tWaitStates=0\n"},
    };
    for (const Case& c : cases) {
        Rig rig(c.rev);
        rig.bus.trace(true);
        rig.params(c.pageSize, c.width, c.addrBytes, c.ws, c.twoByte);
        EXPECT_TRUE(rig.host.errors().empty()) << c.line;
        EXPECT_EQ(rig.reg(SimFpgaSM::CONFIG), c.config) << c.line;
        EXPECT_EQ(rig.reg(SimFpgaSM::START), c.start) << c.line;
        EXPECT_EQ(rig.api.m_DataSwitchMask, c.dataMask) << c.line;
        EXPECT_EQ(rig.api.m_SecondBufOffset, c.offset) << c.line;
        EXPECT_EQ(rig.dbg.text().substr(0, std::string(c.line).size()), c.line);
        // Each register write is followed by a write of buffer RAM 0 word 0, then its
        // read-back.
        const std::vector<sim::BusAccess> want = {
            W32(W + 0x84, c.config), W32(W + 0x10000, 0), R32(W + 0x84, c.config),
            W32(W + 0x88, c.start),  W32(W + 0x10000, 0), R32(W + 0x88, c.start)};
        ASSERT_GE(rig.bus.traced().size(), 6u);
        EXPECT_EQ(std::vector<sim::BusAccess>(rig.bus.traced().begin(), rig.bus.traced().begin() + 6),
                  want)
            << c.line;
    }
}

TEST(SM_InitNandParameters, UnsupportedDataWidthStillWritesTheRegisters) {
    Rig rig;
    rig.api.m_SecondBufOffset = 0x1234;
    rig.api.m_DataSwitchMask = 0xFF;
    rig.params(528, 32, 4, 2);
    EXPECT_TRUE(rig.one_error(32, 1395, "unsupported data width"));
    EXPECT_EQ(rig.reg(SimFpgaSM::CONFIG), 0x2004u) << "no bus-width bits";
    EXPECT_EQ(rig.reg(SimFpgaSM::START), 0x210u);
    EXPECT_EQ(rig.api.m_DataSwitchMask, 0u);
    EXPECT_EQ(rig.api.m_SecondBufOffset, 0x1234u) << "the offset is left as it was";
    EXPECT_TRUE(rig.dbg.contains("NandAPI params: PageSize=528\t"));
}

TEST(SM_InitNandParameters, ReadBackMismatchesRaiseAndThePrintShowsWhatWasReadBack) {
    {
        Rig rig;
        rig.sm.set_stuck_bits(W + SimFpgaSM::CONFIG, 0x1, 0);
        rig.params(528, 8, 5);
        EXPECT_TRUE(rig.one_error(32, 1403, "SM_COUNT_REG verify fail"));
        EXPECT_TRUE(rig.dbg.contains("NumAddrBytes=4\t"));
    }
    {
        Rig rig;
        rig.sm.set_stuck_bits(W + SimFpgaSM::START, 0x10, 0x10);
        rig.params(512);
        EXPECT_TRUE(rig.one_error(32, 1409, "m_SM_START_ADDR_REG verify fail"));
        EXPECT_TRUE(rig.dbg.contains("PageSize=528\t"));
    }
}

TEST(SM_InitNandParameters, BusyPollDelayByFpgaVersionAndRevision) {
    struct Case {
        u16 version;
        unsigned rev;
        bool accelerated;
        u32 us;
        bool written;
        u32 value;
        const char* line;  // after the parameter line; "" = none
    };
    const Case cases[] = {
        {0xF111, 6, true, 20, true, 960, "*m_SM_BUSYWAIT_REG = #960(clks at 48Mhz)\n"},
        {0xF110, 7, true, 1, true, 48, "*m_SM_BUSYWAIT_REG = #48(clks at 48Mhz)\n"},
        {0xF111, 6, true, 0, true, 0, "*m_SM_BUSYWAIT_REG = #0(clks at 48Mhz)\n"},
        {0xF111, 5, true, 20, false, 0,
         "*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #20!!!!!\n"},
        {0xF111, 5, true, 0, false, 0, ""},
        {0xF111, 6, false, 7, false, 0,
         "*WARNNING, Delay before busy poll NOT supportted while uSdelayBusyPoll = #7!!!!!\n"},
    };
    for (const Case& c : cases) {
        Rig rig(c.rev, c.version);
        rig.api.m_accelerated = c.accelerated;
        hw::wr32(W + SimFpgaSM::BUSYWAIT, 0x77);
        rig.params(528, 8, 4, 0, 0, c.us);
        EXPECT_EQ(rig.reg(SimFpgaSM::BUSYWAIT), c.written ? c.value : 0x77u) << c.line;
        const std::string first =
            "NandAPI params: PageSize=528\tNumAddrBytes=4\tTwoByteReadCmd=0\tWaitStates=0\n";
        EXPECT_EQ(rig.dbg.text(), first + c.line);
        EXPECT_TRUE(rig.host.errors().empty());
    }
}

// ---- SM_Clear -----------------------------------------------------------------------------

TEST(SM_Clear, HoldsTheResetUntilTheTimerHasMovedOn) {
    struct Case {
        std::uint16_t start, step;
        unsigned timerReads;
    };
    // Across the wrap; a timer that steps by 3 between reads never shows t0 + 1 but has
    // moved on all the same; a stopped timer ends the wait after its bound.
    const Case cases[] = {{100, 1, 2}, {0xFFFF, 1, 2}, {0xFFFE, 3, 2}, {5, 0, 1000001}};
    for (const Case& c : cases) {
        Rig rig;
        rig.timer.count = c.start;
        rig.timer.step = c.step;
        rig.bus.trace(true);
        rig.api.SM_Clear();
        EXPECT_EQ(rig.timer.reads, c.timerReads) << c.start << " " << c.step;
        std::vector<sim::BusAccess> t = rig.bus.traced();
        ASSERT_EQ(t.size(), c.timerReads + 6);
        EXPECT_EQ(t.front(), W32(W + 0x80, 0x10000));
        EXPECT_EQ(t[1].addr, sim::TIMER_ADDR);
        EXPECT_EQ(t[c.timerReads].addr, sim::TIMER_ADDR);
        const std::vector<sim::BusAccess> tail(t.end() - 5, t.end());
        const std::vector<sim::BusAccess> want = {W32(W + 0x80, 0), R32(W + 0x80, 0),
                                                  R32(W + 0x80, 0), R32(W + 0x8C, 0),
                                                  R32(W + 0xA4, 0)};
        EXPECT_EQ(tail, want);
        EXPECT_TRUE(rig.host.errors().empty());
    }
}

TEST(SM_Clear, ChecksEachRegisterAndGoesOn) {
    struct Case {
        const char* what;
        std::vector<u16> lines;
    };
    const Case cases[] = {
        {"stuck busy", {1579, 1582}},
        {"timeout mask kept", {1582}},
        {"compare result kept", {1585}},
        {"bit errors kept", {1588}},
    };
    for (const Case& c : cases) {
        Rig rig;
        const std::string what = c.what;
        if (what == "stuck busy") {
            rig.sm.set_stuck_busy(true);
        } else {
            // A compare in which socket 1 times out and the others differ.
            rig.params();
            rig.api.SM_SetSwitchMask();
            rig.nand[1].stuck = true;
            rig.sm.set_ready_limit(4);
            rig.sm.set_no_clear_on_reset(what == "timeout mask kept" ? SimFpgaSM::KEEP_STATUS
                                         : what == "compare result kept"
                                             ? SimFpgaSM::KEEP_COMPARE_RESULT
                                             : SimFpgaSM::KEEP_BIT_ERRORS);
            hw::wr32(W + 0x10000, 0);
            rig.api.SM_DataCompareBuff8(4, false, false);
            for (int i = 0; i < 20; ++i) hw::rd32(W + 0x80);
        }
        rig.api.SM_Clear();
        const std::map<u16, std::string> texts = {{1579, "Clear: SM busy fail"},
                                                  {1582, "Clear: SM reset failed"},
                                                  {1585, "Clear: Compare result reset failed"},
                                                  {1588, "Clear: BitError result reset failed"}};
        ASSERT_EQ(rig.host.errors().size(), c.lines.size()) << c.what;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(rig.host.errors()[i].code, 32u);
            EXPECT_EQ(rig.host.errors()[i].line, c.lines[i]) << c.what;
            EXPECT_EQ(rig.host.errors()[i].text, texts.at(c.lines[i])) << c.what;
            EXPECT_EQ(rig.host.errors()[i].file, "nandapi");
        }
    }
}

// ---- address sets, page buffers, switch masks, configuration bit --------------------------

TEST(SM_SetNandAddr, FiveWordsAtWordZeroOrEight) {
    for (bool second : {false, true}) {
        Rig rig;
        for (unsigned k = 0; k < 16; ++k) rig.sm.set_ram(SimFpgaSM::Ram::AddrRam, k, 0xEEEEEEEE);
        const unsigned long addr[5] = {0, 0x0303C3A3, 0x01020304, 0xFFFFFFFF, 0x80};
        rig.api.SM_SetNandAddr(addr, second);
        const unsigned base = second ? 8 : 0;
        for (unsigned k = 0; k < 16; ++k) {
            const std::uint32_t want =
                k >= base && k < base + 5 ? static_cast<std::uint32_t>(addr[k - base]) : 0xEEEEEEEE;
            EXPECT_EQ(rig.sm.ram(SimFpgaSM::Ram::AddrRam, k), want) << second << " word " << k;
        }
    }
}

TEST(CopyData2BRAM, Copies2111BytesAs528BigEndianWordsWithoutReadingPastTheBuffer) {
    Rig rig;
    // Exactly 2111 bytes on the heap, so that a read past them is caught.
    std::unique_ptr<unsigned char[]> page(new unsigned char[2111]);
    for (unsigned i = 0; i < 2111; ++i) page[i] = static_cast<unsigned char>(i * 7 + 3);
    for (unsigned w = 0; w < 2048; ++w) rig.sm.set_ram(SimFpgaSM::Ram::Bram0, w, 0x5A5A5A5A);
    rig.bus.trace(true);
    rig.api.CopyData2BRAM(page.get(), false, 2111);
    EXPECT_EQ(rig.bus.traced().size(), 528u);
    for (unsigned w = 0; w < 527; ++w) {
        std::uint32_t want = 0;
        for (unsigned b = 0; b < 4; ++b) want = want * 256 + page[4 * w + b];
        ASSERT_EQ(rig.sm.ram(SimFpgaSM::Ram::Bram0, w), want) << w;
    }
    // The last word: bytes 2108-2110, then the erased value.
    EXPECT_EQ(rig.sm.ram(SimFpgaSM::Ram::Bram0, 527),
              (std::uint32_t(page[2108]) << 24) | (std::uint32_t(page[2109]) << 16) |
                  (std::uint32_t(page[2110]) << 8) | 0xFFu);
    EXPECT_EQ(rig.sm.ram(SimFpgaSM::Ram::Bram0, 528), 0x5A5A5A5Au);
    EXPECT_TRUE(rig.host.errors().empty());

    rig.bus.trace(true);
    rig.api.CopyData2BRAM(page.get(), false, 0);
    rig.api.CopyData2BRAM(nullptr, true, 0);
    EXPECT_TRUE(rig.bus.traced().empty()) << "0 bytes copy nothing";
    EXPECT_TRUE(rig.host.errors().empty());
}

TEST(CopyData2BRAM, SecondBufferByRevisionAndNothingPastTheBufferRam) {
    struct Case {
        unsigned rev;
        bool second;
        unsigned long len;
        bool fits;
        SimFpgaSM::Ram ram;
        std::uint32_t word0;
    };
    const Case cases[] = {
        {6, false, 8192, true, SimFpgaSM::Ram::Bram0, 0},
        {6, false, 8193, false, SimFpgaSM::Ram::Bram0, 0},
        {6, true, 8192, true, SimFpgaSM::Ram::Bram2, 0},
        {4, true, 8193, false, SimFpgaSM::Ram::Bram2, 0},
        {3, false, 8192, true, SimFpgaSM::Ram::Bram0, 0},
        {3, true, 4096, true, SimFpgaSM::Ram::Bram0, 0x400},
        {3, true, 4097, false, SimFpgaSM::Ram::Bram0, 0x400},
        {3, true, 5, true, SimFpgaSM::Ram::Bram0, 0x400},
    };
    for (const Case& c : cases) {
        Rig rig(c.rev);
        std::vector<unsigned char> data(c.len);
        for (unsigned long i = 0; i < c.len; ++i) data[i] = static_cast<unsigned char>(i ^ (i >> 8));
        rig.bus.trace(true);
        rig.api.CopyData2BRAM(data.data(), c.second, c.len);
        const std::string tag = std::to_string(c.rev) + (c.second ? " second " : " first ") +
                                std::to_string(c.len);
        if (c.fits) {
            EXPECT_TRUE(rig.host.errors().empty()) << tag;
            EXPECT_EQ(rig.bus.traced().size(), (c.len + 3) / 4) << tag;
            EXPECT_EQ(rig.sm.ram(c.ram, c.word0), 0x00010203u) << tag;
            const unsigned long last = (c.len - 1) / 4;
            EXPECT_EQ(rig.sm.ram(c.ram, c.word0 + last) >> 24, data[4 * last]) << tag;
        } else {
            ASSERT_EQ(rig.host.errors().size(), 1u) << tag;
            EXPECT_EQ(rig.host.errors()[0].code, 32u);
            EXPECT_NE(rig.host.errors()[0].text.find("CopyData2BRAM"), std::string::npos);
            EXPECT_TRUE(rig.bus.traced().empty()) << tag << ": nothing written";
        }
    }
    Rig rig;
    rig.bus.trace(true);
    rig.api.CopyData2BRAM(nullptr, false, 4);
    ASSERT_EQ(rig.host.errors().size(), 1u);
    EXPECT_EQ(rig.host.errors()[0].code, 553u);
    EXPECT_TRUE(rig.bus.traced().empty());
}

TEST(SM_SetInterleavedVerify, SetsAndClearsBit5Only) {
    Rig rig;
    hw::wr32(W + 0x84, 0x3304);
    rig.bus.trace(true);
    rig.api.SM_SetInterleavedVerify(true);
    EXPECT_EQ(rig.reg(SimFpgaSM::CONFIG), 0x3324u);
    rig.api.SM_SetInterleavedVerify(true);
    EXPECT_EQ(rig.reg(SimFpgaSM::CONFIG), 0x3324u);
    rig.api.SM_SetInterleavedVerify(false);
    EXPECT_EQ(rig.reg(SimFpgaSM::CONFIG), 0x3304u);
    EXPECT_EQ(rig.bus.traced().size(), 6u) << "one read and one write each";
}

TEST(SM_SwitchMask, HandsTheDataControlAndStrobePinsOverAndBack) {
    Rig rig;
    rig.params(528, 16);
    rig.api.m_StrobeSwitchFlags = 0x3;
    rig.bus.trace(true);
    rig.api.SM_SetSwitchMask();
    rig.api.SM_ResetSwitchMask();
    const std::vector<sim::BusAccess> want = {
        W32(W + 0x90, 0xFFFF), W32(W + 0x94, 0xF0), W32(W + 0x98, 0x3),
        W32(W + 0x90, 0), W32(W + 0x94, 0), W32(W + 0x98, 0)};
    EXPECT_EQ(rig.bus.traced(), want);
    EXPECT_FALSE(rig.sm.holds_pins());
}

// ---- transfers and results ----------------------------------------------------------------

TEST(SM_Transfers, StartWordAndControlPerBufferRevisionAndWidth) {
    struct Case {
        u32 width;
        unsigned rev;
        unsigned long len;
        bool second;
        std::uint32_t start;
    };
    const Case cases[] = {
        {8, 6, 528, false, 0x210},
        {8, 6, 0x10010, false, 0x10},     // only the low 16 bits of the length
        {8, 6, 528, true, 0x60000210},     // offset 0x4000 << 16 beside bit 29
        {8, 3, 528, true, 0x30000210},
        {16, 4, 264, true, 0x30000108},
        {16, 3, 264, true, 0x28000108},
    };
    for (const Case& c : cases) {
        Rig rig(c.rev);
        rig.sockets.mask = 0xFFFF;  // nothing compared: only the words and the sequence count
        rig.params(528, c.width);
        rig.api.SM_SetSwitchMask();
        const std::uint32_t ctrls[3] = {0x100, 0x200, 0x400};
        for (std::uint32_t ctrl : ctrls) {
            rig.bus.trace(true);
            int r = 0;
            if (ctrl == 0x100)
                rig.api.SM_DataWriteBuff8(c.len, c.second);
            else
                r = rig.api.SM_DataCompareBuff8(c.len, c.second, ctrl == 0x200);
            const std::vector<sim::BusAccess> want = {W32(W + 0x88, c.start), W32(W + 0x80, ctrl)};
            EXPECT_EQ(rig.bus.traced(), want) << std::hex << c.start << " " << ctrl;
            EXPECT_EQ(r, 0);
            EXPECT_EQ(ctrl == 0x100 ? rig.api.SM_ProgData_GetResult() : rig.api.SM_VerData_GetResult(),
                      0);
        }
        ASSERT_EQ(rig.sm.transfers().size(), 3u);
        EXPECT_EQ(rig.sm.transfers()[1].kind, SimFpgaSM::Kind::InterleavedCompare);
        EXPECT_EQ(rig.sm.transfers()[2].kind, SimFpgaSM::Kind::Compare);
        EXPECT_EQ(rig.sm.transfers()[0].second, c.second);
        EXPECT_TRUE(rig.host.errors().empty());
    }
}

TEST(SM_ProgData_GetResult, ReturnsZeroAtOnceWhenTheTransferEnds) {
    Rig rig;
    rig.params();
    rig.api.SM_SetSwitchMask();
    rig.api.SM_DataWriteBuff8(16, false);
    rig.dbg.clear();
    rig.bus.trace(true);
    EXPECT_EQ(rig.api.SM_ProgData_GetResult(), 0);
    for (const sim::BusAccess& a : rig.bus.traced()) EXPECT_EQ(a, R32(W + 0x80, a.value));
    EXPECT_EQ(rig.bus.traced().back().value, 0u);
    EXPECT_EQ(rig.bus.traced().size(), 5u) << "cycles, three busy polls, ready";
    EXPECT_EQ(rig.dbg.text(), "");
}

TEST(SM_ProgData_GetResult, FailuresAfterTheFullPollCountThenAResetPulse) {
    struct Case {
        const char* what;
        unsigned char result;
        const char* line;
    };
    const Case cases[] = {
        // Sockets 1 and 2 time out: status low byte 0x30 gives 0x33.
        {"timeout of sockets 1 and 2", 0x33, "ProgData_GetResult: DUT timeout, mask 0x3\n"},
        {"machine stuck busy", 0xFF, "ProgData_GetResult: SM timeout\n"},
        {"other status bit", 0xFF, "ProgData_GetResult: unexpected failure \n"},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.params();
        rig.api.SM_SetSwitchMask();
        const std::string what = c.what;
        if (what == "timeout of sockets 1 and 2") {
            rig.nand[0].stuck = rig.nand[1].stuck = true;
            rig.sm.set_ready_limit(100);
        } else if (what == "machine stuck busy") {
            rig.sm.set_stuck_busy(true);
        } else {
            rig.sm.set_stuck_bits(W + 0x80, 0x4, 0x4);
        }
        rig.api.SM_DataWriteBuff8(16, false);
        rig.dbg.clear();
        rig.bus.reset_counters();
        EXPECT_EQ(rig.api.SM_ProgData_GetResult(), c.result) << c.what;
        EXPECT_EQ(rig.bus.reads(), 1000001u) << c.what;
        EXPECT_EQ(rig.bus.writes(), 2u) << c.what;
        EXPECT_EQ(rig.dbg.text(), c.line);
        EXPECT_FALSE(rig.sm.running());
        rig.sm.clear_stuck_bits();
        EXPECT_EQ(rig.reg(SimFpgaSM::CTRL), 0u) << "the reset pulse cleared the status";
    }
}

TEST(SM_VerData_GetResult, CompareResultLowByteAndInvalidUpperBits) {
    struct Case {
        std::uint32_t extra;
        unsigned char result;
        bool invalid;
    };
    // Sockets 1 and 3 differ: 0x05; with bits above the low byte: 0x0105, an error, 0x05.
    const Case cases[] = {{0, 0x05, false}, {0x100, 0x05, true}};
    for (const Case& c : cases) {
        Rig rig;
        rig.params();
        rig.api.SM_SetSwitchMask();
        rig.sm.set_compare_result_extra(c.extra);
        hw::wr32(W + 0x10000, 0x00000000);
        for (unsigned d = 0; d < 4; ++d) rig.nand[d].out = {0, 0, 0, 0};
        rig.nand[0].out[1] = 0x10;
        rig.nand[2].out[3] = 0x01;
        rig.api.SM_DataCompareBuff8(4, false, false);
        rig.dbg.clear();
        EXPECT_EQ(rig.api.SM_VerData_GetResult(), c.result);
        EXPECT_EQ(rig.reg(SimFpgaSM::BITERR), 0x101u);
        if (c.invalid) {
            EXPECT_TRUE(rig.one_error(32, 1814, "VerData_GetResult: invalid SM_COMP_Q_REG"));
            EXPECT_EQ(rig.dbg.text(), "VerData_GetResult: SM_COMP_Q_REG return 0x105\n");
        } else {
            EXPECT_TRUE(rig.host.errors().empty());
            EXPECT_EQ(rig.dbg.text(), "");
        }
    }
}

TEST(SM_VerData_GetResult, TimeoutsAfterTheFullPollCount) {
    struct Case {
        const char* what;
        unsigned char result;
        const char* line;
    };
    const Case cases[] = {
        // Socket 4 times out, socket 1 differs: 0x88 | 0x01.
        {"timeout of socket 4", 0x89, "VerData_GetResult: DUT timeout, mask 0x8\n"},
        {"machine stuck busy", 0xFF, "VerData_GetResult: SM timeout\n"},
        {"other status bit", 0xFF, "VerData_GetResult: unexpected failure \n"},
    };
    for (const Case& c : cases) {
        Rig rig;
        rig.params();
        rig.api.SM_SetSwitchMask();
        const std::string what = c.what;
        for (unsigned d = 0; d < 4; ++d) rig.nand[d].out = {0};
        rig.nand[0].out[0] = 0x80;
        hw::wr32(W + 0x10000, 0);
        if (what == "timeout of socket 4") {
            rig.nand[3].stuck = true;
            rig.sm.set_ready_limit(100);
        } else if (what == "machine stuck busy") {
            rig.sm.set_stuck_busy(true);
        } else {
            rig.sm.set_stuck_bits(W + 0x80, 0x8, 0x8);
        }
        rig.api.SM_DataCompareBuff8(1, false, true);
        rig.dbg.clear();
        rig.bus.trace(true);
        rig.bus.reset_counters();
        EXPECT_EQ(rig.api.SM_VerData_GetResult(), c.result) << c.what;
        EXPECT_EQ(rig.bus.reads(), 100001u + 2u) << c.what << ": polls and two result reads";
        const std::vector<sim::BusAccess>& t = rig.bus.traced();
        ASSERT_GE(t.size(), 5u);
        const std::vector<sim::BusAccess> tail(t.end() - 4, t.end());
        EXPECT_EQ(tail[0].addr, W + 0x8C);
        EXPECT_EQ(tail[1], W32(W + 0x80, 0x10000));
        EXPECT_EQ(tail[2], W32(W + 0x80, 0));
        EXPECT_EQ(tail[3], R32(W + 0x8C, 0)) << "read again after the reset";
        EXPECT_EQ(rig.dbg.text(), c.line);
        EXPECT_TRUE(rig.host.errors().empty());
    }
}

}  // namespace
