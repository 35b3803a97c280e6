#include "BBMgr_RBA_No_Map.h"

#include "GoodBlockWalk.h"
#include "SocketFailures.h"
#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_RBA_No_Map.cpp";

// An entry without a replacement yet.
const u32 kUnassigned = 0xFFFFFFFFu;

}  // namespace

BB_SCHEME_REGISTRY_ROW("RBA No Map style", 0x19, kFile, BBMgrRBA_No_Map::Construct)

u16 BBMgrRBA_No_Map::m_sktNotify = 0;

BadBlockMgr* BBMgrRBA_No_Map::Construct(BB_SCHEME_PARAMS* params) {
    m_sktNotify = 0;
    return BBSchemeConstruct<BBMgrRBA_No_Map>(params);
}

BBMgrRBA_No_Map::~BBMgrRBA_No_Map() { plat::DebugPrintf("BBMgrRBA_No_Map: dtor\n"); }

void BBMgrRBA_No_Map::Initialize() { BadBlockMgr::Initialize(); }

u32 BBMgrRBA_No_Map::NumBlocksProgGet() { return bbm::SkipReserveCount(*this); }

u32 BBMgrRBA_No_Map::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgrRBA_No_Map::BlockNumTranslate(u32 logical, u32* phys) {
    for (int s = 0; s < BB_SOCKETS; ++s) {
        phys[s] = logical;
        bbm::GoodBlockWalk::Of(*this, s).Replacement(logical, &phys[s]);
    }
}

bool BBMgrRBA_No_Map::IsBlockBad(unsigned long block) {
    return block <= 0xFFFFFFFFul &&
           bbm::GoodBlockWalk::Of(*this, m_sktNotify).IsListed(static_cast<u32>(block));
}

unsigned long BBMgrRBA_No_Map::Replacement_block_num(u16 j) {
    u32 r = BB_NO_BLOCK;
    if (m_sktNotify < BB_SOCKETS) m_area[m_sktNotify].TakeDown(&r);
    return r;
}

u16 BBMgrRBA_No_Map::Highest_bb_to_program() {
    const u32 p = NumBlocksProgGet();
    u32 h = 0;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
        for (u32 j = 0; j < list.Listed(); ++j) {
            const u32 g = list.At(j);
            if (g < p && g > h && m_flashapi_p->BlockSelectGet(BLOCK_SELECT_PROG, g)) h = g;
        }
    }
    return static_cast<u16>(h);
}

bool BBMgrRBA_No_Map::BlankChkImgeBk(unsigned long block, ImagePageInfo info) {
    const u32 units = m_page_sz_bytes / 2;
    for (u32 p = 0; p < m_pages_per_block; ++p) {
        DATA_MODE_E mode = DATA_MODE_GANG;
        u8* bufs[BB_SOCKETS] = {nullptr, nullptr, nullptr, nullptr};
        PageDataGet(static_cast<u32>(block), p, mode, bufs, info);
        const u8* page = bufs[0];
        // A page the window does not hold cannot be shown blank: it counts as data.
        if (!page) return false;
        for (u32 i = 0; i < units; ++i)
            if (page[2 * i] != 0xFF || page[2 * i + 1] != 0xFF) return false;
    }
    return true;
}

bool BBMgrRBA_No_Map::BadBlocksReadNotify() {
    // 1.
    const bool refused = BadBlockMgr::BadBlocksReadNotify();
    // 2.
    const u32 p = NumBlocksProgGet();
    m_flashapi_p->ImageWindowSet(0);
    const u32 h = Highest_bb_to_program();
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
        for (u32 j = 0; j < list.Listed(); ++j) m_bad_blk_list_p[s][j].replacement = kUnassigned;
        m_area[s] = bbm::ReserveArea(list, p, m_dev_blocks);
    }
    // 3. The first pass, window by window up to the one that holds H.
    ImagePageInfo info{};
    m_flashapi_p->ImageWindowGet(&info);
    while (info.num_blocks > 0) {
        const u32 first = info.start_block;
        const u32 last = first + info.num_blocks - 1;
        for (int s = 0; s < BB_SOCKETS; ++s) {
            m_sktNotify = static_cast<u16>(s);
            const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
            for (u32 j = list.LowerBound(first); j < list.Listed() && list.At(j) <= last; ++j) {
                const u32 g = list.At(j);
                if (g < p && m_flashapi_p->BlockSelectGet(BLOCK_SELECT_PROG, g) &&
                    !BlankChkImgeBk(g, info))
                    m_bad_blk_list_p[s][j].replacement =
                        static_cast<u32>(Replacement_block_num(static_cast<u16>(j)));
            }
        }
        if (h <= last) break;
        m_flashapi_p->ImageWindowSet(last + 1);
        m_flashapi_p->ImageWindowGet(&info);
    }
    // 4. The second pass from P upward: the candidate moves on by one block for every entry,
    // past the block an entry of the first pass leaves it on, past listed blocks and the
    // block taken for the others.
    bbm::SocketFailures fail(m_flashapi_p);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        m_sktNotify = static_cast<u16>(s);
        const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
        bbm::ReserveArea& area = m_area[s];
        m_next_repl_blk = p;
        for (u32 j = 0; j < list.Listed(); ++j) {
            BAD_BLK_ENTRY& e = m_bad_blk_list_p[s][j];
            if (e.replacement != kUnassigned) {
                area.StepUp();
                continue;
            }
            area.TakeUp(&e.replacement);
            m_next_repl_blk = e.replacement;
        }
        // 5. The runs met or left the device: the entries without a block leave their
        // logical blocks unplaced on this socket, which fails.
        if (area.RanOut())
            fail.Failf(s, bbm::kTextReserveTooSmall, static_cast<int>(list.Listed()),
                       static_cast<int>(bbm::DutNum(s)));
    }
    // 6.
    m_flashapi_p->ImageWindowSet(0);
    return refused || fail.AnyRefused();
}
