// "Qualcomm MSM EFS Skip": the layout of "Qualcomm MSM6100 EFS style" (EfsLayout.h) as a scheme
// of its own, with the padding check only, and a gap that continues the boot walk: gap blocks
// that still fit below the device file-system start are mapped there (for erasing only; they
// stay out of the program selection), the others are taken out of the erase selection.
#pragma once
#include "BBMgr_Qualcomm.h"
#include "EfsLayout.h"

class BBMgr_QualcommSkipEFS : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize, then the settings, their checks, the maps and the gap out
    // of the program selection.
    void Initialize() override;
    // The socket's map entry; a gap block without one takes the entry of the block before
    // the image's file-system start.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // min(m_image_blocks, m_dev_blocks - m_max_bad_blocks); none once refused.
    u32 NumBlocksProgGet() override;
    // The framework's checks and the padding per socket, the maps, then the sockets whose
    // data would go where the erase does not reach.
    bool BadBlocksReadNotify() override;
    ~BBMgr_QualcommSkipEFS() override;

    // The boot walk and the gap walk from block 0, the file-system walk.
    void MapBlocks();

    bbm::EfsLayout m_efs;

private:
    bool FailBootOnUnerased();
};
