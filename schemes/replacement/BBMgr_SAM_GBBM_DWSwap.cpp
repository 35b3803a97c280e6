#include "BBMgr_SAM_GBBM_DWSwap.h"

namespace {
const char* const kFile = "..\\BBMgr_SAM_GBBM_DWSwap.cpp";
}  // namespace

BB_SCHEME_REGISTRY_ROW("Sam GBBM with DWORD swap", 0x14, kFile, BBMgr_Sam_GBBM_DWSwap::Construct)

BadBlockMgr* BBMgr_Sam_GBBM_DWSwap::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Sam_GBBM_DWSwap>(params);
}

// Prints nothing of its own.
BBMgr_Sam_GBBM_DWSwap::~BBMgr_Sam_GBBM_DWSwap() = default;

bool BBMgr_Sam_GBBM_DWSwap::BMPBufferGenerate() {
    const bool refused = BBMgr_Sam_GBBM::BMPBufferGenerate();
    // Only the sockets built just now: the others serve nothing.
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (!(m_map_built & (1u << s))) continue;
        for (u32 c = 0; c < 2; ++c) {
            u8* page = m_bmp_buf_p.Buffer(4 * c + static_cast<u32>(s));
            if (page) BBMgr_SwapEndian(page, m_page_buf_size, page, 32);
        }
    }
    return refused;
}
