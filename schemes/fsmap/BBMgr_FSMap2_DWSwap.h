// "FSMAP2 with 4byte map swap": "FSMAP2 with 4byte map" (BBMgr_FSMap2_DW.h) with each entry
// {replacement, bad block}, each 16-bit high byte first, on every bus. Its Initialize starts
// with the page geometry on the debug port.
#pragma once
#include "FsMapDumpScheme.h"

// Its file, error lines, reserve, table offset, entry order and lines.
extern const bbm::FsMapFormat kFSMap2DWSwapFormat;

// Setting, translation, counts, patched pages, notification and tables: bbm::FsMapDumpScheme.
class BBMgr_FSMap2_DWSwap : public bbm::FsMapDumpScheme<kFSMap2DWSwapFormat> {
public:
    using FsMapDumpScheme::FsMapDumpScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    // "m_page_size = %d, m_spare_size = %d\n" (main and spare words) on the debug port, then
    // the family's Initialize.
    void Initialize() override;
    ~BBMgr_FSMap2_DWSwap() override;
};
