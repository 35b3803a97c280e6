// A scheme that refuses the device or its settings in Initialize.
//
// When a scheme cannot serve what it was given (a geometry or bus width its format does not
// fit, a setting that would put its layout outside its bounds, a mark record it could not
// complete), it raises its error and from then on the job goes on as if there were no
// scheme: it walks no logical block (its counts answer 0), it offers no special mark record,
// and after every power-up scan each active socket fails with a line naming the socket and
// the reason, so that no socket passes a job that programmed nothing.
#pragma once
#include "FlashProgAPI.h"
#include "SchemeErrors.h"
#include "Types.h"

namespace bbm {

class SchemeRefusal {
public:
    SchemeRefusal() : refused_(false) { reason_[0] = '\0'; }

    // Records the refusal and its reason (the first one is kept). Called before the error
    // for it is raised, so that a host ending the operation inside ErrorRaise finds the
    // scheme refused already.
    void Refuse(const char* reason);
    // Refuse(text), then raises `code` with the text at `site`.
    void RefuseRaise(FlashProgAPI* api, u32 code, const ErrorSite& site, const char* text);

    bool Refused() const { return refused_; }
    const char* Reason() const { return reason_; }

    // Every active socket fails: "<reason> on Skt%d" with the host socket number in the
    // event log, then the report (operation 6, the socket's bit, address 0, data 1). True
    // when the host refused one of them.
    bool FailSockets(FlashProgAPI* api) const;

private:
    bool refused_;
    char reason_[128];
};

// A layout that needs `needed` blocks, on a device of `blocks`: when the device has fewer, the
// scheme is refused with error 552 "<layout> needs %u blocks, device has %u" at `site`. True
// when the device has the blocks.
bool RequireDeviceBlocks(SchemeRefusal& refusal, FlashProgAPI* api, const char* layout,
                         u32 needed, u32 blocks, const ErrorSite& site);

}  // namespace bbm
