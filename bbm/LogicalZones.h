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
// the zone's start and the home (the skip rule counted from the zone start). The physical
// zones are the rows of a zone table (ZoneTable.h): 1024 blocks each, their logical blocks as
// the row's data blocks, the rest its spares, and the zone's budget; a device whose size is
// not a multiple of 1024 ends in a cut zone of its own, bounded by the device end, without a
// budget. A zone whose bad blocks outnumber its spares would push its last logical blocks onto
// the homes of the next zone's first ones: such a socket fails after the power-up scan
// (FailZonesOverBudget), and if the host refuses that, the translation gives the blocks
// pushed past the zone's end no block rather than a block of the next zone.
//
// LogicalZoneScheme is the skeleton of the schemes on these zones: the zone rows and the
// zone count's refusal, the logical block count, the translation and the power-up zone
// budget, on the zoned skip base (ZonedSkip.h) without padding to deselect: the logical
// numbering is dense, so the host's selection of image blocks has no spares in it. It prints
// no destructor line of its own.
#pragma once
#include "BadBlockMgr.h"
#include "GoodBlockWalk.h"
#include "SchemeErrors.h"
#include "SchemeRefusal.h"
#include "Types.h"
#include "ZoneTable.h"
#include "ZonedSkip.h"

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

// The rows of a device of `dev_blocks` blocks: its whole zones, zone 0 with the budget
// budget_zone0 and the others with budget_other, then the cut zone up to the device end if
// there is one. False when the rows did not fit the table.
bool AddLogicalZones(ZoneTable& zones, u32 dev_blocks, LogicalZoneStyle style, u32 budget_zone0,
                     u32 budget_other);

// Logical blocks a job programs: min(m_image_blocks, N - 24 x whole zones), plus one for
// ZONE0_1001; 0 without a whole zone.
u32 LogicalZoneBlocks(const BadBlockMgr& m, u32 zones, LogicalZoneStyle style);

// phys[s] = logical block L on socket s: its home pushed past the socket's listed bad
// blocks from the start of its row, or BB_NO_BLOCK where that lies beyond the row's end (or
// the block has no row). After every socket has its answer, error 40 without text at `site`
// once for each active socket without a block. Returns the mask of the sockets without a
// block.
u8 LogicalZoneTranslate(BadBlockMgr& m, const ZoneTable& zones, u32 logical, LogicalZoneStyle style,
                        u32* phys, const ErrorSite& site);

// The power-up zone budget: for each socket and each row with a budget, a socket whose
// listed bad blocks in the row exceed its budget fails with "Too many bad blocks in DUT%d
// (Zone %d: %d blks)" (DUT s + 1, the zone, the count); its check ends at its first failing
// zone. True when the host refused a failure.
bool FailZonesOverBudget(BadBlockMgr& m, const ZoneTable& zones);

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
class LogicalZoneScheme : public ZonedSkip {
public:
    using ZonedSkip::ZonedSkip;

    void BlockNumTranslate(u32 logical, u32* phys) override {
        LogicalZoneTranslate(*this, m_zones, logical, F.style, phys, {F.file, __LINE__});
    }

    // Whole zones of the device, and the rows of its zones.
    void SetZones() {
        m_num_zones = static_cast<u16>(LogicalZoneCount(m_dev_blocks));
        m_zones.Clear();
        if (!AddLogicalZones(m_zones, m_dev_blocks, F.style, F.budget_zone0, F.budget_other))
            RefuseLayout({F.file, __LINE__});
    }
    // A device without a whole zone: error 553 with the zone text, and the scheme refuses
    // it. True when there is a zone.
    bool CheckZones() {
        if (m_num_zones != 0) return true;
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {F.file, __LINE__},
                              kTextZoneDeviceTooSmall);
        return false;
    }

    u16 m_num_zones = 0;

protected:
    u32 ZonedBlockCount() override { return LogicalZoneBlocks(*this, m_num_zones, F.style); }
    bool DeselectsAtScan() const override { return false; }
    // The zone budget, after the framework's checks.
    bool CheckSockets() override { return FailZonesOverBudget(*this, m_zones); }
};

}  // namespace bbm
