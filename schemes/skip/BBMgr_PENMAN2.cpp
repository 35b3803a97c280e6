#include "BBMgr_PENMAN2.h"

#include <cstdint>
#include <cstdio>

#include "ListPage.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_PENMAN2.cpp";
// More dropped blocks than this fail the socket.
const u32 kDropsAllowed = 20;
}  // namespace

const bbm::TableSkipFormat kPenman2 = {kFile, 0};

BB_SCHEME_REGISTRY_ROW("SKIP CUSTOMER TYPE2", 0x29, kFile, BBMgr_PENMAN2::Construct)

BadBlockMgr* BBMgr_PENMAN2::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_PENMAN2>(params);
}

BBMgr_PENMAN2::~BBMgr_PENMAN2() { plat::DebugPrintf("BBMgr_PENMAN2: dtor\n"); }

// The map's ceil(N / E) pages lie in block 0: a block of fewer pages would cut the map, so such
// a device is refused.
void BBMgr_PENMAN2::Initialize() {
    BadBlockMgr::Initialize();
    const u32 n = m_dev_blocks < m_image_blocks ? m_dev_blocks : m_image_blocks;
    const u32 e = EntriesPerPage();
    if (n != 0 && e != 0) NeedsPage((n - 1) / e, __LINE__);
    InitMapTable(199, __LINE__);
}

u32 BBMgr_PENMAN2::NumBlocksProgGet() {
    if (m_refusal.Refused()) return 0;
    return m_dev_blocks < m_image_blocks ? m_dev_blocks : m_image_blocks;
}

bool BBMgr_PENMAN2::MapTableBlocksBad(int s, bbm::SocketFailures& fail) {
    if (!bbm::GoodBlockWalk::Of(*this, s).IsListed(0)) return false;
    FailMapTable(fail, s);
    return true;
}

void BBMgr_PENMAN2::SelectJob(bbm::BlockSelectEdit& select) {
    select.Set(BLOCK_SELECT_PROG, 0, true);
}

// Entry L = the skip rule from block 0; a target at or beyond N drops L on that socket only
// (no block, FF FF in the map). From the 21st drop on, each block of the socket repeats the
// failure; a host that refuses one gets error 40 once, after every socket has its map.
void BBMgr_PENMAN2::MapTableGenerate() {
    const u32 n = NumBlocksProgGet();
    bbm::SocketFailures fail(m_flashapi_p);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (NoMap(s)) continue;
        m_map.Clear(s);
        const bbm::GoodBlockWalk walk = bbm::GoodBlockWalk::Of(*this, s);
        u32 dropped = 0;
        for (u32 l = 0; l < n; ++l) {
            u32 target;
            if (walk.Skip(l, 0, n, &target))
                m_map.Set(s, l, target);
            else
                ++dropped;
            if (dropped > kDropsAllowed) {
                char text[64];
                std::snprintf(text, sizeof text, "translated error blk = %d, skt = %d \n",
                              static_cast<int>(l), s);
                fail.Fail(s, text, 0, 0);
            }
        }
    }
    if (fail.AnyRefused())
        bbm::Raise(m_flashapi_p, ERR_BB_MAPPING, {kFile, 393}, "too many bad block");
}

// Map page p of block 0 holds entries q = pE on; the framework's checks of the page come first.
int BBMgr_PENMAN2::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                               ImagePageInfo& info) {
    const int r = BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    if (r != 0) return r;
    const u32 n = NumBlocksProgGet();
    const u32 e = EntriesPerPage();
    const std::uint64_t q = static_cast<std::uint64_t>(page) * e;
    if (block != 0 || q >= n) {
        LeaveOutUnmapped(block, mode, bufs);
        return r;
    }
    mode = DATA_MODE_SET;
    const bbm::MapPageFormat f = {e, bbm::ORDER_LE};
    for (int s = 0; s < BB_SOCKETS; ++s) {
        bbm::ByteWriter w = m_pages.Writer(static_cast<u32>(s));
        bbm::RenderMapPage(w, f, bbm::BlockMapEntries(m_map[s], n, m_dev_blocks),
                           static_cast<u32>(q));
        const u8* b = w.data();
        if (b)
            plat::DebugPrintf("position: %d, m_Page_buff[%d] = %x%x%x%x%x\n",
                              static_cast<int>(q + e), s, b[0], b[1], b[2], b[3], b[4]);
        bufs[s] = w.data();
    }
    LeaveOutUnmapped(0, mode, bufs);
    return m_pages.Ready() ? 0 : 1;
}
