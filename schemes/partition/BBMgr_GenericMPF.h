// "Generic Multiple Partition": up to 16 host partitions ("QMP Partition n Start", "End",
// "Length"); on each socket the t-th data block of a partition goes to the t-th good block
// counted from its Start, the blocks from Start + Length to End being its reserve. A socket
// with more bad blocks in a partition than its reserve fails after the power-up scan. Only
// the partitions' data ranges stay in the host's program selection.
//
// Two subclasses: "X-Loader Skip" (the same scheme) and "NFC MPF" (a special mark record of
// its own, bad blocks filled with zeros).
#pragma once
#include "BBMgr_Qualcomm.h"
#include "PartitionBlocks.h"
#include "SchemeRefusal.h"
#include "SpecialMarkRecord.h"

class BBMgr_GenericMPF : public BBMgr_Qualcomm {
public:
    enum { PARTITIONS = 16 };

    BBMgr_GenericMPF(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                     u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                     u32 die_avail_start, u32 die_image_start, u32 die_avail_end,
                     u32 die_image_end, u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The settings and their checks, the program selection, the maps and the record.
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
    ~BBMgr_GenericMPF() override;

    // Builds the four maps and fails the sockets whose partitions have no room.
    void MapBlocks();

    bbm::PartitionArrays Partitions();

    // ---- Members
    u32 m_PartStart[PARTITIONS];   // first block; 0xFFFFFFFF = unused
    u32 m_PartEnd[PARTITIONS];     // last block, inclusive
    u32 m_PartLength[PARTITIONS];  // data blocks
    u32 m_PartSize[PARTITIONS];    // End - Start + 1
    u32 m_PartBadCount[BB_SOCKETS][PARTITIONS];
    bbm::SpecialMarkRecord m_SpecialBBmark_p;  // 18 bytes of host memory
    bbm::SocketBlockMap m_dwBlockMap;          // per socket, m_dev_blocks entries
    bbm::SchemeRefusal m_refusal;
};

// "X-Loader Skip": BBMgr_GenericMPF unchanged.
class BBMgr_XLoader_Skip : public BBMgr_GenericMPF {
public:
    using BBMgr_GenericMPF::BBMgr_GenericMPF;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
};

// "NFC MPF": a 64-entry record of its own that the scan always uses, and the bad blocks
// filled with zeros at the first Program.
class BBMgr_NFC_ECC_Multiple_Parition : public BBMgr_GenericMPF {
public:
    BBMgr_NFC_ECC_Multiple_Parition(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                                    u32 max_bad_blocks, u32 page_size, u32 spare_size,
                                    FlashProgAPI* flashapi_p, u8 data_width,
                                    u32 die_avail_start, u32 die_image_start,
                                    u32 die_avail_end, u32 die_image_end, u32 max_avail_bytes,
                                    u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    bool FillBadBlocksWithZeros() override;
    ~BBMgr_NFC_ECC_Multiple_Parition() override;

    u16* m_NfcBBmark_p;  // 64 entries, owned
};
