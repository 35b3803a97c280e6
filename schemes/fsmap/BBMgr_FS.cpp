#include "BBMgr_FS.h"

#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_FS.cpp";
const char* const kSetBBMax = "BB: max allowed";

// The lines of this scheme's errors: the steps of Initialize that raise them and the row for a
// page of block 0 the table does not serve.
enum : u16 {
    kLineLimit = 34, kLineMemory = 41, kLineLayout = 41, kLineChecks = 48, kLineServe = 22
};

// The table's pairs start at byte 8 of the page.
const u32 kEntriesAt = 8;

}  // namespace

const bbm::FsMapListFormat kFSFormat = {
    kFile, kLineMemory, kLineLayout, kLineChecks, kLineServe, 1, 0, kEntriesAt, kEntriesAt,
    true, true, "Block 0 for map table is bad on DUT%d.", &bbm::kRbaChecks};

BB_SCHEME_REGISTRY_ROW("File System style", 0xb, kFile, BBMgrFS::Construct)

BadBlockMgr* BBMgrFS::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgrFS>(params);
}

BBMgrFS::~BBMgrFS() { plat::DebugPrintf("BBMgrFS: dtor\n"); }

void BBMgrFS::Initialize() {
    // 1.
    bbm::EventLogf(m_flashapi_p, "No image page get.\n");
    m_usRBABlkAmount = m_max_bad_blocks;
    BadBlockMgr::Initialize();
    // The page holds (page bytes - 8) / 4 pairs: a larger limit stops here.
    const u32 room = m_page_sz_bytes > kEntriesAt ? (m_page_sz_bytes - kEntriesAt) / 4 : 0;
    if (m_max_bad_blocks > room) {
        char text[64];
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, kLineLimit},
                              bbm::InvalidSettingText(text, sizeof text, kSetBBMax));
        return;
    }
    // 2.
    m_map_size = m_page_sz_bytes;
    TakeTables();
    // 3.
    RequireMapBlocksGood();
    m_usRBAStartNo = m_dev_blocks - m_usRBABlkAmount;
    LogReserve();
    // 4. Each failing check raises in turn; after any refusal the scheme stops here.
    if (!CheckAreas() || m_refusal.Refused()) return;
    // 5.
    CheckUserDataSize();
}
