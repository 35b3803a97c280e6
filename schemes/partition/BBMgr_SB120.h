// "SB120 TYPE": the layout of "Qualcomm MSM6100 EFS style" (EfsLayout.h) as a scheme of its
// own, with a fixed boot area: image blocks 0 to 58 are boot data and 59 to 63 a reserve that
// is never programmed, all 64 placed by the skip walk from block 0; the rest of the boot/code
// partition by the skip walk from block 64. A socket fails at power-up with more bad blocks
// than the padding, a bad file-system start block, or more than five bad blocks among blocks
// 0 to 64.
#pragma once
#include "BBMgr_Qualcomm.h"
#include "EfsLayout.h"

class BBMgr_SB120 : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize, the settings, their checks, the maps and the gap out of the
    // program selection, then the reserve out of it too.
    void Initialize() override;
    // The socket's map entry; a gap block takes the entry of the block before the image's
    // file-system start.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // min(m_image_blocks, m_dev_blocks - m_max_bad_blocks); none once refused.
    u32 NumBlocksProgGet() override;
    // The framework's checks, the three checks per socket, then the maps.
    bool BadBlocksReadNotify() override;
    ~BBMgr_SB120() override;

    // The two boot walks, the gap and the file-system walk of every socket.
    void MapBlocks();

    bbm::EfsLayout m_efs;
};
