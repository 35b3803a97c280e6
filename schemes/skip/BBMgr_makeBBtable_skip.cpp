#include "BBMgr_makeBBtable_skip.h"

#include "Crc.h"
#include "ListPage.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_makeBBtable_skip.cpp";
const u32 kTablePage = 31;

u32 TableCrc(const u8* data, u32 len) { return bbm::Crc16Mcrf4xx(data, len); }

// The table as data.
bbm::ListPageFormat TableFormat() {
    bbm::ListPageFormat f;
    f.fill_page = true;
    f.header = BBMgr_makeBBtable_Skip::m_tableSig;
    f.header_len = sizeof BBMgr_makeBBtable_Skip::m_tableSig;
    f.count = {6, 2, bbm::ORDER_LE};
    f.entry = {8, 2, bbm::ORDER_LE};
    f.cap = 40;
    f.slots = true;
    f.unused = 0;
    f.check_code = TableCrc;
    f.check_from = 0;
    f.check_len = 88;
    f.check = {88, 2, bbm::ORDER_LE};
    return f;
}
}  // namespace

const u8 BBMgr_makeBBtable_Skip::m_tableSig[6] = {'X', 'B', 'L', 'K', 'S', 0};

const bbm::TableSkipFormat kMakeBBtableSkip = {kFile, 312};

BB_SCHEME_REGISTRY_ROW("make BBtable and skip", 0x30, kFile, BBMgr_makeBBtable_Skip::Construct)

BadBlockMgr* BBMgr_makeBBtable_Skip::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_makeBBtable_Skip>(params);
}

BBMgr_makeBBtable_Skip::~BBMgr_makeBBtable_Skip() {
    plat::DebugPrintf("BBMgr_makeBBtable_Skip: dtor\n");
}

// The framework's lists first (a refused scheme fails the sockets through them).
void BBMgr_makeBBtable_Skip::Initialize() {
    BadBlockMgr::Initialize();
    if (NeedsPage(kTablePage, __LINE__)) TakeBuffers(m_table, m_page_sz_bytes, __LINE__);
}

int BBMgr_makeBBtable_Skip::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                        ImagePageInfo& info) {
    if (block != 0 || page != kTablePage)
        return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    const bbm::ListPageFormat f = TableFormat();
    mode = DATA_MODE_SET;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        bbm::ByteWriter w = m_table.Writer(static_cast<u32>(s));
        bufs[s] = bbm::RenderListPage(w, f, bbm::BadBlockEntries(*this, s)) ? w.data() : nullptr;
    }
    return m_table.Ready() ? 0 : 1;
}
