// "Skip with DPS": the skip rule of the whole device from block 0 for the image, less its last
// four logical blocks, which hold the device's boot header and go to the last four good blocks
// of each socket. Page 0 of each header block is delivered per socket: the image's page with the
// block numbers in its boot page fields (BootHeader.h) moved to where that socket's bad blocks
// put them, and each sector's code rewritten. The power-up scan tests spare bytes 0 and 53 for
// the bad-block mark. The layout is written for 8-bit devices with pages of 2048 + 64 bytes.
//
// With P = NumBlocksProgGet() and R = P - 4, per socket, in page 0 of logical blocks R .. P - 1:
//   52..55   a block number, moved by the skip rule from block 0
//   68..71   the socket's number of listed bad blocks
//   records  the block numbers of the leading records whose values rise strictly (at most 14),
//            each moved by the skip rule from block 0
//   840..843 a block number counted from the top: lowered past the listed bad blocks at or
//            above it, from the last one down
//   sectors  make_ecc_256word of each of the four sectors' data at its bytes 518..520
#pragma once
#include "PageBuffers.h"
#include "SpecialMarkRecord.h"
#include "TableSkip.h"

extern const bbm::TableSkipFormat kSkipDps;

class BBMgr_Skip_DPS : public bbm::TableSkip<kSkipDps> {
public:
    BBMgr_Skip_DPS(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                   u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                   u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                   u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize; the record (once per object; not on a 16-bit device, which
    // refuses the scheme); pages of 2048 + 64 bytes and at least four logical blocks, else the
    // scheme is refused; a page buffer per socket (once per object).
    void Initialize() override;
    // The record once built, while the scheme is not refused.
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    // NumBlocksProgGet() - 4: the header blocks are not read.
    u32 NumBlocksReadGet() override;
    // The appended form from block 0.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // Page 0 of the header blocks per socket, every other page the framework's.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    ~BBMgr_Skip_DPS() override;

    // Appended: below R, the skip rule counting the listed bad blocks from `start` (past the
    // device end: error 40 for that socket and no block); from R on, the last four good blocks
    // of each socket, logical P - 1 on the last one.
    virtual void BlockNumTranslate(u32 logical, u32* phys, u32 start);

    bbm::PageBuffers m_pages;  // per socket: page 0 of a header block
    bbm::SpecialMarkRecord m_SpecialBBmark;

private:
    // Socket s's page 0 of a header block, from the image's page, in its buffer.
    bool BuildHeaderPage(int s, const u8* image);
};
