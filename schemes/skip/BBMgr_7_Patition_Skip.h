// "7 partition skip": seven fixed partitions, logical block numbers equal to physical ones.
// Inside each partition a data block is pushed up past the socket's bad blocks; the top of
// each partition is a padding reserve out of the host's program selection. A data block
// pushed past its partition fails its socket when it is translated.
//
//   partition  blocks        data          padding
//   1          0 - 15        0 - 10        11 - 15
//   2          16 - 23       16 - 18       19 - 23
//   3          24 - 43       24 - 42       43
//   4          44 - 63       44 - 62       63
//   5          64 - 1471     64 - 1466     1467 - 1471
//   6          1472 - 1663   1472 - 1648   1649 - 1663
//   7          1664 - N - 1  1664 - N - 51 N - 50 - N - 1
#pragma once
#include "ZonedSkip.h"

class BBMgr_7Partition_Skip : public bbm::ZonedSkip {
public:
    enum : u32 { PARTITIONS = 7, LAST_START = 1664, LAST_PADDING = 50 };

    using ZonedSkip::ZonedSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize, then the partitions; a device without data blocks in the
    // last partition refuses the scheme.
    void Initialize() override;
    // A padding block: the padding line once for each socket, the block left as it is. A data
    // block: the skip inside its partition; pushed past it, the socket gets no block and
    // fails with "translated error blk = %d, skt = %d \n", error 40 "too many bad block" when
    // the host refuses that.
    void BlockNumTranslate(u32 logical, u32* phys) override;

    // First padding block of each partition, set after each scan.
    u32 m_part_limit[PARTITIONS] = {};

protected:
    void ScanLayout() override;
    // Block 0 bad; more listed bad blocks than allowed. No budget per partition.
    bool CheckSockets() override;
};
