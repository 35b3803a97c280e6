// "Hakone Boot Program": a boot-code image of N blocks ("BootCode SizeBlock") at the start of
// the device, placed on each socket by the skip rule inside blocks 0 to 499 (the boot area;
// its blocks past the image are its reserve and stay out of the job), and at logical block
// 500 (the first good block from 500 on each socket) a block-map table: the physical block of
// each boot block, as 16-bit entries least significant byte first, 0xFFFF for the unset
// entries N to 499:
//
//   page 0   entries 0 to E - 1 (E = main bytes / 2)
//   page 1   entries E to 499, then 0xFF
//   spare    bytes 0-2 the code of main bytes 0-255, bytes 3-5 that of 256-511, the rest 0xFF
//
// The code of 256 bytes is the 256-byte Hamming code, not inverted, its first two bytes
// exchanged: Y, X, (c << 2 | 3) & 0xFF. Pages 2 on of block 500 are the image's. The power-up
// scan tests spare units 6 and 7 (low byte, AND) instead of the factory mark.
#pragma once
#include "BBBlocks.h"
#include "BadBlockMgr.h"

class BBMgr_SkipBBTable : public BadBlockMgr {
public:
    enum {
        BOOT_AREA = 500,      // blocks 0 .. 499 hold the boot image and its reserve
        TABLE_LOGICAL = 500,  // logical block of the table
        TABLE_PAGES = 2       // pages 0 and 1 of the table block
    };

    BBMgr_SkipBBTable(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                      u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                      u32 die_avail_start, u32 die_image_start, u32 die_avail_end,
                      u32 die_image_end, u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // "BootCode SizeBlock", the framework's Initialize, the maps and page buffers, the record
    // and the checks; each fault raises its error and refuses the scheme.
    void Initialize() override;
    // Logical 0 .. 499: the socket's map entry (an entry without a block raises error 40 and
    // gives none); 500: the socket's table block; above: "Not used block %d called \n" and the
    // device's last block.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // 501; none once refused.
    u32 NumBlocksProgGet() override;
    // N; none once refused.
    u32 NumBlocksReadGet() override;
    // Pages 0 and 1 of logical block 500: the socket's table pages; any other page: the
    // image's.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The framework's checks, the host's selection (500 in, N to 499 out), then the maps and
    // table blocks. True when the host refused a failure.
    bool BadBlocksReadNotify() override;
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    ~BBMgr_SkipBBTable() override;

    // The 3-byte code of the 256 bytes at data into ecc[0..2].
    static void Make3BYTEECC(const unsigned char* data, unsigned char* ecc);

    u32 m_boot_blocks;  // N
    bbm::SocketBlockMap m_map;  // per socket, BOOT_AREA entries
    // One page (main and spare) per socket index for its table page, and one more the
    // format keeps filled with 0xFF.
    bbm::PageBuffers m_pages;
    u32 m_table_block[BB_SOCKETS];
    bbm::SpecialMarkRecord m_SpecialBBmark;
    bbm::SchemeRefusal m_refusal;

private:
    void BuildMaps(u8 skip, bbm::SocketFailures& fail);
};
