// "Imi RBA": the image is programmed block for block at its own block numbers, and a block that
// is bad in a socket is replaced, in that socket, by a good block of the reserved block area
// (RBA) at the top of the image. "RBA area: Start block" names the RBA's highest block:
// replacements are handed out from it downward (the reserve's downward front), the RBA being the
// "RBA area: Number of blocks" blocks from there down. Every listed bad block gets one, wherever
// it lies.
//
// Each socket's replacements go into the last page of block 0, in place of the image's page, as
// the "RN" table:
//
//   0      52 4E ("RN")
//   2      n, the number of entries, 16-bit big-endian
//   4 + 4j entry j: bad block, replacement, 16-bit big-endian each (the list's order)
//   then   0xFF, up to the last 16 bytes of the page: the spare image of EccGen_IMI6B over bytes
//          0-511 taken as 256 16-bit words (8 x FF, 6 ECC bytes, FF FF)
//
// The table holds at most 126 entries (an RBA of at most 126 blocks).
#pragma once
#include "BadBlockMgr.h"
#include "PageBuffers.h"
#include "SchemeRefusal.h"
#include "UbaRbaLayout.h"

class BBMgrImiRBA : public BadBlockMgr, public bbm::UbaRbaLayout {
public:
    // The 14 arguments of BadBlockMgr, passed up unchanged; every member of its own zero.
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The limit (the RBA size) before the framework's Initialize, the table buffers, the
    // settings with their lines, the four checks, the RBA against the device and the image,
    // then the image size against the user blocks. A bad or missing setting, an RBA outside the
    // device or over the image's blocks, a page the table does not fit, or no memory, refuses
    // the scheme; an RBA of more than 126 blocks is raised and the scheme goes on (every socket
    // then fails after the scan).
    void Initialize() override;
    // Logical block L to block L, then each socket's listed block to its replacement.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // U, the user blocks (none once refused).
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
    // The last page of block 0: each socket's table page; every other page the image's.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The framework's checks, then BMPBufferGenerate; once refused, every active socket fails.
    bool BadBlocksReadNotify() override;
    // Does nothing.
    void NewImageDataNotify() override;
    ~BBMgrImiRBA() override;

    // Appended: per socket the replacements and the table page; true when the host refused a
    // socket failure.
    virtual bool BMPBufferGenerate();

    // ---- Members (after the layout's m_usRBAStartNo, m_usRBABlkAmount, m_usUBAStartNo (0),
    // m_usUBABlkAmount)
    u32 m_page_buf_size = 0;       // m_dev_word_size x (m_page_size + m_spare_size)
    bbm::PageBuffers m_bmp_buf_p;  // the table page of socket s: buffer s (heap)
    bbm::SchemeRefusal m_refusal;
    u8 m_table_built = 0;  // sockets whose table page is built
    u8 m_no_block = 0xF;   // sockets that get no block (none laid out)
};
