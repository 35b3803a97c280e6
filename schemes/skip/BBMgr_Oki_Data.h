// "OKI DATA": programs the image in the zones of "1000 Logical Block Skip" (zones of 1024
// blocks, zone 0 carrying logical blocks 0 to 1000, every further zone the next 1000), and
// reads a device back into such an image: on the read side (host operation 6 or 13) the
// logical blocks are the good blocks of the whole device in order, and each device block's
// image block is worked out from its zone, the read socket's bad blocks before it in the zone
// and the blocks before it that read back entirely erased, which are left out. A verify
// against the device as read (operation 13) expects an erased page on such a block.
// Optionally the blocks 2046, 2047, 4094 and 4095 are added to every socket's bad blocks,
// which the algorithm then marks bad on the device.
#pragma once
#include "LogicalZones.h"
#include "PageBuffers.h"

extern const bbm::LogicalZoneFormat kBBMgr_Oki_Data;

class BBMgr_Oki_Data : public bbm::LogicalZoneScheme<kBBMgr_Oki_Data> {
public:
    // The blank flags (one zeroed byte per device block) and the four erased pages.
    BBMgr_Oki_Data(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                   u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                   u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                   u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The zones, the setting "Oki Data: Add Bad Blocks" (absent: 0), error 553 and refusal on
    // a device without a whole zone (or when the buffers could not be had), one
    // BlockSelectCommit, the framework's Initialize.
    void Initialize() override;
    // Operation 6 or 13: the whole-device skip of each socket. Otherwise the program side.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // min(m_image_blocks, N - the read socket's listed bad blocks); none once refused.
    u32 NumBlocksReadGet() override;
    // Operation 13: an erased page for a device block that read back erased (but the first
    // logical block), else the image page PageDataGetRead names, compared on every socket.
    // Any other operation: the framework's page.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The image page that the read socket's device block of logical block `block` holds.
    void PageDataGetRead(u32 block, u32 page, u8*& dst, ImagePageInfo& info) override;
    // Clears the blank flags and the last look-up, then the framework's lists.
    void NewDevicesNotify() override;
    // The end of a Read: the next look-up starts afresh.
    void NewImageDataNotify() override;
    // 2 when no blocks are added; otherwise the added blocks below the device end for every
    // socket, the mark byte 0xF0 in the algorithm's page and two pages to write.
    int GetBlocksToMarkBad(int* counts, u32** lists, u8* pageBuf, int* pageCount) override;
    void CleanUpGetBlocksToMarkBad(int* counts, u32** lists) override;
    ~BBMgr_Oki_Data() override;

    // The program-side translation: the zone home pushed past the socket's bad blocks from
    // the zone start; no block past the zone's end.
    void BlockNumTranslateProg(u32 logical, u32* phys);
    // The image block that device block d of the read socket holds.
    u32 translateImageBlockNum(u32 d);

    // Socket index of the read socket: 4 - its host socket number (socket 0 without one).
    u32 ReadSocket() const;

    bbm::PageBuffers m_blank_flags;  // one buffer, a byte per device block: 1 = read erased
    bbm::PageBuffers m_blank_page;   // four erased pages, one per socket
    u32 m_last_dev_block;
    u32 m_last_image_block;
    u32 m_add_bad_blocks = 0;
    // The lists handed out by GetBlocksToMarkBad, per socket.
    u32 m_mark_blocks[BB_SOCKETS][4] = {};

private:
    enum LookBack { LOOK_NONE, LOOK_ERASED, LOOK_DATA };
    // Whether the previous look-up's image block, wholly inside the window, holds only 0xFF.
    LookBack LookAtPrevious(const ImagePageInfo& info) const;
    // No previous look-up.
    void ForgetLast();
    // The host's operation code (0 when it gives none).
    u32 CurrentOp() const;
};
