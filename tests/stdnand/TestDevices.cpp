/*
 * Fills device definitions for the tests and makes algorithm objects from them. The two-die
 * definition starts as the shortened copy of the build's device, so fields it does not overwrite
 * keep the build's values. The block count is repeated in the parameters, the sector table and the
 * simulated geometry, which have to agree. Create picks the CreateObj form from has_dies and
 * has_otp.
 */
#include "TestDevices.h"

#include <cstring>

#include "STM_NAND512R3A_BGA.h"

namespace sntest {

StdNand* TestDevice::Create() {
    // Set here and not when the definition is filled: a TestDevice is copied by value, and a
    // pointer stored earlier could still point into the source's otp_rows.
    otp.Sectors_p = otp_rows;
    if (has_dies)
        return StdNand::CreateObj(&parms, pins, sectors.data(), &params,
                                  has_otp ? &otp : nullptr, dies, 0, 0, 0, 0, 0, false);
    if (has_otp)
        return StdNand::CreateObj(&parms, pins, sectors.data(), &params, &otp, 0, 0, 0, 0, 0,
                                  false);
    return StdNand::CreateObj(&parms, pins, sectors.data(), &params, 0, 0, 0, 0, 0, false);
}

TestDevice ThisBuildDevice(u32 blocks) {
    TestDevice d;
    d.parms = stm_nand512r3a_bga::DevParms;
    std::memcpy(d.pins, stm_nand512r3a_bga::DevPins, sizeof d.pins);
    d.params = stm_nand512r3a_bga::Params;
    d.params.DevBlocks = blocks;
    d.params.UserBlocks = blocks;
    d.parms.NumSectors = blocks;
    d.parms.DeviceSize = blocks * 32u * 528u;
    // Copies the first `blocks` rows, so blocks must not exceed the rows of the build's table.
    d.sectors.assign(stm_nand512r3a_bga::DevSectors, stm_nand512r3a_bga::DevSectors + blocks);
    std::memset(&d.otp, 0, sizeof d.otp);
    std::memset(d.otp_rows, 0, sizeof d.otp_rows);
    std::memset(d.dies, 0, sizeof d.dies);
    d.geometry = sim::NandGeometry::this_build();
    d.geometry.blocks = blocks;
    return d;
}

TestDevice TwoDieLargePageDevice(u32 blocks, u32 die1_ce) {
    TestDevice d = ThisBuildDevice(blocks);
    const u32 page = 2048 + 64;
    const u32 ppb = 64;
    d.parms.DeviceId = 0xF1;
    d.parms.DeviceSize = blocks * ppb * page;
    d.parms.BBMarkConfig = 0x8000;  // mark in spare byte 0
    d.parms.CmdFlags = 0x01;        // reads with 0x30
    d.parms.AlgFlags = 0x100;       // two dies
    d.params.DevBlocks = blocks;
    d.params.UserBlocks = blocks;
    d.params.PagesPerBlock = ppb;
    d.params.MainWords = 2048;
    d.params.SpareWords = 64;
    d.params.AleStyle = 3;
    // Block sectors, then the two OTP sectors (one page each).
    d.sectors.clear();
    // End addresses are inclusive: a block is 64 x 2112 = 135168 bytes, so block 1 covers 135168
    // to 270335.
    for (u32 i = 0; i < blocks; ++i)
        d.sectors.push_back(DEVSECTORS{be32(i * ppb * page), be32(i * ppb * page + ppb * page - 1)});
    const u32 otpBase = blocks * ppb * page;
    d.sectors.push_back(DEVSECTORS{be32(otpBase), be32(otpBase + page - 1)});
    d.sectors.push_back(DEVSECTORS{be32(otpBase + page), be32(otpBase + 2 * page - 1)});
    d.parms.NumSectors = blocks + 2;
    // The first value is the index of the OTP sector appended above: with 64 blocks, sectors 64
    // and 65.
    d.otp_rows[0] = NAND_OTP_Sector{blocks, 0, 0, 0};
    d.otp_rows[1] = NAND_OTP_Sector{blocks + 1, 0, 1, 0};
    d.otp.NumSectors = 2;
    d.otp.NumEntryCmds = 2;
    d.otp.EntryCmds[0] = 0x29;
    d.otp.EntryCmds[1] = 0x17;
    d.otp.ExitFlags = 0x01;
    d.otp.ExitCmd = 0xFF;
    d.otp.ProgExitCmd = 0xFF;
    d.has_otp = true;
    // First and last block are both inclusive: 64 blocks give 0 to 31 here and 32 to 63 for die 1.
    d.dies[0] = NandDieInfo{0xF1, PIN_CE, 0, blocks / 2 - 1, {0, 0, 0, 0}};
    d.dies[1] = NandDieInfo{0xF2, die1_ce, blocks / 2, blocks - 1, {0, 0, 0, 0}};
    d.has_dies = true;
    d.geometry = sim::NandGeometry::large_page(blocks);
    return d;
}

}  // namespace sntest
