#include "TestDevices.h"

#include <cstring>

#include "STM_NAND512R3A_BGA.h"

namespace simdev {

StdNand* TestDevice::Create() {
    otp.Sectors_p = otp_rows;
    if (has_dies)
        return StdNand::CreateObj(&parms, pins, sectors.data(), &params, has_otp ? &otp : nullptr,
                                  dies, 0, 0, 0, 0, 0, false);
    if (has_otp)
        return StdNand::CreateObj(&parms, pins, sectors.data(), &params, &otp, 0, 0, 0, 0, 0,
                                  false);
    return StdNand::CreateObj(&parms, pins, sectors.data(), &params, 0, 0, 0, 0, 0, false);
}

ZVAlgorithm* TestDevice::CreateForHost() {
    StdNand* alg = Create();
    return alg ? static_cast<FlashAlg*>(alg) : nullptr;
}

namespace {

// The size fields and the block sectors (one row per block, its bytes in the image) of a
// device of `blocks` blocks with the geometry of `d.params` and `d.parms.DataWidth`.
void SetBlocks(TestDevice& d, u32 blocks) {
    const u32 page = (d.params.MainWords + d.params.SpareWords) * (d.parms.DataWidth / 8u);
    const u32 block = d.params.PagesPerBlock * page;
    d.params.DevBlocks = blocks;
    d.params.UserBlocks = blocks;
    d.parms.NumSectors = blocks;
    d.parms.DeviceSize = blocks * block;
    d.sectors.clear();
    for (u32 i = 0; i < blocks; ++i)
        d.sectors.push_back(DEVSECTORS{be32(i * block), be32(i * block + block - 1)});
    d.geometry.blocks = blocks;
}

// The shape of a job device beside this build's tables.
struct Shape {
    u32 blocks, pages_per_block, main_units, spare_units;
    u8 width;
    u8 device_id;
    u32 ale_style;  // 1: one column and three row cycles; 2: two and two; 3: two and three
    u32 bb_max;
};

TestDevice Shaped(const Shape& s, u32 blocks) {
    TestDevice d = ThisBuildDevice();
    const u32 unit = s.width / 8u;
    const bool large = s.main_units * unit > 512;
    d.parms.DeviceId = s.device_id;
    d.parms.DataWidth = s.width;
    // The mark: spare byte 0 on a large-page x8 device (bit 15 and offset 0); a 16-bit
    // device's default is spare word 0.
    d.parms.BBMarkConfig = large && s.width == 8 ? 0x8000 : 0;
    // Large-page reads are confirmed with the second command byte 0x30.
    d.parms.CmdFlags = large ? 0x01 : 0;
    d.params.PagesPerBlock = s.pages_per_block;
    d.params.MainWords = s.main_units;
    d.params.SpareWords = s.spare_units;
    d.params.AleStyle = s.ale_style;
    d.params.BlkBadMax = s.bb_max;

    sim::NandGeometry& g = d.geometry;
    g.pages_per_block = s.pages_per_block;
    g.main_bytes = s.main_units * unit;
    g.spare_bytes = s.spare_units * unit;
    g.bus_width = s.width;
    g.addr_cycles = s.ale_style == 3 ? 5 : 4;
    g.id = {static_cast<std::uint8_t>(d.parms.ManufacturerId.get()), s.device_id};
    g.bad_mark_offset = s.width == 8 && !large ? 512 + 5 : g.main_bytes;
    g.bad_mark_pages = {0, 1};
    SetBlocks(d, blocks ? blocks : s.blocks);
    return d;
}

TestDevice LargePageX8(u32 blocks) { return Shaped({1024, 64, 2048, 64, 8, 0xF1, 2, 20}, blocks); }
TestDevice LargePageX8Ppb128(u32 blocks) {
    return Shaped({1024, 128, 2048, 64, 8, 0xDA, 3, 20}, blocks);
}
TestDevice SmallPageX8(u32 blocks) { return Shaped({2048, 32, 512, 16, 8, 0x75, 1, 64}, blocks); }
TestDevice SmallPageX16(u32 blocks) { return Shaped({4096, 32, 256, 8, 16, 0x46, 1, 80}, blocks); }
TestDevice LargePageX16(u32 blocks) {
    return Shaped({1024, 64, 1024, 32, 16, 0xC1, 2, 20}, blocks);
}
TestDevice LargePageX16Page4k(u32 blocks) {
    return Shaped({1024, 64, 2048, 64, 16, 0xCA, 2, 20}, blocks);
}

}  // namespace

TestDevice ThisBuildDevice(u32 blocks) {
    TestDevice d;
    d.parms = stm_nand512r3a_bga::DevParms;
    std::memcpy(d.pins, stm_nand512r3a_bga::DevPins, sizeof d.pins);
    d.params = stm_nand512r3a_bga::Params;
    std::memset(&d.otp, 0, sizeof d.otp);
    std::memset(d.otp_rows, 0, sizeof d.otp_rows);
    std::memset(d.dies, 0, sizeof d.dies);
    // d.geometry is this build's from its construction.
    SetBlocks(d, blocks ? blocks : stm_nand512r3a_bga::Params.DevBlocks);
    return d;
}

TestDevice TwoDieLargePageDevice(u32 blocks, u32 die1_ce) {
    TestDevice d = ThisBuildDevice(blocks);
    const u32 page = 2048 + 64;
    const u32 ppb = 64;
    d.parms.DeviceId = 0xF1;
    d.parms.BBMarkConfig = 0x8000;  // mark in spare byte 0
    d.parms.CmdFlags = 0x01;        // reads with 0x30
    d.parms.AlgFlags = 0x100;       // two dies
    d.params.PagesPerBlock = ppb;
    d.params.MainWords = 2048;
    d.params.SpareWords = 64;
    d.params.AleStyle = 3;
    SetBlocks(d, blocks);
    // Block sectors, then the two OTP sectors (one page each).
    const u32 otpBase = blocks * ppb * page;
    d.sectors.push_back(DEVSECTORS{be32(otpBase), be32(otpBase + page - 1)});
    d.sectors.push_back(DEVSECTORS{be32(otpBase + page), be32(otpBase + 2 * page - 1)});
    d.parms.NumSectors = blocks + 2;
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
    d.dies[0] = NandDieInfo{0xF1, PIN_CE, 0, blocks / 2 - 1, {0, 0, 0, 0}};
    d.dies[1] = NandDieInfo{0xF2, die1_ce, blocks / 2, blocks - 1, {0, 0, 0, 0}};
    d.has_dies = true;
    d.geometry = sim::NandGeometry::large_page(blocks);
    return d;
}

const std::vector<JobDevice>& JobDevices() {
    static const std::vector<JobDevice> devices = {
        {"this-build", ThisBuildDevice},          {"large-page-x8", LargePageX8},
        {"large-page-x8-128", LargePageX8Ppb128}, {"small-page-x16", SmallPageX16},
        {"large-page-x16", LargePageX16},         {"large-page-x16-4k", LargePageX16Page4k},
        {"small-page-x8", SmallPageX8},
    };
    return devices;
}

const JobDevice* FindJobDevice(const std::string& name) {
    for (const JobDevice& d : JobDevices())
        if (name == d.name) return &d;
    return nullptr;
}

}  // namespace simdev
