#include "BBMgr_PAN_No_Map.h"

#include "BlockSelection.h"
#include "GoodBlockWalk.h"
#include "ReserveArea.h"
#include "SchemeErrors.h"
#include "SocketFailures.h"
#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_PAN_No_Map.cpp";
const char* const kTextNotInTable = "Device with these parameters is not found in table";
const char* const kTextTooManyInDevice = "Too many bad blocks in Device";

// findNumBootBlocks: the first row whose page size (main words) and pages per block match
// gives the managed blocks A and the reserve R.
struct BootBlocksRow {
    u32 page_words;
    u32 pages_per_block;
    u32 managed;
    u32 reserved;
};
const BootBlocksRow kBootBlocks[] = {
    {512, 32, 1024, 32},
    {2048, 64, 512, 32},
    {4096, 64, 256, 16},
};

const BootBlocksRow* findNumBootBlocks(u32 page_words, u32 pages_per_block) {
    for (const BootBlocksRow& r : kBootBlocks)
        if (r.page_words == page_words && r.pages_per_block == pages_per_block) return &r;
    return nullptr;
}

}  // namespace

BB_SCHEME_REGISTRY_ROW("PAN No Map style", 0x7f, kFile, BBMgrPAN_No_Map::Construct)

BadBlockMgr* BBMgrPAN_No_Map::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgrPAN_No_Map>(params);
}

BBMgrPAN_No_Map::BBMgrPAN_No_Map(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                                 u32 max_bad_blocks, u32 page_size, u32 spare_size,
                                 FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                                 u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                                 u32 max_avail_bytes, u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size, spare_size,
                  flashapi_p, data_width, die_avail_start, die_image_start, die_avail_end,
                  die_image_end, max_avail_bytes, bb_mark_offset) {
    const BootBlocksRow* row = findNumBootBlocks(m_page_size, m_pages_per_block);
    if (!row) {
        // No managed area: A and R stay 0 and no map is taken.
        m_refusal.RefuseRaise(m_flashapi_p, ERR_BB_MAPPING, {kFile, __LINE__}, kTextNotInTable);
        return;
    }
    m_managed_blocks = row->managed;
    m_reserved_blocks = row->reserved;
    // A device smaller than the managed area would put the reserve past its end.
    if (!bbm::RequireDeviceBlocks(m_refusal, m_flashapi_p, "Managed area", m_managed_blocks,
                                  m_dev_blocks, {kFile, __LINE__}))
        return;
    if (!m_log2phy_p.Allocate(m_flashapi_p, m_managed_blocks)) {
        m_log2phy_p.Release();
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextNoMemory);
    }
}

BBMgrPAN_No_Map::~BBMgrPAN_No_Map() {
    plat::DebugPrintf("BBMgrPAN_No_Map: dtor\n");
    m_log2phy_p.Release();
}

void BBMgrPAN_No_Map::Initialize() {
    BadBlockMgr::Initialize();
    if (m_refusal.Refused()) return;
    const u32 from = m_managed_blocks - m_reserved_blocks;
    if (from < m_dev_blocks)
        bbm::BlockSelectEdit(m_flashapi_p)
            .SetRange(BLOCK_SELECT_PROG, from, m_dev_blocks - from, false);
}

u32 BBMgrPAN_No_Map::NumBlocksProgGet() {
    if (m_refusal.Refused()) return 0;
    const u32 user = m_managed_blocks - m_reserved_blocks;
    return m_image_blocks < user ? m_image_blocks : user;
}

u32 BBMgrPAN_No_Map::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgrPAN_No_Map::BlockNumTranslate(u32 logical, u32* phys) {
    m_log2phy_p.Translate(*this, logical, phys, bbm::UNMAPPED_AS_IS, {kFile, __LINE__},
                          bbm::CHECK_NO_SOCKET);
}

bool BBMgrPAN_No_Map::BadBlocksReadNotify() {
    // 1. The framework's checks; the maps are built whatever they found.
    const bool refused = BadBlockMgr::BadBlocksReadNotify();
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p) || refused;
    const u32 a = m_managed_blocks, r = m_reserved_blocks;
    bbm::SocketFailures fail(m_flashapi_p);
    bool below_reserve = false;
    // 2.
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
        const u32 n = list.Listed();
        if (n > r)
            fail.Failf(s, "Too many bad blocks in SKT%d (%d bad blks)",
                       static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)),
                       static_cast<int>(n));
        // Logical j on block j; a listed user block on the next good reserve block down from
        // A - 1, in list order. The reserve runs out only with more than R listed blocks, so a
        // socket left without a block there has failed above.
        bbm::ReserveArea reserve(list, a - r, a);
        for (u32 j = 0; j < a; ++j) {
            u32 phys = j;
            if (j < a - r && list.IsListed(j) && !reserve.TakeDown(&phys)) below_reserve = true;
            m_log2phy_p.Set(s, j, phys);
        }
    }
    // One error for every socket whose reserve ran out, after all of them are mapped.
    if (below_reserve)
        bbm::Raise(m_flashapi_p, ERR_BB_MAPPING, {kFile, __LINE__}, kTextTooManyInDevice);
    // 3.
    return refused || fail.AnyRefused();
}
