#include "BBMgr_Pantech_S4.h"

#include "BBBlocks.h"
#include "LM_Phapi.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Pantech_S4.cpp";
const char* const kTextBootBad = "BOOT_BLOCK or DMSS is bad in socket %d \n";
// Logical blocks 1 and up are counted from this block.
const u32 kFirstSkipBlock = 1;
}  // namespace

BB_SCHEME_REGISTRY_ROW("Pantech Algirhtm4", 0x53, kFile, BBMgr_Pantech_S4::Construct)

BBMgr_Pantech_S4::BBMgr_Pantech_S4(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                                   u32 max_bad_blocks, u32 page_size, u32 spare_size,
                                   FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                                   u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                                   u32 max_avail_bytes, u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size, spare_size,
                  flashapi_p, data_width, die_avail_start, die_image_start, die_avail_end,
                  die_image_end, max_avail_bytes, bb_mark_offset) {
    plat::DebugPrintf("BBMgr_Pantech_S4: ctor \n");
}

BadBlockMgr* BBMgr_Pantech_S4::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Pantech_S4>(params);
}

BBMgr_Pantech_S4::~BBMgr_Pantech_S4() { plat::DebugPrintf("BBMgr_Pantech_S4: dtor\n"); }

// PageDataGet and NewImageDataNotify are the framework's.

void BBMgr_Pantech_S4::Initialize() {
    plat::DebugPrintf("Initialize \n");
    BadBlockMgr::Initialize();
    if (m_image_blocks > m_dev_blocks)
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                              bbm::kTextImageExceedsDevice);
}

u32 BBMgr_Pantech_S4::NumBlocksProgGet() {
    if (m_refusal.Refused()) return 0;
    return m_dev_blocks < m_image_blocks ? m_dev_blocks : m_image_blocks;
}

u32 BBMgr_Pantech_S4::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Pantech_S4::BlockNumTranslate(u32 logical, u32* phys) {
    if (logical == 0) {
        for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = 0;
        return;
    }
    bbm::SkipAllSockets(*this, logical, kFirstSkipBlock, m_dev_blocks, phys, bbm::CHECK_NO_SOCKET,
                        {kFile, __LINE__});
}

bool BBMgr_Pantech_S4::BadBlocksReadNotify() {
    plat::DebugPrintf("BadBlocksReadNotify \n");
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    // A host that refuses the failure of one socket costs the others nothing: every socket
    // still gets the checks below.
    const bool refused = BadBlockMgr::BadBlocksReadNotify();

    bbm::SocketFailures fail(m_flashapi_p);
    // The boot block and the block after it, once for each of them that is bad.
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const bbm::GoodBlockWalk walk = bbm::GoodBlockWalk::Of(*this, s);
        for (u32 i = 0; i < walk.Listed(); ++i)
            if (walk.At(i) == 0 || walk.At(i) == 1) fail.FailSkt(s, kTextBootBad);
    }

    // With no reserve, a socket's last logical blocks have no block when it has bad blocks
    // past block 1. That loses nothing while those blocks hold no image data; otherwise the
    // socket has no room for the image and fails now, before anything is programmed.
    bbm::FailSocketsWithoutRoom(*this, {kFirstSkipBlock, 1, 0}, NumBlocksProgGet(),
                                static_cast<u8>(LM_Phapi::ActiveDUTMaskGet() & 0xF), fail);
    return refused || fail.AnyRefused();
}
