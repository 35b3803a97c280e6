// "SAMSUNG Skip bad block": the skip rule of the whole device from block 0, with the image's
// last logical block (N - 1, N the device's blocks) on each socket's last good block. That block
// carries a list of the socket's bad blocks in page 4 and the image's page 5 with a 32-bit serial
// number from the host in bytes 150..153 (most significant byte first); pages 0 to 3 are left
// unprogrammed. At the first Program after each power-up the algorithm zeroes pages 0 to 3 of the
// device's last block N - 1 on every socket: the scheme asks for it to be marked bad, so the
// power-up reports it among each socket's bad blocks and the last good block lies below it.
//
// Header page (page 4, per socket; every byte not named 0xFF):
//   byte 0        0xBD
//   byte 1        the number of entries
//   bytes 2..     the socket's listed bad blocks but the marked block N - 1, as 16-bit numbers
//                 most significant byte first, in list order; within the main area
//
// No image block shares the last good block: a logical block whose skip reaches it has no block
// on that socket and is left out. When such a block holds image data (the host selected it and
// it is not all 0xFF), the socket has no room for the image and fails after the power-up scan;
// so does a socket whose list does not fit the header.
#pragma once
#include "PageBuffers.h"
#include "TableSkip.h"

extern const bbm::TableSkipFormat kSamsungSkip;

class BBMgr_SAMSUNG_Skip : public bbm::TableSkip<kSamsungSkip> {
public:
    BBMgr_SAMSUNG_Skip(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                       u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                       u32 die_avail_start, u32 die_image_start, u32 die_avail_end,
                       u32 die_image_end, u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize; the serial number (a missing setting refuses the scheme);
    // the host's program selection: blocks N - m_max_bad_blocks .. N - 2 out, N - 1 in, one
    // commit; the header pages need 6 pages per block; the page buffers.
    void Initialize() override;
    // Logical N - 1: the last good block; any other: the skip rule from block 0, no block
    // where it reaches the last good block.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // min(m_image_blocks, m_dev_blocks); none once refused.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // Logical N - 1: pages 0..3 on no socket, page 4 the header per socket, page 5 the image's
    // with the serial number (without it while the host verifies with operation 13); every
    // other page the framework's.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The framework's checks, then per active socket the header's room and the image's.
    bool BadBlocksReadNotify() override;
    // Block N - 1 on every socket, pages 0..3 with a page of zeros; result 0 (nothing once
    // refused: 2).
    int GetBlocksToMarkBad(int* counts, u32** lists, u8* pageBuf, int* pageCount) override;
    void CleanUpGetBlocksToMarkBad(int* counts, u32** lists) override;
    ~BBMgr_SAMSUNG_Skip() override;

    // Socket s's last good block: from N - 1 down past its listed bad blocks; BB_NO_BLOCK when
    // every block is listed.
    u32 LastGoodBlock(int s) const;

    u32 m_SerialData = 0;
    // Buffers 0..3: the header page of each socket; buffer 4: page 5 with the serial number.
    bbm::PageBuffers m_pages;
    // The one-entry lists handed out by GetBlocksToMarkBad.
    u32 m_MarkBlock[BB_SOCKETS] = {};

private:
    bool CheckRoom();
};
