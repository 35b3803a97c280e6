/*
 * Builds a whole simulated programmer from a ProgrammerConfig and checks that its parts are joined
 * correctly. A test acts on one side, through the host's calls or a raw register read, and looks
 * at another side: the FPGA's socket mask, a device's power or the image buffer. Building a
 * Programmer also installs the global bus, kernel and services, so the tests keep one alive at a
 * time.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Programmer.h"
#include "hw.h"
#include "ose.h"
#include "plat.h"

namespace {

using sim::Programmer;
using sim::ProgrammerConfig;

TEST(Programmer, ComposesThePartsAndInstallsThePlatform) {
    ProgrammerConfig c;
    c.sockets[1] = false;
    Programmer p(c);
    EXPECT_EQ(hw::bus(), static_cast<hw::Bus*>(&p.bus()));
    // The setter hands back the pointer it replaces, so the installed kernel is read by swapping
    // in null and must be put back at once.
    ose::Kernel* k = ose::set_kernel(nullptr);
    ose::set_kernel(k);
    EXPECT_EQ(k, static_cast<ose::Kernel*>(&p.os()));
    plat::Services* s = plat::set_services(nullptr);
    plat::set_services(s);
    EXPECT_EQ(s, static_cast<plat::Services*>(&p.plat()));
    EXPECT_NE(p.nand(0), nullptr);
    EXPECT_EQ(p.nand(1), nullptr);
    EXPECT_NE(p.nand(3), nullptr);
    // 0xD is binary 1101: sockets 0, 2 and 3 hold a device, and bit 1 is clear for the empty one.
    EXPECT_EQ(p.present_mask(), 0xD);
    // The empty socket is not active, in the host and in the FPGA.
    EXPECT_EQ(p.fpga().active_mask(), 0xD);
    EXPECT_EQ(p.host().SocketStateGet(3), u32(SOCKET_STATE_OUT));  // socket index 1
    EXPECT_EQ(p.host().SocketStateGet(4), u32(SOCKET_STATE_ACTIVE));
    EXPECT_EQ(p.fpga().socket(1), nullptr);
    EXPECT_EQ(p.fpga().socket(0), p.nand(0));
}

TEST(Programmer, FpgaKindAndStateMachinePresence) {
    // Revisions 3 and 2 of version 0xF110 sit on either side of the limit, so the version alone
    // does not decide.
    struct Case { std::uint16_t version; std::uint8_t revision; bool sm; } cases[] = {
        {0xF111, 6, true}, {0xF110, 3, true}, {0xF110, 2, false},
        {0xF019, 0, false}, {0x0008, 0, false}};
    for (const Case& k : cases) {
        ProgrammerConfig c;
        c.fpga_version = k.version;
        c.fpga_revision = k.revision;
        Programmer p(c);
        // The version word the module reads at the address the host gives for register 12:
        // version in bits 0-15, revision in bits 24-31.
        u32 word = hw::rd32(p.host().RegisterAddrGet(REG_FPGA_VER));
        EXPECT_EQ(word & 0xFFFFu, k.version);
        EXPECT_EQ(word >> 24, k.revision);
        EXPECT_EQ(p.sm() != nullptr, k.sm) << std::hex << k.version;
        if (k.sm)
            EXPECT_NO_THROW(hw::rd32(sim::FPGA_BASE + sim::SimFpgaSM::CONFIG));
        else
            EXPECT_THROW(hw::rd32(sim::FPGA_BASE + sim::SimFpgaSM::CONFIG), sim::BusFault);
    }
}

TEST(Programmer, DeviceSupplyPowersTheDevices) {
    Programmer p;
    sim::SimHost& h = p.host();
    EXPECT_FALSE(p.nand(0)->powered());
    // Supply 2 on its own leaves the device off.
    h.Supply2Set(800, false);
    EXPECT_FALSE(p.nand(0)->powered());
    h.Supply1Set(180, false);
    h.Supply3Set(170, true);
    for (unsigned d = 0; d < 4; ++d) EXPECT_TRUE(p.nand(d)->powered()) << d;
    EXPECT_EQ(p.supply_level(1), 180);
    EXPECT_EQ(p.supply_level(3), 170);
    // Supply 3 stays at 170, so losing supply 1 alone is enough to switch all four devices off.
    h.Supply1Set(0, false);
    for (unsigned d = 0; d < 4; ++d) EXPECT_FALSE(p.nand(d)->powered()) << d;
}

TEST(Programmer, HostDrivesTheFpgasSocketRegisters) {
    Programmer p;
    sim::SimHost& h = p.host();
    // Mask 0x4 names socket index 2, and 0xF without that bit is 0xB.
    EXPECT_TRUE(h.MisCompare(AlgorithmTypes::PROGRAM, 0x4, 0x1000, 0));
    EXPECT_EQ(p.fpga().active_mask(), 0xB);
    h.SocketStateSet(SOCKET_STATE_OUT, 4);  // socket index 0
    EXPECT_EQ(p.fpga().active_mask(), 0xA);
    h.SocketStateSet(SOCKET_STATE_ACTIVE, 4);
    EXPECT_EQ(p.fpga().active_mask(), 0xB);
    h.PinSet(PIN_CE, PIN_LOW, 0, 0);
    EXPECT_FALSE(p.fpga().common_ce_high());
    h.PinSet(PIN_CE, PIN_HIGH, 0, 0);
    EXPECT_TRUE(p.fpga().common_ce_high());
    h.select_read_socket(2);
    EXPECT_EQ(p.fpga().read_dut(), 2u);
}

TEST(Programmer, ImageBufferIsTheUserArea) {
    ProgrammerConfig c;
    c.geometry.blocks = 64;  // a small device keeps the buffer small
    c.window_blocks = 16;
    Programmer p(c);
    EXPECT_EQ(p.block_bytes(), 32u * 528u);
    EXPECT_EQ(p.user_area_bytes(), 64u * 32u * 528u);
    std::vector<std::uint8_t> img(1000, 0x3C);
    p.set_image(img);
    sim::SimHost& h = p.host();
    EXPECT_EQ(h.image_buffer().size(), 64u * 32u * 528u);
    EXPECT_STREQ(h.SysInfoGet(SYSINFO_IMAGE_SIZE), "1000");
    EXPECT_EQ(h.image_buffer()[999], 0x3C);
    EXPECT_EQ(h.image_buffer()[1000], 0xFF);
    // 64 blocks in windows of 16 give four, and data_last_p points at the last byte itself, not
    // one past it.
    std::vector<ImagePageInfo> ws = h.windows(16);
    ASSERT_EQ(ws.size(), 4u);
    EXPECT_EQ(ws[3].data_last_p, h.image_buffer().data() + 64u * 32u * 528u - 1);
    ImagePageInfo w{};
    h.ImageWindowGet(&w);
    EXPECT_EQ(w.num_blocks, 16u);
}

}  // namespace
