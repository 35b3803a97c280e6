// "SKIP CUSTOMER TYPE2" (0x2d), the block manage table of a 4096-block device: logical blocks
// 0 to 3999 go to blocks by the plain skip rule, and each socket's map of them is written into
// blocks 4094 and 4095 (two copies, the same pages): 16-bit block numbers, most significant
// byte first, page 0 entries 0-249 in bytes 0-499 (500-511 0xFF), page p = 1 to 15 the 256
// entries from pE - 6, FF FF past entry 3999; each table page's spare area holds the inverted
// 256-byte Hamming code of each half of its main area:
//
//   spare byte  0   1   2   3   4     5     6   7   8 ..
//   value       A0  A1  A2  B0  0x00  0xFF  B1  B2  0xFF      (A of bytes 0-255, B of 256-511)
//
// Logical blocks 4000 to 4093 stay out of the job and have no block; pages 16 on of the table
// blocks are the image's. A socket on which one table block is bad keeps the other copy; both
// bad, or block 0 bad, fails it. The required-good area is block 0 alone.
#pragma once
#include "BlockMapSkip.h"

extern const bbm::TableSkipFormat kBmtSkip;

class BBMgr_BMTSkip : public bbm::BlockMapSkip<BBMgr_BMTSkip, kBmtSkip> {
public:
    enum {
        MAPPED_BLOCKS = 4000,  // logical 0 .. 3999 are mapped
        TABLE_BLOCK_0 = 4094,  // the two copies of the table
        TABLE_BLOCK_1 = 4095,
        DEVICE_BLOCKS = 4096,  // the only device the fixed numbers fit
        PAGE_WORDS = 512,      // main-area words of a page the layout fits
        PAGE0_ENTRIES = 250,   // entries of table page 0
        TABLE_PAGES = 16       // pages 0 .. 15
    };

    using BlockMapSkip::BlockMapSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize; a device the fixed numbers do not fit is refused; the maps
    // and a page per socket; the required-good area; the image's size.
    void Initialize() override;
    // m_dev_blocks; none once refused.
    u32 NumBlocksProgGet() override;
    // Table blocks, pages 0 to 15: socket s's table page (null where that copy is bad); any
    // other page: the image's.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    ~BBMgr_BMTSkip() override;

    // The maps of the sockets that get one: logical 0 .. 3999 by the skip rule below the table
    // blocks (a block pushed onto them or beyond fails the socket and gets no block), each
    // table block itself where it is good.
    void MapTableGenerate();
    // The spare area of a table page from its first 512 main bytes (the layout above).
    void CalculateECCFor512Byte(const unsigned char* data, unsigned char* spare);

    // ---- The shared notification's hooks.
    // A listed block 0, and both table blocks listed, each fail the socket.
    bool MapTableBlocksBad(int s, bbm::SocketFailures& fail);
    // Blocks 0, 4094 and 4095 into the program job, 4000 to 4093 out of it.
    void SelectJob(bbm::BlockSelectEdit& select);
};
