#include "BBMgr_HiFFS_CarPoint.h"

#include <cstdio>

#include "BlockSelection.h"
#include "ByteWriter.h"
#include "EccGen.h"
#include "GoodBlockWalk.h"
#include "ImageProbe.h"
#include "LM_Phapi.h"
#include "PageServe.h"
#include "ReserveArea.h"
#include "SocketFailures.h"
#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_HiFFS_CarPoint.cpp";

const u32 kPoolBlocks = 329;
// Listed blocks a socket may have: the pool less its two map blocks.
const u32 kMostListed = kPoolBlocks - 2;
// The first block placed block for block; below it the skip rule.
const u32 kFirstDirect = 456;

// Pool map values.
const u32 kFree = 0x00FFFFFF;
const u32 kMapBlock = 0x00FFFFFC;
const u32 kBadPool = 0x00FFFFF9;

// The map pages.
const u8 kMagic[4] = {0x0E, 0xC7, 0xB3, 0x5D};
const u32 kMapPages = 3;
const u32 kEntriesPerPage = 120;
const u32 kHeaderBytes = 12;
const u32 kZeroBytes = 16;
const u32 kMainBytes = 2048;
const u32 kSpareBytes = 64;
const u32 kSpareEccOffset = 8;

// Pages 0 to 2 of each map block: socket s's map page p (set 0, buffer 4p + s); the rest blank.
const bbm::PageServeRow kMapRows[] = {
    {0, 0, 0, bbm::PAGE_SOCKET, 0, 0, bbm::kNoSpareEcc},
    {0, 1, 1, bbm::PAGE_SOCKET, 0, 1, bbm::kNoSpareEcc},
    {0, 2, 2, bbm::PAGE_SOCKET, 0, 2, bbm::kNoSpareEcc},
    {0, 3, bbm::PAGE_LAST, bbm::PAGE_BLANK, 0, 0, bbm::kNoSpareEcc},
    {1, 0, 0, bbm::PAGE_SOCKET, 0, 0, bbm::kNoSpareEcc},
    {1, 1, 1, bbm::PAGE_SOCKET, 0, 1, bbm::kNoSpareEcc},
    {1, 2, 2, bbm::PAGE_SOCKET, 0, 2, bbm::kNoSpareEcc},
    {1, 3, bbm::PAGE_LAST, bbm::PAGE_BLANK, 0, 0, bbm::kNoSpareEcc},
};
const bbm::PageServeTable kMapPagesTable = {kMapRows, sizeof kMapRows / sizeof kMapRows[0]};

}  // namespace

BB_SCHEME_REGISTRY_ROW("HiFFS System For CarPoint", 0x4f, kFile, BBMgr_HiFFS_CarPoint::Construct)

BadBlockMgr* BBMgr_HiFFS_CarPoint::Construct(BB_SCHEME_PARAMS* params) {
    BadBlockMgr* m = BBSchemeConstruct<BBMgr_HiFFS_CarPoint>(params);
    if (m) static_cast<BBMgr_HiFFS_CarPoint*>(m)->m_top_blk = m->m_dev_blocks - 1;
    return m;
}

BBMgr_HiFFS_CarPoint::~BBMgr_HiFFS_CarPoint() {
    plat::DebugPrintf("BBMgr_HiFFS_CarPoint: dtor\n");
    m_pool_map_p.Release();
    m_blank_page_p.Release();
    m_map_page_p.Release();
}

void BBMgr_HiFFS_CarPoint::Initialize() {
    const bbm::ErrorSite site = {kFile, __LINE__};
    // 1.
    m_max_bad_blocks = kPoolBlocks;
    BadBlockMgr::Initialize();
    for (int s = 0; s < BB_SOCKETS; ++s) m_bad_blk_listed[s] = 0;
    m_map_built = 0;
    m_no_block = 0xF;
    // The map pages and their sector codes fill 2048 + 64-byte pages exactly: refused on any
    // other page before anything is written.
    char why[96];
    if (m_mainarea_sz_bytes != kMainBytes || m_spare_sz_bytes != kSpareBytes) {
        std::snprintf(why, sizeof why, "Map pages need 2048 + 64 bytes, device has %u + %u",
                      static_cast<unsigned>(m_mainarea_sz_bytes),
                      static_cast<unsigned>(m_spare_sz_bytes));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, why);
        return;
    }
    if (!bbm::PageServeFits(kMapPagesTable, *this, why, sizeof why)) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, why);
        return;
    }
    // 2.
    m_page_buf_size = m_dev_word_size * (m_page_size + m_spare_size);
    m_map_entries = kPoolBlocks;
    if ((!m_pool_map_p.Ready() && !m_pool_map_p.Allocate(m_flashapi_p, kPoolBlocks)) ||
        (!m_map_page_p.Ready() && !m_map_page_p.AllocateFromHeap(m_page_buf_size, 4 * kMapPages)) ||
        (!m_blank_page_p.Ready() && !m_blank_page_p.AllocateFromHeap(m_page_buf_size, 1))) {
        m_pool_map_p.Release();
        m_map_page_p.Release();
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextNoMemory);
        return;
    }
    // 3. The pool at the device end, the user blocks from 0; each failing check raises.
    m_usRBAStartNo = m_dev_blocks - kPoolBlocks;
    m_usRBABlkAmount = kPoolBlocks;
    m_usUBAStartNo = 0;
    if (!bbm::RunCheckSeries(*this, bbm::kRbaChecks, Values(*this), m_refusal, site)) return;
    // 4. An image smaller than the pool has no user blocks.
    if (m_image_blocks < kPoolBlocks) {
        std::snprintf(why, sizeof why, "Image of %u blocks is smaller than the pool of %u blocks",
                      static_cast<unsigned>(m_image_blocks), static_cast<unsigned>(kPoolBlocks));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, why);
        return;
    }
    m_usUBABlkAmount = m_image_blocks - kPoolBlocks;
    // 5. The map blocks into the program job.
    bbm::BlockSelectEdit sel(m_flashapi_p);
    sel.Set(BLOCK_SELECT_PROG, m_usUBABlkAmount, true);
    sel.Set(BLOCK_SELECT_PROG, m_usUBABlkAmount + 1, true);
    sel.Commit();
    // 6.
    CheckUserDataSize(*this);
}

u32 BBMgr_HiFFS_CarPoint::NumBlocksProgGet() {
    return m_refusal.Refused() ? 0 : m_usUBABlkAmount + 2;
}

u32 BBMgr_HiFFS_CarPoint::NumBlocksReadGet() { return m_refusal.Refused() ? 0 : m_usUBABlkAmount; }

u32 BBMgr_HiFFS_CarPoint::NumWordsProgPerPageGet(u32 block, u32 page) {
    if (m_spare_area_type == 0 && block < m_usUBABlkAmount) return m_page_size;
    return m_page_size + m_spare_size;
}

u32 BBMgr_HiFFS_CarPoint::NumWordsReadPerPageGet(u32 block, u32 page) {
    return m_page_size + (m_spare_area_type ? m_spare_size : 0);
}

u32 BBMgr_HiFFS_CarPoint::SkipEnd() const {
    // With user blocks at 456 and above, the skip must stay below them; without, it may use
    // every block below the pool.
    return m_usUBABlkAmount > kFirstDirect ? kFirstDirect : m_usRBAStartNo;
}

void BBMgr_HiFFS_CarPoint::BlockNumTranslate(u32 logical, u32* phys) {
    const u32 u = m_usUBABlkAmount;
    if (!m_refusal.Refused() && (logical == u || logical == u + 1)) {
        plat::DebugPrintf("block_num = %d\n", static_cast<int>(logical));
        for (int s = 0; s < BB_SOCKETS; ++s) {
            phys[s] = (m_no_block >> s) & 1 ? BB_NO_BLOCK
                      : logical == u        ? m_map_blk[s]
                                            : m_map_blk2[s];
            plat::DebugPrintf("translated_block_nums = %d\n", static_cast<int>(phys[s]));
        }
        return;
    }
    if (m_refusal.Refused() || logical >= u) {
        for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = BB_NO_BLOCK;
        return;
    }
    if (logical < kFirstDirect) {
        bbm::SkipAllSockets(*this, logical, 0, SkipEnd(), phys, bbm::CHECK_NO_SOCKET,
                            {kFile, __LINE__});
    } else {
        for (int s = 0; s < BB_SOCKETS; ++s) {
            phys[s] = logical;
            bbm::GoodBlockWalk::Of(*this, s).Replacement(logical, &phys[s]);
        }
    }
    for (int s = 0; s < BB_SOCKETS; ++s)
        if ((m_no_block >> s) & 1) phys[s] = BB_NO_BLOCK;
}

int BBMgr_HiFFS_CarPoint::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                      ImagePageInfo& info) {
    if (m_refusal.Refused() || block < m_usUBABlkAmount)
        return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    const u32 copy = block - m_usUBABlkAmount;
    if (copy >= 2) {
        mode = DATA_MODE_GANG;
        for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = nullptr;
        bbm::Raise(m_flashapi_p, ERR_INTERNAL, {kFile, __LINE__}, bbm::kTextCopyAssert);
        return 1;
    }
    if (page < kMapPages)
        plat::DebugPrintf("get data for map table block = %d, page = %d\n", static_cast<int>(block),
                          static_cast<int>(page));
    else
        plat::DebugPrintf("get blank page for map table block = %d, page = %d\n",
                          static_cast<int>(block), static_cast<int>(page));
    const bbm::PageServeSources src = {
        {&m_map_page_p}, m_blank_page_p.Buffer(0), m_map_built, nullptr};
    return bbm::ServePage(*this, kMapPagesTable, copy, block, page, src, mode, bufs, info,
                          {kFile, __LINE__});
}

bool BBMgr_HiFFS_CarPoint::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    // A socket whose failure by the framework's checks the host refused gets no block; the
    // others are laid out all the same, so that no socket keeps an earlier scan's map.
    const bool refused = BadBlockMgr::BadBlocksReadNotify();
    const bool mine = BMPBufferGenerate();
    return refused || mine;
}

void BBMgr_HiFFS_CarPoint::NewImageDataNotify() {}

bool BBMgr_HiFFS_CarPoint::PlaceSocket(int s, bbm::SocketFailures& fail) {
    const u8 bit = static_cast<u8>(1u << s);
    m_no_block = static_cast<u8>(m_no_block | bit);
    m_map_built = static_cast<u8>(m_map_built & ~bit);
    m_map_blk[s] = m_map_blk2[s] = BB_NO_BLOCK;
    if (m_bad_blk_refused & bit) return false;

    const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
    const u32 n = list.Listed();
    const u32 pool = m_usRBAStartNo, end = m_dev_blocks;
    bool short_of = n > kMostListed;
    // The map blocks: the two lowest good pool blocks; the listed ones below them are marked.
    bbm::ReserveArea area(list, pool, end);
    u32 maps[2] = {BB_NO_BLOCK, BB_NO_BLOCK};
    if (!area.TakeLowest(2, maps)) short_of = true;
    m_map_blk[s] = maps[0];
    m_map_blk2[s] = maps[1];
    m_pool_map_p.Clear(s, kFree);
    for (u32 j = list.LowerBound(pool); j < n && list.At(j) < maps[1] && list.At(j) < end; ++j)
        m_pool_map_p.Set(s, list.At(j) - pool, kBadPool);
    for (u32 k = 0; k < 2; ++k)
        if (maps[k] != BB_NO_BLOCK) m_pool_map_p.Set(s, maps[k] - pool, kMapBlock);
    // The replacements of the listed blocks from 456 up to below the pool, from the top down;
    // each pool block taken names its user block in the map.
    BAD_BLK_ENTRY* entries = m_bad_blk_list_p[s];
    for (u32 j = 0; j < n; ++j) {
        const u32 b = entries[j].block;
        u32 r = BB_NO_BLOCK;
        if (b >= kFirstDirect && b < pool) {
            if (area.TakeDown(&r))
                m_pool_map_p.Set(s, r - pool, b);
            else
                short_of = true;
        }
        entries[j].replacement = r;
    }
    // The listed pool blocks the downward walk passed.
    for (u32 j = list.LowerBound(area.Top()); j < n && list.At(j) < end; ++j)
        m_pool_map_p.Set(s, list.At(j) - pool, kBadPool);
    m_no_block = static_cast<u8>(m_no_block & ~bit);
    if (short_of)
        fail.Failf(s, bbm::kTextReserveTooSmall, static_cast<int>(n),
                   static_cast<int>(bbm::DutNum(s)));
    // The map is built all the same.
    return true;
}

void BBMgr_HiFFS_CarPoint::BuildMapPage(int s, u32 p) {
    bbm::ByteWriter w = m_map_page_p.Writer(4 * p + static_cast<u32>(s));
    w.Fill(0, w.size(), 0xFF);
    w.Copy(0, kMagic, sizeof kMagic);
    w.PutLE32(4, p);
    w.PutLE32(8, p);
    u32 at = kHeaderBytes;
    for (u32 x = kEntriesPerPage * p; x < kEntriesPerPage * (p + 1) && x < kPoolBlocks;
         ++x, at += 4)
        w.PutLE32(at, m_pool_map_p.Get(s, x));
    w.Fill(at, kZeroBytes, 0x00);
    at += kZeroBytes;
    // The sum of the main area's words but its last, high byte first, the sum's own bytes
    // still 0xFF.
    const bbm::ByteReader r(m_map_page_p.Buffer(4 * p + static_cast<u32>(s)), w.size());
    u32 sum = 0;
    for (u32 off = 0; off + 4 <= m_mainarea_sz_bytes - 4; off += 4) {
        u32 word = 0;
        r.GetBE32(off, &word);
        sum += word;
    }
    w.PutLE32(at, sum);
    u8* page = m_map_page_p.Buffer(4 * p + static_cast<u32>(s));
    EccGen_S_SpareGroups(page, page + m_mainarea_sz_bytes, m_spare_sz_bytes, kSpareEccOffset);
}

bool BBMgr_HiFFS_CarPoint::BMPBufferGenerate() {
    bbm::SocketFailures fail(m_flashapi_p);
    u8 placed = 0;
    for (int s = 0; s < BB_SOCKETS; ++s)
        if (PlaceSocket(s, fail)) placed = static_cast<u8>(placed | (1u << s));
    // The blocks below 456 that the skip rule cannot place below the user blocks of 456 and up:
    // left out where blank, otherwise the socket has no room for the image.
    const u32 count = m_usUBABlkAmount < kFirstDirect ? m_usUBABlkAmount : kFirstDirect;
    u32 placeable[BB_SOCKETS];
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u32 good = bbm::GoodBlockWalk::Of(*this, s).GoodIn(0, SkipEnd());
        placeable[s] = good < count ? good : count;
    }
    const u8 active = static_cast<u8>(LM_Phapi::ActiveDUTMaskGet() & 0xF);
    u32 in_use = 0;
    const u8 losing = bbm::SocketsLosingImage(m_flashapi_p, 0, count, placeable,
                                              static_cast<u8>(active & placed & ~fail.Reported()),
                                              m_page_sz_bytes * m_pages_per_block, &in_use);
    for (int s = 0; s < BB_SOCKETS; ++s)
        if (losing & (1u << s))
            fail.Failf(s, bbm::kTextReserveTooSmall, static_cast<int>(m_bad_blk_listed[s]),
                       static_cast<int>(bbm::DutNum(s)));
    // The map pages of every socket laid out.
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (!((placed >> s) & 1)) continue;
        for (u32 p = 0; p < kMapPages; ++p) BuildMapPage(s, p);
        m_map_built = static_cast<u8>(m_map_built | (1u << s));
    }
    return fail.AnyRefused();
}
