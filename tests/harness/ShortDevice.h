// This build's device definition cut to fewer blocks, so that whole jobs stay small in the
// tests. The tables live as long as the test program; one set per block count.
#pragma once
#include <cstdint>
#include <cstring>
#include <vector>

#include "FlashAlg.h"
#include "STM_NAND512R3A_BGA.h"
#include "StdNand.h"

namespace harness {

template <std::uint32_t Blocks>
struct ShortDeviceTables {
    static constexpr std::uint32_t kBlockBytes = 32u * 528u;
    DEVPARMS parms;
    DEVPINS pins[DEVPINS_ROWS];
    std::vector<DEVSECTORS> sectors;
    StdNandParamsPins params;

    ShortDeviceTables() {
        parms = stm_nand512r3a_bga::DevParms;
        std::memcpy(pins, stm_nand512r3a_bga::DevPins, sizeof pins);
        params = stm_nand512r3a_bga::Params;
        params.DevBlocks = Blocks;
        params.UserBlocks = Blocks;
        parms.NumSectors = be32(Blocks);
        parms.DeviceSize = be32(Blocks * kBlockBytes);
        for (std::uint32_t b = 0; b < Blocks; ++b)
            sectors.push_back(
                DEVSECTORS{be32(b * kBlockBytes), be32(b * kBlockBytes + kBlockBytes - 1)});
    }
};

// The algorithm object over the shortened tables, as AlgoCreate makes it for the real ones.
template <std::uint32_t Blocks>
ZVAlgorithm* CreateShortDevice() {
    static ShortDeviceTables<Blocks> t;
    StdNand* alg =
        StdNand::CreateObj(&t.parms, t.pins, t.sectors.data(), &t.params, 0, 0, 0, 0, 0, false);
    return alg ? static_cast<FlashAlg*>(alg) : nullptr;
}

}  // namespace harness
