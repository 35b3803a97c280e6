// "Samsung Windows CE style": the top m_max_bad_blocks (M) blocks of the device are a
// replacement reserve. On each socket the highest block that is not listed bad, searched down
// from N - 1, becomes the table block (logical N - M - 1): its page 0 holds the image's first
// page and its other pages the BBFI, one 16-bit entry per device block (FF FF for a usable
// block, the replacement for a listed one). Replacements are handed out downward from just
// below the table block. Logical L = 0 .. N - M - 2 goes to block L or to its replacement, and
// the image is programmed shifted by one page: device page (L, b) carries image page (L, b + 1),
// the block's last page image page (L + 1, 0), fetched from the host when it lies past the
// window; the read-back applies the same shift.
//
// The BBFI is a run of 16-bit slots, low byte first, W = m_page_size slots to a table page,
// each full page of slots followed by its spare area (the first image page's spare bytes with
// make_ecc_512 of the page's first 512 bytes at spare bytes 8 to 10). Slot 0 holds the count
// of blocks taken from the top, slot l + 1 block l's entry. The layout counts words, so it is
// served only on 16-bit devices, where a table page is one device page.
#pragma once
#include "BadBlockMgr.h"
#include "PageBuffers.h"
#include "SchemeRefusal.h"
#include "SocketFailures.h"

class BBMgr_SamMS : public BadBlockMgr {
public:
    // The framework's arguments; m_spare_bytes from the geometry, no buffers yet.
    BBMgr_SamMS(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize, the geometry checks (a 16-bit bus, room for the spare ECC,
    // the BBFI within the block's pages 1 to m_pages_per_block - 1, a device above the
    // reserve), the host buffers and the image's first page. A device it cannot serve or a
    // refused buffer refuses the scheme.
    void Initialize() override;
    // N - M - 1 gives the socket's table block; a lower block its BBFI entry (FF FF: itself).
    // A socket without a BBFI gets no block.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // min(image blocks, N - M); none once refused.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // The shifted image pages, the table block's first page and BBFI pages.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The same shift on the way back: device page (L, b) to image page (L, b + 1), the last
    // page to (L + 1, 0) (carried into the next window in m_next_page_p when it lies past this
    // one), the table block's page 0 to image page 0, its BBFI pages nowhere.
    void PageDataGetRead(u32 block, u32 page, u8*& dst, ImagePageInfo& info) override;
    // The framework's checks, then each socket's table block, replacements and BBFI; true
    // when the host refused a socket failure.
    bool BadBlocksReadNotify() override;
    ~BBMgr_SamMS() override;
    bool ReadBufferOwned(const u8* dst, u32 bytes) const override;

    // Appended: block `block`'s entry in a socket's BBFI buffer; null when it lies outside
    // the buffer.
    virtual const u8* GetPointerToBlockInBBFI(const u8* bbfi, u32 block) const;

    // ---- Members
    u32 m_bbfi_blk[BB_SOCKETS] = {};    // the socket's table block
    u32 m_bbfi_count[BB_SOCKETS] = {};  // blocks taken from the top, stored in slot 0
    bbm::PageBuffers m_bbfi_p;          // buffer s: socket s's BBFI, m_bbfi_size bytes
    bbm::PageBuffers m_first_page_p;    // the image's first page, main and spare
    bbm::PageBuffers m_next_page_p;     // an image page past the current window
    bbm::PageBuffers m_spare_copy_p;    // the spare bytes of the image's first page
    u32 m_bbfi_size = 0;
    u32 m_spare_bytes = 0;
    bbm::SchemeRefusal m_refusal;
    u8 m_built = 0;                // sockets whose BBFI is built and placed
    bool m_carry_held = false;     // m_next_page_p holds a read-back page of a later window:
    u32 m_carry_block = 0;         // page 0 of this image block

private:
    // Socket s after a scan: its table block, replacements and BBFI; true when built.
    bool BuildSocket(int s, bbm::SocketFailures& fail);
    // Table pages the N + 1 slots need.
    u32 BbfiPages() const;
};
