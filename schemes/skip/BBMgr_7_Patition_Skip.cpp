#include "BBMgr_7_Patition_Skip.h"

#include "BBBlocks.h"

namespace {
const char* const kFile = "..\\BBMgr_7_Patition_Skip.cpp";

// The first six partitions: first block, last block, data blocks.
struct Partition {
    u32 start, end, length;
};
const Partition kFixed[] = {{0, 15, 11},  {16, 23, 3},      {24, 43, 19},
                            {44, 63, 19}, {64, 1471, 1403}, {1472, 1663, 177}};
}  // namespace

BB_SCHEME_REGISTRY_ROW("7 partition skip", 0x55, kFile, BBMgr_7Partition_Skip::Construct)

BadBlockMgr* BBMgr_7Partition_Skip::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_7Partition_Skip>(params);
}

void BBMgr_7Partition_Skip::Initialize() {
    BadBlockMgr::Initialize();
    if (!RequireBlocks(LAST_START + LAST_PADDING + 1, {kFile, __LINE__})) return;
    m_zones.Clear();
    for (const Partition& p : kFixed) m_zones.Add(p.start, p.end, p.length);
    m_zones.Add(LAST_START, m_dev_blocks - 1, m_dev_blocks - LAST_PADDING - LAST_START);
}

void BBMgr_7Partition_Skip::ScanLayout() {
    for (u32 n = 0; n < PARTITIONS; ++n) m_part_limit[n] = m_zones.PaddingStart(n);
}

void BBMgr_7Partition_Skip::BlockNumTranslate(u32 logical, u32* phys) {
    for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = logical;
    if (m_zones.IsPadding(logical)) {
        bbm::PaddingTranslated(*this, logical, nullptr);
        return;
    }
    // A block outside every partition (past the device end) has no block and no report.
    const u32 z = m_zones.ZoneOf(logical);
    const u8 missing = m_zones.Skip(*this, z, logical, phys);
    if (missing && z != bbm::ZONE_NONE)
        bbm::FailUnplacedSockets(*this, logical, missing, {kFile, __LINE__});
}

bool BBMgr_7Partition_Skip::CheckSockets() {
    bbm::SocketFailures fail(m_flashapi_p);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        bbm::FailMapTableBlock(*this, s, fail);
        const u32 listed = bbm::GoodBlockWalk::Of(*this, s).Listed();
        if (listed > m_max_bad_blocks) bbm::FailTooManyBad(fail, s, listed);
    }
    return fail.AnyRefused();
}
