// "TIAC Skip": the plain skip rule of the whole device, programming only the blocks the image
// fills; pages 9 and 10 of logical block 0 are replaced, per socket, by the device's bad blocks
// as 32-bit numbers, M = m_page_size / 4 to a page (page 9 the first M, page 10 the next M),
// in the byte order of the host's hardware byte swap (option 8: most significant byte first
// when it is on, least significant first when it is off). Places without a block and both
// spare areas are 0xFF. A read-back takes both pages from the image.
#pragma once
#include "PageBuffers.h"
#include "TableSkip.h"

extern const bbm::TableSkipFormat kTiacSkip;

class BBMgr_TIAC_Skip : public bbm::TableSkip<kTiacSkip> {
public:
    using TableSkip::TableSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The device must have page 10; two whole pages per socket (once per object); the image
    // block count from the host's image size; then the framework's Initialize.
    void Initialize() override;
    // n = min(m_image_blocks, m_dev_blocks - m_max_bad_blocks); the image block count when it
    // is not 0 and below n; none once refused.
    u32 NumBlocksProgGet() override;
    // The framework's checks, then the list pages; the framework's result.
    bool BadBlocksReadNotify() override;
    // Logical block 0 pages 9 and 10: socket s's list pages; any other page: the image's.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    ~BBMgr_TIAC_Skip() override;

    // Appended: reverses the four bytes of every filled entry of every socket's pages.
    virtual void SwapBadBlockTable();

    // The list pages of every socket from its bad-block list.
    void ListBuild();
    // Blocks of an image of `bytes` bytes of main-area data: its P pages of main data with
    // their spare areas, in whole blocks.
    u32 ImageBlocksOf(u32 bytes) const;

    bbm::PageBuffers m_list;             // two whole pages per socket: block 0 pages 9, 10
    u32 m_image_blk_count = 0;           // blocks the image fills; 0 = no size from the host
    u32 m_filled[BB_SOCKETS] = {};       // entries holding a block, per socket
};
