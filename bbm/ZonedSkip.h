// The common part of the zoned skip schemes (ZoneTable.h): logical block numbers equal
// physical ones, the zones are rows of the scheme's zone table, and the padding of every
// zone stays out of the host's program selection. A scheme derives from ZonedSkip, states
// its rows (in Initialize, or for each scan in ScanLayout), its translation and its checks
// after the framework's; ZonedSkip gives it:
//
//   NumBlocksProgGet / NumBlocksReadGet  the scheme's count (ZonedBlockCount, the whole
//                        device by default); none once the scheme refused
//   BadBlocksReadNotify  once refused: every active socket fails. Otherwise the layout of
//                        this scan (ScanLayout, which may refuse), the padding out of the
//                        program selection (SetSetcotFlag, unless the scheme deselects in
//                        Initialize), the framework's checks, then the scheme's (CheckSockets)
//   RequireBlocks        the refusal of a device with fewer blocks than the layout needs
//
// No destructor line of its own.
#pragma once
#include "BadBlockMgr.h"
#include "SchemeErrors.h"
#include "SchemeRefusal.h"
#include "Types.h"
#include "ZoneTable.h"

namespace bbm {

class ZonedSkip : public BadBlockMgr {
public:
    using BadBlockMgr::BadBlockMgr;

    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    bool BadBlocksReadNotify() override;

    // Every zone's padding out of the host's program selection, ascending, one commit.
    void SetSetcotFlag();

    ZoneRows<ZONE_ROWS_MAX> m_zones;
    SchemeRefusal m_refusal;

protected:
    // Logical blocks a job walks while the scheme is not refused.
    virtual u32 ZonedBlockCount() { return m_dev_blocks; }
    // The rows of this scan, before the deselection; may refuse the scheme.
    virtual void ScanLayout() {}
    // False: the scheme deselects its padding itself (in Initialize, or in its ScanLayout
    // together with other blocks), not after each scan.
    virtual bool DeselectsAtScan() const { return true; }
    // The scheme's checks after the framework's; true when the host refused a failure.
    virtual bool CheckSockets() = 0;

    // A device of fewer than `needed` blocks refuses the scheme with error 552 "Zone layout
    // needs %d blocks, device has %d". True when the device is large enough.
    bool RequireBlocks(u32 needed, const ErrorSite& site);
    // A layout whose rows did not fit the table (a device with more zones than it holds):
    // error 552 "Zone layout does not fit a device of %d blocks" and refusal.
    void RefuseLayout(const ErrorSite& site);
};

}  // namespace bbm
