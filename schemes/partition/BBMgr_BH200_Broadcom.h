// "BroadCom XOR Remapping": the per-partition skip map in the address window of a processor
// that sees the flash with its byte addresses XOR-ed with 0x1FC00000. The host's 16
// partitions ("QMP Partition n Start", "End", "Length") are window blocks counted from a
// start offset; each socket's bad blocks are converted into the window, sorted, and the
// per-partition skip walk runs there; every block it places is converted back into a
// physical block. Blocks outside the data ranges leave the program selection by the QMP gap
// deselection, on window numbers. No special mark record.
//
// With c the main-area bytes of a block and D = c x m_dev_blocks (unsigned 32-bit, wrapping):
//   start offset        0x18000000 for D up to 128 MiB, 0x10000000 above that up to 256 MiB
//   window of block b   (((b x c) XOR 0x1FC00000) - offset) / c
//   block of window l   ((l x c + offset) XOR 0x1FC00000) / c
// The window covers the device exactly when D is 128 MiB or 256 MiB: any other device is
// refused in Initialize with error 552 naming its main-area size (elsewhere the window's
// blocks would lie outside the device).
#pragma once
#include "BBMgr_Qualcomm.h"
#include "PageBuffers.h"
#include "PartitionMapScheme.h"

// Its file and error lines; no record.
extern const bbm::PartitionMapFormat kBH200BroadcomFormat;

class BBMgr_BH200_Broadcom
    : public bbm::PartitionMapScheme<BBMgr_Qualcomm, kBH200BroadcomFormat> {
public:
    using PartitionMapScheme::PartitionMapScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The settings and the layout, the start offset, the device's fit, the gap deselection,
    // the maps and the converted lists.
    void Initialize() override;
    ~BBMgr_BH200_Broadcom() override;

    // The conversions, with the start offset now held.
    u32 WindowOfBlock(u32 block) const;
    u32 BlockOfWindow(u32 window) const;
    // The start offset of a device of `main_bytes` main-area bytes (0 above 256 MiB).
    static u32 StartOffsetFor(u32 main_bytes);

    // ---- Members
    u32 m_PartGap[PARTITIONS] = {};  // blocks the gap deselection took out per slot
    // Per socket, the listed bad blocks converted into the window, ascending (each entry's
    // replacement word holds the physical block), in host memory.
    bbm::PageBuffers m_RemapBadList;
    u32 m_RemapListed[BB_SOCKETS] = {};
    u32 m_dwStartOffset = 0;  // start of the partition space in the window

protected:
    // The start offset again, then each socket's list converted and sorted.
    void BeforeMapBlocks() override;
    bbm::GoodBlockWalk BadList(int s) override;
    u32 BlockOfEntry(u32 block) override { return BlockOfWindow(block); }

private:
    u32 BlockBytes() const { return m_page_size * m_dev_word_size * m_pages_per_block; }
    void FitWindow();
};
