#include "BBMgr_MB3000_MP_BT.h"

#include <cstdio>

#include "BBBlocks.h"
#include "LM_Phapi.h"
#include "plat.h"
#include "ReserveArea.h"

namespace {

const char* const kFile = "..\\BBMgr_MB3000_MP_BT.cpp";
const char* const kTextTooManyPairs = "Too many bad block !!!, abnormal flash, have to format\r\n";
const char* const kTextGeometry =
    "MobileBase MB3000 Series BBM needs pages of 2048 + 64 bytes and 64 pages per block or more";

const u32 kMainBytes = 2048;
const u32 kSpareBytes = 64;
const u32 kTablePage = 63;

// Every listed block takes the highest block not yet given out that is not listed.
const bbm::ReplacementRule kAllDown = {0, 0, bbm::REPLACE_DOWN, bbm::REPLACE_DOWN,
                                       bbm::REPLACE_DOWN};
const bbm::NrTable kTable = {bbm::NR_WHOLE_PAGE, false, 0};

}  // namespace

const bbm::PlainSkipFormat kMb3000Format = {kFile};

BB_SCHEME_REGISTRY_ROW("MobileBase MB3000 Series BBM", 0x7e, kFile, BBMgr_MB3000_MP_BT::Construct)

BadBlockMgr* BBMgr_MB3000_MP_BT::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_MB3000_MP_BT>(params);
}

BBMgr_MB3000_MP_BT::~BBMgr_MB3000_MP_BT() {
    plat::DebugPrintf("BBMgr_SkipBBTable: dtor\n");
    m_log2phy_p.Release();
    m_table_page_p.Release();
}

void BBMgr_MB3000_MP_BT::Initialize() {
    m_built = 0;
    // The table page and its ECC need the large-page layout: refused before anything is taken.
    if (m_page_size * m_dev_word_size != kMainBytes ||
        m_spare_size * m_dev_word_size != kSpareBytes || m_pages_per_block <= kTablePage) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__},
                              kTextGeometry);
        BadBlockMgr::Initialize();
        return;
    }
    // 1.
    if (!m_log2phy_p.Allocate(m_flashapi_p, m_dev_blocks) ||
        (!m_table_page_p.Ready() && !m_table_page_p.AllocateFromHeap(m_page_sz_bytes))) {
        m_log2phy_p.Release();
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextNoMemory);
        BadBlockMgr::Initialize();
        return;
    }
    m_log2phy_p.ClearAll();
    // 2. Block 0 carries the table page.
    bbm::BlockSelectEdit edit(m_flashapi_p);
    edit.Set(BLOCK_SELECT_PROG, 0, true);
    edit.Commit();
    // 3., 4.
    if (m_image_blocks > m_dev_blocks)
        bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextImageExceedsDevice);
    BadBlockMgr::Initialize();
    plat::DebugPrintf("Initialize Function Out\n");
}

void BBMgr_MB3000_MP_BT::BlockNumTranslate(u32 logical, u32* phys) {
    if (m_refusal.Refused()) {
        for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = BB_NO_BLOCK;
        return;
    }
    m_log2phy_p.Translate(*this, logical, phys, bbm::UNMAPPED_AS_IS, {kFile, __LINE__});
}

int BBMgr_MB3000_MP_BT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                    ImagePageInfo& info) {
    const bbm::NrPageRows rows = bbm::NrServeRows(bbm::NR_WHOLE_PAGE, kTablePage);
    if (m_refusal.Refused() || block != 0 || page != kTablePage)
        return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    const bbm::PageServeSources src = {{&m_table_page_p}, nullptr, m_built, nullptr};
    return bbm::ServePage(*this, rows.Table(), 0, block, page, src, mode, bufs, info,
                          {kFile, __LINE__});
}

bool BBMgr_MB3000_MP_BT::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    // No socket keeps an earlier scan's map or table.
    m_built = 0;
    m_log2phy_p.ClearAll();
    // 1.
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    // 2. More listed blocks than the reserve: failed, and not laid out.
    bbm::SocketFailures fail(m_flashapi_p);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u32 n = m_bad_blk_listed[s];
        if (n > m_max_bad_blocks)
            fail.Failf(s, bbm::kTextReserveTooSmall, static_cast<int>(n), static_cast<int>(bbm::SktNum(s)));
    }
    // 3. A refused failure: nothing is built.
    if (fail.AnyRefused()) return true;
    bool too_many = false;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (fail.Reported() & (1u << s)) continue;
        if (!MapBlocks(static_cast<char>(s), fail)) too_many = true;
    }
    // Image blocks whose skip place the replacements took: left out where blank, otherwise the
    // socket has no room for the image.
    const u32 count = NumBlocksProgGet();
    const u8 active = static_cast<u8>(LM_Phapi::ActiveDUTMaskGet() & 0xF);
    u32 in_use = 0;
    const u8 losing = bbm::SocketsLosingImage(m_flashapi_p, 0, count, m_placeable,
                                              static_cast<u8>(active & ~fail.Reported()),
                                              m_page_sz_bytes * m_pages_per_block, &in_use);
    for (int s = 0; s < BB_SOCKETS; ++s)
        if (losing & (1u << s))
            fail.Failf(s, bbm::kTextReserveTooSmall, static_cast<int>(m_bad_blk_listed[s]),
                       static_cast<int>(bbm::SktNum(s)));
    // The scheme's error for the pairs, once, after every socket has its table.
    if (too_many) bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, kTextTooManyPairs);
    return fail.AnyRefused();
}

bool BBMgr_MB3000_MP_BT::MapBlocks(char socket, bbm::SocketFailures& fail) {
    const int s = socket;
    const u8 bit = static_cast<u8>(1u << s);
    m_built = static_cast<u8>(m_built & ~bit);
    m_placeable[s] = 0;
    m_log2phy_p.Clear(s);
    const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
    const u32 n = list.Listed();
    const u16 swapped = SwapEndian(static_cast<u16>(n));
    plat::DebugPrintf("(unsigned short)SwapEndian(i) = %d\n", static_cast<int>(swapped));
    plat::DebugPrintf("NumReloc = %x\n", static_cast<unsigned>(swapped));
    // The pairs' room is checked before any pair is written.
    if (n > bbm::NrTableHolds(kTable, m_mainarea_sz_bytes)) {
        fail.Failf(s, bbm::kTextReserveTooSmall, static_cast<int>(n), static_cast<int>(bbm::SktNum(s)));
        return false;
    }
    // The replacements, downward from the device's last block.
    bbm::ReserveArea spare(list, 0, m_dev_blocks);
    if (bbm::AssignReplacements(*this, s, spare, kAllDown) != 0) {
        fail.Failf(s, bbm::kTextReserveTooSmall, static_cast<int>(n), static_cast<int>(bbm::SktNum(s)));
        return true;
    }
    // The map: logical j on the j-th good block, below the lowest replacement.
    const u32 count = NumBlocksProgGet();
    const u32 room = list.GoodIn(0, spare.Top());
    m_placeable[s] = room < count ? room : count;
    for (u32 j = 0; j < m_placeable[s]; ++j) {
        u32 b = BB_NO_BLOCK;
        if (list.Forward(0, j, m_dev_blocks, &b)) m_log2phy_p.Set(s, j, b);
    }
    // The table page: 0xFF, the table, the ECC of the main area.
    bbm::ByteWriter w = m_table_page_p.Writer(static_cast<u32>(s));
    if (bbm::RenderNrTable(w, kTable, m_mainarea_sz_bytes, bbm::ReplacementEntries(*this, s)) &&
        bbm::PutNrPageEcc(w, m_mainarea_sz_bytes, 1))
        m_built = static_cast<u8>(m_built | bit);
    return true;
}
