#include "BBMgr_SB120.h"

#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_SB120.cpp";

const bbm::EfsCheck kChecks[] = {bbm::EFS_RESERVED_ARRAY, bbm::EFS_FS_START_BAD,
                                 bbm::EFS_FIRST_AREA};

// The boot area: image blocks 0 to 63 placed from block 0, 59 to 63 of them the reserve.
const u32 kBootArea = 64;
const u32 kReserveFirst = 59;
}  // namespace

const bbm::EfsFormat kSB120Format = {kFile, 188, __LINE__, __LINE__};

BB_SCHEME_REGISTRY_ROW("SB120 TYPE", 0x61, kFile, BBMgr_SB120::Construct)

BadBlockMgr* BBMgr_SB120::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_SB120>(params);
}

BBMgr_SB120::~BBMgr_SB120() { plat::DebugPrintf("BBMgr_SB120: dtor\n"); }

void BBMgr_SB120::Initialize() {
    EfsScheme::Initialize();
    if (m_efs.m_refusal.Refused()) return;
    const u32 end = kBootArea < m_dev_blocks ? kBootArea : m_dev_blocks;
    for (u32 i = kReserveFirst; i < end; ++i)
        m_flashapi_p->BlockSelectSet(BLOCK_SELECT_PROG, i, false);
}

bool BBMgr_SB120::BadBlocksReadNotify() {
    const u32 bootEnd = m_efs.m_BootCodeSize > kBootArea ? m_efs.m_BootCodeSize : kBootArea;
    return m_efs.PowerUp(*this, {kChecks, 3}, bootEnd);
}

// Per socket: image blocks 0 to 63 on the good blocks from block 0, image blocks 64 to the
// end of the boot/code partition on the good blocks from block 64 (both below the device
// file-system start), the gap, the file-system walk. With at most five bad blocks among
// blocks 0 to 64, image blocks 0 to 58 land in blocks 0 to 63; the reserve's entries may
// name blocks the second walk also uses, which is harmless: they are never programmed.
void BBMgr_SB120::MapBlocks() {
    const u32 boot = m_efs.m_BootCodeSize;
    const u32 bound = m_efs.m_DeviceFSStart;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        m_efs.m_dwBlockMap.Clear(s);
        const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
        m_efs.Walk(*this, list, s, 0, kBootArea, 0, bound);
        m_efs.Walk(*this, list, s, kBootArea, boot, kBootArea, bound);
        m_efs.FsWalk(*this, list, s, boot > kBootArea ? boot : kBootArea);
    }
}
