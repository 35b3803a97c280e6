#include "BBMgr_FSMap2_DW_Offset.h"

#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_FSMap2_DW_Offset.cpp";

// The lines of this scheme's errors: the steps of Initialize that raise them (the setting and
// the area checks; the buffers and a table the pages of block 0 cannot hold) and the row for a
// page of block 0 the table does not serve.
enum : u16 { kLineChecks = 52, kLineMemory = 61, kLineLayout = 61, kLineServe = 24 };

}  // namespace

const bbm::FsMapFormat kFSMap2DWOffsetFormat = {
    kFile, kLineMemory, kLineLayout, kLineChecks, kLineServe, 20, 56, bbm::FSMAP_PAIR_BY_WIDTH,
    false, "UBA_num_blocks = %d, Max user data size = 0x%x bytes", false, nullptr, true,
    "data_offset = %d \n"};

BB_SCHEME_REGISTRY_ROW("FSMAP2 with table offset 52", 0x3b, kFile,
                       BBMgr_FSMap2_DW_Offset::Construct)

BadBlockMgr* BBMgr_FSMap2_DW_Offset::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_FSMap2_DW_Offset>(params);
}

BBMgr_FSMap2_DW_Offset::~BBMgr_FSMap2_DW_Offset() {
    plat::DebugPrintf("BBMgr_FSMap2_DW_Offset: dtor\n");
}
