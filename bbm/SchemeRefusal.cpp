/*
 * Latches a scheme's first refusal and later turns its reason into a failure of each active
 * socket. Refuse stores the text, RefuseRaise stores it before raising the error, and FailSockets
 * reads it back. RequireDeviceBlocks is a size check that feeds the same path.
 */
#include "SchemeRefusal.h"

#include <cstdio>
#include <cstring>

#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "SocketFailures.h"

namespace bbm {

void SchemeRefusal::Refuse(const char* reason) {
    // A later call changes nothing here, though RefuseRaise still raises its own error.
    if (refused_) return;
    refused_ = true;
    std::snprintf(reason_, sizeof reason_, "%s", reason ? reason : "");
    // The reason goes into a line of its own: without its final line feed.
    std::size_t n = std::strlen(reason_);
    while (n > 0 && reason_[n - 1] == '\n') reason_[--n] = '\0';
}

void SchemeRefusal::RefuseRaise(FlashProgAPI* api, u32 code, const ErrorSite& site,
                                const char* text) {
    Refuse(text);
    Raise(api, code, site, text);
}

bool SchemeRefusal::FailSockets(FlashProgAPI* api) const {
    if (!refused_ || !api) return false;
    SocketFailures fail(api);
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (!(active & (1u << s))) continue;
        fail.Failf(s, "%s on Skt%d", reason_, static_cast<int>(SktNum(s)));
    }
    return fail.AnyRefused();
}

bool RequireDeviceBlocks(SchemeRefusal& refusal, FlashProgAPI* api, const char* layout,
                         u32 needed, u32 blocks, const ErrorSite& site) {
    // An exact fit passes: 1024 needed on 1024 blocks is accepted, 1023 blocks are refused.
    if (blocks >= needed) return true;
    char text[96];
    std::snprintf(text, sizeof text, "%s needs %u blocks, device has %u", layout ? layout : "Layout",
                  static_cast<unsigned>(needed), static_cast<unsigned>(blocks));
    refusal.RefuseRaise(api, ERR_UNSUPPORTED_LAYOUT, site, text);
    return false;
}

}  // namespace bbm
