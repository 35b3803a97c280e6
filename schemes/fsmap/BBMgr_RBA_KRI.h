// "RBA with BBT in LB": one fixed layout of a 32 MB device, 2048 blocks of 32 pages of 512 + 16
// bytes:
//
//   0            fixed first block            must be good
//   1 .. 3       padding, never programmed    a bad block needs nothing
//   4 .. 18      boot strap and boot loader   must be good
//   19 .. 31     padding, never programmed    a bad block needs nothing
//   32 .. 1567   replaced area                a bad block is replaced from the reserve top down
//   1568 .. 2016 skipped area                 bad blocks skipped within the area
//   2017 .. 2046 reserve (30 blocks)          must be good; never an image block
//   2047         the bad-block table          must be good
//
// The table (per socket, one 16-bit little-endian entry per logical block: the physical block
// that receives it, FFFF where the skipped area has no block left) fills pages 0 to 7 of block
// 2047, 256 entries per page, spare bytes FF. Page 24 of block 0 carries spare bytes 8 to 11 =
// 00 07 0F 0F and is FF elsewhere. Both are programmed in every job, whatever the image's length.
// Any other device is refused.
#pragma once
#include "BadBlockMgr.h"
#include "PageBuffers.h"
#include "SchemeRefusal.h"

class BBMgr_RBA_KRI : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize, the geometry (refused unless 2048 blocks of 32 x (512 + 16)
    // bytes), the layout, the buffers, the image check; any refusal stops it there.
    void Initialize() override;
    // Logical blocks below the reserve by the table, 2047 to itself; a reserve block raises 40.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // The whole device: the table block is programmed whatever the image's length.
    u32 NumBlocksProgGet() override;
    // Reading stops below the reserve (2017).
    u32 NumBlocksReadGet() override;
    // The generated pages per socket; the image's pages; pages past the image left out.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The framework's checks, the per-socket area checks, the selection, then the tables.
    bool BadBlocksReadNotify() override;
    ~BBMgr_RBA_KRI() override;

    // Every socket's table and replacements; true when the host refused a socket failure.
    bool BMPBufferGenerate();
    // 0 fixed, 1 skipped, 2 replaced, 3 padding and reserve.
    u32 CheckArea(u32 block) const;

    // ---- Members
    u32 m_usRBAStartNo = 0;
    u32 m_usRBABlkAmount = 0;
    u32 m_map_size = 0;
    bbm::PageBuffers m_map_buf_p;   // per socket: the table, 2 x N bytes
    bbm::PageBuffers m_page_buf_p;  // per socket: a generated page
    u32 m_rba_blocks = 30;
    u32 m_rba_start = 2017;
    u32 m_bbt_block = 2047;
    u32 m_fixed_block = 0;
    u32 m_boot_start = 4;
    u32 m_boot_blocks = 15;
    u32 m_replace_start = 32;
    u32 m_skip_start = 1568;
    bbm::SchemeRefusal m_refusal;

private:
    bool GeneratedPage(u32 block, u32 page) const;
};
