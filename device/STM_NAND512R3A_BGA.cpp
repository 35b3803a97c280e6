// The device this module build programs: a 512-Mbit NAND device on an 8-bit bus, 4096 blocks
// of 32 pages of 512 data and 16 spare bytes; its host-visible tables, the algorithm's
// parameter record and the factory of the algorithm object.
#include "STM_NAND512R3A_BGA.h"

#include "AlgoCreate.h"
#include "StdNand.h"

namespace {

const u32 kBlocks = 4096;
const u32 kPagesPerBlock = 32;
const u32 kPageBytes = 512 + 16;
const u32 kBlockBytes = kPagesPerBlock * kPageBytes;  // 16896

// The socket adapter: one of the legacy adapters (chip enables on A0-A3, CLE A4, ALE A5,
// WE A6, OE A7), as this build's pins are.
const u32 kAdapter = 7120;

constexpr DEVPINS Row(u32 name, u32 kind) { return DEVPINS{be32(name), be32(kind)}; }
constexpr DEVPINS Unused() { return Row(DEVPIN_UNUSED, 0); }

}  // namespace

namespace stm_nand512r3a_bga {

DEVPARMS DevParms = {
    be32(1),            //  0 host's
    be32(kAdapter),     //  4 AdapterNum
    be16(0x6400),       //  8 host's
    be16(0x20),         // 10 ManufacturerId
    be16(0x36),         // 12 DeviceId
    8,                  // 14 DataWidth
    0,                  // 15 host's
    be32(69206016),     // 16 DeviceSize
    be32(kBlocks),      // 20 NumSectors
    be16(0x3F),         // 24 host's
    be16(180),          // 26 SupplyLevel1
    be16(800),          // 28 SupplyLevel2
    be16(170),          // 30 SupplyLevel3
    be32(0),            // 32 host's
    be32(5000),         // 36 EraseTimeout
    be32(500),          // 40 ProgTimeout
    be32(3),            // 44 host's
    be32(0),            // 48 BBMarkConfig
    be32(0),            // 52 CmdFlags
    be32(0),            // 56 OpFlags
    be32(0),            // 60 AlgFlags
    {be32(0), be32(0), be32(0), be32(0), be32(0)},
};

DEVPINS DevPins[DEVPINS_ROWS] = {
    Row(12, 1),      Row(165, 1),     Unused(),        Row(0x100A0, 1), Row(166, 4),
    Row(15, 1),      Unused(),        Row(167, 4),     Row(164, 1),     Unused(),
    Unused(),        Unused(),        Unused(),        Unused(),        Unused(),
    Unused(),        Unused(),        Unused(),        Unused(),        Unused(),
    Unused(),        Unused(),        Unused(),        Unused(),        Unused(),
    Unused(),        Unused(),        Unused(),        Unused(),        Unused(),
    Unused(),        Row(32, 4),      Unused(),        Unused(),        Unused(),
    Row(1, 10),      Unused(),        Row(33, 4),      Unused(),        Row(1, 10),
    Row(37, 4),      Row(39, 4),      Row(3, 11),      Row(34, 4),      Row(35, 4),
    Row(36, 4),      Row(38, 4),      Row(3, 11),      Unused(),        Unused(),
    Unused(),        Unused(),        Unused(),        Unused(),        Unused(),
    Unused(),        Unused(),        Unused(),        Unused(),        Unused(),
    Unused(),        Unused(),        Unused(),
};

// One row per block: the block's bytes (32 pages of 528) in the image.
struct SectorTable {
    DEVSECTORS rows[kBlocks];
};
constexpr SectorTable MakeSectors() {
    SectorTable t{};
    for (u32 i = 0; i < kBlocks; ++i) {
        t.rows[i].StartAddr = be32(i * kBlockBytes);
        t.rows[i].EndAddr = be32(i * kBlockBytes + kBlockBytes - 1);
    }
    return t;
}
SectorTable Sectors = MakeSectors();
DEVSECTORS* DevSectors = Sectors.rows;

StdNandParamsPins Params = {
    {kBlocks, kBlocks, kPagesPerBlock, 80, 512, 16, 1, 50, 800},
    PIN_A6,   // PinWE
    PIN_A7,   // PinOE
    PIN_A5,   // PinALE
    PIN_A4,   // PinCLE
    PIN_CE,   // PinCE
    PIN_A9,   // PinSE
    nullptr,  // BBSchemeParamName: "Bad block handling type"
    0,        // BlkSelOffset
    0,        // not read
    0,        // WaitStates
    {0, 0},
};

}  // namespace stm_nand512r3a_bga

ZVAlgorithm* AlgoCreate() {
    using namespace stm_nand512r3a_bga;
    StdNand* alg = StdNand::CreateObj(&DevParms, DevPins, DevSectors, &Params, 0, 0, 0, 0, 0,
                                      false);
    if (!alg) return nullptr;
    return static_cast<FlashAlg*>(alg);
}
