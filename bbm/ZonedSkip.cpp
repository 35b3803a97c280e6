/*
 * Each scan lets the scheme state its rows first; the refusal flag, tested again right after, then
 * decides whether the framework's checks run at all. The same flag turns both block counts to
 * zero.
 */
#include "ZonedSkip.h"

#include <cstdio>

#include "LM_Phapi.h"

namespace bbm {

u32 ZonedSkip::NumBlocksProgGet() { return m_refusal.Refused() ? 0 : ZonedBlockCount(); }

u32 ZonedSkip::NumBlocksReadGet() { return NumBlocksProgGet(); }

void ZonedSkip::SetSetcotFlag() { m_zones.DeselectPadding(m_flashapi_p); }

bool ZonedSkip::BadBlocksReadNotify() {
    if (!m_refusal.Refused()) ScanLayout();
    // Tested a second time because ScanLayout may itself refuse; no padding is deselected from
    // rows of a refused layout.
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    if (DeselectsAtScan()) SetSetcotFlag();
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    return CheckSockets();
}

bool ZonedSkip::RequireBlocks(u32 needed, const ErrorSite& site) {
    return RequireDeviceBlocks(m_refusal, m_flashapi_p, "Zone layout", needed, m_dev_blocks, site);
}

void ZonedSkip::RefuseLayout(const ErrorSite& site) {
    char text[96];
    std::snprintf(text, sizeof text, "Zone layout does not fit a device of %u blocks",
                  static_cast<unsigned>(m_dev_blocks));
    m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, site, text);
}

}  // namespace bbm
