// A whole page programmed and compared on four simulated devices through the state machine,
// in the order the algorithm's state-machine paths use it, with the simulated FPGA, devices,
// controller timer and host.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "NANDHardwareAPI.h"
#include "SimBus.h"
#include "SimController.h"
#include "SimFpga.h"
#include "SimFpgaSM.h"
#include "SimHost.h"
#include "SimNand.h"
#include "SimPlat.h"
#include "SmWire.h"

namespace {

constexpr unsigned PAGES_PER_BLOCK = 32;
constexpr unsigned PAGE_BYTES = 528;

struct Bench {
    sim::SimPlat plat;
    sim::SimBus bus;
    sim::SimController controller{bus};
    sim::SimFpga fpga{0xF111, 6};
    sim::SimFpgaSM sm{fpga};
    sim::SimNand nand[4];
    sim::SimHost host;
    NANDHardwareAPI api;

    Bench() {
        fpga.attach(bus);
        sm.attach(bus);
        for (unsigned d = 0; d < 4; ++d) {
            fpga.connect(d, &nand[d]);
            nand[d].power(true);
        }
        host.attach_fpga(&fpga);
        const hw::BusAddr window = hw::page64k(host.RegisterAddrGet(REG_ADX_LEVEL));
        smtest::wire(api, &host, window, 6, 0xF111);
        // This build's device: 528 bytes per page, four address cycles, 8-bit bus.
        NAND_API_PARMS p = {PAGE_BYTES, 4, 8, 0, 0, 0};
        api.SM_InitNandParameters(&p);
        // The bits the compare ignores on an 8-bit bus.
        hw::wr16(host.AuxBaseAddrGet(), 0xFF00);
    }
};

// The five address words of page `page` of die blocks `blocks` (socket d's byte in bits
// 8d to 8d + 7): a column cycle, then the row's three bytes.
void address_words(const std::uint32_t blocks[4], unsigned page, unsigned long words[5]) {
    for (unsigned k = 0; k < 5; ++k) words[k] = 0;
    for (unsigned d = 0; d < 4; ++d) {
        const std::uint32_t row = blocks[d] * PAGES_PER_BLOCK + page;
        for (unsigned k = 0; k < 3; ++k) words[1 + k] |= ((row >> (8 * k)) & 0xFFul) << (8 * d);
    }
}

TEST(StateMachinePage, ProgramAndCompareOnFourDevicesWithOneTimingOut) {
    Bench b;
    std::vector<unsigned char> page(PAGE_BYTES);
    std::uint32_t x = 12345;
    for (auto& byte : page) {
        x = x * 1103515245u + 12345u;
        byte = static_cast<unsigned char>(x >> 16);
    }
    // Each socket programs a different block; the device in socket 3 (index 2) stays busy
    // after this page.
    const std::uint32_t blocks[4] = {5, 6, 7, 8};
    const unsigned pg = 3;
    b.nand[2].add_stuck_busy(blocks[2], pg);
    unsigned long addr[5];
    address_words(blocks, pg, addr);
    EXPECT_EQ(addr[1], 0x03E3C3A3ul) << "rows 163, 195, 227 and 259";
    EXPECT_EQ(addr[2], 0x01000000ul);

    b.api.SM_Clear();
    b.api.SM_SetSwitchMask();
    b.api.SM_SetNandAddr(addr, false);
    b.api.CopyData2BRAM(page.data(), false, PAGE_BYTES);
    b.api.SM_DataWriteBuff8(PAGE_BYTES, false);
    b.plat.clear_debug();
    const unsigned char prog = b.api.SM_ProgData_GetResult();
    EXPECT_EQ(prog, 0x44) << "socket 3 timed out: its bit in both nibbles";
    EXPECT_TRUE(b.plat.has_line("ProgData_GetResult: DUT timeout, mask 0x4"));
    for (unsigned d = 0; d < 4; ++d) {
        EXPECT_EQ(b.nand[d].page(blocks[d], pg), std::vector<std::uint8_t>(page.begin(), page.end()))
            << "socket " << d;
        EXPECT_EQ(b.nand[d].program_count(blocks[d], pg), 1u) << "socket " << d;
    }

    // The host takes the failed socket out, as it does for a reported socket failure.
    ASSERT_TRUE(b.host.MisCompare(AlgorithmTypes::PROGRAM, prog & 0xF, (blocks[0] << 12) | pg, 0));
    EXPECT_FALSE(b.fpga.socket_enabled(2));

    // Compare through the second buffer and address set, as the next page of a pass would.
    b.api.SM_SetNandAddr(addr, true);
    b.api.CopyData2BRAM(page.data(), true, PAGE_BYTES);
    EXPECT_EQ(b.api.SM_DataCompareBuff8(PAGE_BYTES, true, false), 0);
    EXPECT_EQ(b.api.SM_VerData_GetResult(), 0);
    EXPECT_EQ(hw::rd32(b.api.m_SM_BITERR_REG.addr()), 0u);

    // Two flipped bits on socket 4 and one on socket 1: both reported, with their counts.
    b.nand[3].add_bit_flip(blocks[3], pg, 100, 2);
    b.nand[3].add_bit_flip(blocks[3], pg, 527, 7);
    b.nand[0].add_bit_flip(blocks[0], pg, 0, 0);
    EXPECT_EQ(b.api.SM_DataCompareBuff8(PAGE_BYTES, false, true), 0);
    EXPECT_EQ(b.api.SM_VerData_GetResult(), 0x09);
    EXPECT_EQ(hw::rd32(b.api.m_SM_BITERR_REG.addr()), 0x2001u);
    b.api.SM_ResetSwitchMask();
    b.api.SM_Clear();

    EXPECT_TRUE(b.host.errors().empty());
    for (unsigned d = 0; d < 4; ++d)
        EXPECT_TRUE(b.nand[d].protocol_faults().empty()) << "socket " << d;
    const std::vector<sim::SimFpgaSM::Transfer>& t = b.sm.transfers();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].sockets, 0xF);
    EXPECT_EQ(t[0].timeouts, 0x4);
    EXPECT_EQ(t[1].sockets, 0xB);
    EXPECT_TRUE(t[1].second);
    EXPECT_EQ(t[2].differs, 0x9);
}

}  // namespace
