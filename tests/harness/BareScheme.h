// A scheme of the bare contract, for tests of the framework and of the building blocks that
// need a scheme object: block for block on every socket, counts that start as the image's
// blocks and that a test may set; everything else is the framework's.
#pragma once
#include "BadBlockMgr.h"

namespace harness {

class BareScheme : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return BBSchemeConstruct<BareScheme>(p); }
    void BlockNumTranslate(u32 logical, u32* phys) override {
        for (int s = 0; s < 4; ++s) phys[s] = logical;
    }
    u32 NumBlocksProgGet() override { return prog_count; }
    u32 NumBlocksReadGet() override { return read_count; }

    u32 prog_count = m_image_blocks;
    u32 read_count = m_image_blocks;
};

}  // namespace harness
