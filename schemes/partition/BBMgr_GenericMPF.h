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
#include "PartitionMapScheme.h"

// Its file, error lines and record.
extern const bbm::PartitionMapFormat kGenericMPFFormat;

// The translation, the counts, the notification, the map and the record are those of
// bbm::PartitionMapScheme.
class BBMgr_GenericMPF : public bbm::PartitionMapScheme<BBMgr_Qualcomm, kGenericMPFFormat> {
public:
    using PartitionMapScheme::PartitionMapScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The settings and their checks, the program selection, the maps and the record.
    void Initialize() override;
    ~BBMgr_GenericMPF() override;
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
