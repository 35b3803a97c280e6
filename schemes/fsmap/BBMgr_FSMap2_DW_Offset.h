// "FSMAP2 with table offset 52": "FSMAP2 with 4byte map" (BBMgr_FSMap2_DW.h) with its table from
// byte 56 of page 0 of block 0 (bytes 0 to 55 keep the image's data): 114 entries on a 512-byte
// page, the rest in page 1. Its ID is also that of a later row of the registry; this one,
// registered first, is the one selected.
#pragma once
#include "FsMapDumpScheme.h"

// Its file, error lines, reserve, table offset, entry order and lines.
extern const bbm::FsMapFormat kFSMap2DWOffsetFormat;

// Setting, translation, counts, patched pages, notification and tables: bbm::FsMapDumpScheme.
class BBMgr_FSMap2_DW_Offset : public bbm::FsMapDumpScheme<kFSMap2DWOffsetFormat> {
public:
    using FsMapDumpScheme::FsMapDumpScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_FSMap2_DW_Offset() override;
};
