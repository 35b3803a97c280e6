// The test device with two dies per socket, large pages and OTP sectors: die selection and
// socket parking, the identity check of each die against its own ID, and the scan of both
// dies with large-page mark reads.
#include <gtest/gtest.h>

#include <map>

#include "LM_Phapi.h"
#include "Programmer.h"
#include "Rig.h"
#include "TwoDie.h"

using namespace sntest;

namespace {

const u32 kBlocks = 64;
const u32 kDie1Ce = 4;

// Powers the two-die devices with the programmer's device supply.
class DiePower : public sim::PowerControl {
public:
    explicit DiePower(TwoDieNand* n) : n_(n) {}
    void supply(unsigned which, std::uint16_t level) override {
        if (which != 1) return;
        for (int s = 0; s < 4; ++s) n_[s].power(level != 0);
    }

private:
    TwoDieNand* n_;
};

sim::ProgrammerConfig Config() {
    sim::ProgrammerConfig c;
    c.fpga_version = 0x0010;
    c.geometry = sim::NandGeometry::large_page(kBlocks);
    c.window_blocks = 4;
    return c;
}

sim::NandGeometry Die(u8 id) {
    sim::NandGeometry g = sim::NandGeometry::large_page(kBlocks);
    g.id = {0x20, id};
    return g;
}

class TwoDies : public ::testing::Test {
protected:
    TwoDies()
        : prog(Config()),
          nands{{Die(0xF1), Die(0xF2)}, {Die(0xF1), Die(0xF2)}, {Die(0xF1), Die(0xF2)},
                {Die(0xF1), Die(0xF2)}},
          power(nands),
          api(prog.host(), kDie1Ce) {
        // One chip enable for all sockets, driven by the host (no legacy adapter).
        sim::SimFpga::Wiring w;
        w.legacy = false;
        prog.fpga().set_wiring(w);
        for (unsigned s = 0; s < 4; ++s) {
            prog.fpga().connect(s, &nands[s]);
            api.attach(s, &nands[s]);
        }
        prog.host().attach_power(&power);
        LM_Phapi::ResetForTest();
        dev = TwoDieLargePageDevice(kBlocks, kDie1Ce);
        dev.parms.AdapterNum = 1234;
        dev.params.PinWE = 6;
        dev.params.PinOE = 5;
        prog.host().set_param("Bad block handling type", 1);
        alg = dev.Create();
        host_part = alg;
        host_part->ProgApiPtrSet(&api);
        prog.host().call([&] { host_part->Initialize(); });
    }
    ~TwoDies() override {
        ZVAlgorithm::AlgorithmDestruct(host_part);
        EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);
        EXPECT_EQ(prog.host().live_blocks(), 0u);
        prog.host().attach_power(&prog);
        for (unsigned s = 0; s < 4; ++s) prog.fpga().connect(s, nullptr);
        LM_Phapi::ResetForTest();
    }
    bool PowerUp() { return prog.host().call([&] { host_part->PowerUp(); }); }

    sim::Programmer prog;
    TwoDieNand nands[4];
    DiePower power;
    DieSelectHost api;
    TestDevice dev;
    StdNand* alg = nullptr;
    FlashAlg* host_part = nullptr;
};

}  // namespace

TEST_F(TwoDies, InitializeTakesTheDieTable) {
    EXPECT_TRUE(prog.host().errors().empty()) << prog.host().errors()[0].text;
    EXPECT_TRUE(alg->m_bInitDone);
    EXPECT_EQ(alg->DieCount(), 2u);
    EXPECT_EQ(alg->m_NandDieInfo_p, dev.dies);
    EXPECT_NE(alg->m_otp_info_p, nullptr);
    EXPECT_TRUE(prog.plat().has_line("StdNand::Initialize DieNumber = #2"));
}

// Die selection: the die's chip enable and ID; sockets on another die parked and back.
TEST_F(TwoDies, SwitchToDieParksTheOtherSockets) {
    ASSERT_TRUE(PowerUp());
    prog.host().clear_call_log();
    const u32 dieIndex[4] = {0, 1, 1, 0};
    EXPECT_TRUE(alg->SwitchToDie(1, dieIndex));
    EXPECT_EQ(alg->m_pinCE, kDie1Ce);
    EXPECT_EQ(alg->GetDevParms()->DeviceId, 0xF2);
    EXPECT_EQ(alg->m_DisabledDuts, 0x9u);
    EXPECT_EQ(prog.host().active_mask(), 0x6);
    EXPECT_EQ(nands[1].selected(), 1u);
    EXPECT_TRUE(alg->CheckDieExist(1, dieIndex));
    EXPECT_TRUE(alg->SwitchToDie(0, nullptr));
    EXPECT_EQ(alg->m_pinCE, 8u);
    EXPECT_EQ(alg->GetDevParms()->DeviceId, 0xF1);
    EXPECT_EQ(alg->m_DisabledDuts, 0u);
    EXPECT_EQ(prog.host().active_mask(), 0xF);
    EXPECT_EQ(nands[1].selected(), 0u);
    EXPECT_FALSE(alg->SwitchToDie(2, nullptr));
}

// Each die is checked against its own device ID.
TEST_F(TwoDies, IdentityOfEachDie) {
    ASSERT_TRUE(PowerUp());
    EXPECT_TRUE(prog.host().miscompares().empty());
    prog.host().reset_sockets();
    EXPECT_TRUE(prog.host().call([&] { return host_part->IDCheck(); }, false));
    EXPECT_TRUE(prog.host().miscompares().empty());

    nands[2].die(1).set_device_id(0xF1);
    EXPECT_TRUE(prog.host().call([&] { return host_part->IDCheck(); }, false));
    ASSERT_EQ(prog.host().miscompares().size(), 1u);
    const sim::MisCompareReport& m = prog.host().miscompares()[0];
    EXPECT_EQ(m.op, AlgorithmTypes::IDCHECK);
    EXPECT_EQ(m.mask, 0x4);
    EXPECT_EQ(m.data, 0xF2);
    EXPECT_EQ(alg->GetDevParms()->DeviceId, 0xF1);
}

// The scan reads each block on its own die: large-page mark reads at column 2048.
TEST_F(TwoDies, ScanOfBothDies) {
    nands[0].die(0).mark_bad(3);
    nands[1].die(1).mark_bad(40);
    // Block 40 lies on die 1: a mark in die 0's cells of that block is not read.
    nands[2].die(0).mark_bad(40);
    // Block 3 lies on die 0.
    nands[3].die(1).mark_bad(3);
    // A mark in page 1 only, on die 1's last block.
    nands[3].die(1).set_byte(63, 1, 2048, 0x00);
    ASSERT_TRUE(PowerUp());
    EXPECT_TRUE(prog.host().errors().empty()) << prog.host().errors()[0].text;
    std::map<u32, u8> got;
    for (u32 b = 0; b < kBlocks; ++b)
        if (alg->m_PrimaryBadBlockInfo_p[b]) got[b] = alg->m_PrimaryBadBlockInfo_p[b];
    const std::map<u32, u8> want = {{3, 0x1}, {40, 0x2}, {63, 0x8}};
    EXPECT_EQ(got, want);
    for (int s = 0; s < 4; ++s)
        for (int d = 0; d < 2; ++d)
            EXPECT_TRUE(nands[s].die(d).protocol_faults().empty())
                << s << " " << d << " " << nands[s].die(d).protocol_faults()[0].what;
    EXPECT_EQ(prog.host().scan_gate_depth(), 0);
}
