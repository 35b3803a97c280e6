// The pin-driver FPGA model: register file, version word, the compare protocol, the
// software cycles on enabled sockets (chip enables, latches, per-socket data, precharge,
// per-socket compare) and the injectable stuck register bits.
#include <gtest/gtest.h>

#include "SimBus.h"
#include "SimFpga.h"
#include "SimMap.h"
#include "SimNand.h"
#include "harness/BusCycle.h"
#include "hw.h"

namespace {

using harness::Cycle;
using sim::fpga_reg_addr;

// A device that records its cycles and answers reads from a list.
class RecNand : public sim::NandBus {
public:
    void command(std::uint8_t c) override { log.push_back({'C', c}); }
    void address(std::uint8_t a) override { log.push_back({'A', a}); }
    void data_in(std::uint16_t v) override { log.push_back({'I', v}); }
    std::uint16_t data_out() override {
        // Once the list is used up the device answers 0xFFFF, and the read is still logged. A test
        // can therefore read more often than it has values.
        std::uint16_t v = pos < out.size() ? out[pos++] : 0xFFFF;
        log.push_back({'O', v});
        return v;
    }
    bool ready() override { return true; }
    // An open device stays attached but has no contact, which is a different case from a socket
    // with no device at all.
    bool connected() const override { return !open; }
    void power(bool) override {}
    unsigned bus_width() const override { return width; }
    std::vector<Cycle> log;
    std::vector<std::uint16_t> out;
    std::size_t pos = 0;
    bool open = false;
    unsigned width = 16;
};

hw::Reg16 reg16(unsigned i) { return hw::Reg16(fpga_reg_addr(i)); }
hw::Reg32 reg32(unsigned i) { return hw::Reg32(fpga_reg_addr(i)); }
const hw::Reg16 gang(sim::FPGA_GANG_PORT), cmp(sim::FPGA_COMPARE_PORT),
    cmask(sim::FPGA_COMPARE_MASK_PORT), single(sim::FPGA_SINGLE_PORT);

class SimFpgaTest : public ::testing::Test {
protected:
    SimFpgaTest() {
        fpga.attach(bus);
        for (unsigned d = 0; d < 4; ++d) fpga.connect(d, &dev[d]);
        // The tests start with all sockets active and lower the mask where they need fewer.
        fpga.set_active_mask(0xF);
    }
    // Declared before fpga, so the bus is built first and destroyed last, and outlives the model
    // attached to it.
    sim::SimBus bus;
    sim::SimFpga fpga;
    RecNand dev[4];
};

TEST_F(SimFpgaTest, PlainRegistersReadBackWhatWasWritten) {
    const unsigned regs16[] = {0, 1, 2, 3, 5, 7, 9, 21, 26};
    for (unsigned i : regs16) {
        reg16(i).write(static_cast<std::uint16_t>(0xA500 + i));
        EXPECT_EQ(reg16(i).read(), 0xA500 + i) << "register " << i;
    }
    reg32(4).write(0x12345678);
    reg32(8).write(0x9ABCDEF0);
    EXPECT_EQ(reg32(4).read(), 0x12345678u);
    EXPECT_EQ(reg32(8).read(), 0x9ABCDEF0u);
    cmp.write(0xBEEF);
    cmask.write(0x00FF);
    EXPECT_EQ(cmp.read(), 0xBEEF);
    EXPECT_EQ(cmask.read(), 0x00FF);
    EXPECT_EQ(fpga.compare_mask(), 0x00FF);
    for (const RecNand& d : dev) EXPECT_TRUE(d.log.empty()) << "compare port writes only latch";
}

TEST_F(SimFpgaTest, WidthsAndReadOnlyRegistersAreEnforced) {
    EXPECT_THROW(reg32(0).read(), sim::BusFault);
    EXPECT_THROW(reg16(4).read(), sim::BusFault);
    EXPECT_THROW(reg16(10).read(), sim::BusFault);
    // Registers 6, 12 and 13 can be read at these same widths in other tests, so here it is the
    // write that is refused.
    EXPECT_THROW(reg16(6).write(0), sim::BusFault);
    EXPECT_THROW(reg32(12).write(0), sim::BusFault);
    EXPECT_THROW(reg16(13).write(0), sim::BusFault);
    EXPECT_THROW(hw::Reg32(sim::FPGA_GANG_PORT).read(), sim::BusFault);
    EXPECT_THROW(hw::Reg16(sim::FPGA_ALG_BASE).read(), sim::BusFault);
}

TEST_F(SimFpgaTest, VersionWordAndHostDrivenRegisters) {
    struct Kind {
        std::uint16_t version;
        std::uint8_t revision;
        std::uint32_t word;
    } kinds[] = {{0x0007, 0, 0x00000007}, {0x0010, 0, 0x00000010}, {0x2000, 0, 0x00002000},
                 {0xF019, 0, 0x0000F019}, {0xF110, 2, 0x0200F110}, {0xF111, 6, 0x0600F111}};
    for (const Kind& k : kinds) {
        fpga.set_version(k.version, k.revision);
        // The revision sits in the top byte and the version in the low half: 6 and 0xF111 give
        // 0x0600F111.
        EXPECT_EQ(reg32(12).read(), k.word);
        EXPECT_EQ(fpga.revision(), k.revision);
    }
    fpga.set_active_mask(0xA);
    fpga.set_read_dut(4);
    // The active mask 0xA is in the top four bits. The read DUT counts from 1 but is stored from
    // 0, so 4 shows as 3 in the next digit.
    EXPECT_EQ(reg16(6).read(), 0xA300);
    fpga.set_single_socket_mode(true);
    EXPECT_EQ(reg16(5).read() & 0x200, 0x200);
    fpga.set_single_socket_mode(false);
    EXPECT_EQ(reg16(5).read() & 0x200, 0);
}

TEST_F(SimFpgaTest, GangReadIsOneReadCycleOnEachEnabledSocketComparedUnderTheMask) {
    dev[0].out = {0x1234};
    dev[1].out = {0x1235};
    dev[2].out = {0x1334};
    dev[3].out = {0x1234};
    fpga.set_active_mask(0x7);  // socket 3 not active
    cmp.write(0x1234);
    // A set mask bit leaves that bit out of the comparison. 0x1234 against 0x1334 differs only in
    // 0x0100 and passes, while 0x1235 differs in bit 0 and sets result bit 1.
    cmask.write(0x0100);
    EXPECT_EQ(gang.read(), 0x2) << "socket 1 differs in bit 0, socket 2 only in a masked bit";
    EXPECT_EQ(dev[0].log, (std::vector<Cycle>{{'O', 0x1234}}));
    EXPECT_TRUE(dev[3].log.empty());
    EXPECT_EQ(reg16(13).read(), 0x1234);
    EXPECT_EQ(reg16(14).read(), 0x1235);
    EXPECT_EQ(reg16(15).read(), 0x1334);
    EXPECT_EQ(reg16(16).read(), 0x0000) << "an idle socket keeps its read-back value";
    // A second read compares the next word with the same latched value.
    EXPECT_EQ(gang.read(), 0x7);
}

TEST_F(SimFpgaTest, LegacyChipEnablesAreAddressPinsZeroToThreeLowActive) {
    // 0xA has bits 1 and 3 set, and a high level deselects. Indices 1 and 3, the second and fourth
    // socket, get no cycle.
    reg32(4).write(0x0000000A);  // sockets 2 and 4 deselected
    gang.write(0x55);
    EXPECT_EQ(dev[0].log.size(), 1u);
    EXPECT_TRUE(dev[1].log.empty());
    EXPECT_EQ(dev[2].log.size(), 1u);
    EXPECT_TRUE(dev[3].log.empty());
    EXPECT_TRUE(fpga.socket_enabled(0));
    EXPECT_FALSE(fpga.socket_enabled(1));
    fpga.set_common_ce(false);
    EXPECT_FALSE(fpga.socket_enabled(1)) << "the common chip enable is not wired here";
}

TEST_F(SimFpgaTest, LatchLevelsDecideCommandAddressOrData) {
    // On this wiring 0x10 raises the command latch and 0x20 the address latch. With neither raised
    // the write is data, and 0x1A5 shows that it is not cut to a byte.
    reg32(4).write(0x10);
    gang.write(0x90);
    reg32(4).write(0x20);
    gang.write(0x00);
    reg32(4).write(0x00);
    gang.write(0x1A5);
    reg32(4).write(0x30);
    gang.write(0x77);
    EXPECT_EQ(dev[0].log, (std::vector<Cycle>{{'C', 0x90}, {'A', 0x00}, {'I', 0x1A5}}));
    // The one write with both latches high counts one fault for each of the four enabled sockets.
    EXPECT_EQ(fpga.faults().size(), 4u) << "both latches high: no cycle on any socket";
}

TEST_F(SimFpgaTest, PerSocketDataWhileSelectionIsAllOnes) {
    for (unsigned d = 0; d < 4; ++d) reg16(d).write(static_cast<std::uint16_t>(0x10 + d));
    // With all ones in register 7, socket d takes its value from register d and the 0 written to
    // the port is ignored. With zeros, every socket takes the port's value, 0x42.
    reg16(7).write(0xFFFF);
    reg32(4).write(0x20);
    gang.write(0);
    reg16(7).write(0x0000);
    gang.write(0x42);
    for (unsigned d = 0; d < 4; ++d)
        EXPECT_EQ(dev[d].log, (std::vector<Cycle>{{'A', std::uint16_t(0x10 + d)}, {'A', 0x42}}));
}

TEST_F(SimFpgaTest, EightBitDevicesTakeTheLowByte) {
    dev[1].width = 8;
    gang.write(0xABCD);
    // RecNand logs what it is handed, so the cut for socket 1 happens in the FPGA model before the
    // device sees the word.
    EXPECT_EQ(dev[0].log, (std::vector<Cycle>{{'I', 0xABCD}}));
    EXPECT_EQ(dev[1].log, (std::vector<Cycle>{{'I', 0x00CD}}));
}

TEST_F(SimFpgaTest, LegacyPrechargeWritesNoCycleAndFloatingSocketsReadIt) {
    dev[2].open = true;
    fpga.connect(3, nullptr);
    // Precharge needs 0x40 in both register 8 and register 4. The port write then puts its value
    // on the undriven lines and makes no cycle.
    reg32(8).write(0x40);
    reg32(4).write(0x40);
    gang.write(0x0000);
    for (const RecNand& d : dev) EXPECT_TRUE(d.log.empty());
    EXPECT_EQ(fpga.floating_value(), 0x0000);
    // Clearing register 8 ends the precharge, so the read below is an ordinary cycle although
    // register 4 still holds 0x40.
    reg32(8).write(0x00);
    dev[0].out = {0x0020};
    dev[1].out = {0x0020};
    cmp.write(0x0020);
    // Only the low byte is compared. Sockets 0 and 1 answer 0x20 and match, while sockets 2 and 3
    // read 0x00 and set bits 2 and 3, which is 0xC.
    cmask.write(0xFF00);
    EXPECT_EQ(gang.read(), 0xC) << "open and empty sockets read the precharged 0x0000";
    EXPECT_EQ(reg16(15).read(), 0x0000);
    EXPECT_TRUE(dev[2].log.empty());
}

TEST_F(SimFpgaTest, PerSocketCompareUsesEachSocketsDataRegister) {
    for (unsigned d = 0; d < 4; ++d) {
        reg16(d).write(static_cast<std::uint16_t>(0x100 * d));
        dev[d].out = {static_cast<std::uint16_t>(0x100 * d)};
    }
    // Sockets 0 to 2 answer exactly what their registers hold. Socket 3 should answer 0x0300 and
    // gives 0x0001, so it alone must fail.
    dev[3].out = {0x0001};
    reg16(26).write(0x8);
    // No device answers 0xFFFF, so if the shared compare value were still in use, all four sockets
    // would fail and the result would be 0xF.
    cmp.write(0xFFFF);
    EXPECT_EQ(gang.read(), 0x8);
}

TEST_F(SimFpgaTest, OtherWiringUsesCommonChipEnableAndConfiguredLatches) {
    sim::SimFpga::Wiring w;
    w.legacy = false;
    w.cle_mask = 0x20000;
    w.ale_mask = 0x40000;
    fpga.set_wiring(w);
    // The common chip enable has not been pulled low yet, so although all sockets are active this
    // write must reach no device.
    gang.write(1);
    EXPECT_TRUE(dev[0].log.empty()) << "common chip enable high";
    fpga.set_common_ce(false);
    reg32(4).write(0x20000);
    gang.write(0x70);
    reg32(4).write(0x40000);
    gang.write(0x05);
    // The same pair of writes starts a precharge on the legacy wiring. Here the port write must
    // stay a normal data cycle.
    reg32(8).write(0x40);
    reg32(4).write(0x00);
    gang.write(0x33);  // no precharge on this wiring
    EXPECT_EQ(dev[1].log, (std::vector<Cycle>{{'C', 0x70}, {'A', 0x05}, {'I', 0x33}}));
}

TEST_F(SimFpgaTest, SinglePortReadsEveryEnabledSocketAndAnswersTheReadDut) {
    for (unsigned d = 0; d < 4; ++d) dev[d].out = {static_cast<std::uint16_t>(0xD0 + d)};
    fpga.set_read_dut(3);
    // DUT 3 is index 2, so 0xD2 is returned, yet all four devices are clocked and each moves on by
    // one word.
    EXPECT_EQ(single.read(), 0xD2);
    for (const RecNand& d : dev) EXPECT_EQ(d.log.size(), 1u);
    // Unlike the read, a write goes to the selected socket: device 2 gets it and device 0 still
    // has one entry.
    single.write(0x99);
    EXPECT_EQ(dev[2].log.back(), (Cycle{'I', 0x99}));
    EXPECT_EQ(dev[0].log.size(), 1u);
}

TEST_F(SimFpgaTest, StuckBitsReadAsInjected) {
    // The arguments are address, bit mask and the level of those bits. Register 9 reads 0x00F0
    // with bit 0 forced high, 0x00F1, and the compare port loses bit 15.
    fpga.set_stuck_bits(fpga_reg_addr(9), 0x0001, 0x0001);
    fpga.set_stuck_bits(sim::FPGA_COMPARE_PORT, 0x8000, 0);
    reg16(9).write(0x00F0);
    cmp.write(0xFFFF);
    EXPECT_EQ(reg16(9).read(), 0x00F1);
    EXPECT_EQ(cmp.read(), 0x7FFF);
    // Only the bus read is disturbed. The stored value stays correct, so clearing the stuck bits
    // brings it back without a new write.
    EXPECT_EQ(fpga.reg(9), 0x00F0u);
    fpga.clear_stuck_bits();
    EXPECT_EQ(reg16(9).read(), 0x00F0);
}

TEST(SimFpgaAlone, WithoutTheStateMachineOnlyThePinFunctionRegisterIsThere) {
    sim::SimBus bus;
    sim::SimFpga fpga(0x0010, 0);
    // The flag makes the FPGA model itself answer at offset 0xA0. Offsets 0x80 and 0xA8 still have
    // nothing behind them and fault.
    fpga.attach(bus, true);
    hw::Reg32 pin_func(sim::FPGA_BASE + 0xA0);
    pin_func.write(0x02400000);
    EXPECT_EQ(pin_func.read(), 0x02400000u);
    EXPECT_EQ(fpga.pin_function(), 0x02400000u);
    EXPECT_THROW(hw::Reg16(sim::FPGA_BASE + 0xA0).read(), sim::BusFault);
    EXPECT_THROW(hw::Reg32(sim::FPGA_BASE + 0x80).read(), sim::BusFault);
    EXPECT_THROW(hw::Reg32(sim::FPGA_BASE + 0xA8).write(0), sim::BusFault);
    // Detaching takes the registers off the bus, so an address that worked before now faults.
    fpga.detach();
    EXPECT_THROW(pin_func.read(), sim::BusFault);
}

TEST_F(SimFpgaTest, DrivesTheNandDeviceModel) {
    sim::SimNand n;
    n.power(true);
    fpga.connect(0, &n);
    // The recording devices are still connected to sockets 1 to 3, so they are made inactive to
    // keep them out of the compare results.
    fpga.set_active_mask(0x1);
    // The device drives only the low byte and the upper one reads 0xFF, as 0xFF36 below shows.
    // Without this mask both compares would fail.
    cmask.write(0xFF00);
    reg32(4).write(0x10);
    gang.write(0x90);
    reg32(4).write(0x20);
    gang.write(0x00);
    reg32(4).write(0x00);
    // Command 0x90 and address 0x00 select the ID read. Each port read then fetches the next ID
    // byte, first 0x20 and then 0x36, so the compare value must be set before each read.
    cmp.write(0x20);
    EXPECT_EQ(gang.read(), 0);
    cmp.write(0x36);
    EXPECT_EQ(gang.read(), 0);
    EXPECT_EQ(reg16(13).read(), 0xFF36);
    EXPECT_TRUE(n.protocol_faults().empty());
}

}  // namespace
