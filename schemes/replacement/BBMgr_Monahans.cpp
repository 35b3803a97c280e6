#include "BBMgr_Monahans.h"

#include <cstdint>

#include "BBBlocks.h"
#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_Monahans.cpp";
const char* const kSetReserved = "MON: Number of Reserved blocks";
const char* const kSetSpare = "Spare area";
const char* const kSetForce = "MON: Force filling FF to reserved bad block tables";
const char* const kTextMissing = "Missed Special Feature 'MON: Number of Reserved blocks'";
const char* const kTextOverRange =
    "the value of 'MON: Number of Reserved blocks' is over range!";
const char* const kTextNoRoom = "No Enough space for the BB table\n";
const char* const kTextNoMemory = "No Enough memory allocated\n";
const char* const kTextTooMany = "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n";

const u32 kDefaultReserved = 16;

// A refusal whose error text ends in a line feed: the socket failures name the reason without it.
void RefuseLine(bbm::SchemeRefusal& refusal, FlashProgAPI* api, const bbm::ErrorSite& site,
                const char* reason, const char* text) {
    refusal.Refuse(reason);
    bbm::Raise(api, ERR_SETTING, site, text);
}
const u32 kSpareBytes = 64;
// Pages before the table page that the force setting leaves erased.
const u32 kErasedPages = 23;

// Every listed block takes the highest free good block of the pool.
const bbm::ReplacementRule kAllDown = {0, 0, bbm::REPLACE_DOWN, bbm::REPLACE_DOWN,
                                       bbm::REPLACE_DOWN};

}  // namespace

BB_SCHEME_REGISTRY_ROW("Monahans BBM", 0x6c, kFile, BBMgr_Monahans::Construct)

BadBlockMgr* BBMgr_Monahans::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Monahans>(params);
}

BBMgr_Monahans::~BBMgr_Monahans() {
    m_repl_blk_p.Release();
    m_table_page_p.Release();
    plat::DebugPrintf("BBMgr_Monahans: dtor\n");
}

void BBMgr_Monahans::Initialize() {
    plat::DebugPrintf("BBMgr_Monahans::Initialize () m_dev_word_size = #%dByte\n",
                      static_cast<int>(m_dev_word_size));
    BadBlockMgr::Initialize();
    m_built = 0;
    m_no_block = 0xF;
    // 2. The 64 spare bytes the ECC's place needs, and a main area whose sectors' ECC all lie
    // in them (2048 bytes).
    if (m_spare_size * m_dev_word_size != kSpareBytes ||
        !bbm::NrPageEccFits(m_page_sz_bytes, m_mainarea_sz_bytes))
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                              bbm::kTextLargePageOnly);
    // 3. to 5.
    m_reserved_blocks = kDefaultReserved;
    if (!m_flashapi_p->ParamValueGet(kSetReserved, &m_reserved_blocks)) {
        m_reserved_blocks = kDefaultReserved;
        bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, kTextMissing);
    }
    const u32 r = m_reserved_blocks;
    if (r > m_dev_blocks)
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, kTextOverRange);
    if (4 * static_cast<std::uint64_t>(r) + 4 >= static_cast<std::uint64_t>(m_page_size) * m_dev_word_size)
        RefuseLine(m_refusal, m_flashapi_p, {kFile, __LINE__}, "No Enough space for the BB table",
                   kTextNoRoom);
    // 6, 7.
    plat::DebugPrintf("Number of Reserved blocks=#%d\n", static_cast<int>(r));
    m_update_ecc = false;
    u32 spare = 0;
    if (m_flashapi_p->ParamValueGet(kSetSpare, &spare) && (spare == 4 || spare == 2)) {
        m_update_ecc = true;
        plat::DebugPrintf("Need to Update ECC field\n");
    }
    u32 force = 0;
    m_force_ff = m_flashapi_p->ParamValueGet(kSetForce, &force) && force == 1;
    if (m_refusal.Refused()) return;

    // 8. The pool leaves the program selection.
    bbm::BlockSelectEdit edit(m_flashapi_p);
    edit.SetRange(BLOCK_SELECT_PROG, m_dev_blocks - r, r, false);
    edit.Commit();
    // 9. The buffers (an empty pool still gets one entry per socket).
    if ((!m_repl_blk_p.Allocate(m_flashapi_p, r ? 4 * r : 4)) ||
        (!m_table_page_p.Allocate(m_flashapi_p, m_page_sz_bytes))) {
        m_repl_blk_p.Release();
        RefuseLine(m_refusal, m_flashapi_p, {kFile, __LINE__}, "No Enough memory allocated",
                   kTextNoMemory);
        return;
    }
    const u32 ppb = m_pages_per_block;
    const u32 last = ppb - 1;
    const u32 first = last > kErasedPages ? last - kErasedPages : 0;
    m_rows = m_force_ff && last > 0 ? bbm::NrServeRows(bbm::NR_RESERVED_AREA, last, first, last - 1)
                                    : bbm::NrServeRows(bbm::NR_RESERVED_AREA, last);
    const u8 word = static_cast<u8>(m_dev_word_size);
    m_patch.Set(this, {bbm::NR_RESERVED_AREA, word == 2, r}, word, m_update_ecc);
}

bool BBMgr_Monahans::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    m_built = 0;
    m_no_block = 0xF;
    // 1. A refused failure of the framework's checks: nothing of this scan is laid out.
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    m_no_block = 0;
    const u32 n_dev = m_dev_blocks;
    const u32 r = m_reserved_blocks;
    bbm::SocketFailures fail(m_flashapi_p);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u8 bit = static_cast<u8>(1u << s);
        const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
        const u32 n = list.Listed();
        // 2. More listed blocks than the pool, or a pool that its own bad blocks leave short.
        bbm::ReserveArea pool(list, n_dev - r, n_dev);
        if (n > r || bbm::AssignReplacements(*this, s, pool, kAllDown) != 0) {
            fail.Failf(s, kTextTooMany, static_cast<int>(n), static_cast<int>(bbm::SktNum(s)),
                       static_cast<int>(r));
            continue;
        }
        bbm::ByteWriter repl = m_repl_blk_p.Writer(static_cast<u32>(s));
        for (u32 j = 0; j < n; ++j) repl.PutLE32(4 * j, list.Entry(j).replacement);
        m_built = static_cast<u8>(m_built | bit);
    }
    return fail.AnyRefused();
}

void BBMgr_Monahans::BlockNumTranslate(u32 logical, u32* phys) {
    BlockNumTranslate(logical, phys, 0);
}

void BBMgr_Monahans::BlockNumTranslate(u32 logical, u32* phys, u32 start) {
    bool past = false;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u8 bit = static_cast<u8>(1u << s);
        phys[s] = BB_NO_BLOCK;
        if (m_refusal.Refused() || (m_no_block & bit)) continue;
        const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
        u32 j = 0;
        const bool listed = list.Find(logical, &j);
        // A failed socket keeps its own blocks; a listed one gets none there.
        if (!(m_built & bit)) {
            if (!listed && logical < m_dev_blocks) phys[s] = logical;
            continue;
        }
        u32 b = logical;
        if (listed) {
            const u8* repl = m_repl_blk_p.Buffer(static_cast<u32>(s));
            b = repl && j < m_reserved_blocks ? bbm::LoadLE32(repl + 4 * j) : BB_NO_BLOCK;
        }
        if (b < m_dev_blocks)
            phys[s] = b;
        else
            past = true;
    }
    if (past) bbm::Raise(m_flashapi_p, ERR_BB_MAPPING, {kFile, __LINE__}, nullptr);
}

u32 BBMgr_Monahans::NumBlocksProgGet() {
    if (m_refusal.Refused()) return 0;
    const u32 user = m_dev_blocks - m_reserved_blocks;
    return m_image_blocks < user ? m_image_blocks : user;
}

u32 BBMgr_Monahans::NumBlocksReadGet() { return NumBlocksProgGet(); }

int BBMgr_Monahans::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                ImagePageInfo& info) {
    if (block >= NumBlocksProgGet() || page >= m_pages_per_block) {
        mode = DATA_MODE_GANG;
        for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = nullptr;
        bbm::Raise(m_flashapi_p, ERR_BB_MAPPING, {kFile, __LINE__}, nullptr);
        return 1;
    }
    const bbm::PageServeTable t = m_rows.Table();
    if (block != 0 || !bbm::FindPageRow(t, 0, page, m_pages_per_block))
        return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    const bbm::PageServeSources src = {{&m_table_page_p}, nullptr, m_built, &m_patch};
    return bbm::ServePage(*this, t, 0, block, page, src, mode, bufs, info, {kFile, __LINE__});
}

void BBMgr_Monahans::PageDataGetRead(u32 block, u32 page, u8*& dst, ImagePageInfo& info) {
    BadBlockMgr::PageDataGetRead(block, page, dst, info);
}
