// "FSMAP2 with 4byte map": the FS map schemes' reserve (20 blocks per whole 1024 device blocks
// at the top), replacement rule and table, laid over page 0 of block 0 from byte 12 (its rest in
// page 1), with the image's logical blocks 1 onward from the host's "Dump Area Start Block" on.
// An entry is {bad block, replacement}, each 16-bit: low byte first on an 8-bit bus, high byte
// first on a 16-bit bus (the bus width decides, not the host's byte-swap option).
//
//   block 0              logical 0, the table in page 0
//   blocks 1 .. D - 1    no image data (D = "Dump Area Start Block")
//   blocks D .. S - 1    logical 1 onward, bad blocks replaced (S = N - R)
//   blocks S .. N - 1    the reserve
#pragma once
#include "FsMapDumpScheme.h"

// Its file, error lines, reserve, table offset, entry order and lines.
extern const bbm::FsMapFormat kFSMap2DWFormat;

// Setting, translation, counts, patched pages, notification and tables: bbm::FsMapDumpScheme.
class BBMgr_FSMap2_DW : public bbm::FsMapDumpScheme<kFSMap2DWFormat> {
public:
    using FsMapDumpScheme::FsMapDumpScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_FSMap2_DW() override;
};
