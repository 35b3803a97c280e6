// "GSL Skip" (0x16): the plain skip rule of the whole device, and each socket's map of the
// placement in every page from page 16 on of logical block 0 (the same page each time).
//
// The map's positions: position l holds the block of the next logical block, except that at
// each non-zero multiple of 256 eight positions of 0xFF (a 528-byte page's 16 spare bytes) are
// inserted first; a position without a block is FF FF. The map page holds the first positions
// as 16-bit numbers, least significant byte first, one to each two bytes of the page (on this
// device positions 0-255 in the main area, the inserted 256-263 in the spare area); positions
// from the program count n = min(m_image_blocks, m_dev_blocks - m_max_bad_blocks) on are FF FF.
// Pages 0 to 15 of block 0, every other block and every read-back are the image's.
#pragma once
#include "PageBuffers.h"
#include "PartitionBlocks.h"
#include "TableSkip.h"

extern const bbm::TableSkipFormat kGslSkip;

class BBMgr_GSL_Skip : public bbm::TableSkip<kGslSkip> {
public:
    using TableSkip::TableSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize; the device must have page 16; the positions and a map page
    // per socket (once per object).
    void Initialize() override;
    // The framework's checks, then the maps; the framework's result.
    bool BadBlocksReadNotify() override;
    // Logical block 0, page 16 on: socket s's map page; any other page: the image's.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    ~BBMgr_GSL_Skip() override;

    // Every socket's positions and its map page.
    void MapBlocks();

    bbm::SocketBlockMap m_positions;  // per socket, m_dev_blocks positions
    bbm::PageBuffers m_map_page;      // one whole page per socket
};
