#include "BBMgr_EPROG_Skip.h"

#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_EPROG_Skip.cpp";
// The table lists the good blocks among 1 .. kLastBlock.
const u32 kFirstBlock = 1;
const u32 kLastBlock = 255;
}  // namespace

const bbm::TableSkipFormat kEprogSkip = {kFile, 282};

BB_SCHEME_REGISTRY_ROW("EPROG Skip", 0x2f, kFile, BBMgr_EPROG_Skip::Construct)

BadBlockMgr* BBMgr_EPROG_Skip::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_EPROG_Skip>(params);
}

BBMgr_EPROG_Skip::~BBMgr_EPROG_Skip() { plat::DebugPrintf("BBMgr_EPROG_Skip: dtor\n"); }

// The framework's lists come first, so that a host ending the operation in a refusal's error
// still finds them when the refused scheme fails the sockets after the scan.
void BBMgr_EPROG_Skip::Initialize() {
    BadBlockMgr::Initialize();
    if (TakeBuffers(m_table, m_page_sz_bytes, __LINE__)) m_table.FillAll(0xFF);
}

bool BBMgr_EPROG_Skip::BadBlocksReadNotify() {
    return ChecksThenBuild([this] {
        TablesBuild();
        return false;
    });
}

// Entry i is the (i+1)-th good block counted from block 1, one byte each; the page is 0xFF
// after the last entry. A listed block never becomes an entry, whatever lies before it in the
// list (block 0 included), so the value 255 of a good block 255 is the only entry that reads
// like the fill.
void BBMgr_EPROG_Skip::TablesBuild() {
    bbm::ListPageFormat f;
    f.fill_page = true;
    f.entry = {0, 1, bbm::ORDER_LE};
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const bbm::GoodBlockWalk walk = bbm::GoodBlockWalk::Of(*this, s);
        u32 good[kLastBlock];
        u32 n = 0;
        for (u32 c = kFirstBlock; c <= kLastBlock; ++c)
            if (!walk.IsListed(c)) good[n++] = c;
        bbm::ByteWriter w = m_table.Writer(static_cast<u32>(s));
        bbm::RenderListPage(w, f, bbm::ValueEntries(good, n));
    }
}

int BBMgr_EPROG_Skip::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                  ImagePageInfo& info) {
    if (block != 0 || page != 0) return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    m_table.DeliverPerSocket(mode, bufs);
    return m_table.Ready() ? 0 : 1;
}
