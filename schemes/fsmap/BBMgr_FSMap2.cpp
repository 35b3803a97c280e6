#include "BBMgr_FSMap2.h"

#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_FSMap2.cpp";

// The lines of this scheme's errors, fixed so that they stay the same as the code moves: the
// steps of Initialize that raise them, and the row for a page of block 0 the table does not
// serve (the window's errors are the framework's).
enum : u16 { kLineLayout = 33, kLineMemory = 33, kLineChecks = 40, kLineServe = 20 };

}  // namespace

const bbm::FsMapFormat kFSMap2Format = {
    kFile, kLineMemory, kLineLayout, kLineChecks, kLineServe, 20, 12, bbm::FSMAP_PAIR_LE, true,
    "UBA_num_blocks = %d, Max user data size = %d bytes"};

BB_SCHEME_REGISTRY_ROW("File System Map ver2", 0x31, kFile, BBMgr_FSMap2::Construct)

BadBlockMgr* BBMgr_FSMap2::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_FSMap2>(params);
}

BBMgr_FSMap2::~BBMgr_FSMap2() { plat::DebugPrintf("BBMgr_FSMap2: dtor\n"); }

void BBMgr_FSMap2::Initialize() {
    // 1.
    m_usRBABlkAmount = m_rba_blocks;
    BadBlockMgr::Initialize();
    // 2. The tables and the page buffers; a failure refuses the scheme, the checks still raise.
    TakeTables();
    // 3.
    RequireMapBlockGood();
    // 4. The reserve at the top of the device (none below 1024 blocks).
    m_usRBAStartNo = m_dev_blocks - m_usRBABlkAmount;
    LogReserve();
    // 5. Each failing check raises in turn; after any refusal the scheme stops here.
    if (!CheckAreas() || m_refusal.Refused()) return;
    // 6.
    CheckUserDataSize();
}
