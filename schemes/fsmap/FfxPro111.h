// The FlashFX Pro 1.11 schemes: the image block for block over the whole device, every bad block
// of the FlashFX area replaced by a block of a pool of 24 blocks per whole 1024 device blocks at
// the device top, and two copies of the older block-map page (FfxBlockMap.h) naming the
// replacements. The four schemes share this Initialize; each states its format and changes one
// thing (the boot area of "Broadcom Type", the one-block shift of "1Blk Skip and FFX", the
// special mark record of the second "Datalight FlashFX Pro 1.11").
#pragma once
#include "FfxBlockMap.h"

class FfxPro111Scheme : public bbm::FfxBlockMap {
public:
    using bbm::FfxBlockMap::FfxBlockMap;

    // The pool (m_max_bad_blocks) before the framework's Initialize, then the buffers, the pool
    // and the copies, and "Max user data size = %d bytes". A device below 1024 blocks has a
    // pool below two blocks: the scheme refuses it.
    void Initialize() override {
        InitializeLayout();
        if (!m_refusal.Refused()) FfxLogMaxUserData();
    }

protected:
    // Initialize up to the copies' selection.
    void InitializeLayout() {
        m_max_bad_blocks = (m_dev_blocks / 1024) * 24;
        BadBlockMgr::Initialize();
        for (int s = 0; s < BB_SOCKETS; ++s) m_bad_blk_listed[s] = 0;
        if (FfxBuffers()) FfxSetUp(m_max_bad_blocks);
    }
};
