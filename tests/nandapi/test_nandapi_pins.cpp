// Pin set-up and the software NAND cycles of the FPGA driver: the legacy and the other pin
// schemes with their errors, chip enables, latches, per-socket address cycles, precharge,
// the write and compare loops (word-wise and unit-wise forms give the same bus cycles) and
// the bit-error counting compare.
#include <cstring>

#include "NandApiRig.h"
#include "harness/BusCycle.h"

namespace napitest {
namespace {

using sim::BusAccess;
using sim::HostCall;
using sim::HostOp;

using harness::Cycle;

// A device that records its cycles and answers reads from a script (x8: bits 15-8 high).
class ScriptNand : public sim::NandBus {
public:
    explicit ScriptNand(unsigned w = 8) : width(w) {}
    void command(std::uint8_t c) override { log.push_back({'C', c}); }
    void address(std::uint8_t a) override { log.push_back({'A', a}); }
    void data_in(std::uint16_t v) override { log.push_back({'I', v}); }
    // Entries are handed out in order, and once the script is used up the device answers 0xFFFF,
    // so a pass that reads past its script sees mismatches. The logged value is the one after the
    // x8 adjustment: a scripted 0x0081 is returned and logged as 0xFF81.
    std::uint16_t data_out() override {
        std::uint16_t v = pos < out.size() ? out[pos++] : 0xFFFF;
        if (width == 8) v = static_cast<std::uint16_t>(0xFF00 | (v & 0xFF));
        log.push_back({'O', v});
        return v;
    }
    bool ready() override { return true; }
    bool connected() const override { return true; }
    void power(bool) override {}
    unsigned bus_width() const override { return width; }
    std::vector<Cycle> log;
    std::vector<std::uint16_t> out;
    std::size_t pos = 0;
    unsigned width;
};

// Bits set here are left out of the compare. The x8 tests write 0xFF00, because ScriptNand answers
// with the upper byte all ones while the expected value has it zero; the x16 tests write 0 so that
// all sixteen bits count.
const hw::Reg16 kCompareMask(sim::FPGA_COMPARE_MASK_PORT);

// A rig with four scripted devices on the FPGA and the API already initialised. InitPins is not
// called here, so a test that needs the latch masks has to call it first.
struct PinRig : Rig {
    explicit PinRig(bool legacy = true, std::uint16_t version = 0x0010, std::uint8_t rev = 0,
                    unsigned width = 8)
        : Rig(version, rev), dev{ScriptNand(width), ScriptNand(width), ScriptNand(width),
                                 ScriptNand(width)} {
        for (unsigned d = 0; d < 4; ++d) fpga.connect(d, &dev[d]);
        // These two version values mark the accelerated FPGA in this file and are brought up
        // through init_fast; any other version goes through plain Initialize.
        if (version == 0xF110 || version == 0xF111)
            init_fast(legacy);
        else
            api->Initialize(&host, legacy);
        // Initialising leaves its own traces in the host's logs. They are dropped here so that a
        // test can compare whole call and error lists with what it caused itself.
        host.clear_errors();
        host.clear_event_log();
        host.clear_call_log();
    }
    // Returns the bus accesses made while f runs. Tests call it several times on one rig and
    // compare the lists whole, so they rely on each trace starting empty.
    std::vector<BusAccess> traced(const std::function<void()>& f) {
        bus.trace(true);
        f();
        bus.trace(false);
        return bus.traced();
    }
    ScriptNand dev[4];
};

// Builds the expected trace of an x8 write loop: one 16-bit write to the gang port per byte, with
// the upper byte zero.
std::vector<BusAccess> gang_writes(const std::vector<std::uint8_t>& bytes) {
    std::vector<BusAccess> t;
    for (std::uint8_t b : bytes) t.push_back(BusAccess{sim::FPGA_GANG_PORT, 16, true, b});
    return t;
}

// ---------------------------------------------------------------- InitPins

TEST(NandApiPins, LegacySchemeDrivesLatchesAndChipEnablesAsAddressPins) {
    PinRig rig(true);
    // The start values hold bits on both sides of what InitPins may touch. In register 8, 0x1C0
    // becomes 0x13F: bits 0-5 are set, bits 6 and 7 (WE and OE) are cleared and the unrelated bit
    // 8 survives. In register 4, 0x1030 loses bits 4 and 5 but keeps bit 12.
    reg32(8).write(0x1C0);
    reg16(9).write(0x00FF);
    reg32(4).write(0x1030);
    hw::Reg32(sim::FPGA_BASE + 0xA0).write(0x123);
    // The argument order is CE, WE, OE, ALE, CLE, as the member checks below confirm. Swapping the
    // two strobes or the two latches would still compile, since they share one enum type.
    rig.api->InitPins(PIN_CE, PIN_A6, PIN_A7, PIN_A5, PIN_A4);
    EXPECT_TRUE(rig.host.errors().empty());
    EXPECT_EQ(reg32(8).read(), 0x13Fu) << "CE, CLE, ALE enabled; WE, OE not";
    EXPECT_EQ(reg16(9).read(), 0x00FC);
    EXPECT_EQ(reg16(26).read(), 0x110) << "legacy mode and the NAND pin bit";
    EXPECT_EQ(reg32(4).read(), 0x1000u) << "both latches low";
    EXPECT_EQ(rig.sm.reg(0xA0), 0u) << "pin function register cleared";
    EXPECT_EQ(rig.api->m_CleMask, 0x10u);
    EXPECT_EQ(rig.api->m_AleMask, 0x20u);
    // 0xF0 covers A4 to A7, the two latches and the two strobes together.
    EXPECT_EQ(rig.api->m_CtrlSwitchMask, 0xF0u);
    EXPECT_EQ(rig.api->m_StrobeSwitchFlags, 0u);
    EXPECT_EQ(rig.api->m_pinCE, PIN_CE);
    EXPECT_EQ(rig.api->m_pinWE, PIN_A6);
    EXPECT_EQ(rig.api->m_pinOE, PIN_A7);
    EXPECT_EQ(rig.api->m_pinALE, PIN_A5);
    EXPECT_EQ(rig.api->m_pinCLE, PIN_A4);
    EXPECT_EQ(rig.host.calls_of(HostOp::PinDriverInit),
              (std::vector<HostCall>{{HostOp::PinDriverInit, 16, 0, 0, 0}}));
    EXPECT_TRUE(rig.host.calls_of(HostOp::PinModeSet).empty());
}

// A standard FPGA without the state machine: the pin set-up touches no state-machine
// register but the pin function register, and no RAM.
TEST(NandApiPins, StandardFpgaWithoutStateMachineSetsUpBothSchemes) {
    for (bool legacy : {true, false}) {
        SCOPED_TRACE(legacy);
        Rig rig(0x0010, 0, false);
        ASSERT_EQ(rig.api->Initialize(&rig.host, legacy), 0);
        // Address pin An has the number 160 + n, so 166/167 are A6/A7 and 186/187 are A26/A27. The
        // legacy scheme accepts only its fixed pins, hence the different strobes for the two
        // passes.
        rig.api->InitPins(PIN_CE, PIN_NAME_E(legacy ? 166 : 186), PIN_NAME_E(legacy ? 167 : 187),
                          PIN_A5, PIN_A4);
        EXPECT_TRUE(rig.host.errors().empty());
        // The bit 0x00400000 goes with OE on A27: in the scheme table below, the row that routes
        // only WE leaves this register at 0.
        EXPECT_EQ(rig.fpga.pin_function(), legacy ? 0u : 0x00400000u);
        rig.release();
        // In the legacy pass InitPins sets mode bits in register 26, so reading 0 here shows that
        // release takes them back.
        EXPECT_EQ(reg16(26).read(), 0);
    }
}

TEST(NandApiPins, LegacySchemeWithOtherPinsIsRefusedAndStillSetUp) {
    PinRig rig(true, 0xF111, 6);
    // Pin 178 is A18 where the legacy scheme expects A5. The error is raised without text, yet the
    // set-up runs to its end and the ALE mask is the fixed 0x20, not one derived from the pin that
    // was passed.
    rig.api->InitPins(PIN_CE, PIN_A6, PIN_A7, PIN_NAME_E(178), PIN_A4);
    ASSERT_EQ(rig.host.errors().size(), 1u);
    EXPECT_EQ(rig.host.errors()[0].code, 32u);
    EXPECT_EQ(rig.host.errors()[0].line, 503);
    EXPECT_FALSE(rig.host.errors()[0].has_text);
    EXPECT_EQ(rig.api->m_AleMask, 0x20u);
    EXPECT_EQ(reg16(26).read() & 0x110, 0x110);
}

// One row of the scheme table: the pins passed in, then the errors, masks and register values
// expected afterwards. The strobes are listed OE before WE, while InitPins takes WE first.
struct SchemeCase {
    const char* what;
    bool accelerated;
    int oe, we, ale, cle;
    std::vector<std::pair<std::uint16_t, std::string>> errors;  // line, text (code 33)
    // A latch mask is 1 shifted by the address pin number, or 0 if the pin was refused. ctrl stays
    // 0 on the standard FPGA; on the accelerated one it joins the accepted latch bits and the bits
    // of routed strobes. In strobe, bit 0 stands for OE on a strobe pin and bit 1 for WE.
    std::uint32_t ale_mask, cle_mask, ctrl, strobe;
    // Routing a strobe clears the low byte and one bit above it: bit 9 for WE, bit 10 for OE. WE
    // alone turns 0xFFFF into 0xFD00, both together give 0xF900.
    std::uint16_t route;  // from 0xFFFF
    std::uint32_t pin_func;
};

TEST(NandApiPins, OtherPinSchemesByTable) {
    const char* OE = "unsupported setting for OE pin";
    const char* WE = "unsupported setting for WE pin";
    const char* ALE = "unsupported setting for ALE pin";
    const char* CLE = "unsupported setting for CLE pin";
    // Example for the masks: pin 178 is A18, so its latch mask is 1 << 18 = 0x40000, and 177 (A17)
    // gives 0x20000. With WE on A26 as well, the last row expects ctrl = 0x04000000 + 0x40000 +
    // 0x20000 = 0x04060000.
    const SchemeCase cases[] = {
        {"strobe pins, latches A18/A17, standard", false, 5, 6, 178, 177, {},
         0x40000, 0x20000, 0, 0x3, 0xFFFF, 0},
        {"strobe pins, latches A18/A17, accelerated", true, 9, 10, 178, 177, {},
         0x40000, 0x20000, 0x60000, 0x3, 0xFFFF, 0},
        {"routed strobes A27/A26, latches A28/A29", true, 187, 186, 188, 189, {},
         0x10000000, 0x20000000, 0x3C000000, 0, 0xF900, 0x0E400000},
        {"latch ALE on A30", true, 5, 6, 190, 177, {},
         0x40000000, 0x20000, 0x40020000, 0x3, 0xFFFF, 0x20000000},
        {"ALE on A20: any address pin on a standard FPGA", false, 5, 6, 180, 177, {},
         0x100000, 0x20000, 0, 0x3, 0xFFFF, 0},
        {"ALE on A20 refused by the accelerated FPGA", true, 5, 6, 180, 177, {{590, ALE}},
         0, 0x20000, 0x20000, 0x3, 0xFFFF, 0},
        {"CLE on A4 refused by the accelerated FPGA", true, 5, 6, 178, 164, {{608, CLE}},
         0x40000, 0, 0x40000, 0x3, 0xFFFF, 0},
        {"latches off the address pins, standard", false, 5, 6, 100, 8, {{558, ALE}, {564, CLE}},
         0, 0, 0, 0x3, 0xFFFF, 0},
        {"strobes on address pins A7/A6", false, 167, 166, 165, 164, {{528, OE}, {548, WE}},
         0x20, 0x10, 0, 0, 0xFFFF, 0},
        {"only WE routed", true, 9, 186, 178, 177, {},
         0x40000, 0x20000, 0x04060000, 0x1, 0xFD00, 0},
    };
    for (const SchemeCase& c : cases) {
        SCOPED_TRACE(c.what);
        PinRig rig(false, c.accelerated ? 0xF111 : 0x0010, c.accelerated ? 6 : 0);
        // All ones in registers 21 and 4 make every cleared bit visible, and zero in register 26
        // would show any legacy mode bit being set.
        reg16(21).write(0xFFFF);
        reg32(4).write(0xFFFFFFFF);
        reg16(26).write(0);
        rig.api->InitPins(PIN_CE, PIN_NAME_E(c.we), PIN_NAME_E(c.oe), PIN_NAME_E(c.ale),
                          PIN_NAME_E(c.cle));
        std::vector<std::pair<std::uint16_t, std::string>> errors;
        for (const sim::RaisedError& e : rig.host.errors()) {
            EXPECT_EQ(e.code, 33u);
            errors.emplace_back(e.line, e.text);
        }
        EXPECT_EQ(errors, c.errors);
        EXPECT_EQ(rig.api->m_AleMask, c.ale_mask);
        EXPECT_EQ(rig.api->m_CleMask, c.cle_mask);
        EXPECT_EQ(rig.api->m_CtrlSwitchMask, c.ctrl);
        EXPECT_EQ(rig.api->m_StrobeSwitchFlags, c.strobe);
        EXPECT_EQ(reg16(21).read(), c.route);
        EXPECT_EQ(rig.sm.reg(0xA0), c.pin_func);
        // Only accepted latches are pulled low. A refused latch has mask 0, so its bit stays high;
        // with both refused the register keeps 0xFFFFFFFF.
        EXPECT_EQ(reg32(4).read(), ~(c.ale_mask | c.cle_mask)) << "latches low";
        EXPECT_EQ(reg16(26).read(), 0) << "no legacy set-up";
        // The order of the calls is part of the check: both latches first with level 0, then CE,
        // WE and OE with level 1. Refused pins get their call too, because the same list is
        // expected for every row.
        const std::vector<HostCall> modes{
            {HostOp::PinModeSet, static_cast<std::uint32_t>(c.ale), PIN_MODE_CTRL, 0, 0},
            {HostOp::PinModeSet, static_cast<std::uint32_t>(c.cle), PIN_MODE_CTRL, 0, 0},
            {HostOp::PinModeSet, PIN_CE, PIN_MODE_CTRL, 1, 0},
            {HostOp::PinModeSet, static_cast<std::uint32_t>(c.we), PIN_MODE_BUS, 1, 0},
            {HostOp::PinModeSet, static_cast<std::uint32_t>(c.oe), PIN_MODE_BUS, 1, 0}};
        EXPECT_EQ(rig.host.calls_of(HostOp::PinModeSet), modes);
    }
}

TEST(NandApiPins, AgainWithARefusedLatchLeavesItsMaskZero) {
    PinRig rig(false, 0xF111, 6);
    rig.api->InitPins(PIN_CE, PIN_NAME_E(6), PIN_NAME_E(5), PIN_NAME_E(178), PIN_NAME_E(177));
    EXPECT_EQ(rig.api->m_AleMask, 0x40000u);
    // The second call refuses A20, so the mask must not keep 0x40000 from the first call. The
    // switch mask is rebuilt as well and holds just the CLE bit of A17.
    rig.api->InitPins(PIN_CE, PIN_NAME_E(6), PIN_NAME_E(5), PIN_NAME_E(180), PIN_NAME_E(177));
    EXPECT_EQ(rig.api->m_AleMask, 0u);
    EXPECT_EQ(rig.api->m_CtrlSwitchMask, 0x20000u);
}

// ---------------------------------------------------------------- PinSet, ExtPinEnable

TEST(NandApiPins, LegacyChipEnableFollowsTheActiveSockets) {
    PinRig rig(true);
    // The index counts from 0, so this removes the second and fourth sockets and leaves active
    // mask 0x5.
    rig.host.set_socket_present(1, false);
    rig.host.set_socket_present(3, false);
    ASSERT_EQ(rig.fpga.active_mask(), 0x5);
    reg32(4).write(0xFF);
    rig.api->PinSet(PIN_CE, PIN_LOW);
    // Low clears only the bits of active sockets: 0xFF & ~0x5 = 0xFA.
    EXPECT_EQ(reg32(4).read(), 0xFAu) << "chip enables of sockets 1 and 3 asserted";
    rig.api->PinSet(PIN_CE, PIN_HIGH);
    EXPECT_EQ(reg32(4).read(), 0xFFu);
    // Bits 0-3 all start low here. High raises all four, including those of the absent sockets,
    // unlike low, which follows the active mask.
    reg32(4).write(0xF0);
    rig.api->PinSet(PIN_CE, PIN_HIGH);
    EXPECT_EQ(reg32(4).read(), 0xFFu);
    rig.bus.reset_counters();
    // A level that is neither low nor high is reported and must leave the registers untouched.
    rig.api->PinSet(PIN_CE, PIN_LEVEL_E(2));
    EXPECT_EQ(rig.bus.writes(), 0u);
    ASSERT_EQ(rig.host.errors().size(), 1u);
    EXPECT_EQ(rig.host.errors()[0].code, 553u);
    EXPECT_EQ(rig.host.errors()[0].line, 362);
    EXPECT_FALSE(rig.host.errors()[0].has_text);
    // In the legacy scheme the chip enable is handled in the FPGA register and never reaches the
    // host; other pins, such as A9 below, are passed on.
    EXPECT_TRUE(rig.host.calls_of(HostOp::PinSet).empty());
    rig.api->PinSet(PIN_A9, PIN_HIGH);
    EXPECT_EQ(rig.host.calls_of(HostOp::PinSet),
              (std::vector<HostCall>{{HostOp::PinSet, PIN_A9, PIN_HIGH, 0, 0}}));
}

TEST(NandApiPins, OtherSchemesDriveChipEnableThroughTheHost) {
    PinRig rig(false);
    rig.api->PinSet(PIN_CE, PIN_LOW);
    EXPECT_EQ(rig.host.calls_of(HostOp::PinSet),
              (std::vector<HostCall>{{HostOp::PinSet, PIN_CE, PIN_LOW, 0, 0}}));
    EXPECT_FALSE(rig.fpga.common_ce_high());
    // The level check belongs to the legacy path: here the same odd level raises no error.
    rig.api->PinSet(PIN_CE, PIN_LEVEL_E(2));
    EXPECT_TRUE(rig.host.errors().empty());
}

TEST(NandApiPins, ExternalPinsOnlyOfTheFlaggedGroups) {
    // Each group bit of register 5 enables four external pins. Bits 3, 4, 5 and 6 select the
    // lowest four nibbles in turn, bit 2 the fifth and bit 15 the sixth. The last two rows hold no
    // group bit (0x0203) and all six (0x807C).
    const struct {
        std::uint16_t mode;
        std::uint32_t ext;
    } groups[] = {{0x0008, 0x00000F}, {0x0010, 0x0000F0}, {0x0020, 0x000F00},
                  {0x0040, 0x00F000}, {0x0004, 0x0F0000}, {0x8000, 0xF00000},
                  {0x0203, 0x000000}, {0x807C, 0xFFFFFF}};
    PinRig rig(true, 0xF110, 5);
    for (const auto& g : groups) {
        SCOPED_TRACE(g.mode);
        reg16(5).write(g.mode);
        // The junk value proves that the pin register is overwritten, not OR-ed into: with mode
        // 0x0203 it has to end at 0.
        hw::Reg32(sim::FPGA_BASE + 0xA8).write(0x12345678);
        rig.api->ExtPinEnable(true);
        EXPECT_EQ(rig.sm.ext_pins(), g.ext);
        // Bit 14 is the on/off switch. Turning the pins off clears that bit alone and returns the
        // mode word to its former value.
        EXPECT_EQ(reg16(5).read(), g.mode | 0x4000);
        rig.api->ExtPinEnable(false);
        EXPECT_EQ(reg16(5).read(), g.mode);
        EXPECT_EQ(rig.sm.ext_pins(), g.ext) << "off leaves the pin register alone";
    }
    EXPECT_TRUE(rig.host.errors().empty());
}

TEST(NandApiPins, ExternalPinsWithoutSocketChipEnablesAssertAndGoOn) {
    // Revision 4 runs with the accelerated version 0xF111 and revision 0 with the standard 0x0010.
    // Both raise the assertion, while 0xF110 at revision 5 in the test above raises nothing.
    for (std::uint8_t rev : {4, 0}) {
        SCOPED_TRACE(rev);
        PinRig rig(true, rev ? 0xF111 : 0x0010, rev);
        reg16(5).write(0x0008);
        rig.api->ExtPinEnable(true);
        ASSERT_EQ(rig.host.errors().size(), 1u);
        EXPECT_EQ(rig.host.errors()[0].code, 32u);
        EXPECT_EQ(rig.host.errors()[0].line, 314);
        EXPECT_EQ(rig.host.errors()[0].text, "assert failed: IsDUTSpecificCESupported()==true");
        // The assertion does not stop the call: the pins of mode 0x0008 and the enable bit are
        // written all the same.
        EXPECT_EQ(rig.sm.ext_pins(), 0xFu);
        EXPECT_EQ(reg16(5).read(), 0x4008);
    }
}

// ---------------------------------------------------------------- latches, address cycles

TEST(NandApiCycles, LatchesSetAndClearOnlyTheirBit) {
    PinRig rig(true);
    rig.api->InitPins(PIN_CE, PIN_A6, PIN_A7, PIN_A5, PIN_A4);
    // The four chip enable bits are high at the start and must stay so through all four latch
    // changes, which touch just 0x10 for CLE and 0x20 for ALE.
    reg32(4).write(0x0F);
    rig.api->SetCLE(true);
    EXPECT_EQ(reg32(4).read(), 0x1Fu);
    rig.api->SetALE(true);
    EXPECT_EQ(reg32(4).read(), 0x3Fu);
    rig.api->SetCLE(false);
    EXPECT_EQ(reg32(4).read(), 0x2Fu);
    rig.api->SetALE(false);
    EXPECT_EQ(reg32(4).read(), 0x0Fu);
}

TEST(NandApiCycles, AddressCycleCarriesEachSocketsOwnByte) {
    PinRig rig(true);
    rig.api->InitPins(PIN_CE, PIN_A6, PIN_A7, PIN_A5, PIN_A4);
    reg32(4).write(0);
    // A marker value, so that the trace shows register 7 being saved before the cycle and put back
    // after it.
    reg16(7).write(0x1234);
    const unsigned short v[4] = {0x11, 0x22, 0x33, 0x44};
    const std::vector<BusAccess> t = rig.traced([&] { rig.api->AddrWriteSet(v); });
    for (unsigned d = 0; d < 4; ++d)
        EXPECT_EQ(rig.dev[d].log, (std::vector<Cycle>{{'A', v[d]}}));
    auto R = [](unsigned i) { return sim::fpga_reg_addr(i); };
    // The bytes go into registers 0-3, and register 7 is set to all ones so that the gang write
    // sends them instead of its own value: it writes 0, yet the devices log 0x11 to 0x44. ALE is
    // high only around that write. Register 7 is restored before registers 0-3 are cleared.
    const std::vector<BusAccess> expect{
        {R(0), 16, true, 0x11},     {R(1), 16, true, 0x22},   {R(2), 16, true, 0x33},
        {R(3), 16, true, 0x44},     {R(7), 16, false, 0x1234}, {R(7), 16, true, 0xFFFF},
        {R(4), 32, false, 0},       {R(4), 32, true, 0x20},   {sim::FPGA_GANG_PORT, 16, true, 0},
        {R(4), 32, false, 0x20},    {R(4), 32, true, 0},      {R(7), 16, true, 0x1234},
        {R(0), 16, true, 0},        {R(1), 16, true, 0},      {R(2), 16, true, 0},
        {R(3), 16, true, 0}};
    EXPECT_EQ(t, expect);
}

TEST(NandApiCycles, DataPinsPrechargeTheBusOnlyWithTheLegacyScheme) {
    PinRig rig(true);
    rig.api->InitPins(PIN_CE, PIN_A6, PIN_A7, PIN_A5, PIN_A4);
    reg32(4).write(0);
    reg32(8).write(0x3F);
    auto t = rig.traced([&] { rig.api->SetDataPins(0x0000, true); });
    auto R = [](unsigned i) { return sim::fpga_reg_addr(i); };
    // WE (bit 6) is first set high in register 4 and then enabled as an output in register 8, so
    // the gang write puts its value on the bus without a write strobe. The last step hands WE back
    // by restoring 0x3F. The level goes before the enable so that the pin does not start low.
    EXPECT_EQ(t, (std::vector<BusAccess>{{R(4), 32, false, 0},
                                         {R(4), 32, true, 0x40},
                                         {R(8), 32, false, 0x3F},
                                         {R(8), 32, true, 0x7F},
                                         {sim::FPGA_GANG_PORT, 16, true, 0x0000},
                                         {R(8), 32, false, 0x7F},
                                         {R(8), 32, true, 0x3F}}));
    for (const ScriptNand& d : rig.dev) EXPECT_TRUE(d.log.empty()) << "no device cycle";
    EXPECT_EQ(rig.fpga.floating_value(), 0x0000);
    // With false the call makes a read cycle instead, and each device logs one access.
    rig.api->SetDataPins(0xFFFF, false);
    for (const ScriptNand& d : rig.dev) EXPECT_EQ(d.log.size(), 1u) << "one read cycle";
}

TEST(NandApiCycles, DataPinsDoNothingWithOtherSchemes) {
    PinRig rig(false);
    auto none = rig.traced([&] { rig.api->SetDataPins(0x1234, true); });
    EXPECT_TRUE(none.empty());
}

// ---------------------------------------------------------------- write loops

// Bytes at an aligned and at an unaligned place, same content.
struct Buffers {
    // Holds at most 64 bytes; the constructor does not check the size. The second array is larger
    // to leave room for the offset of one.
    alignas(8) unsigned char aligned[64];
    alignas(8) unsigned char storage[72];
    // Points into this same object, so a copied Buffers would still refer to the storage of its
    // source. Build it in place, as the tests do.
    unsigned char* unaligned = storage + 1;
    explicit Buffers(const std::vector<std::uint8_t>& bytes) {
        std::memcpy(aligned, bytes.data(), bytes.size());
        std::memcpy(unaligned, bytes.data(), bytes.size());
    }
};

TEST(NandApiCycles, WriteBuffer8GivesOneGangWritePerByteInEitherForm) {
    const std::vector<std::uint8_t> bytes{0x01, 0x80, 0xFF, 0x00, 0x5A, 0xA5, 0x12, 0x34,
                                          0xDE, 0xAD, 0xBE, 0xEF};
    Buffers b(bytes);
    PinRig rig(true);
    // Twelve bytes from an aligned start, the same twelve from an odd address, then eleven from
    // the aligned start again, so that both alignment and a left-over length are covered.
    auto fast = rig.traced([&] { rig.api->DataWriteBuff8(b.aligned, 12); });
    auto slow = rig.traced([&] { rig.api->DataWriteBuff8(b.unaligned, 12); });
    auto odd = rig.traced([&] { rig.api->DataWriteBuff8(b.aligned, 11); });
    EXPECT_EQ(fast, gang_writes(bytes));
    EXPECT_EQ(slow, fast);
    EXPECT_EQ(odd, gang_writes(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 11)));
    // The three passes add up: 12 + 12 + 11 = 35 cycles on a device.
    EXPECT_EQ(rig.dev[2].log.size(), 35u);
    EXPECT_EQ(rig.dev[2].log[1], (Cycle{'I', 0x80}));
    auto none = rig.traced([&] { rig.api->DataWriteBuff8(b.aligned, 0); });
    EXPECT_TRUE(none.empty());
}

// The length counts 16-bit units, not bytes. The bytes 0x12, 0x34 must go out as 0x1234 whatever
// the byte order of the machine running the test.
TEST(NandApiCycles, WriteBuffer16TakesUnitsHighByteFirst) {
    const std::vector<std::uint8_t> bytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0,
                                          0x00, 0xFF, 0xA5, 0x5A};
    const std::vector<std::uint16_t> units{0x1234, 0x5678, 0x9ABC, 0xDEF0, 0x00FF, 0xA55A};
    Buffers b(bytes);
    PinRig rig(true);
    auto as_units = [](const unsigned char* p) { return reinterpret_cast<const unsigned short*>(p); };
    auto fast = rig.traced([&] { rig.api->DataWriteBuff16(as_units(b.aligned), 4); });
    auto odd = rig.traced([&] { rig.api->DataWriteBuff16(as_units(b.aligned), 6); });
    std::vector<BusAccess> expect;
    for (std::uint16_t u : units) expect.push_back({sim::FPGA_GANG_PORT, 16, true, u});
    EXPECT_EQ(fast, std::vector<BusAccess>(expect.begin(), expect.begin() + 4));
    EXPECT_EQ(odd, expect);
    // An unaligned buffer (two-byte aligned) gives the same cycles.
    alignas(8) unsigned char shifted[16];
    // An offset of two keeps the address valid for unsigned short but breaks the 8-byte alignment.
    // The odd address in Buffers would not do for this pointer type.
    std::memcpy(shifted + 2, bytes.data(), 8);
    auto slow = rig.traced([&] { rig.api->DataWriteBuff16(as_units(shifted + 2), 4); });
    EXPECT_EQ(slow, fast);
    EXPECT_TRUE(rig.traced([&] { rig.api->DataWriteBuff16(as_units(b.aligned), 0); }).empty());
}

// ---------------------------------------------------------------- compare loops

TEST(NandApiCycles, CompareBuffer8OrsTheMismatchFlags) {
    const std::vector<std::uint8_t> bytes{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
    Buffers b(bytes);
    PinRig rig(true);
    kCompareMask.write(0xFF00);
    // The script holds the page twice: the aligned pass uses entries 0-7 and the unaligned pass
    // entries 8-15, so each pass meets just one of the two flipped bits.
    for (unsigned d = 0; d < 4; ++d)
        for (int rep = 0; rep < 2; ++rep)
            rig.dev[d].out.insert(rig.dev[d].out.end(), bytes.begin(), bytes.end());
    rig.dev[1].out[3] ^= 0x01;       // socket 2, aligned pass
    rig.dev[3].out[8 + 6] ^= 0x40;   // socket 4, unaligned pass
    // Bit d of the result stands for dev[d], so dev[1] gives 0x2 and dev[3] gives 0x8. The flag
    // must last to the end although the bytes after the mismatch agree again.
    auto fast = rig.traced([&] { EXPECT_EQ(rig.api->DataCompareBuff8(b.aligned, 8), 0x2); });
    auto slow = rig.traced([&] { EXPECT_EQ(rig.api->DataCompareBuff8(b.unaligned, 8), 0x8); });
    // Two accesses per byte: the expected value is written to the compare port, then a read of the
    // gang port clocks the devices and returns the mismatch flags.
    ASSERT_EQ(fast.size(), 16u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(fast[2 * i], (BusAccess{sim::FPGA_COMPARE_PORT, 16, true, bytes[i]}));
        EXPECT_EQ(fast[2 * i + 1].addr, sim::FPGA_GANG_PORT);
        EXPECT_FALSE(fast[2 * i + 1].write);
        EXPECT_EQ(slow[2 * i].value, fast[2 * i].value);
        EXPECT_EQ(slow[2 * i + 1].addr, sim::FPGA_GANG_PORT);
    }
    EXPECT_TRUE(rig.traced([&] { EXPECT_EQ(rig.api->DataCompareBuff8(b.aligned, 0), 0); }).empty());
}

TEST(NandApiCycles, CompareBuffer16ComparesWholeWords) {
    const std::vector<std::uint8_t> bytes{0xAB, 0xCD, 0x00, 0x01};
    Buffers b(bytes);
    PinRig rig(true, 0x0010, 0, 16);
    kCompareMask.write(0);
    for (unsigned d = 0; d < 4; ++d) rig.dev[d].out = {0xABCD, 0x0001};
    // 0x2BCD differs from 0xABCD in bit 15 alone, so the mismatch is found only if the upper byte
    // takes part in the compare.
    rig.dev[0].out[0] = 0x2BCD;
    EXPECT_EQ(rig.api->DataCompareBuff16(reinterpret_cast<const unsigned short*>(b.aligned), 2),
              0x1);
    EXPECT_EQ(reg16(14).read(), 0x0001);
}

// A page of 8 bytes. Socket 3 differs by one bit in bytes 1 and 5, socket 1 by three bits in
// byte 2, socket 2 by two bits in byte 0 and one in byte 6, socket 4 not at all.
struct CountRig : PinRig {
    CountRig() : PinRig(true) {
        kCompareMask.write(0xFF00);
        // The scripts hold a single page, so a second compare needs rewind first; otherwise the
        // devices would answer 0xFFFF throughout.
        for (unsigned d = 0; d < 4; ++d) dev[d].out.assign(page.begin(), page.end());
        dev[0].out[2] ^= 0x07;
        dev[2].out[1] ^= 0x10;
        dev[2].out[5] ^= 0x01;
        dev[1].out[0] ^= 0x81;
        dev[1].out[6] ^= 0x02;
    }
    void rewind() {
        for (ScriptNand& d : dev) d.pos = 0;
    }
    const std::vector<std::uint8_t> page{0x00, 0xFF, 0x5A, 0xA5, 0x3C, 0xC3, 0x0F, 0xF0};
};

TEST(NandApiCycles, CountingCompareFailsSocketsAboveTheAllowance) {
    struct Case {
        int maxBits;
        std::uint16_t result;
        unsigned long over[4];
    };
    // A value the compare cannot produce here, so that a record left alone is told apart from one
    // that was written.
    const unsigned long U = 0xEEEEEEEE;  // untouched
    // A record holds the byte index where the total first exceeded the allowance, with the bit
    // count at that moment in the top byte. With allowance 2, socket 2 has two bits after byte 0,
    // which still passes, and three at byte 6, giving 6 | 3 << 24 = 0x03000006. Later errors do
    // not change it: with allowance 0 it stays at byte 0 with two bits. An equal count passes, as
    // allowance 3 shows.
    const Case cases[] = {
        {2, 0x3, {2ul | 3ul << 24, 6ul | 3ul << 24, U, U}},
        {0, 0x7, {2ul | 3ul << 24, 0ul | 2ul << 24, 1ul | 1ul << 24, U}},
        {1, 0x7, {2ul | 3ul << 24, 0ul | 2ul << 24, 5ul | 2ul << 24, U}},
        {3, 0x0, {U, U, U, U}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maxBits);
        CountRig rig;
        Buffers b(rig.page);
        unsigned long over[4] = {U, U, U, U};
        EXPECT_EQ(rig.api->DataCompareBuff8(b.aligned, 8, c.maxBits, over), c.result);
        for (unsigned d = 0; d < 4; ++d) EXPECT_EQ(over[d], c.over[d]) << "socket " << d + 1;
        // Without a record the result is the same.
        rig.rewind();
        EXPECT_EQ(rig.api->DataCompareBuff8(b.unaligned, 8, c.maxBits, nullptr), c.result);
    }
}

// Allowance 2, socket 3 one bit in two bytes, socket 1 three bits in
// one byte: only socket 1 fails.
TEST(NandApiCycles, CountingCompareExampleOfTwoAllowedBits) {
    PinRig rig(true);
    const std::vector<std::uint8_t> page{0x11, 0x22, 0x33, 0x44};
    kCompareMask.write(0xFF00);
    for (unsigned d = 0; d < 4; ++d) rig.dev[d].out.assign(page.begin(), page.end());
    rig.dev[2].out[0] ^= 0x80;
    rig.dev[2].out[3] ^= 0x01;
    // 0x13 has three bits set, so the count passes 2 within byte 1 and the record becomes
    // 0x03000001. Socket 3 ends at exactly two bits, and its entry keeps the 7.
    rig.dev[0].out[1] ^= 0x13;
    Buffers b(page);
    unsigned long over[4] = {7, 7, 7, 7};
    EXPECT_EQ(rig.api->DataCompareBuff8(b.aligned, 4, 2, over), 0x1);
    EXPECT_EQ(over[0], 1ul | 3ul << 24);
    EXPECT_EQ(over[2], 7ul);
}

TEST(NandApiCycles, CountingCompareReadsBackOnlyForCountingSocketsAndSameCyclesEitherForm) {
    CountRig rig;
    Buffers b(rig.page);
    auto fast = rig.traced([&] { rig.api->DataCompareBuff8(b.aligned, 8, 1, nullptr); });
    rig.rewind();
    auto slow = rig.traced([&] { rig.api->DataCompareBuff8(b.unaligned, 8, 1, nullptr); });
    EXPECT_EQ(fast, slow);
    // Byte 0: socket 2 flagged: compare port and its read-back register are read.
    ASSERT_GE(fast.size(), 4u);
    // Byte 0 step by step: 0x00 is written as the expected value, the gang read flags socket 2,
    // then expected and actual values are read back. 0xFF81 against 0x00 without the masked upper
    // byte leaves 0x81, which is two bits and already more than the allowance of 1.
    EXPECT_EQ(fast[0], (BusAccess{sim::FPGA_COMPARE_PORT, 16, true, 0x00}));
    EXPECT_EQ(fast[1].addr, sim::FPGA_GANG_PORT);
    EXPECT_EQ(fast[1].value, 0x2);
    EXPECT_EQ(fast[2], (BusAccess{sim::FPGA_COMPARE_PORT, 16, false, 0x00}));
    EXPECT_EQ(fast[3], (BusAccess{sim::fpga_reg_addr(14), 16, false, 0xFF81}));
    // Byte 6: socket 2 again flagged but already over its allowance of 1: no read-back.
    std::size_t reads_of_socket2 = 0;
    for (const BusAccess& a : fast)
        if (a.addr == sim::fpga_reg_addr(14)) ++reads_of_socket2;
    // Once a socket is over its allowance its count no longer matters, so its data register is
    // read for byte 0 and not again for byte 6.
    EXPECT_EQ(reads_of_socket2, 1u);
    EXPECT_TRUE(rig.traced([&] {
                       unsigned long over[4] = {0, 0, 0, 0};
                       EXPECT_EQ(rig.api->DataCompareBuff8(b.aligned, 0, 0, over), 0);
                   }).empty());
}

TEST(NandApiCycles, CountingCompare16CountsAllSixteenBits) {
    PinRig rig(true, 0x0010, 0, 16);
    kCompareMask.write(0);
    const std::vector<std::uint8_t> bytes{0x80, 0x01, 0x12, 0x34};
    Buffers b(bytes);
    for (unsigned d = 0; d < 4; ++d) rig.dev[d].out = {0x8001, 0x1234};
    // 0x1234 ^ 0x9A35 = 0x8801, three bits against an allowance of 2. The index in the record
    // counts words, so the second word gives 1, not byte offset 2.
    rig.dev[3].out[1] = 0x9A35;  // bits 15, 11 and 0 differ
    unsigned long over[4] = {0, 0, 0, 0};
    EXPECT_EQ(rig.api->DataCompareBuff16(reinterpret_cast<const unsigned short*>(b.aligned), 2,
                                         2, over),
              0x8);
    EXPECT_EQ(over[3], 1ul | 3ul << 24);
}

}  // namespace
}  // namespace napitest
