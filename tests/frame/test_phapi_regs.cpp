// LM_Phapi's set-up, socket registers and FPGA access wait states.
#include <string>
#include <vector>

#include "FrameFixture.h"

namespace {

using frametest::FrameFixture;
using sim::SimController;

class Phapi : public FrameFixture {
protected:
    void SetUp() override { LM_Phapi::LMRegisterAPI(&host); }
    const frametest::RaisedError& last_error() const { return host.errors.back(); }
};

TEST_F(Phapi, SetUpAsksTheHostInOrderAndFindsTheFpgaOnChipSelect3) {
    ctrl.configure(SimController::FPGA_ON_CS3, 6);
    LM_Phapi::Initialize();
    const std::vector<std::string> order = {"Reg6",   "Reg5", "Reg26",   "Reg12", "Single",
                                            "Gang",   "Compare", "Aux", "Reg8",  "Reg21"};
    EXPECT_EQ(host.calls, order);
    EXPECT_TRUE(LM_Phapi::IsInitialized());
    EXPECT_EQ(theLM_Phapi.m_BoardType, 1);
    EXPECT_EQ(theLM_Phapi.m_DefaultWS, 6);
    EXPECT_EQ(theLM_Phapi.m_RegDutSel_p.addr(), sim::fpga_reg_addr(6));
    EXPECT_EQ(theLM_Phapi.m_RegSktMode_p.addr(), sim::fpga_reg_addr(5));
    EXPECT_EQ(theLM_Phapi.m_RegNandMode_p.addr(), sim::fpga_reg_addr(26));
    EXPECT_EQ(theLM_Phapi.m_RegFpgaVer_p.addr(), sim::fpga_reg_addr(12));
    EXPECT_EQ(theLM_Phapi.m_RegOsc_p.addr(), sim::fpga_reg_addr(8));
    EXPECT_EQ(theLM_Phapi.m_RegOscFreq_p.addr(), sim::fpga_reg_addr(21));
    EXPECT_EQ(theLM_Phapi.m_RegScope_p.addr(), (sim::fpga_reg_addr(6) & 0xFFFF0000u) + 0xC);
    EXPECT_EQ(theLM_Phapi.m_SingleSktBase, sim::FPGA_SINGLE_PORT);
    EXPECT_EQ(theLM_Phapi.m_GangSktBase, sim::FPGA_GANG_PORT);
    EXPECT_EQ(theLM_Phapi.m_CompareBase, sim::FPGA_COMPARE_PORT);
    EXPECT_EQ(theLM_Phapi.m_CompareMaskBase, sim::FPGA_COMPARE_MASK_PORT);
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(Phapi, BoardTypeFromTheBaseFieldOfChipSelect3Then0) {
    struct Case {
        const char* what;
        std::uint32_t br3, br0;
        int board;
    };
    // Base field = upper 12 bits of the base register.
    const Case cases[] = {
        {"cs3", 0xFA400801u, 0xFE000801u, 1},
        {"cs3, low bits of the base ignored", 0xFA4F0001u, 0xFA400001u, 1},
        {"cs0", 0xFA500801u, 0xFA400801u, 2},
        {"neither", 0xFA500801u, 0xFE000801u, 0},
    };
    for (const Case& c : cases) {
        LM_Phapi::ResetForTest();
        LM_Phapi::LMRegisterAPI(&host);
        host.errors.clear();
        ctrl.configure(SimController::FPGA_UNMAPPED, 0);
        ctrl.set_base_reg(3, c.br3);
        ctrl.set_base_reg(0, c.br0);
        ctrl.set_option_reg(3, 0xFFFF0136u);  // cycle length 3
        ctrl.set_option_reg(0, 0xFFFF01A6u);  // cycle length 10
        LM_Phapi::Initialize();
        EXPECT_EQ(theLM_Phapi.m_BoardType, c.board) << c.what;
        EXPECT_EQ(theLM_Phapi.m_DefaultWS, c.board == 1 ? 3 : c.board == 2 ? 10 : 8) << c.what;
        if (c.board == 0) {
            ASSERT_EQ(host.errors.size(), 1u) << c.what;
            EXPECT_EQ(last_error().code, 37u);
            EXPECT_EQ(last_error().line, 232);
            EXPECT_EQ(last_error().file, "LM_Phapi.cpp");
            EXPECT_EQ(last_error().text, "unable to determine Controller Board type");
        } else {
            EXPECT_TRUE(host.errors.empty()) << c.what;
        }
    }
}

TEST_F(Phapi, Register6Example0xA300) {
    regs.value[6] = 0xA300;
    regs.value[5] = 0x0200;
    EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet(), 0xA);  // DUTs 2 and 4
    u16 dut = 0, socket = 0;
    EXPECT_TRUE(LM_Phapi::ActiveReadDUTGet(&dut));
    EXPECT_EQ(dut, 4);
    EXPECT_TRUE(LM_Phapi::ActiveReadSocketGet(&socket));
    EXPECT_EQ(socket, 1);
    regs.value[5] = 0xFDFF;  // every bit but single-socket mode
    EXPECT_FALSE(LM_Phapi::ActiveReadDUTGet(&dut));
    regs.value[6] = 0x1000;
    EXPECT_FALSE(LM_Phapi::ActiveReadSocketGet(&socket));
    EXPECT_EQ(socket, 4);  // DUT 1 is host socket 4
    EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet(), 0x1);
    // The lazy set-up ran once.
    EXPECT_EQ(host.calls.size(), 10u);
}

TEST_F(Phapi, NandLegacyModeTogglesOnlyItsBit) {
    regs.value[26] = 0x0103;
    LM_Phapi::SetNandLegacyMode(true);
    EXPECT_EQ(regs.value[26], 0x0113u);
    LM_Phapi::SetNandLegacyMode(true);
    EXPECT_EQ(regs.value[26], 0x0113u);
    LM_Phapi::SetNandLegacyMode(false);
    EXPECT_EQ(regs.value[26], 0x0103u);
}

TEST_F(Phapi, WaitStatesGoIntoTheCycleLengthFieldOfTheFpgaChipSelect) {
    for (SimController::FpgaChipSelect where :
         {SimController::FPGA_ON_CS3, SimController::FPGA_ON_CS0}) {
        LM_Phapi::ResetForTest();
        LM_Phapi::LMRegisterAPI(&host);
        ctrl.configure(where, 5);
        const unsigned cs = where == SimController::FPGA_ON_CS3 ? 3 : 0;
        const unsigned other = 3 - cs;
        const std::uint32_t other_or = ctrl.option_reg(other);
        const std::uint32_t fixed = ctrl.option_reg(cs) & ~0xF0u;

        LM_Phapi::SetFPGAAccessWS(9);
        EXPECT_EQ(ctrl.option_reg(cs), fixed | 0x90u);
        LM_Phapi::SetFPGAAccessWS(0);
        EXPECT_EQ(ctrl.option_reg(cs), fixed);
        LM_Phapi::SetFPGAAccessWS(15);
        EXPECT_EQ(ctrl.option_reg(cs), fixed | 0xF0u);
        LM_Phapi::SetFPGAAccessWS(-1);  // back to the value found at set-up
        EXPECT_EQ(ctrl.option_reg(cs), fixed | 0x50u);
        EXPECT_EQ(ctrl.option_reg(other), other_or);
        EXPECT_EQ(ctrl.option_writes(other), 0u);
        EXPECT_TRUE(host.errors.empty());
    }
}

TEST_F(Phapi, WaitStatesOutOfRangeRaise39AndLeaveTheRegisterAlone) {
    ctrl.configure(SimController::FPGA_ON_CS3, 5);
    LM_Phapi::Initialize();
    const std::uint32_t before = ctrl.option_reg(3);
    for (int ws : {16, -2, 1000}) {
        host.errors.clear();
        LM_Phapi::SetFPGAAccessWS(ws);
        ASSERT_EQ(host.errors.size(), 1u) << ws;
        EXPECT_EQ(last_error().code, 39u);
        EXPECT_EQ(last_error().line, 283);
        EXPECT_FALSE(last_error().has_text);
    }
    // A saved default outside 0-15 is refused at its own line.
    host.errors.clear();
    theLM_Phapi.m_DefaultWS = 16;
    LM_Phapi::SetFPGAAccessWS(-1);
    ASSERT_EQ(host.errors.size(), 1u);
    EXPECT_EQ(last_error().code, 39u);
    EXPECT_EQ(last_error().line, 305);
    EXPECT_FALSE(last_error().has_text);
    EXPECT_EQ(ctrl.option_reg(3), before);
    EXPECT_EQ(ctrl.option_writes(3), 0u);
}

TEST_F(Phapi, UnknownBoardRaises37AtSetUpAndAtEveryWaitStateSetting) {
    ctrl.configure(SimController::FPGA_UNMAPPED, 0);
    LM_Phapi::SetFPGAAccessWS(4);
    LM_Phapi::SetFPGAAccessWS(-1);
    ASSERT_EQ(host.errors.size(), 3u);
    EXPECT_EQ(host.errors[0].line, 232);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(host.errors[i].code, 37u);
        EXPECT_EQ(host.errors[i].line, 276);
        EXPECT_EQ(host.errors[i].text, "unknown Controller Board type");
    }
    for (unsigned cs = 0; cs < SimController::NUM_CS; ++cs) EXPECT_EQ(ctrl.option_writes(cs), 0u);
}

TEST_F(Phapi, WithoutAHostNoRegisterIsTouched) {
    LM_Phapi::LMRegisterAPI(nullptr);
    bus.trace(true);
    regs.value[6] = 0xF000;
    EXPECT_EQ(LM_Phapi::ActiveDUTMaskGet(), 0);
    u16 socket = 77;
    EXPECT_FALSE(LM_Phapi::ActiveReadSocketGet(&socket));
    EXPECT_EQ(socket, 77);
    LM_Phapi::SetNandLegacyMode(true);
    EXPECT_TRUE(bus.traced().empty());
    EXPECT_FALSE(LM_Phapi::IsInitialized());
}

}  // namespace
