// "Qualcomm Multiple Partition style" with a flash translation layer in partition 7: the QMP
// partition skip as the reference has it (settings, gap deselection, 64-entry special mark
// record) for partitions 1 to 6 and 8 to 16. Partition 7 is not skipped: every block keeps its
// own position, and a bad block the job programs is replaced by a good block of the
// partition's reserve, the blocks of partition 7 the job does not program. A socket fails
// when partition 7 holds more bad blocks than reserve blocks, and for each programmed bad
// block no free reserve block is left for.
#pragma once
#include "QmpPartitionSkip.h"

extern const bbm::QmpPartitionFormat kQualcommMPF_MonamiFormat;

class BBMgr_QualcommMPF_MonamiFTL : public bbm::QmpPartitionSkip<kQualcommMPF_MonamiFormat> {
public:
    using QmpPartitionSkip::QmpPartitionSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The reference's Initialize, then the reserve of partition 7: its blocks Start to End - 1
    // that are out of the program selection (once per object).
    void Initialize() override;
    ~BBMgr_QualcommMPF_MonamiFTL() override;

    // Index of the partition of the flash translation layer (settings "QMP Partition 7 ...").
    enum { FTL_PARTITION = 6 };

    // ---- Members
    bbm::FtlReservedEntry* m_stFtlReservedMap = nullptr;  // the reserve, ascending
    u32 m_FtlReservedCount = 0;
    u32 m_FtlNextFree = 0;  // free blocks handed out on the socket being mapped

protected:
    // Partition 7 gets no reserve rule and no skip walk: MapOwnPartitions maps it in place.
    bool SkipPartition(int s, u32 n) override { return n != FTL_PARTITION; }
    void MapOwnPartitions(int s) override;
};
