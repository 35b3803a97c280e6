// "Monahans BBM": for large-page devices (2048 + 64 bytes per page). The last R blocks of the
// device are a reserved pool that takes no image data of its own; the image goes block for
// block from block 0, and a block that is bad in a socket is replaced there by a good pool
// block counted down from the top of the device (the lowest bad block gets the highest good
// block, the next one the next good block below it). Each socket's {bad block, replacement}
// pairs go into the last page of block 0, the NR relocation table in its reserved-area form
// (RelocationTable.h): the first 4 + 4R bytes hold the table, the rest of the page is the
// image's; with "Spare area" 2 or 4 the page carries the 6-byte sector ECC as programmed.
//
// A socket whose bad blocks the pool cannot serve (more than R listed, or the pool's own bad
// blocks leave it short) is failed; it then translates to its own blocks (a listed block to
// none) and its table page is not programmed.
#pragma once
#include "BadBlockMgr.h"
#include "PageBuffers.h"
#include "RelocationTable.h"
#include "SchemeRefusal.h"

class BBMgr_Monahans : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize, the geometry, the pool's size and the two flags, each check
    // raising 553 in turn (the scheme refused after any of them), then the pool out of the
    // program selection and the buffers.
    void Initialize() override;
    // The appended form from block 0.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // min(m_image_blocks, N - R); none once refused.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // Image pages; block 0's last page per socket with its table (and ECC); pages
    // m_pages_per_block - 24 to m_pages_per_block - 2 of block 0 left erased with the force
    // setting.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The image page's place, also for the table page.
    void PageDataGetRead(u32 block, u32 page, u8*& dst, ImagePageInfo& info) override;
    // The framework's checks, then per socket the pool check and the replacements.
    bool BadBlocksReadNotify() override;
    ~BBMgr_Monahans() override;

    // Appended: each socket's listed block to its replacement; start is not used.
    virtual void BlockNumTranslate(u32 logical, u32* phys, u32 start);

    // ---- Members
    u32 m_reserved_blocks = 16;  // R
    bool m_update_ecc = false;
    bool m_force_ff = false;
    bbm::PageBuffers m_repl_blk_p;    // per socket: R replacements, 32-bit little-endian
    bbm::PageBuffers m_table_page_p;  // per socket: the relocation table page
    bbm::SchemeRefusal m_refusal;
    u8 m_built = 0;     // sockets whose replacements and table this scan built
    u8 m_no_block = 0;  // sockets that get no block at all

private:
    bbm::NrTablePatch m_patch;
    bbm::NrPageRows m_rows = {};
};
