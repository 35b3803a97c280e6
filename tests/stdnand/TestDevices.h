// Device definitions for the tests only: a shortened copy of this build's device (fewer
// blocks, so that a scan is quick), and a large-page device with two dies and OTP sectors.
#pragma once
#include <vector>

#include "DevTables.h"
#include "SimNand.h"
#include "StdNand.h"

namespace sntest {

struct TestDevice {
    DEVPARMS parms;
    DEVPINS pins[DEVPINS_ROWS];
    std::vector<DEVSECTORS> sectors;
    StdNandParamsPins params;
    NAND_OTP_Info otp;
    NAND_OTP_Sector otp_rows[2];
    NandDieInfo dies[2];
    bool has_otp = false;
    bool has_dies = false;
    sim::NandGeometry geometry;

    // Makes the algorithm object in the pool (form 2, or form 4 with OTP and die table).
    StdNand* Create();
};

// This build's device with `blocks` blocks (tables copied from the build's definition).
TestDevice ThisBuildDevice(u32 blocks);

// A large-page x8 device (2048 + 64 bytes, 64 pages per block, 5 address cycles, reads with
// the second command byte 0x30) with two dies of blocks/2 blocks each, the mark in spare
// byte 0 (BBMarkConfig bit 15), and two OTP sectors. Die 0 answers ID 0x20 0xF1, die 1
// 0x20 0xF2; die 0's chip enable is pin 8, die 1's `die1_ce`.
TestDevice TwoDieLargePageDevice(u32 blocks, u32 die1_ce);

}  // namespace sntest
