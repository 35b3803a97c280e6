// StdNand identity checks: the host's IDCheck and the power-up loop, on sound devices, wrong
// IDs, an empty socket and an open contact.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Rig.h"

using namespace sntest;

namespace {

struct Ready {
    explicit Ready(const RigOptions& o = RigOptions()) : rig(o) {
        rig.Init();
        EXPECT_TRUE(rig.PowerUp());
        rig.host().reset_sockets();
        rig.host().clear_miscompares();
        rig.host().clear_event_log();
        rig.host().clear_errors();
    }
    Rig rig;
};

const char* const kLoopFailed = "StdNand::IDCheckLoop(): failed on socket(s): ";

}  // namespace

TEST(StdNandId, FourSoundDevicesPass) {
    Ready r;
    for (int s = 0; s < 4; ++s) r.rig.nand(s).trace_commands(true);
    EXPECT_TRUE(r.rig.IDCheck());
    EXPECT_TRUE(r.rig.host().miscompares().empty());
    EXPECT_TRUE(r.rig.Debug("StdNand::IDCheck()"));
    for (int s = 0; s < 4; ++s) {
        const std::vector<u8>& c = r.rig.nand(s).commands();
        ASSERT_FALSE(c.empty());
        EXPECT_EQ(c[0], NAND_CMD_READID);
        // The check ends with a device reset.
        EXPECT_NE(std::find(c.begin(), c.end(), NAND_CMD_RESET), c.end());
        EXPECT_TRUE(r.rig.nand(s).protocol_faults().empty());
    }
    EXPECT_TRUE(r.rig.alg().IDCheckLoop(4));
    EXPECT_TRUE(r.rig.Logged("StdNand::IDCheckLoop: count = 4"));
    EXPECT_TRUE(r.rig.host().miscompares().empty());
}

// Wrong IDs: the failing sockets are reported with IDCHECK, address 0 and the expected byte;
// the host's answer decides.
TEST(StdNandId, WrongIdsAreReported) {
    struct Case {
        int socket;
        bool maker;   // first byte wrong, else second
        bool accept;
        bool result;
        u16 data;
    } cases[] = {
        {1, false, true, true, 0x36},  {1, false, false, false, 0x36},
        {0, true, true, true, 0x20},   {0, true, false, false, 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.socket) + (c.maker ? " maker" : " device") +
                     (c.accept ? " accepted" : " refused"));
        Ready r;
        if (c.maker)
            r.rig.nand(c.socket).set_maker_id(0x21);
        else
            r.rig.nand(c.socket).set_device_id(0x37);
        r.rig.host().set_miscompare_answer(c.accept);
        for (int s = 0; s < 4; ++s) r.rig.nand(s).trace_commands(true);
        EXPECT_EQ(r.rig.IDCheck(), c.result);
        ASSERT_EQ(r.rig.host().miscompares().size(), 1u);
        const sim::MisCompareReport& m = r.rig.host().miscompares()[0];
        EXPECT_EQ(m.op, AlgorithmTypes::IDCHECK);
        EXPECT_EQ(m.mask, 1u << c.socket);
        EXPECT_EQ(m.address, 0u);
        EXPECT_EQ(m.data, c.data);
        // A refused maker byte still resets the devices; a refused device byte returns at once.
        const std::vector<u8>& cmds = r.rig.nand(3).commands();
        const bool reset = std::find(cmds.begin(), cmds.end(), NAND_CMD_RESET) != cmds.end();
        EXPECT_EQ(reset, c.accept || c.maker);
        r.rig.nand(c.socket).set_maker_id(-1);
        r.rig.nand(c.socket).set_device_id(-1);
        r.rig.host().set_miscompare_answer(true);
    }
}

// An empty socket takes no part; an open contact reads the floating bus and fails.
TEST(StdNandId, EmptySocketAndOpenContact) {
    {
        RigOptions o;
        o.sockets[2] = false;
        Ready r(o);
        EXPECT_TRUE(r.rig.IDCheck());
        EXPECT_TRUE(r.rig.host().miscompares().empty());
        EXPECT_TRUE(r.rig.alg().IDCheckLoop(8));
        EXPECT_TRUE(r.rig.host().miscompares().empty());
    }
    {
        Ready r;
        r.rig.nand(3).set_open_contact(true);
        EXPECT_TRUE(r.rig.IDCheck());
        ASSERT_EQ(r.rig.host().miscompares().size(), 1u);
        EXPECT_EQ(r.rig.host().miscompares()[0].mask, 0x8);
        EXPECT_EQ(r.rig.host().miscompares()[0].op, AlgorithmTypes::IDCHECK);
    }
    {
        // The loop precharges the bus high and low in turn: whatever the floating value, the
        // open socket fails in its first pass and, dropped by the host, only then.
        Ready r;
        r.rig.nand(0).set_open_contact(true);
        EXPECT_TRUE(r.rig.alg().IDCheckLoop(6));
        ASSERT_EQ(r.rig.host().miscompares().size(), 1u);
        EXPECT_EQ(r.rig.host().miscompares()[0].mask, 0x1);
        EXPECT_TRUE(r.rig.Logged(std::string(kLoopFailed) + "4, "));
    }
}

// The loop: all four failing are listed in host numbers; a first byte that fails hides the
// second compare of that pass.
TEST(StdNandId, LoopReportsAndLists) {
    {
        Ready r;
        for (int s = 0; s < 4; ++s) r.rig.nand(s).set_device_id(0x99);
        EXPECT_TRUE(r.rig.alg().IDCheckLoop(16));
        ASSERT_EQ(r.rig.host().miscompares().size(), 1u);
        EXPECT_EQ(r.rig.host().miscompares()[0].mask, 0xF);
        EXPECT_EQ(r.rig.host().miscompares()[0].data, 0x36);
        EXPECT_TRUE(r.rig.Logged(std::string(kLoopFailed) + "1, 2, 3, 4, "));
    }
    {
        // Socket index 0's maker byte and socket index 2's device byte are wrong: the first
        // pass reports only the maker compare; the second pass, socket 0 dropped, the device
        // compare.
        Ready r;
        r.rig.nand(0).set_maker_id(0x11);
        r.rig.nand(2).set_device_id(0x35);
        EXPECT_TRUE(r.rig.alg().IDCheckLoop(16));
        ASSERT_EQ(r.rig.host().miscompares().size(), 2u);
        EXPECT_EQ(r.rig.host().miscompares()[0].mask, 0x1);
        EXPECT_EQ(r.rig.host().miscompares()[0].data, 0x20);
        EXPECT_EQ(r.rig.host().miscompares()[1].mask, 0x4);
        EXPECT_EQ(r.rig.host().miscompares()[1].data, 0x36);
        EXPECT_TRUE(r.rig.Logged(std::string(kLoopFailed) + "4, "));
        EXPECT_TRUE(r.rig.Logged(std::string(kLoopFailed) + "2, "));
    }
    {
        // Refused: the loop stops at once with a reset.
        Ready r;
        r.rig.nand(1).set_device_id(0x35);
        r.rig.host().set_miscompare_answer(false);
        EXPECT_FALSE(r.rig.alg().IDCheckLoop(16));
        EXPECT_EQ(r.rig.host().miscompares().size(), 1u);
        r.rig.host().set_miscompare_answer(true);
    }
}

// Power-up runs the loop 256 times; its result is not used.
TEST(StdNandId, PowerUpRunsTheLoop) {
    Rig rig;
    rig.Init();
    rig.nand(1).set_device_id(0x35);
    rig.host().set_miscompare_answer(true);
    EXPECT_TRUE(rig.PowerUp());
    EXPECT_TRUE(rig.Logged("StdNand::IDCheckLoop: count = 256"));
    ASSERT_FALSE(rig.host().miscompares().empty());
    EXPECT_EQ(rig.host().miscompares()[0].op, AlgorithmTypes::IDCHECK);
    EXPECT_EQ(rig.host().miscompares()[0].mask, 0x2);
    EXPECT_TRUE(rig.host().socket_failed(1));
}
