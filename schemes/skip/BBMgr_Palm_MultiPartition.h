// "Palm MultiPartition": a boot-code partition from block 0, a tokens partition and an
// OS-image partition to the device end, their start blocks and bad-block reserves host
// settings; logical block numbers equal physical ones. Inside each partition a block is
// pushed up past the socket's bad blocks; the top blocks of the boot-code and tokens
// partitions, as many as each may hold bad blocks, are a reserve out of the host's program
// selection. A socket with more bad blocks in a partition than it has room for fails after
// the power-up scan.
#pragma once
#include "ZonedSkip.h"

class BBMgr_PalmMP : public bbm::ZonedSkip {
public:
    BBMgr_PalmMP(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                 u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                 u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                 u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize, the four settings and their checks (a missing or
    // inconsistent one refuses the scheme once the series has run), then the reserves out of
    // the program selection.
    void Initialize() override;
    // A reserve block: the highest block good in every socket, on all four; error 553 "Too
    // many BadBlocks ERROR: Please use another chip to load!" and no block when that lies in
    // the programmed range. Any other block: the skip inside its partition; a socket pushed
    // past the partition gets no block, and error 40 if the host still has it active.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    ~BBMgr_PalmMP() override;

    u32 m_dwBootCodeMaxBB = 0;         // bad blocks allowed in the boot-code partition
    u32 m_dwTokensMaxBB = 0;           // bad blocks allowed in the tokens partition
    u32 m_dwTokensPhyStartBlock = 0;   // first block of the tokens partition
    u32 m_dwOSImagePhyStartBlock = 0;  // first block of the OS-image partition

protected:
    // min(m_image_blocks, N - m_max_bad_blocks + both reserves).
    u32 ZonedBlockCount() override;
    // The reserves are taken out in Initialize.
    bool DeselectsAtScan() const override { return false; }
    // More listed bad blocks than allowed; else the first partition over its room: the
    // boot-code or tokens reserve, or the bad blocks the OS-image partition can take while
    // holding the programmed blocks.
    bool CheckSockets() override;

private:
    bool ReadSettings();
    bool CheckSettings();
};
