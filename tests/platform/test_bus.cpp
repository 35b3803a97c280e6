#include <gtest/gtest.h>

#include <map>

#include "SimBus.h"
#include "hw.h"

namespace {

// A 16-bit register file that refuses 32-bit accesses.
class Regs16 : public sim::BusDevice {
public:
    std::map<std::uint32_t, std::uint32_t> mem;
    bool read(std::uint32_t off, unsigned width, std::uint32_t* v) override {
        if (width != 16) return false;
        *v = mem[off];
        return true;
    }
    bool write(std::uint32_t off, unsigned width, std::uint32_t v) override {
        if (width != 16) return false;
        mem[off] = v & 0xFFFF;
        return true;
    }
};

TEST(SimBus, RoutesAccessesToTheMappedDeviceOneAccessEach) {
    sim::SimBus bus;
    Regs16 dev;
    bus.map(0xFA400000, 0x100, &dev, "regs");
    hw::Reg16 r(0xFA400010);
    bus.trace(true);
    r.write(0x1234);
    EXPECT_EQ(r.read(), 0x1234);
    r.set_bits(0x8000);
    EXPECT_EQ(dev.mem[0x10], 0x9234u);
    ASSERT_EQ(bus.traced().size(), 4u);  // write, read, read + write of set_bits
    EXPECT_TRUE(bus.traced()[0].write);
    EXPECT_EQ(bus.traced()[0].addr, 0xFA400010u);
    EXPECT_EQ(bus.reads(), 2u);
    EXPECT_EQ(bus.writes(), 2u);
}

TEST(SimBus, RefusesUnmappedAddressesAndWrongWidths) {
    sim::SimBus bus;
    Regs16 dev;
    bus.map(0xFA400000, 0x100, &dev, "regs");
    EXPECT_THROW(hw::Reg16(0xFA400100).read(), sim::BusFault);
    EXPECT_THROW(hw::Reg16(0).write(1), sim::BusFault);
    EXPECT_THROW(hw::Reg32(0xFA400000).read(), sim::BusFault);
    EXPECT_THROW(hw::Reg16(0xFA400001).read(), sim::BusFault);
    EXPECT_THROW(bus.map(0xFA4000F0, 0x100, &dev, "overlap"), sim::BusFault);
}

TEST(SimBus, RamHandleIndexesWords) {
    hw::Reg32 ram(0xFA410000);
    EXPECT_EQ(ram.at(3).addr(), 0xFA41000Cu);
    EXPECT_EQ(hw::page64k(0xFA4100F0), 0xFA410000u);
}

}  // namespace
