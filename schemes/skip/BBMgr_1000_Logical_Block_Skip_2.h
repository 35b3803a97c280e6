// "1000 Logical Block Skip 2.0": zones of 1024 blocks, each carrying 1000 logical blocks, zone
// z logical 1000z to 1000z + 999 (LogicalZones.h). A socket with more bad blocks in a zone
// than its 24 spares fails after the power-up scan (two logical blocks would otherwise share
// a block).
#pragma once
#include "LogicalZones.h"

extern const bbm::LogicalZoneFormat kBBMgr_2_1000_LogBlock_Skip;

class BBMgr_2_1000_LogBlock_Skip : public bbm::LogicalZoneScheme<kBBMgr_2_1000_LogBlock_Skip> {
public:
    using LogicalZoneScheme::LogicalZoneScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The zones; error 553 and refusal on a device without a whole zone; the framework's
    // Initialize in any case.
    void Initialize() override;
    ~BBMgr_2_1000_LogBlock_Skip() override;
};
