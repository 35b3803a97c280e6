// "TI Partition with FlashFX 3.0": the TI boot layout (TiPartition.h) with the defaults of
// "TI Partition" (s1 = 1, s2 = 88, fs = 128, c1 = 85, c2 = 25), a pool of the framework's
// bad-block limit at the device top, and two copies of the newer FlashFX block-map page in the
// file-system-area profile from B = fs: V32 = N - R with N = D - fs and R = (3 x N) / 128, V16
// = the low 16 bits of page words x pages per block, R16 = R, remap entries (bad block - fs)
// with odd parity in bit 31. Only listed blocks at or above fs take pool blocks and entries;
// the boot areas' bad blocks are left to their walks. A limit below two blocks leaves no room
// for the copies: the scheme refuses it (553, the limit's setting named).
#pragma once
#include "TiPartition.h"

class BBMgr_TI_Partition_FX3 : public bbm::TiPartitionScheme {
public:
    using bbm::TiPartitionScheme::TiPartitionScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_TI_Partition_FX3() override;

protected:
    const bbm::FfxFormat& FfxFormatGet() const override;
    const bbm::TiLayout& TiLayoutGet() const override;
};
