// The simulated programmer around the FPGA driver: bus, controller block, FPGA register file
// and state machine with their RAMs, processor services, OS and host, with LM_Phapi reset
// before and after. The driver is made with CreateObj and destroyed with DeleteObj.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LM_Phapi.h"
#include "NANDHardwareAPI.h"
#include "SimBus.h"
#include "SimController.h"
#include "SimFpga.h"
#include "SimFpgaSM.h"
#include "SimHost.h"
#include "SimMap.h"
#include "SimOS.h"
#include "SimPlat.h"

namespace napitest {

// The host, also recording the order in which addresses are asked: register indices, and
// -1, -2, -3 for the single-socket, gang and compare ports.
class AddrHost : public sim::SimHost {
public:
    std::vector<int> asked;
    u32 RegisterAddrGet(HW_REG_E reg) override {
        asked.push_back(static_cast<int>(reg));
        return SimHost::RegisterAddrGet(reg);
    }
    u32 SingleSktBaseAddrGet() override {
        asked.push_back(-1);
        return SimHost::SingleSktBaseAddrGet();
    }
    u32 GangSktBaseAddrGet() override {
        asked.push_back(-2);
        return SimHost::GangSktBaseAddrGet();
    }
    u32 CompareBaseAddrGet() override {
        asked.push_back(-3);
        return SimHost::CompareBaseAddrGet();
    }
};

struct Rig {
    // `with_sm` false: an FPGA without the state machine and its RAMs on the bus.
    explicit Rig(std::uint16_t version = 0x0010, std::uint8_t revision = 0, bool with_sm = true)
        : ctrl(bus), fpga(version, revision), sm(fpga) {
        LM_Phapi::ResetForTest();
        fpga.attach(bus, !with_sm);
        if (with_sm) sm.attach(bus);
        host.attach_fpga(&fpga);
        LM_Phapi::LMRegisterAPI(&host);
        api = NANDHardwareAPI::CreateObj();
    }
    ~Rig() {
        release();
        LM_Phapi::ResetForTest();
    }
    void release() {
        if (api) api->DeleteObj();
        api = nullptr;
    }
    // An accelerated driver without the cost of a passing buffer RAM test: word 0 of buffer
    // RAM 0 has a stuck bit, so the RAM test ends at its first check. The errors of the
    // initialisation are then forgotten and the stuck bit taken away.
    void init_fast(bool legacy = true) {
        sm.set_stuck_bits(sim::FPGA_BRAM0, 0x1, 0x1);
        ASSERT_EQ(api->Initialize(&host, legacy), 0);
        sm.clear_stuck_bits();
        host.clear_errors();
        host.clear_event_log();
        plat.clear_debug();
    }
    bool has_error(std::uint32_t code, std::uint16_t line) const {
        for (const sim::RaisedError& e : host.errors())
            if (e.code == code && e.line == line) return true;
        return false;
    }

    sim::SimBus bus;
    sim::SimController ctrl;
    sim::SimPlat plat;
    sim::SimOS os;
    sim::SimFpga fpga;
    sim::SimFpgaSM sm;
    AddrHost host;
    NANDHardwareAPI* api = nullptr;
};

inline hw::Reg16 reg16(unsigned i) { return hw::Reg16(sim::fpga_reg_addr(i)); }
inline hw::Reg32 reg32(unsigned i) { return hw::Reg32(sim::fpga_reg_addr(i)); }

}  // namespace napitest
