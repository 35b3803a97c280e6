// "TI Partition": the TI boot layout (TiPartition.h) with defaults s1 = 1, s2 = 88, fs = 128,
// c1 = 85, c2 = 25, a pool of 24 blocks per whole 1024 device blocks at the device top, and two
// copies of the older FlashFX block-map page with its own header: V32 = D - P, V16 = the low 16
// bits of page words x pages per block, page-size word 512, remap entries bad block OR
// 0x80000000. Every listed block below the pool start takes a pool block and an entry, those of
// the boot areas too (their map entries skip them all the same). The page buffers keep their
// fill of 0x50 + 2s + c where the layout writes nothing; m_spare_size bytes of 0xFF follow byte
// 512. A device below 1024 blocks has no pool: the scheme refuses it.
#pragma once
#include "TiPartition.h"

class BBMgr_TI_Partition : public bbm::TiPartitionScheme {
public:
    using bbm::TiPartitionScheme::TiPartitionScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_TI_Partition() override;

protected:
    const bbm::FfxFormat& FfxFormatGet() const override;
    const bbm::TiLayout& TiLayoutGet() const override;
};
