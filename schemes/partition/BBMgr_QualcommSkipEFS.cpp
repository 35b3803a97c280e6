#include "BBMgr_QualcommSkipEFS.h"

#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_QualcommSkipEFS.cpp";

const bbm::EfsCheck kChecks[] = {bbm::EFS_PADDING};
}  // namespace

const bbm::EfsFormat kQualcommSkipEFSFormat = {kFile, 135, __LINE__, __LINE__};

BB_SCHEME_REGISTRY_ROW("Qualcomm MSM EFS Skip", 0x2b, kFile, BBMgr_QualcommSkipEFS::Construct)

BadBlockMgr* BBMgr_QualcommSkipEFS::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_QualcommSkipEFS>(params);
}

BBMgr_QualcommSkipEFS::~BBMgr_QualcommSkipEFS() {
    plat::DebugPrintf("BBMgr_QualcommSkipEFS: dtor\n");
}

bool BBMgr_QualcommSkipEFS::BadBlocksReadNotify() {
    bool refused = false;
    if (!m_efs.PowerUpChecks(*this, {kChecks, 1}, &refused)) return refused;
    MapBlocks();
    refused = m_efs.FailLostData(*this, m_efs.m_BootCodeSize);
    return FailBootOnUnerased() || refused;
}

// Per socket: image blocks 0 to the end of the gap on the good blocks from block 0 below the
// device file-system start. A gap block that no longer fits there is taken out of the erase
// selection (in ascending order, as the walk reaches it) and gets no block. Then the
// file-system walk.
void BBMgr_QualcommSkipEFS::MapBlocks() {
    bbm::BlockSelectEdit edit(m_flashapi_p);
    const u32 boot = m_efs.m_BootCodeSize;
    const u32 bound = m_efs.m_DeviceFSStart;
    u32 end = m_efs.FsFirst(boot);
    if (end > m_dev_blocks) end = m_dev_blocks;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        m_efs.m_dwBlockMap.Clear(s);
        const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
        for (u32 k = 0; k < end; ++k) {
            u32 b;
            if (list.Forward(0, k, bound < m_dev_blocks ? bound : m_dev_blocks, &b))
                m_efs.m_dwBlockMap.Set(s, k, b);
            else if (k >= boot)
                edit.Set(BLOCK_SELECT_ERASE, k, false);
            else
                m_efs.m_dwBlockMap.Set(s, k, bbm::MAP_NO_ROOM);
        }
        m_efs.FsWalk(*this, list, s, boot);
    }
}

// The erase of this build takes the whole device and asks the erase selection with physical
// block numbers, so the image blocks the gap walk took out are physical blocks that keep
// their old content. Their numbers lie below the device file-system start, where the
// boot/code data is: a socket whose boot/code data would go onto one of them fails with the
// padding line (its data would be programmed over old content).
bool BBMgr_QualcommSkipEFS::FailBootOnUnerased() {
    const bbm::SocketBlockMap& map = m_efs.m_dwBlockMap;
    const u32 boot = m_efs.m_BootCodeSize;
    u32 end = m_efs.m_ImageFSStart < m_dev_blocks ? m_efs.m_ImageFSStart : m_dev_blocks;
    // The lowest image block taken out of the erase selection on any socket: the walk takes
    // out every gap block from its first miss onward.
    u32 first = end;
    for (int s = 0; s < BB_SOCKETS; ++s)
        for (u32 k = boot; k < first; ++k)
            if (map.Get(s, k) >= m_dev_blocks) {
                first = k;
                break;
            }
    if (first >= end) return false;

    bbm::SocketFailures fail(m_flashapi_p);
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    const u32 count = NumBlocksProgGet() < boot ? NumBlocksProgGet() : boot;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (!(active & (1u << s))) continue;
        for (u32 k = 0; k < count; ++k) {
            const u32 b = map.Get(s, k);
            if (b < first || b >= end || !m_flashapi_p->BlockSelectGet(BLOCK_SELECT_PROG, k))
                continue;
            m_efs.FailPadding(fail, s);
            break;
        }
    }
    return fail.AnyRefused();
}
