#include "BBMgr_Broadcom.h"

#include "GoodBlockWalk.h"
#include "ImageProbe.h"
#include "LM_Phapi.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Broadcom.cpp";
const bbm::FfxFormat kFormat = {kFile, &bbm::kFfxFixed512, bbm::FFX_PARITY_SET_ONLY,
                                bbm::FFX_FILL_PATTERN, bbm::FFX_SPARE_AFTER_MAIN, 0};
// Blocks of the boot area: 0 .. 127.
const u32 kBootEnd = 128;
const char* const kTextBootNoRoom = "To many bad blocks on Skt%d, need:%d blocks";
}  // namespace

BB_SCHEME_REGISTRY_ROW("Broadcom Type", 0xe, kFile, BBBroadcom::Construct)

BadBlockMgr* BBBroadcom::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBBroadcom>(params);
}

BBBroadcom::~BBBroadcom() { plat::DebugPrintf("BBBroadcom: dtor\n"); }

const bbm::FfxFormat& BBBroadcom::FfxFormatGet() const { return kFormat; }

void BBBroadcom::Initialize() {
    m_ffx_base = kBootEnd;
    FfxPro111Scheme::Initialize();
}

u32 BBBroadcom::BootBlocks() const {
    return m_usUBABlkAmount < kBootEnd ? m_usUBABlkAmount : kBootEnd;
}

void BBBroadcom::BlockNumTranslate(u32 logical, u32* phys) {
    if (m_refusal.Refused() || logical >= BootBlocks()) {
        FfxBlockMap::BlockNumTranslate(logical, phys);
        return;
    }
    // p = logical, then past the listed blocks of [0, p] until none is added; a boot block
    // pushed past block 127 has no block (the notification has failed the socket when that
    // block holds data).
    bbm::SkipAllSockets(*this, logical, 0, kBootEnd, phys, bbm::CHECK_NO_SOCKET, {kFile, __LINE__});
    for (int s = 0; s < BB_SOCKETS; ++s)
        if (m_no_block & (1u << s)) phys[s] = BB_NO_BLOCK;
}

bool BBBroadcom::BMPBufferGenerate() {
    const bool refused = FfxBlockMap::BMPBufferGenerate();
    bbm::SocketFailures fail(m_flashapi_p);
    const u32 boot = BootBlocks();
    u32 placeable[BB_SOCKETS];
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u32 room = bbm::GoodBlockWalk::Of(*this, s).GoodIn(0, kBootEnd);
        placeable[s] = room < boot ? room : boot;
    }
    const u8 sockets = static_cast<u8>(LM_Phapi::ActiveDUTMaskGet() & ~m_no_block & 0xF);
    u32 in_use = 0;
    const u8 losing = bbm::SocketsLosingImage(m_flashapi_p, 0, boot, placeable, sockets,
                                              m_page_sz_bytes * m_pages_per_block, &in_use);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (!(losing & (1u << s))) continue;
        // The blocks the boot image needs: up to the block its last used block skips to.
        u32 last = 0;
        bbm::GoodBlockWalk::Of(*this, s).Skip(in_use, 0, m_dev_blocks, &last);
        fail.Failf(s, kTextBootNoRoom, static_cast<int>(bbm::SktNum(s)), static_cast<int>(last + 1));
    }
    return refused || fail.AnyRefused();
}
