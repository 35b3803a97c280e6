// "SKIP CUSTOMER TYPE1": zones of 1024 blocks, logical block numbers equal to physical ones.
// Zone 0 carries data on blocks 0 to 1000 and pads 1001 to 1023; every further whole zone
// carries data on its first 1000 blocks and pads its last 24. The padding is out of the
// host's program selection. A data block is pushed up past the socket's bad blocks inside
// its zone; one pushed past the zone fails its socket when it is translated.
#pragma once
#include "ZonedSkip.h"

class BBMgr_PENMAN1 : public bbm::ZonedSkip {
public:
    enum : u32 { ZONE_BLOCKS = 1024, ZONE0_DATA = 1001, ZONE_DATA = 1000, ZONE_SPARES = 24 };

    using ZonedSkip::ZonedSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize, then the zones (a last zone cut short by the device end is
    // all data). A device smaller than one zone refuses the scheme.
    void Initialize() override;
    // The skip inside the block's zone on every socket. A data block pushed past its zone
    // gets no block on that socket, which fails with "translated error blk = %d, skt = %d \n";
    // error 40 "too many bad block" when the host refuses that. A padding block pushed past
    // its zone gets no block either, without a report.
    void BlockNumTranslate(u32 logical, u32* phys) override;

protected:
    // Block 0 bad, then more bad blocks in a socket than 24 per zone of the device.
    bool CheckSockets() override;
};
