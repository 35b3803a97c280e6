#include "LogicalZones.h"

#include "SocketFailures.h"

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

bool AddLogicalZones(ZoneTable& zones, u32 dev_blocks, LogicalZoneStyle style, u32 budget_zone0,
                     u32 budget_other) {
    const u32 whole = LogicalZoneCount(dev_blocks);
    for (u32 z = 0; z < whole; ++z) {
        const u32 start = z * LZ_ZONE_BLOCKS;
        const bool first_1001 = style == ZONE0_1001 && z == 0;
        if (!zones.Add(start, start + LZ_ZONE_BLOCKS - 1, LZ_ZONE_LOGICAL + (first_1001 ? 1 : 0),
                       z == 0 ? budget_zone0 : budget_other))
            return false;
    }
    // The logical blocks past the whole zones' ones go to the cut zone at the device end.
    const u32 cut = whole * LZ_ZONE_BLOCKS;
    return whole == 0 || cut == dev_blocks || zones.Add(cut, dev_blocks - 1, dev_blocks - cut);
}

u32 LogicalZoneBlocks(const BadBlockMgr& m, u32 zones, LogicalZoneStyle style) {
    if (zones == 0) return 0;
    // zones is at most N / 1024, so 24 x zones stays below N.
    u32 room = m.m_dev_blocks - kSpares * zones;
    if (style == ZONE0_1001) ++room;
    return m.m_image_blocks < room ? m.m_image_blocks : room;
}

u8 LogicalZoneTranslate(BadBlockMgr& m, const ZoneTable& zones, u32 logical, LogicalZoneStyle style,
                        u32* phys, const ErrorSite& site) {
    const LogicalZoneHome h = LogicalZoneHomeOf(logical, style);
    const u8 missing = zones.Skip(m, h.zone, h.home, phys);
    // A socket out of the job (failed at power-up) stops nothing: its blocks are not written.
    if (missing) RaiseUnplaced(m, missing, site, nullptr);
    return missing;
}

bool FailZonesOverBudget(BadBlockMgr& m, const ZoneTable& zones) {
    SocketFailures fail(m.m_flashapi_p);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const GoodBlockWalk w = GoodBlockWalk::Of(m, s);
        for (u32 j = 0; j < zones.Count(); ++j) {
            const u32 count = zones.BadIn(w, j);
            if (zones.Budget(j) == ZONE_NO_BUDGET || count <= zones.Budget(j)) continue;
            fail.Failf(s, "Too many bad blocks in DUT%d (Zone %d: %d blks)",
                       static_cast<int>(DutNum(s)), static_cast<int>(j), static_cast<int>(count));
            break;
        }
    }
    return fail.AnyRefused();
}

}  // namespace bbm
