// "CSI RBA No Map style": the image goes block for block to the same block numbers (logical
// block L on physical block L); a block listed bad in a socket is replaced, in that socket
// only, by a good block of the reserved block area (RBA), handed out upward from the RBA's
// first block past the blocks that are bad themselves. No map page is written: the
// replacements live only in the translation. At most 35 bad blocks per socket, and the job
// programs min(image blocks, device blocks - 35) logical blocks, which the RBA must lie above.
//
// One image page gets a fresh ECC: page 0 of logical block 48 is the image's page with spare
// bytes 6, 7, 8 replaced by EccGen3 inverted (the bytes of EccGen_S) of its bytes 0-511, served
// per socket from a page buffer of the host's memory.
#pragma once
#include "BBMgr_RBA.h"

class BBMgrRBA_No_Map_CSI : public BBMgrRBA {
public:
    using BBMgrRBA::BBMgrRBA;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The limit 35 before the lists are sized, the page buffers, the three settings with
    // their lines, the family's four checks, the RBA above the programmed blocks, then the
    // image size against the user blocks.
    void Initialize() override;
    // L, or in a socket where L is listed bad its replacement.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // min(image blocks, device blocks - 35); none once refused.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // Image pages; page 0 of block 48 per socket with its spare ECC.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    ~BBMgrRBA_No_Map_CSI() override;

    // Per socket the replacements from the RBA start upward; a socket whose bad blocks the RBA
    // cannot all replace fails.
    bool BMPBufferGenerate() override;

    // ---- Members (after those of BBMgrRBA, whose map buffers stay unused)
    bbm::PageBuffers m_page_copy_p;  // socket s's copy of page 0 of block 48 (host memory)
};
