// Device definitions for the simulated programmer only (the job runner and the tests; never
// the module's own build, which holds one definition): complete sets of the tables the
// module's device definition is made of, each with the geometry the simulated NAND answers
// with.
//   - this build's device, whole or shortened to fewer blocks (a scan and a whole job stay
//     small);
//   - the devices a job can name ("device"): large-page and 16-bit devices for the schemes
//     written for them;
//   - a large-page device with two dies and OTP sectors (the option bits, dies and OTP).
#pragma once
#include <string>
#include <vector>

#include "DevTables.h"
#include "FlashAlg.h"
#include "SimNand.h"
#include "StdNand.h"

namespace simdev {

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

    // Makes the algorithm object in the pool (form 2, or form 4 with OTP and die table). The
    // object keeps pointers to these tables: they must outlive it.
    StdNand* Create();
    // The same as the part the host holds, as AlgoCreate returns it (null when it failed).
    ZVAlgorithm* CreateForHost();
};

// This build's device (tables copied from the build's definition) with `blocks` blocks
// (0: all of them).
TestDevice ThisBuildDevice(u32 blocks = 0);

// A large-page x8 device (2048 + 64 bytes, 64 pages per block, 5 address cycles, reads with
// the second command byte 0x30) with two dies of blocks/2 blocks each, the mark in spare
// byte 0 (BBMarkConfig bit 15), and two OTP sectors. Die 0 answers ID 0x20 0xF1, die 1
// 0x20 0xF2; die 0's chip enable is pin 8, die 1's `die1_ce`.
TestDevice TwoDieLargePageDevice(u32 blocks, u32 die1_ce);

// A device a job can name. `make` builds the whole definition, or one shortened to `blocks`
// blocks when that is not 0 (tests run whole jobs on a few blocks).
struct JobDevice {
    const char* name;
    TestDevice (*make)(u32 blocks);
};
// "this-build" first, then the test devices:
//   large-page-x8      1024 blocks of 64 pages of 2048 + 64 bytes, ID 0x20 0xF1, 4 cycles
//   large-page-x8-128  1024 blocks of 128 pages of 2048 + 64 bytes, ID 0x20 0xDA, 5 cycles
//   small-page-x16     4096 blocks of 32 pages of 256 + 8 words, ID 0x20 0x46, 4 cycles
//   large-page-x16     1024 blocks of 64 pages of 1024 + 32 words, ID 0x20 0xC1, 4 cycles
//   large-page-x16-4k  1024 blocks of 64 pages of 2048 + 64 words, ID 0x20 0xCA, 4 cycles
//   small-page-x8      2048 blocks of 32 pages of 512 + 16 bytes, ID 0x20 0x75, 4 cycles, at
//                      most 64 bad blocks (this build's device at half the size)
// The large-page devices read with the second command byte 0x30. Factory marks: pages 0 and
// 1 of a bad block, in spare byte 0 (large-page x8) or spare word 0 (x16).
const std::vector<JobDevice>& JobDevices();
// Null when no device has that name.
const JobDevice* FindJobDevice(const std::string& name);

// The algorithm object over this build's device shortened to `Blocks` blocks, as AlgoCreate
// makes it over the real tables. The tables live as long as the program, one set per block
// count.
template <u32 Blocks>
ZVAlgorithm* CreateShortDevice() {
    static TestDevice t = ThisBuildDevice(Blocks);
    return t.CreateForHost();
}

}  // namespace simdev
