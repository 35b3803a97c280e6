#include "BBMgr_FSMap.h"

#include <cstdint>

#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_FSMap.cpp";
const char* const kTextNoImage = "can't get image buffer";

// The lines of this scheme's errors: the steps of Initialize that raise them and the row for a
// page of block 0 or 1 the table does not serve.
enum : u16 {
    kLineWindow = 38, kLineMemory = 56, kLineLayout = 56, kLineChecks = 70, kLineServe = 26
};

// The image's header: reserve start and size at these bytes of image page 0.
const u32 kHeaderAt = 36;
const u32 kHeaderBytes = 4;
// The lists' limit: the table of 4 + 4 x 117 bytes from byte 36 ends at byte 508.
const u32 kMostEntries = 117;

// Its own third and fourth checks: the reserve must end below the last block, and start above
// block 0.
bool ReachesDeviceEnd(const bbm::UbaRbaValues& v) {
    return static_cast<std::uint64_t>(v.rba_start) + v.rba_blocks >= v.dev_blocks;
}
bool StartsAtBlock0(const bbm::UbaRbaValues& v) { return v.rba_start == 0; }
const bbm::UbaRbaCheck kChecks[] = {
    bbm::kCheckImageExceedsDevice,
    bbm::kCheckUbaExceedsDevice,
    {ReachesDeviceEnd, "RBA area exceeds device size."},
    {StartsAtBlock0, "UBA start block is in RBA area."},
};
const bbm::UbaRbaChecks kSeries = {kChecks, sizeof kChecks / sizeof kChecks[0]};

}  // namespace

const bbm::FsMapListFormat kFSMapFormat = {
    kFile, kLineMemory, kLineLayout, kLineChecks, kLineServe, 2, kHeaderAt, 0, kHeaderBytes,
    false, false, "Both blocks for map table are bad on DUT%d", &kSeries};

BB_SCHEME_REGISTRY_ROW("File System Map style", 0x7, kFile, BBMgrFSMap::Construct)

BadBlockMgr* BBMgrFSMap::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgrFSMap>(params);
}

BBMgrFSMap::~BBMgrFSMap() { plat::DebugPrintf("BBMgrFSMap: dtor\n"); }

bool BBMgrFSMap::ReadHeader(u8* head) {
    ImagePageInfo info{};
    m_flashapi_p->ImageWindowSet(0);
    m_flashapi_p->ImageWindowGet(&info);
    if (info.data_offset != 0 || !info.data_p || !info.data_last_p ||
        info.data_last_p < info.data_p)
        return false;
    const std::uint64_t held = static_cast<std::uint64_t>(info.data_last_p - info.data_p) + 1;
    if (held < 2ull * m_pages_per_block || held < kHeaderAt + kHeaderBytes) return false;
    for (u32 i = 0; i < kHeaderBytes; ++i) head[i] = info.data_p[kHeaderAt + i];
    return true;
}

void BBMgrFSMap::Initialize() {
    // 1. The header; without it the lists keep the framework's limit and the scheme stops.
    u8 head[kHeaderBytes] = {0, 0, 0, 0};
    const bool have = ReadHeader(head);
    if (!have) m_refusal.Refuse(kTextNoImage);
    // 2.
    const u32 start = head[0] | static_cast<u32>(head[1]) << 8;
    const u32 count = head[2] | static_cast<u32>(head[3]) << 8;
    if (have) m_max_bad_blocks = count < kMostEntries ? count : kMostEntries;
    m_usRBABlkAmount = count;
    BadBlockMgr::Initialize();
    if (!have) {
        bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, kLineWindow}, kTextNoImage);
        return;
    }
    // 3. The tables start with the header's bytes.
    m_map_size = kHeaderBytes + 4 * m_max_bad_blocks;
    if (TakeTables())
        for (u32 s = 0; s < BB_SOCKETS; ++s) m_map_buf_p.Writer(s).Copy(0, head, kHeaderBytes);
    // 4.
    RequireMapBlocksGood();
    m_usRBAStartNo = start;
    LogReserve();
    // 5. Each failing check raises in turn; after any refusal the scheme stops here.
    if (!CheckAreas() || m_refusal.Refused()) return;
    // 6.
    CheckUserDataSize();
}
