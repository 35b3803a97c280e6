// "Skip Partitions with FixStartBlk": the per-partition skip of "Generic Multiple Partition"
// with its own settings ("SMP Partition n Start", "End", "Length", "Fixed"), the gap
// deselection of the QMP schemes, and pinned partitions: a partition marked fixed may hold no
// bad block, and unless "Fix Partition Start Block" allows it, the first block of every
// partition must be good. Either violation fails the socket.
#pragma once
#include "BBMgr_Qualcomm.h"
#include "PartitionBlocks.h"
#include "SchemeRefusal.h"
#include "SpecialMarkRecord.h"

class BBMgr_SMP_Fixed : public BBMgr_Qualcomm {
public:
    enum { PARTITIONS = 16 };

    BBMgr_SMP_Fixed(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                    u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                    u32 die_avail_start, u32 die_image_start, u32 die_avail_end,
                    u32 die_image_end, u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The settings and their checks, the gap deselection with a commit after each slot, the
    // maps and the record.
    void Initialize() override;
    // phys[s] = entry `logical` of socket s's map (no block where the map has none).
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // m_dev_blocks; none once the scheme refused its settings.
    u32 NumBlocksProgGet() override;
    // The framework's checks, then the maps; once refused, every active socket fails.
    bool BadBlocksReadNotify() override;
    // The record, on pages of at most 512 main-area words.
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    ~BBMgr_SMP_Fixed() override;

    // The per-partition skip map, with the bad first blocks and the bad blocks of fixed
    // partitions failing the socket instead of counting against the reserve.
    void MapBlocks();

    bbm::PartitionArrays Partitions();

    // ---- Members
    u32 m_PartStart[PARTITIONS];   // first block; 0xFFFFFFFF = unused
    u32 m_PartEnd[PARTITIONS];     // last block, inclusive
    u32 m_PartLength[PARTITIONS];  // data blocks
    u32 m_PartSize[PARTITIONS];    // End - Start + 1
    u32 m_PartBadCount[BB_SOCKETS][PARTITIONS];
    u32 m_PartGap[PARTITIONS];     // blocks the gap deselection took out for each slot
    u32 m_PartFixed[PARTITIONS];   // 1 = no bad block allowed in the partition
    u32 m_bFixStart;               // 0 = a bad first block fails the socket
    bbm::SpecialMarkRecord m_SpecialBBmark_p;  // 18 bytes of host memory
    bbm::SocketBlockMap m_dwBlockMap;          // per socket, m_dev_blocks entries
    bbm::SchemeRefusal m_refusal;
};
