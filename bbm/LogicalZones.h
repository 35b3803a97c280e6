// Zones of 1024 physical blocks, each carrying a fixed run of 1000 logical blocks of a dense
// logical numbering: the image is a plain sequence of logical blocks that the zones share
// out, and the blocks a zone does not need for its logical blocks are its spares.
//
// Two numberings:
//   ZONE0_1001  zone 0 holds logical 0 to 1000 (23 spares), zone z >= 1 logical 1000z + 1
//               to 1000z + 1000 (24 spares): home of L = L in zone 0, else L + 24z - 1
//   ZONES_1000  zone z holds logical 1000z to 1000z + 999 (24 spares): home = L + 24z
//
// A logical block goes to its home pushed up past the socket's listed bad blocks between
// the zone's start and the home (the skip rule counted from the zone start). A zone whose
// bad blocks outnumber its spares would push its last logical blocks onto the homes of the
// next zone's first ones: such a socket fails after the power-up scan (FailZonesOverBudget),
// and if the host refuses that, the translation gives the blocks pushed past the zone's end
// no block rather than a block of the next zone.
//
// LogicalZoneScheme is the skeleton of the schemes on these zones: the zone count and its
// refusal, the logical block count, the translation and the power-up zone budget. It derives
// from BadBlockMgr and prints no destructor line of its own.
#pragma once
#include "BadBlockMgr.h"
#include "GoodBlockWalk.h"
#include "SchemeErrors.h"
#include "SchemeRefusal.h"
#include "Types.h"

namespace bbm {

enum {
    LZ_ZONE_BLOCKS = 1024,  // physical blocks of a zone
    LZ_ZONE_LOGICAL = 1000  // logical blocks of a zone (one more in zone 0 of ZONE0_1001)
};

enum LogicalZoneStyle { ZONE0_1001, ZONES_1000 };

struct LogicalZoneHome {
    u32 zone;  // zone number from 0
    u32 home;  // physical block the logical block goes to on a socket without bad blocks
};

// The zone and home of logical block L.
LogicalZoneHome LogicalZoneHomeOf(u32 logical, LogicalZoneStyle style);

// Whole zones of a device of `dev_blocks` blocks.
inline u32 LogicalZoneCount(u32 dev_blocks) { return dev_blocks / LZ_ZONE_BLOCKS; }

// Spare blocks of zone z: 23 in zone 0 of ZONE0_1001, 24 otherwise.
u32 LogicalZoneSpares(u32 zone, LogicalZoneStyle style);

// Logical blocks a job programs: min(m_image_blocks, N - 24 x zones), plus one for
// ZONE0_1001; 0 without a whole zone.
u32 LogicalZoneBlocks(const BadBlockMgr& m, u32 zones, LogicalZoneStyle style);

// Listed bad blocks of physical zone z on one socket.
inline u32 ZoneBadCount(const GoodBlockWalk& w, u32 zone) {
    return w.CountIn(zone * LZ_ZONE_BLOCKS, zone * LZ_ZONE_BLOCKS + (LZ_ZONE_BLOCKS - 1));
}

// phys[s] = logical block L on socket s: its home pushed past the socket's listed bad
// blocks from the zone start, or BB_NO_BLOCK where that lies beyond the zone's end or the
// device end. After every socket has its answer, error 40 without text at `site` once for
// each active socket without a block. Returns the mask of the sockets without a block.
u8 LogicalZoneTranslate(BadBlockMgr& m, u32 logical, LogicalZoneStyle style, u32* phys,
                        const ErrorSite& site);

// The power-up zone budget: for each socket and each whole zone j below `zones`, a socket
// whose listed bad blocks in zone j exceed the budget (budget_zone0 for zone 0,
// budget_other for the others) fails with "Too many bad blocks in DUT%d (Zone %d: %d blks)"
// (DUT s + 1, j, the count); its check ends at its first failing zone. True when the host
// refused a failure.
bool FailZonesOverBudget(BadBlockMgr& m, u32 zones, u32 budget_zone0, u32 budget_other);

// "Device does not contain the correct number of blocks for this method"
extern const char* const kTextZoneDeviceTooSmall;

// The layout of a scheme on these zones.
struct LogicalZoneFormat {
    const char* file;  // the scheme's errors
    LogicalZoneStyle style;
    u32 budget_zone0;  // bad blocks zone 0 may hold before the socket fails
    u32 budget_other;  // the same for the other zones
};

template <const LogicalZoneFormat& F>
class LogicalZoneScheme : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    void BlockNumTranslate(u32 logical, u32* phys) override {
        LogicalZoneTranslate(*this, logical, F.style, phys, {F.file, __LINE__});
    }
    // The programmed count; none once the scheme refused its device.
    u32 NumBlocksProgGet() override {
        return m_refusal.Refused() ? 0 : LogicalZoneBlocks(*this, m_num_zones, F.style);
    }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    // Once refused, every active socket fails. Otherwise the framework's checks, then the
    // zone budget.
    bool BadBlocksReadNotify() override {
        if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
        if (BadBlockMgr::BadBlocksReadNotify()) return true;
        return FailZonesOverBudget(*this, m_num_zones, F.budget_zone0, F.budget_other);
    }

    // Whole zones of the device.
    void SetZones() { m_num_zones = static_cast<u16>(LogicalZoneCount(m_dev_blocks)); }
    // A device without a whole zone: error 553 with the zone text, and the scheme refuses
    // it. True when there is a zone.
    bool CheckZones() {
        if (m_num_zones != 0) return true;
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {F.file, __LINE__},
                              kTextZoneDeviceTooSmall);
        return false;
    }

    u16 m_num_zones = 0;
    SchemeRefusal m_refusal;
};

}  // namespace bbm
