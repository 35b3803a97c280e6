#include "BBMgr_FSMap2_DWSwap.h"

#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_FSMap2_DWSwap.cpp";

// The lines of this scheme's errors: the steps of Initialize that raise them (the setting and
// the area checks; the buffers and a table the pages of block 0 cannot hold) and the row for a
// page of block 0 the table does not serve.
enum : u16 { kLineChecks = 52, kLineMemory = 61, kLineLayout = 61, kLineServe = 24 };

}  // namespace

const bbm::FsMapFormat kFSMap2DWSwapFormat = {
    kFile, kLineMemory, kLineLayout, kLineChecks, kLineServe, 20, 12, bbm::FSMAP_PAIR_SWAPPED_BE,
    false, "UBA_num_blocks = %d, Max user data size = 0x%x bytes", false, nullptr, true,
    "data_offset = %d \n"};

BB_SCHEME_REGISTRY_ROW("FSMAP2 with 4byte map swap", 0x1d, kFile, BBMgr_FSMap2_DWSwap::Construct)

BadBlockMgr* BBMgr_FSMap2_DWSwap::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_FSMap2_DWSwap>(params);
}

BBMgr_FSMap2_DWSwap::~BBMgr_FSMap2_DWSwap() {
    plat::DebugPrintf("BBMgr_FSMap2_DWSwap: dtor\n");
}

void BBMgr_FSMap2_DWSwap::Initialize() {
    plat::DebugPrintf("m_page_size = %d, m_spare_size = %d\n", static_cast<int>(m_page_size),
                      static_cast<int>(m_spare_size));
    FsMapDumpScheme::Initialize();
}
