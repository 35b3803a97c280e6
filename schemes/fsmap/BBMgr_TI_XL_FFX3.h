// "TI X-Loader and FFX3.0": the TI boot layout (TiPartition.h) with the defaults s1 = 0, s2 =
// 53, fs = 165, c1 = 52, c2 = 56 and their event-log lines, a pool of the framework's bad-block
// limit at the device top, and two copies of the newer FlashFX block-map page in the
// file-system-area profile from B = fs: V32 = N - R with N = D - fs and R = (3 x N) / 128, V16 =
// the low 16 bits of page words x pages per block, R16 = R, remap entries (bad block - fs) with
// odd parity in bit 31. Only listed blocks at or above fs take pool blocks and entries. After the
// framework's checks a socket listing more blocks than the limit fails with "Found too many bad
// blocks: %d, on DUT%d, max allowed is %d \n" before the padding checks. A limit below two blocks
// leaves no room for the copies: the scheme refuses it (553, the limit's setting named).
#pragma once
#include "TiPartition.h"

class BBMgr_TI_XL_FFX3 : public bbm::TiPartitionScheme {
public:
    using bbm::TiPartitionScheme::TiPartitionScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_TI_XL_FFX3() override;

protected:
    const bbm::FfxFormat& FfxFormatGet() const override;
    const bbm::TiLayout& TiLayoutGet() const override;
};
