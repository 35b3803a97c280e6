// "Qualcomm MSM EFS Skip": the layout of "Qualcomm MSM6100 EFS style" (EfsLayout.h) as a scheme
// of its own, with the padding check only, and a gap that continues the boot walk: gap blocks
// that still fit below the device file-system start are mapped there (for erasing only; they
// stay out of the program selection), the others are taken out of the erase selection.
#pragma once
#include "EfsLayout.h"

// Its file and error lines.
extern const bbm::EfsFormat kQualcommSkipEFSFormat;

// Settings, translation and count are those of bbm::EfsScheme.
class BBMgr_QualcommSkipEFS : public bbm::EfsScheme<kQualcommSkipEFSFormat> {
public:
    using EfsScheme::EfsScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's checks and the padding per socket, the maps, then the sockets whose
    // data would go where the erase does not reach.
    bool BadBlocksReadNotify() override;
    ~BBMgr_QualcommSkipEFS() override;

    // The boot walk and the gap walk from block 0, the file-system walk.
    void MapBlocks();

private:
    bool FailBootOnUnerased();
};
