// "Samsung RBA2 style": the UBA and RBA of the RBA scheme, with the device in two zones. A
// listed bad block among blocks 0 to 18 (the boot zone) gets a replacement from the RBA, handed
// out upward from its fourth block; a block above 18 is skipped: a user block there moves up
// past the listed bad blocks above 18 at or below it. The boot zone's replacements go into one
// map page per socket, page 0 of the map block (the RBA's first block, logical block U):
//
//   0      FE FD 01 00
//   4 + 4j entry j: bad block, replacement, 16-bit little-endian each (boot-zone entries only)
//   then   0xFF, but the three bytes from page size - 8: EccGen_S of bytes 0-511 (for a
//          512 + 16-byte page spare bytes 8, 9, 10)
//
// The RBA's second and third blocks are neither map nor replacement blocks. A user block the
// skip moves to or past the RBA start has no place of its own on that socket: it is left out
// when its image bytes are all 0xFF; otherwise the socket fails at power-up.
#pragma once
#include "BadBlockMgr.h"
#include "PageBuffers.h"
#include "PageServe.h"
#include "SchemeRefusal.h"
#include "SocketFailures.h"
#include "UbaRbaLayout.h"

class BBMgrRBA2 : public BadBlockMgr, public bbm::UbaRbaLayout {
public:
    // The 14 arguments of BadBlockMgr, passed up unchanged; every member of its own zero.
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The RBA scheme's steps: the limit (RBA size - 3) before the framework's Initialize, the
    // buffers (one map page per socket), the three settings with their lines, the four checks,
    // the image size against the UBA. A bad setting, a page the map does not fit, or no heap,
    // refuses the scheme.
    void Initialize() override;
    // User blocks to the UBA (stepped over the RBA), then per socket: a boot-zone block to its
    // replacement, a block above 18 by the skip; U to the map block.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // U + 1 (the map block included); none once refused.
    u32 NumBlocksProgGet() override;
    // U; none once refused.
    u32 NumBlocksReadGet() override;
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
    // Image pages; page 0 of the map block per socket, its other pages blank.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The framework's checks, then the maps (BMPBufferGenerate); once refused, every active
    // socket fails.
    bool BadBlocksReadNotify() override;
    // Does nothing.
    void NewImageDataNotify() override;
    ~BBMgrRBA2() override;

    // Appended: per socket the boot zone's replacements, the checks and the map page; true when
    // the host refused a socket failure.
    virtual bool BMPBufferGenerate();

    // ---- Members (after the layout's m_usRBAStartNo, m_usRBABlkAmount, m_usUBAStartNo,
    // m_usUBABlkAmount)
    u32 m_page_buf_size = 0;          // m_dev_word_size x (m_page_size + m_spare_size)
    bbm::PageBuffers m_bmp_buf_p;     // map page of socket s: buffer s (heap)
    bbm::PageBuffers m_blank_page_p;  // one page of 0xFF (heap)
    bbm::SchemeRefusal m_refusal;
    bbm::SpecialBlocks m_map_blk;  // the map block of each socket (RBA start)
    u8 m_map_built = 0;            // sockets whose map page is built
    u8 m_no_block = 0xF;           // sockets that get no block (none laid out)

private:
    // Socket s's block for user block `block` (UserBlock of a logical block): a listed boot-zone
    // block's replacement, a block above 18 moved by the skip; BB_NO_BLOCK where there is none
    // (no replacement, the skip reaching the RBA start from below it or the device end).
    u32 PlaceUserBlock(int s, u32 block) const;
    // The user blocks socket s cannot place: failed ("Reserved block array too small, ...")
    // when one of them holds image data the host selected; left out otherwise.
    void FailLostUserBlocks(int s, bbm::SocketFailures& fail);
};
