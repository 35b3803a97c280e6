// "Spare Pool Scheme": the host divides the device into a user block area (UBA), which takes the
// image block for block (stepping over the pool when it starts below it and reaches it), and a
// reserved block area, the spare pool. Every listed bad block of a socket gets, in that socket,
// a replacement from the pool, handed out upward from its first block (the reserve's upward
// front). No map is written; instead page 2 of every logical block that lands at or above the
// pool's first block in a socket carries, in that socket, a replaced-block mark in spare bytes
// 0 to 3: the logical block number's low 16 bits, low byte first when the host's
// OPT_HW_BYTE_SWAP is 0 and high byte first otherwise, then 00 00. The rest of the page is the
// image's. User blocks above the pool are marked as well as replacements.
#pragma once
#include "BadBlockMgr.h"
#include "PageBuffers.h"
#include "PageServe.h"
#include "SchemeRefusal.h"
#include "UbaRbaLayout.h"

class BBMgr_Spare_Pool : public BadBlockMgr, public bbm::UbaRbaLayout, private bbm::PagePatch {
public:
    // The 14 arguments of BadBlockMgr, passed up unchanged; every member of its own zero.
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The limit (the pool size) before the framework's Initialize, the page copies, the three
    // settings with their lines, the four checks, then the image size against U. A missing or
    // bad setting, a device without page 2 or spare bytes 0 to 3, or no memory refuses the
    // scheme.
    void Initialize() override;
    // Logical block L to the UBA (stepped over the pool), then each socket's listed block to
    // its replacement.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // U, the user blocks (none once refused).
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
    // The image page; page 2 with its mark for each socket whose block lies at or above the
    // pool's first block.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The image page's place in the host window.
    void PageDataGetRead(u32 block, u32 page, u8*& dst, ImagePageInfo& info) override;
    // The framework's checks, then BMPBufferGenerate; once refused, every active socket fails.
    bool BadBlocksReadNotify() override;
    // Does nothing.
    void NewImageDataNotify() override;
    ~BBMgr_Spare_Pool() override;

    // Appended: the translation with a start block, which is not used (the two-argument form
    // calls it with 0), and per socket the replacements (true when the host refused a socket
    // failure).
    virtual void BlockNumTranslate(u32 logical, u32* phys, u32 start);
    virtual bool BMPBufferGenerate();

    // ---- Members (after the layout's m_usRBAStartNo, m_usRBABlkAmount, m_usUBAStartNo,
    // m_usUBABlkAmount)
    u32 m_page_buf_size = 0;         // P = m_dev_word_size x (m_page_size + m_spare_size)
    bbm::PageBuffers m_page_copy_p;  // the marked page of socket s: buffer s (heap)
    bbm::SchemeRefusal m_refusal;
    u8 m_no_block = 0xF;  // sockets that get no block (none laid out)

private:
    // The mark into socket s's copy of page 2 of logical block `logical`.
    void Patch(u32 logical, u32 page, int s, bbm::ByteWriter& w) override;
};
