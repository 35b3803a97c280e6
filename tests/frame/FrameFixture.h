// The frame tests' simulated controller: bus, controller block, the FPGA registers LM_Phapi
// reads, the processor services and the OS, with LM_Phapi reset before and after each test.
#pragma once
#include <gtest/gtest.h>

#include "FrameTestHost.h"
#include "LM_Phapi.h"
#include "SimBus.h"
#include "SimController.h"
#include "SimMap.h"
#include "SimOS.h"
#include "SimPlat.h"

namespace frametest {

class FrameFixture : public ::testing::Test {
protected:
    FrameFixture() : ctrl(bus) {
        bus.map(sim::FPGA_BASE, 0x80, &regs, "phapi-regs");
        LM_Phapi::ResetForTest();
    }
    ~FrameFixture() override { LM_Phapi::ResetForTest(); }

    // Debug-port lines that report an error ("Error at ...").
    std::size_t debug_errors() const {
        std::size_t n = 0;
        for (const std::string& l : plat.lines())
            if (l.compare(0, 9, "Error at ") == 0) ++n;
        return n;
    }

    sim::SimBus bus;
    sim::SimController ctrl;
    PhapiRegs regs;
    sim::SimPlat plat;
    sim::SimOS os;
    RecordingHost host;
};

}  // namespace frametest
