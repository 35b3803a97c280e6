// "Skip Partitions with FixStartBlk": the per-partition skip of "Generic Multiple Partition"
// with its own settings ("SMP Partition n Start", "End", "Length", "Fixed"), the gap
// deselection of the QMP schemes, and pinned partitions: a partition marked fixed may hold no
// bad block, and unless "Fix Partition Start Block" allows it, the first block of every
// partition must be good. Either violation fails the socket. The bounds are blocks here; the
// same setting names hold pages in "Skip with Partition style", and each family keeps its own
// meaning.
#pragma once
#include "BBMgr_Qualcomm.h"
#include "PartitionMapScheme.h"

// Its file, error lines and record.
extern const bbm::PartitionMapFormat kSMPFixedFormat;

// The translation, the counts, the notification, the map and the record are those of
// bbm::PartitionMapScheme; the map counts bad blocks its own way.
class BBMgr_SMP_Fixed : public bbm::PartitionMapScheme<BBMgr_Qualcomm, kSMPFixedFormat> {
public:
    using PartitionMapScheme::PartitionMapScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The settings and their checks, the gap deselection with a commit after each slot, the
    // maps and the record.
    void Initialize() override;
    ~BBMgr_SMP_Fixed() override;

    // ---- Members
    u32 m_PartGap[PARTITIONS] = {};    // blocks the gap deselection took out for each slot
    u32 m_PartFixed[PARTITIONS] = {};  // 1 = no bad block allowed in the partition
    u32 m_bFixStart = 0;               // 0 = a bad first block fails the socket

protected:
    // A bad first block (unless "Fix Partition Start Block" allows it) and any bad block of a
    // fixed partition fail the socket instead of counting against the reserve.
    bool CountBadBlock(int s, u32 n, u32 b) override;
};
