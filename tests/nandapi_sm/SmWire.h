// The driver's state-machine members as Initialize sets them, without the identification
// and the self-tests (which cost millions of bus accesses).
#pragma once
#include "NANDHardwareAPI.h"

namespace smtest {

// `window` is the FPGA window: the 64 KB page of host register index 4.
inline void wire(NANDHardwareAPI& a, FlashProgAPI* host, hw::BusAddr window, unsigned rev,
                 u16 version) {
    a.m_EXT_PIN_REG = hw::Reg32(window + 0xA8);
    a.m_BRAM0 = hw::Reg32(window + 0x10000);
    a.m_ADDR_RAM = hw::Reg32(window + 0x12000);
    a.m_BRAM2 = hw::Reg32(window + 0x14000);
    a.m_SM_CTRL_REG = hw::Reg32(window + 0x80);
    a.m_SM_COUNT_REG = hw::Reg32(window + 0x84);
    a.m_SM_START_ADDR_REG = hw::Reg32(window + 0x88);
    for (unsigned i = 0; i < 3; ++i) a.m_SM_SWITCH_MASK_REG[i] = hw::Reg32(window + 0x90 + 4 * i);
    a.m_PIN_FUNC_REG = hw::Reg32(window + 0xA0);
    a.m_SM_COMP_Q_REG = hw::Reg32(window + 0x8C);
    a.m_SM_BITERR_REG = hw::Reg32(window + 0xA4);
    a.m_SM_BUSYWAIT_REG = hw::Reg32(window + 0xAC);
    a.m_flashapi_p = host;
    a.m_accelerated = true;
    a.m_version = version;
    a.m_revision = static_cast<u8>(rev);
    a.m_CtrlSwitchMask = 0xF0;  // the legacy wiring's control pins
}

}  // namespace smtest
