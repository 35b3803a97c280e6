#include "LogicalZones.h"

#include "SocketFailures.h"
#include "ZoneTable.h"

namespace bbm {

const char* const kTextZoneDeviceTooSmall =
    "Device does not contain the correct number of blocks for this method";

namespace {
// Blocks a zone holds beyond its logical blocks, but for zone 0 of ZONE0_1001.
const u32 kSpares = LZ_ZONE_BLOCKS - LZ_ZONE_LOGICAL;
}  // namespace

LogicalZoneHome LogicalZoneHomeOf(u32 logical, LogicalZoneStyle style) {
    LogicalZoneHome h;
    if (style == ZONE0_1001) {
        // Zone 0 holds 0 to 1000 at their own numbers; zone z >= 1 starts with 1000z + 1.
        h.zone = logical <= LZ_ZONE_LOGICAL ? 0 : (logical - 1) / LZ_ZONE_LOGICAL;
        h.home = h.zone == 0 ? logical : h.zone * LZ_ZONE_BLOCKS + (logical - 1) % LZ_ZONE_LOGICAL;
    } else {
        h.zone = logical / LZ_ZONE_LOGICAL;
        h.home = h.zone * LZ_ZONE_BLOCKS + logical % LZ_ZONE_LOGICAL;
    }
    return h;
}

u32 LogicalZoneSpares(u32 zone, LogicalZoneStyle style) {
    return style == ZONE0_1001 && zone == 0 ? kSpares - 1 : kSpares;
}

u32 LogicalZoneBlocks(const BadBlockMgr& m, u32 zones, LogicalZoneStyle style) {
    if (zones == 0) return 0;
    // zones is at most N / 1024, so 24 x zones stays below N.
    u32 room = m.m_dev_blocks - kSpares * zones;
    if (style == ZONE0_1001) ++room;
    return m.m_image_blocks < room ? m.m_image_blocks : room;
}

u8 LogicalZoneTranslate(BadBlockMgr& m, u32 logical, LogicalZoneStyle style, u32* phys,
                        const ErrorSite& site) {
    const LogicalZoneHome h = LogicalZoneHomeOf(logical, style);
    const std::uint64_t start = static_cast<std::uint64_t>(h.zone) * LZ_ZONE_BLOCKS;
    // The zone's end or the device end, whichever comes first.
    const std::uint64_t zone_end = start + LZ_ZONE_BLOCKS;
    const u32 end = zone_end < m.m_dev_blocks ? static_cast<u32>(zone_end) : m.m_dev_blocks;
    u8 missing = 0;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const bool placed = start < end && GoodBlockWalk::Of(m, s).Skip(
                                               h.home, static_cast<u32>(start), end, &phys[s]);
        if (!placed) {
            phys[s] = BB_NO_BLOCK;
            missing = static_cast<u8>(missing | (1u << s));
        }
    }
    // A socket out of the job (failed at power-up) stops nothing: its blocks are not written.
    if (missing) RaiseUnplaced(m, missing, site, nullptr);
    return missing;
}

bool FailZonesOverBudget(BadBlockMgr& m, u32 zones, u32 budget_zone0, u32 budget_other) {
    SocketFailures fail(m.m_flashapi_p);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const GoodBlockWalk w = GoodBlockWalk::Of(m, s);
        for (u32 j = 0; j < zones; ++j) {
            const u32 count = ZoneBadCount(w, j);
            if (count <= (j == 0 ? budget_zone0 : budget_other)) continue;
            fail.Failf(s, "Too many bad blocks in DUT%d (Zone %d: %d blks)",
                       static_cast<int>(DutNum(s)), static_cast<int>(j), static_cast<int>(count));
            break;
        }
    }
    return fail.AnyRefused();
}

}  // namespace bbm
