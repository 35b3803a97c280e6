// "SB120 TYPE": the layout of "Qualcomm MSM6100 EFS style" (EfsLayout.h) as a scheme of its
// own, with a fixed boot area: image blocks 0 to 58 are boot data and 59 to 63 a reserve that
// is never programmed, all 64 placed by the skip walk from block 0; the rest of the boot/code
// partition by the skip walk from block 64. A socket fails at power-up with more bad blocks
// than the padding, a bad file-system start block, or more than five bad blocks among blocks
// 0 to 64.
#pragma once
#include "EfsLayout.h"

// Its file and error lines.
extern const bbm::EfsFormat kSB120Format;

// Translation and count are those of bbm::EfsScheme.
class BBMgr_SB120 : public bbm::EfsScheme<kSB120Format> {
public:
    using EfsScheme::EfsScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The settings, their checks, the maps and the gap (bbm::EfsScheme), then the reserve
    // out of the program selection too.
    void Initialize() override;
    // The framework's checks, the three checks per socket, then the maps.
    bool BadBlocksReadNotify() override;
    ~BBMgr_SB120() override;

    // The two boot walks, the gap and the file-system walk of every socket.
    void MapBlocks();
};
