#include "BBMgr_PENMAN1.h"

#include "BBBlocks.h"

namespace {
const char* const kFile = "..\\BBMgr_PENMAN1.cpp";
}  // namespace

BB_SCHEME_REGISTRY_ROW("SKIP CUSTOMER TYPE1", 0x2a, kFile, BBMgr_PENMAN1::Construct)

BadBlockMgr* BBMgr_PENMAN1::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_PENMAN1>(params);
}

void BBMgr_PENMAN1::Initialize() {
    BadBlockMgr::Initialize();
    if (!RequireBlocks(ZONE_BLOCKS, {kFile, __LINE__})) return;
    m_zones.Clear();
    if (!m_zones.Add(0, ZONE_BLOCKS - 1, ZONE0_DATA) ||
        !m_zones.AddZones(ZONE_BLOCKS, m_dev_blocks, ZONE_BLOCKS, ZONE_DATA))
        RefuseLayout({kFile, __LINE__});
}

void BBMgr_PENMAN1::BlockNumTranslate(u32 logical, u32* phys) {
    const u32 z = m_zones.ZoneOf(logical);
    const u8 missing = m_zones.Skip(*this, z, logical, phys);
    if (missing && m_zones.IsData(logical))
        bbm::FailUnplacedSockets(*this, logical, missing, {kFile, __LINE__});
}

bool BBMgr_PENMAN1::CheckSockets() {
    bbm::SocketFailures fail(m_flashapi_p);
    for (int s = 0; s < BB_SOCKETS; ++s) bbm::FailMapTableBlock(*this, s, fail);
    const u32 allowed = ZONE_SPARES * (m_dev_blocks / ZONE_BLOCKS);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u32 listed = bbm::GoodBlockWalk::Of(*this, s).Listed();
        if (listed > allowed) bbm::FailTooManyBad(fail, s, listed);
    }
    return fail.AnyRefused();
}
