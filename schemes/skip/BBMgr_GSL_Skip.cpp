#include "BBMgr_GSL_Skip.h"

#include "ListPage.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_GSL_Skip.cpp";
// Block 0's map pages: page 16 on.
const u32 kFirstMapPage = 16;
// At every non-zero multiple of kRun positions, kInserted positions without a block.
const u32 kRun = 256;
const u32 kInserted = 8;
}  // namespace

const bbm::TableSkipFormat kGslSkip = {kFile, 245};

BB_SCHEME_REGISTRY_ROW("GSL Skip", 0x16, kFile, BBMgr_GSL_Skip::Construct)

BadBlockMgr* BBMgr_GSL_Skip::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_GSL_Skip>(params);
}

BBMgr_GSL_Skip::~BBMgr_GSL_Skip() { plat::DebugPrintf("BBMgr_GSL_Skip: dtor\n"); }

// The framework's lists come first, as in every scheme of this kind. A refused position map or
// page raises 553 "memory not available" and refuses the scheme.
void BBMgr_GSL_Skip::Initialize() {
    BadBlockMgr::Initialize();
    if (NeedsPage(kFirstMapPage, __LINE__) && TakeMaps(m_positions, m_dev_blocks, __LINE__))
        TakeBuffers(m_map_page, m_page_sz_bytes, __LINE__);
}

bool BBMgr_GSL_Skip::BadBlocksReadNotify() {
    return ChecksThenBuild([this] {
        MapBlocks();
        return false;
    });
}

// Position l: candidate block j, the socket's list passed over where it names j; at each
// non-zero multiple of 256 the inserted positions first (j unchanged). Only the positions the
// page holds are ever delivered: every map page carries the first of them.
void BBMgr_GSL_Skip::MapBlocks() {
    if (!m_positions.Ready() || !m_map_page.Ready()) return;
    const u32 n = NumBlocksProgGet();
    const u32 count = n < m_positions.Entries() ? n : m_positions.Entries();
    const bbm::MapPageFormat f = {m_page_sz_bytes / 2, bbm::ORDER_LE};
    for (int s = 0; s < BB_SOCKETS; ++s) {
        m_positions.Clear(s);
        const bbm::GoodBlockWalk walk = bbm::GoodBlockWalk::Of(*this, s);
        u32 next = 0;  // logical block of the next position
        for (u32 l = 0; l < count;) {
            if (l != 0 && l % kRun == 0) {
                l += kInserted;
                continue;
            }
            u32 block;
            m_positions.Set(s, l, walk.Skip(next, 0, m_dev_blocks, &block) ? block : BB_NO_BLOCK);
            ++next;
            ++l;
        }
        bbm::ByteWriter w = m_map_page.Writer(static_cast<u32>(s));
        bbm::RenderMapPage(w, f, bbm::BlockMapEntries(m_positions[s], count, m_dev_blocks), 0);
    }
}

int BBMgr_GSL_Skip::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                ImagePageInfo& info) {
    if (block != 0 || page < kFirstMapPage)
        return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    m_map_page.DeliverPerSocket(mode, bufs);
    return m_map_page.Ready() ? 0 : 1;
}
