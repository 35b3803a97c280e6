// "Qualcomm EFS with Special BBMark": the layout and power-up checks of "Qualcomm MSM6100 EFS
// style" (EfsLayout.h) as a scheme of its own, with a special mark record for the power-up
// scan: spare units 0 and 5 tested together.
#pragma once
#include "EfsLayout.h"
#include "SpecialMarkRecord.h"

// Its file and error lines.
extern const bbm::EfsFormat kQualcommEFSBBMarkFormat;

// Translation and count are those of bbm::EfsScheme.
class BBMgr_QualcommEFS_BBMark : public bbm::EfsScheme<kQualcommEFSBBMarkFormat> {
public:
    using EfsScheme::EfsScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The settings, their checks, the maps and the gap (bbm::EfsScheme), then the record
    // (once per object).
    void Initialize() override;
    // The framework's checks, the file-system start block and the padding per socket, then
    // the maps.
    bool BadBlocksReadNotify() override;
    // The record {c, 0, 0, 0, 0, c, 15}: c = 3 on an 8-bit device, 1 on a 16-bit device.
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;
    ~BBMgr_QualcommEFS_BBMark() override;

    // The boot walk, the gap and the file-system walk of every socket.
    void MapBlocks();

    bbm::SpecialMarkRecord m_SpecialBBmark_p;  // 18 bytes of host memory
};
