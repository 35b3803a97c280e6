// "Qualcomm EFS with Special BBMark": the layout and power-up checks of "Qualcomm MSM6100 EFS
// style" (EfsLayout.h) as a scheme of its own, with a special mark record for the power-up
// scan: spare units 0 and 5 tested together.
#pragma once
#include "BBMgr_Qualcomm.h"
#include "EfsLayout.h"
#include "SpecialMarkRecord.h"

class BBMgr_QualcommEFS_BBMark : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize, the settings, their checks, the maps and the gap out of the
    // program selection, then the record (once per object).
    void Initialize() override;
    // The socket's map entry; a gap block takes the entry of the block before the image's
    // file-system start.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // min(m_image_blocks, m_dev_blocks - m_max_bad_blocks); none once refused.
    u32 NumBlocksProgGet() override;
    // The framework's checks, the file-system start block and the padding per socket, then
    // the maps.
    bool BadBlocksReadNotify() override;
    // The record {c, 0, 0, 0, 0, c, 15}: c = 3 on an 8-bit device, 1 on a 16-bit device.
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    ~BBMgr_QualcommEFS_BBMark() override;

    // The boot walk, the gap and the file-system walk of every socket.
    void MapBlocks();

    bbm::EfsLayout m_efs;
    bbm::SpecialMarkRecord m_SpecialBBmark_p;  // 18 bytes of host memory
};
