// "Qualcomm Multiple Partition v2.1": the per-partition skip of "Generic Multiple Partition"
// for a host-given number of partitions ("QMP Max Partitions", settings "QMP Partition n
// Start", "End", "Length" numbered from 0) and for images with a header of B blocks in front of
// the partition data ("QMP Data Offset"): the first B image blocks are never programmed, and
// image block Start + B + t of a partition goes to the t-th good block of the partition on
// each socket. The program selection keeps only those shifted data ranges, with one commit.
// Its special mark record takes the position of its second code from "BB Mark position".
//
// A layout whose shifted data would leave its partition or the device is refused with error
// 553 naming the partition's Length setting: its last image blocks would otherwise never be
// programmed while the job passes.
#pragma once
#include "BBMgr_Qualcomm.h"
#include "PartitionMapScheme.h"

// Its file, error lines and the policy of its translation.
extern const bbm::PartitionMapFormat kQualcommMPF_21Format;

// The translation, the counts, the notification, the map with its shifted walk and the
// refusal are those of bbm::PartitionMapScheme; the partition arrays (m_PartStart, m_PartEnd,
// m_PartLength, m_PartSize, m_PartBadCount, m_PartCount partitions) are on the run-time heap.
class BBMgr_QualcommMPF_21
    : public bbm::PartitionMapScheme<BBMgr_Qualcomm, kQualcommMPF_21Format, bbm::HeapPartitions> {
public:
    using PartitionMapScheme::PartitionMapScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The count, the data offset, the partition settings and their checks, the selection
    // with one commit, the maps (once per object) and the record (once per object).
    void Initialize() override;
    ~BBMgr_QualcommMPF_21() override;

    // Entries of the special mark record (128 bytes of host memory).
    enum { MARK_ENTRIES = 64 };

    // ---- Members
    u32 m_DataOffset = 0;        // "QMP Data Offset": device words (bytes on an 8-bit device)
    u32 m_DataOffsetBlocks = 0;  // B: m_DataOffset in whole image blocks

protected:
    // The walk of each partition starts B blocks before Start.
    u32 MapWalkBack() override { return m_DataOffsetBlocks; }

private:
    // The record from "BB Mark position".
    void BuildMarkRecord();
};
