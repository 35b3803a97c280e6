// The simulated state machine on its own, through the bus, with recording devices.
#include <gtest/gtest.h>

#include "SimFpgaSM.h"
#include "SmDoubles.h"
#include "hw.h"

namespace {

using sim::SimFpgaSM;
using smtest::Cycle;
using smtest::RecNand;

std::uint32_t rd(std::uint32_t off) { return hw::rd32(sim::FPGA_BASE + off); }
void wr(std::uint32_t off, std::uint32_t v) { hw::wr32(sim::FPGA_BASE + off, v); }

struct Rig {
    sim::SimBus bus;
    smtest::FakeSockets sockets;
    RecNand nand[4];
    SimFpgaSM sm{sockets};

    explicit Rig(unsigned rev = 6, unsigned width = 8)
        : nand{RecNand(width), RecNand(width), RecNand(width), RecNand(width)} {
        sockets.rev = rev;
        for (unsigned d = 0; d < 4; ++d) sockets.dev[d] = &nand[d];
        sm.attach(bus);
    }
    // Four address cycles, the given bus width, pins handed over.
    void configure(unsigned width = 8, std::uint32_t extra = 0) {
        wr(SimFpgaSM::CONFIG, 4 | (width == 8 ? 0x300u : 0x400u) | extra);
        wr(SimFpgaSM::SWITCH1, width == 8 ? 0xFF : 0xFFFF);
        wr(SimFpgaSM::SWITCH2, 0xF0);
    }
    // Reads the status until its low byte is 0, at most `limit` times; the number of reads.
    unsigned run(unsigned limit = 100000) {
        for (unsigned n = 1; n <= limit; ++n)
            if ((rd(SimFpgaSM::CTRL) & 0xFF) == 0) return n;
        return limit + 1;
    }
    std::vector<Cycle> cycles(unsigned d, char kind) const {
        std::vector<Cycle> out;
        for (const Cycle& c : nand[d].log)
            if (c.kind == kind) out.push_back(c);
        return out;
    }
};

TEST(SimFpgaSM, PlainRegistersAndRamsReadBackWhatWasWritten) {
    Rig rig(4);
    const std::uint32_t regs[] = {SimFpgaSM::CONFIG, SimFpgaSM::START,   SimFpgaSM::SWITCH1,
                                  SimFpgaSM::SWITCH2, SimFpgaSM::SWITCH3, SimFpgaSM::PIN_FUNC,
                                  SimFpgaSM::EXT_PIN, SimFpgaSM::BUSYWAIT};
    for (std::uint32_t off : regs) {
        wr(off, 0xA5C3F00F ^ off);
        EXPECT_EQ(rd(off), 0xA5C3F00F ^ off) << std::hex << off;
    }
    const std::uint32_t rams[][2] = {{sim::FPGA_BRAM0, 2048}, {sim::FPGA_ADDR_RAM, 16},
                                     {sim::FPGA_BRAM2, 2048}};
    for (const auto& r : rams) {
        for (std::uint32_t i = 0; i < r[1]; ++i) hw::wr32(r[0] + 4 * i, i * 0x9E3779B9u);
        for (std::uint32_t i = 0; i < r[1]; ++i) ASSERT_EQ(hw::rd32(r[0] + 4 * i), i * 0x9E3779B9u);
    }
    // Nothing is mapped just past the address RAM (16 words) and buffer RAM 2.
    EXPECT_THROW(hw::rd32(sim::FPGA_ADDR_RAM + 0x40), sim::BusFault);
    EXPECT_THROW(hw::rd32(sim::FPGA_BRAM2 + 0x2000), sim::BusFault);
    EXPECT_EQ(rig.sm.ram(SimFpgaSM::Ram::AddrRam, 3), 3 * 0x9E3779B9u);
}

TEST(SimFpgaSM, RefusesUndefinedOffsetsWidthsAndWritesOfResults) {
    Rig rig;
    EXPECT_THROW(rd(0x9C), sim::BusFault);
    EXPECT_THROW(wr(0x9C, 0), sim::BusFault);
    EXPECT_THROW(hw::rd16(sim::FPGA_BASE + SimFpgaSM::CONFIG), sim::BusFault);
    EXPECT_THROW(hw::wr16(sim::FPGA_BRAM0, 0), sim::BusFault);
    EXPECT_THROW(wr(SimFpgaSM::COMP_Q, 0), sim::BusFault);
    EXPECT_THROW(wr(SimFpgaSM::BITERR, 0), sim::BusFault);
    EXPECT_EQ(rd(SimFpgaSM::COMP_Q), 0u);
    EXPECT_EQ(rd(SimFpgaSM::BITERR), 0u);
    EXPECT_EQ(rd(SimFpgaSM::CTRL), 0u);
}

TEST(SimFpgaSM, BufferRam2ExistsFromRevision4) {
    for (unsigned rev : {2u, 3u, 4u, 6u}) {
        Rig rig(rev);
        if (rev < 4) {
            EXPECT_THROW(hw::rd32(sim::FPGA_BRAM2), sim::BusFault) << rev;
            EXPECT_THROW(hw::wr32(sim::FPGA_BRAM2 + 0x1FFC, 1), sim::BusFault) << rev;
        } else {
            hw::wr32(sim::FPGA_BRAM2 + 0x1FFC, 7);
            EXPECT_EQ(hw::rd32(sim::FPGA_BRAM2 + 0x1FFC), 7u) << rev;
        }
    }
}

TEST(SimFpgaSM, ProgramTransferSendsCommandAddressBigEndianDataAndConfirm) {
    struct Case {
        unsigned width;
        unsigned units;
        std::vector<std::uint16_t> data;
    };
    const Case cases[] = {{8, 6, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}},
                          {16, 3, {0x1122, 0x3344, 0x5566}}};
    for (const Case& c : cases) {
        Rig rig(6, c.width);
        rig.configure(c.width);
        // Rows 163, 195, 3, 3 of sockets 0..3: word 1 holds each socket's low row byte.
        const std::uint32_t addr[5] = {0, 0x0303C3A3, 0, 0, 0};
        for (unsigned k = 0; k < 5; ++k) hw::wr32(sim::FPGA_ADDR_RAM + 4 * k, addr[k]);
        hw::wr32(sim::FPGA_BRAM0, 0x11223344);
        hw::wr32(sim::FPGA_BRAM0 + 4, 0x55667788);
        wr(SimFpgaSM::START, c.units);
        wr(SimFpgaSM::CTRL, SimFpgaSM::CTRL_PROGRAM);
        EXPECT_TRUE(rig.nand[0].log.empty()) << "cycles run on status reads only";
        // One tick for the cycles, three busy polls, one ready poll.
        EXPECT_EQ(rig.run(), 5u);
        const std::uint8_t rowByte[4] = {0xA3, 0xC3, 0x03, 0x03};
        for (unsigned d = 0; d < 4; ++d) {
            std::vector<Cycle> want = {{'C', 0x80}, {'A', 0}, {'A', rowByte[d]}, {'A', 0}, {'A', 0}};
            for (std::uint16_t u : c.data) want.push_back({'I', u});
            want.push_back({'C', 0x10});
            EXPECT_EQ(rig.nand[d].log, want) << "width " << c.width << " socket " << d;
        }
        ASSERT_EQ(rig.sm.transfers().size(), 1u);
        EXPECT_EQ(rig.sm.transfers()[0].sockets, 0xF);
        EXPECT_EQ(rig.sm.transfers()[0].timeouts, 0);
    }
}

TEST(SimFpgaSM, SecondBufferAndAddressSetByRevisionAndBusWidth) {
    struct Case {
        unsigned width, rev;
        std::uint32_t offset;
        hw::BusAddr buffer;
    };
    const Case cases[] = {
        {8, 6, 0x4000, sim::FPGA_BRAM2},
        {8, 4, 0x4000, sim::FPGA_BRAM2},
        {8, 3, 0x1000, sim::FPGA_BRAM0 + 0x1000},
        {16, 4, 0x1000, sim::FPGA_BRAM2},
        {16, 3, 0x800, sim::FPGA_BRAM0 + 0x1000},
    };
    for (const Case& c : cases) {
        Rig rig(c.rev, c.width);
        rig.configure(c.width);
        for (unsigned k = 0; k < 16; ++k) hw::wr32(sim::FPGA_ADDR_RAM + 4 * k, k < 8 ? 0 : 0x01010101u * (k - 7));
        hw::wr32(sim::FPGA_BRAM0, 0xDEADBEEF);
        hw::wr32(c.buffer, 0xA1B2C3D4);
        wr(SimFpgaSM::START, SimFpgaSM::START_SECOND | (c.offset << 16) | 2);
        wr(SimFpgaSM::CTRL, SimFpgaSM::CTRL_PROGRAM);
        rig.run();
        std::vector<Cycle> want = {{'C', 0x80}, {'A', 1}, {'A', 2}, {'A', 3}, {'A', 4}};
        if (c.width == 8)
            want.insert(want.end(), {{'I', 0xA1}, {'I', 0xB2}});
        else
            want.insert(want.end(), {{'I', 0xA1B2}, {'I', 0xC3D4}});
        want.push_back({'C', 0x10});
        EXPECT_EQ(rig.nand[2].log, want) << "width " << c.width << " rev " << c.rev;
        EXPECT_TRUE(rig.sm.transfers().at(0).second);
    }
}

TEST(SimFpgaSM, RefusesTransfersTheCallerHasNotSetUp) {
    struct Case {
        const char* what;
        unsigned rev;
        std::uint32_t config, sw1, sw2, start, ctrl;
        const char* message;
    };
    const std::uint32_t P = SimFpgaSM::CTRL_PROGRAM, S = SimFpgaSM::START_SECOND;
    const Case cases[] = {
        {"data switch mask 0", 6, 0x304, 0, 0xF0, 16, P, "data switch mask"},
        {"control switch mask 0", 6, 0x304, 0xFF, 0, 16, SimFpgaSM::CTRL_COMPARE, "control switch mask"},
        {"no bus width", 6, 0x004, 0xFF, 0xF0, 16, P, "bus width"},
        {"second offset of revision 3 on 6", 6, 0x304, 0xFF, 0xF0, S | 0x1000u << 16 | 16, P, "offset"},
        {"second offset of x8 on x16", 6, 0x404, 0xFFFF, 0xF0, S | 0x4000u << 16 | 16, P, "offset"},
        {"offset without the second bit", 6, 0x304, 0xFF, 0xF0, 0x4000u << 16 | 16, P, "offset"},
        {"x8 first buffer overflow", 6, 0x304, 0xFF, 0xF0, 8193, P, "do not fit"},
        {"x16 first buffer overflow", 6, 0x404, 0xFFFF, 0xF0, 4097, P, "do not fit"},
        {"revision 3 second half overflow", 3, 0x304, 0xFF, 0xF0, S | 0x1000u << 16 | 4097, P, "do not fit"},
        {"two transfers at once", 6, 0x304, 0xFF, 0xF0, 16, P | SimFpgaSM::CTRL_COMPARE, "more than one"},
        {"start with reset", 6, 0x304, 0xFF, 0xF0, 16, P | SimFpgaSM::CTRL_RESET, "reset"},
        {"undefined control bit", 6, 0x304, 0xFF, 0xF0, 16, 0x800, "undefined"},
    };
    for (const Case& c : cases) {
        Rig rig(c.rev);
        wr(SimFpgaSM::CONFIG, c.config);
        wr(SimFpgaSM::SWITCH1, c.sw1);
        wr(SimFpgaSM::SWITCH2, c.sw2);
        wr(SimFpgaSM::START, c.start);
        try {
            wr(SimFpgaSM::CTRL, c.ctrl);
            ADD_FAILURE() << c.what << ": no fault";
        } catch (const sim::BusFault& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
                << c.what << ": " << e.what();
        }
        EXPECT_FALSE(rig.sm.running()) << c.what;
    }
    // The largest transfers that fit are taken.
    Rig rig(3);
    rig.configure(8);
    wr(SimFpgaSM::START, SimFpgaSM::START_SECOND | 0x1000u << 16 | 4096);
    EXPECT_NO_THROW(wr(SimFpgaSM::CTRL, P));
    EXPECT_THROW(wr(SimFpgaSM::CTRL, P), sim::BusFault) << "started while another runs";
    rig.run();
    wr(SimFpgaSM::START, 8192);
    EXPECT_NO_THROW(wr(SimFpgaSM::CTRL, P));
}

TEST(SimFpgaSM, CompareCountsDifferingBitsPerSocketUnderTheCompareMask) {
    Rig rig;
    rig.configure(8);
    rig.sockets.mask = 0xFF01;  // bit 0 and the upper byte not compared
    const std::uint32_t words[2] = {0x00FF5AA5, 0x12345678};
    hw::wr32(sim::FPGA_BRAM0, words[0]);
    hw::wr32(sim::FPGA_BRAM0 + 4, words[1]);
    const std::vector<std::uint16_t> page = {0x00, 0xFF, 0x5A, 0xA5, 0x12, 0x34, 0x56, 0x78};
    rig.nand[0].out = page;                                   // equal
    rig.nand[1].out = page;
    rig.nand[1].out[2] ^= 0x0E;                               // 3 bits
    rig.nand[2].out = {0xFF, 0x00, 0xA5, 0x5A, 0xED, 0x34, 0x56, 0x78};  // 5 x 7 bits
    rig.nand[3].out = page;
    rig.nand[3].out[0] ^= 0x01;                               // masked bit only
    rig.nand[3].out[1] = 0xFF;
    wr(SimFpgaSM::START, 8);
    wr(SimFpgaSM::CTRL, SimFpgaSM::CTRL_COMPARE);
    rig.run();
    EXPECT_EQ(rd(SimFpgaSM::COMP_Q), 0x6u);
    // Socket 1: 3 bits; socket 2: 35 compared bits differ, saturating at 15.
    EXPECT_EQ(rd(SimFpgaSM::BITERR), 0xF30u);
    std::vector<Cycle> head = {{'C', 0x00}, {'A', 0}, {'A', 0}, {'A', 0}, {'A', 0}};
    EXPECT_EQ(std::vector<Cycle>(rig.nand[0].log.begin(), rig.nand[0].log.begin() + 5), head);
    EXPECT_EQ(rig.cycles(0, 'O').size(), 8u);
    EXPECT_TRUE(rig.cycles(0, 'I').empty());
    EXPECT_EQ(rig.sm.transfers().at(0).kind, SimFpgaSM::Kind::Compare);
    EXPECT_EQ(rig.sm.transfers().at(0).differs, 0x6);
}

TEST(SimFpgaSM, TwoByteReadAndInterleavedCompareOn16BitBus) {
    Rig rig(6, 16);
    rig.configure(16, 0x10 | 0x20);
    rig.sockets.mask = 0;
    hw::wr32(sim::FPGA_BRAM0, 0x8001FFFF);
    for (unsigned d = 0; d < 4; ++d) rig.nand[d].out = {0x8001, 0xFFFF};
    rig.nand[3].out = {0x0001, 0xFFFE};  // one bit in each word
    wr(SimFpgaSM::START, 2);
    wr(SimFpgaSM::CTRL, SimFpgaSM::CTRL_INTERLEAVED_COMPARE);
    rig.run();
    std::vector<Cycle> want = {{'C', 0x00}, {'A', 0}, {'A', 0}, {'A', 0}, {'A', 0}, {'C', 0x30},
                               {'O', 0x8001}, {'O', 0xFFFF}};
    EXPECT_EQ(rig.nand[0].log, want);
    EXPECT_EQ(rd(SimFpgaSM::COMP_Q), 0x8u);
    EXPECT_EQ(rd(SimFpgaSM::BITERR), 0x2000u);
    EXPECT_EQ(rig.sm.transfers().at(0).kind, SimFpgaSM::Kind::InterleavedCompare);
}

TEST(SimFpgaSM, BusySocketTimesOutAndTheStatusKeepsItsMaskUntilReset) {
    Rig rig;
    rig.configure(8);
    rig.sm.set_ready_limit(50);
    rig.nand[1].stuck = true;
    wr(SimFpgaSM::START, 4);
    wr(SimFpgaSM::CTRL, SimFpgaSM::CTRL_PROGRAM);
    unsigned reads = 0;
    std::uint32_t s = 0;
    do {
        s = rd(SimFpgaSM::CTRL);
        ++reads;
    } while ((s & 1) && reads < 1000);
    EXPECT_EQ(s, 0x20u);
    EXPECT_EQ(reads, 51u);  // the cycles, then 50 ticks of waiting
    EXPECT_EQ(rig.nand[1].ready_polls, 50u);
    EXPECT_EQ(rd(SimFpgaSM::CTRL), 0x20u);
    EXPECT_EQ(rig.cycles(1, 'I').size(), 4u) << "the data went out before the wait";
    EXPECT_EQ(rig.sm.transfers().at(0).timeouts, 0x2);
    wr(SimFpgaSM::CTRL, SimFpgaSM::CTRL_RESET);
    wr(SimFpgaSM::CTRL, 0);
    EXPECT_EQ(rd(SimFpgaSM::CTRL), 0u);

    // A compare does not read a socket that timed out.
    wr(SimFpgaSM::CTRL, SimFpgaSM::CTRL_COMPARE);
    rig.run(1000);
    EXPECT_EQ(rd(SimFpgaSM::CTRL) & 0xFF, 0x20u);
    EXPECT_TRUE(rig.cycles(1, 'O').empty());
    EXPECT_EQ(rig.cycles(0, 'O').size(), 4u);
}

TEST(SimFpgaSM, OnlyEnabledSocketsWithADeviceTakePart) {
    Rig rig;
    rig.configure(8);
    rig.sockets.enabled[0] = false;
    rig.sockets.dev[3] = nullptr;
    wr(SimFpgaSM::START, 1);
    wr(SimFpgaSM::CTRL, SimFpgaSM::CTRL_PROGRAM);
    rig.run();
    EXPECT_TRUE(rig.nand[0].log.empty());
    EXPECT_TRUE(rig.nand[3].log.empty());
    EXPECT_FALSE(rig.nand[1].log.empty());
    EXPECT_EQ(rig.sm.transfers().at(0).sockets, 0x6);

    rig.sockets.enabled[1] = rig.sockets.enabled[2] = false;
    wr(SimFpgaSM::CTRL, SimFpgaSM::CTRL_COMPARE);
    EXPECT_EQ(rig.run(), 3u) << "no socket: cycles tick, wait tick, read tick";
    EXPECT_EQ(rd(SimFpgaSM::COMP_Q), 0u);
}

TEST(SimFpgaSM, BusyWaitDelaysTheFirstReadyPollFromRevision6) {
    struct Case {
        unsigned rev;
        std::uint32_t clocks;
        unsigned reads;
    };
    // 960 clocks = 20 us = 20 ticks; 961 rounds up to 21; revision 5 has no delay.
    const Case cases[] = {{6, 0, 5}, {6, 960, 25}, {6, 961, 26}, {5, 960, 5}};
    for (const Case& c : cases) {
        Rig rig(c.rev);
        rig.configure(8);
        wr(SimFpgaSM::BUSYWAIT, c.clocks);
        wr(SimFpgaSM::START, 1);
        wr(SimFpgaSM::CTRL, SimFpgaSM::CTRL_PROGRAM);
        EXPECT_EQ(rig.run(), c.reads) << c.rev << " " << c.clocks;
    }
}

TEST(SimFpgaSM, ResetAbortsTheTransferAndClearsStatusAndResults) {
    Rig rig;
    rig.configure(8);
    rig.nand[0].out = {0x00};
    wr(SimFpgaSM::START, 1);
    wr(SimFpgaSM::CTRL, SimFpgaSM::CTRL_COMPARE);
    rig.run();
    ASSERT_EQ(rd(SimFpgaSM::COMP_Q), 0xEu) << "sockets 1-3 read all ones, buffer 0";
    ASSERT_EQ(rd(SimFpgaSM::BITERR), 0x8880u);

    wr(SimFpgaSM::CTRL, SimFpgaSM::CTRL_PROGRAM);
    wr(SimFpgaSM::CTRL, SimFpgaSM::CTRL_RESET);
    EXPECT_FALSE(rig.sm.running());
    EXPECT_TRUE(rig.sm.transfers().back().aborted);
    EXPECT_TRUE(rig.cycles(0, 'I').empty()) << "aborted before its first tick";
    EXPECT_EQ(rd(SimFpgaSM::CTRL), 0u);
    EXPECT_EQ(rd(SimFpgaSM::COMP_Q), 0u);
    EXPECT_EQ(rd(SimFpgaSM::BITERR), 0u);
    wr(SimFpgaSM::CTRL, 0);
    EXPECT_EQ(rd(SimFpgaSM::CONFIG), 0x304u) << "configuration is not reset";
}

TEST(SimFpgaSM, InjectedFaults) {
    // Registers that keep their value through a reset.
    const unsigned keeps[] = {SimFpgaSM::KEEP_STATUS, SimFpgaSM::KEEP_COMPARE_RESULT,
                              SimFpgaSM::KEEP_BIT_ERRORS};
    for (unsigned keep : keeps) {
        Rig rig;
        rig.configure(8);
        rig.nand[1].stuck = true;
        rig.sm.set_ready_limit(3);
        rig.sm.set_no_clear_on_reset(keep);
        wr(SimFpgaSM::START, 1);
        wr(SimFpgaSM::CTRL, SimFpgaSM::CTRL_COMPARE);
        rig.run(20);
        wr(SimFpgaSM::CTRL, SimFpgaSM::CTRL_RESET);
        wr(SimFpgaSM::CTRL, 0);
        EXPECT_EQ(rd(SimFpgaSM::CTRL), keep == SimFpgaSM::KEEP_STATUS ? 0x20u : 0u);
        EXPECT_EQ(rd(SimFpgaSM::COMP_Q), keep == SimFpgaSM::KEEP_COMPARE_RESULT ? 0xDu : 0u);
        EXPECT_EQ(rd(SimFpgaSM::BITERR), keep == SimFpgaSM::KEEP_BIT_ERRORS ? 0x8808u : 0u);
    }
    // Status stuck busy, through a reset; then released.
    {
        Rig rig;
        rig.sm.set_stuck_busy(true);
        wr(SimFpgaSM::CTRL, SimFpgaSM::CTRL_RESET);
        wr(SimFpgaSM::CTRL, 0);
        EXPECT_EQ(rd(SimFpgaSM::CTRL), 1u);
        rig.sm.set_stuck_busy(false);
        EXPECT_EQ(rd(SimFpgaSM::CTRL), 0u);
    }
    // A forced socket timeout, without waiting for the limit; bits above the low byte.
    {
        Rig rig;
        rig.configure(8);
        rig.sm.set_forced_timeouts(0x4);
        rig.sm.set_compare_result_extra(0x100);
        for (unsigned d = 0; d < 4; ++d) rig.nand[d].out = {0x00};
        wr(SimFpgaSM::START, 1);
        wr(SimFpgaSM::CTRL, SimFpgaSM::CTRL_COMPARE);
        unsigned n = 0;
        while ((rd(SimFpgaSM::CTRL) & 1) && n < 100) ++n;
        EXPECT_LT(n, 10u);
        EXPECT_EQ(rd(SimFpgaSM::CTRL), 0x40u);
        EXPECT_EQ(rd(SimFpgaSM::COMP_Q), 0x100u);
        EXPECT_TRUE(rig.cycles(2, 'O').empty());
        wr(SimFpgaSM::CTRL, SimFpgaSM::CTRL_RESET);
        EXPECT_EQ(rd(SimFpgaSM::COMP_Q), 0u);
    }
    // A stuck RAM bit: read back and sent as stuck; a stuck configuration bit.
    {
        Rig rig;
        rig.configure(8);
        rig.sm.set_stuck_bits(sim::FPGA_BRAM0, 0x00800000, 0);
        rig.sm.set_stuck_bits(sim::FPGA_BASE + SimFpgaSM::START, 0x8, 0x8);
        hw::wr32(sim::FPGA_BRAM0, 0xFFFFFFFF);
        EXPECT_EQ(hw::rd32(sim::FPGA_BRAM0), 0xFF7FFFFFu);
        wr(SimFpgaSM::START, 2);
        EXPECT_EQ(rd(SimFpgaSM::START), 0xAu);
        wr(SimFpgaSM::CTRL, SimFpgaSM::CTRL_PROGRAM);
        rig.run();
        const std::vector<Cycle> data = rig.cycles(0, 'I');
        ASSERT_EQ(data.size(), 10u);
        EXPECT_EQ(data[1].value, 0x7F);
        rig.sm.clear_stuck_bits();
        EXPECT_EQ(hw::rd32(sim::FPGA_BRAM0), 0xFFFFFFFFu);
    }
}

}  // namespace
