#include "BBMgr_Fuj_Skip.h"

#include <cstdio>

#include "GoodBlockWalk.h"
#include "ListPage.h"
#include "OknfsBlock.h"
#include "PageServe.h"
#include "SchemeErrors.h"
#include "SocketFailures.h"
#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_Fuj_Skip.cpp";

// The lines of this scheme's errors.
enum : u16 {
    kLineReport = 252,
    kLineNotify = 442,
    kLineLayout = 120,
    kLineMemory = 130,
    kLineTranslate = 209,
    kLineServe = 300
};

const u8 kBmtId[] = {'O', 'K', 'N', 'F', 'S', '0', '1', '0'};
const u32 kBmtList = 512;  // the list's room: the sector's data bytes
const u32 kBmtLogical[2] = {991, 1983};
const u32 kDriver1Logical = 992;  // first logical block of driver 1

// Page 0 of each BMT block per socket (buffer 4 x driver + s), its other pages blank.
const bbm::PageServeRow kBmtRows[] = {
    {0, 0, 0, bbm::PAGE_SOCKET, 0, 0, bbm::kNoSpareEcc},
    {0, 1, bbm::PAGE_LAST, bbm::PAGE_BLANK, 0, 0, bbm::kNoSpareEcc},
    {1, 0, 0, bbm::PAGE_SOCKET, 0, 1, bbm::kNoSpareEcc},
    {1, 1, bbm::PAGE_LAST, bbm::PAGE_BLANK, 0, 0, bbm::kNoSpareEcc},
};
const bbm::PageServeTable kBmtPages = {kBmtRows, 4};

}  // namespace

BB_SCHEME_REGISTRY_ROW("Fuj_Skip", 0x1b, kFile, BBMgr_Fuj_Skip::Construct)

BadBlockMgr* BBMgr_Fuj_Skip::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Fuj_Skip>(params);
}

BBMgr_Fuj_Skip::~BBMgr_Fuj_Skip() {
    plat::DebugPrintf("BBMgr_Fuj_Skip: dtor\n");
    m_bmt_buf.Release();
    m_blank_buf.Release();
}

void BBMgr_Fuj_Skip::Initialize() {
    // 1.
    BadBlockMgr::Initialize();
    for (int s = 0; s < BB_SOCKETS; ++s) m_bad_blk_listed[s] = 0;
    // The drivers' bounds and the BMT page are fixed: any other device cannot hold them.
    m_page_bytes = (m_page_size + m_spare_size) * m_dev_word_size;
    if (m_dev_blocks != LAYOUT_BLOCKS || m_max_bad_blocks != LAYOUT_LIMIT ||
        m_page_bytes < bbm::OKNFS_SECTOR_BYTES) {
        char why[128];
        std::snprintf(
            why, sizeof why,
            "Two-driver layout needs 2048 blocks, limit 64, pages of 528 bytes; device has %u "
            "blocks, limit %u, pages of %u bytes",
            static_cast<unsigned>(m_dev_blocks), static_cast<unsigned>(m_max_bad_blocks),
            static_cast<unsigned>(m_page_bytes));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, kLineLayout}, why);
        return;
    }
    // 2.
    if ((!m_bmt_buf.Ready() &&
         !m_bmt_buf.AllocateFromHeap(m_page_bytes, BB_SOCKETS * DRIVERS, 0xFF)) ||
        (!m_blank_buf.Ready() && !m_blank_buf.AllocateFromHeap(m_page_bytes, 1, 0xFF))) {
        m_bmt_buf.Release();
        m_blank_buf.Release();
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, kLineMemory}, bbm::kTextNoMemory);
        return;
    }
    // 3.
    m_drv_start[0] = 0;
    m_drv_end[0] = LAYOUT_BLOCKS / 2 - 1;
    m_drv_start[1] = LAYOUT_BLOCKS / 2;
    m_drv_end[1] = LAYOUT_BLOCKS - 1;
}

u32 BBMgr_Fuj_Skip::NumBlocksProgGet() {
    return m_refusal.Refused() ? 0 : BBMgr_Skip::NumBlocksProgGet();
}

u32 BBMgr_Fuj_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Fuj_Skip::NewDevicesNotify() {
    if (!m_initialized) {
        bbm::Raise(m_flashapi_p, ERR_INTERNAL, {kFile, kLineNotify}, bbm::kTextNotInitialized);
        return;
    }
    // The lists, their counts and the found counts of the last scan.
    BadBlockMgr::NewDevicesNotify();
    for (auto& d : m_drv_bad) d[0] = d[1] = 0;
}

int BBMgr_Fuj_Skip::DriverOf(u32 block) const {
    for (int k = 0; k < DRIVERS; ++k)
        if (block >= m_drv_start[k] && block < m_drv_end[k]) return k;
    return -1;
}

int BBMgr_Fuj_Skip::ReportBadBlock(u16 socketMask, u32 block) {
    if (!m_initialized) {
        bbm::Raise(m_flashapi_p, ERR_INTERNAL, {kFile, kLineReport}, bbm::kTextNotInitialized);
        return 0;
    }
    const u32 half = m_max_bad_blocks / 2;
    bbm::SocketFailures fail(m_flashapi_p);
    int result = 0;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (!(socketMask & (1u << s))) continue;
        ++m_bad_blk_found[s];
        // 1. Full: the limit, or half of it in either driver.
        if (m_bad_blk_listed[s] >= m_max_bad_blocks || m_drv_bad[s][0] >= half ||
            m_drv_bad[s][1] >= half) {
            plat::DebugPrintf("Too many bad blocks on Skt%d, need:%d blocks\n",
                              static_cast<int>(SocketNumChange(s + 1)),
                              static_cast<int>(m_bad_blk_listed[s] + 1));
            if (fail.Fail(s, nullptr, 0, 1)) result = 1;
            continue;
        }
        const int k = DriverOf(block);
        if (block == m_drv_end[0] || block == m_drv_end[1]) {
            // 2. A BMT block.
            plat::DebugPrintf("A BMT is bad on socket %d , device fails.\n", s + 1);
            if (fail.Fail(s, nullptr, 0, 0)) return 1;
        } else if (k >= 0) {
            // 3., 4.
            ++m_drv_bad[s][k];
        } else {
            // 5.
            plat::DebugPrintf("A block was found outside of either driver on skt %d\n", s + 1);
            if (fail.Fail(s, nullptr, 0, 0)) result = 1;
        }
        // 6. Stored unless a refusal came first; the replacement word is left as it is.
        if (result == 1) return 1;
        if (m_bad_blk_listed[s] < m_bad_blk_capacity) {
            m_bad_blk_list_p[s][m_bad_blk_listed[s]].block = block;
            ++m_bad_blk_listed[s];
        }
    }
    return result;
}

bool BBMgr_Fuj_Skip::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    if (BadBlockMgr::BadBlocksReadNotify()) return true;
    return BMTBufferGenerate() != 0;
}

int BBMgr_Fuj_Skip::BMTBufferGenerate() {
    const bbm::ListPageFormat f = bbm::OknfsListFormat(kBmtId, bbm::ORDER_BE, kBmtList);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
        for (int k = 0; k < DRIVERS; ++k) {
            u8* page = m_bmt_buf.Buffer(static_cast<u32>(4 * k + s));
            if (!page) continue;
            // The driver's listed blocks in list order; a socket lists at most half the limit
            // in a driver, and the list page holds no more than its room.
            u32 blocks[bbm::OKNFS_TABLE_ENTRIES];
            u32 n = 0;
            for (u32 i = 0; i < list.Listed() && n < bbm::OKNFS_TABLE_ENTRIES; ++i)
                if (DriverOf(list.At(i)) == k) blocks[n++] = list.At(i);
            bbm::ByteWriter w(page, m_page_bytes);
            w.Fill(0, m_page_bytes, 0xFF);
            bbm::RenderListPage(w, f, bbm::ValueEntries(blocks, n));
            FujMakeECC512(page);
        }
    }
    return 0;
}

void BBMgr_Fuj_Skip::FujMakeECC512(u8* page) {
    if (!page || m_page_bytes < bbm::OKNFS_SECTOR_BYTES) return;
    for (u32 i = kBmtList; i < bbm::OKNFS_SECTOR_INPUT; ++i) page[i] = 0xFF;
    bbm::OknfsSectorWrite(page, page);
}

void BBMgr_Fuj_Skip::BlockNumTranslate(u32 logical, u32* phys) {
    for (int k = 0; k < DRIVERS; ++k) {
        if (logical != kBmtLogical[k]) continue;
        for (int s = 0; s < BB_SOCKETS; ++s)
            phys[s] = m_refusal.Refused() ? BB_NO_BLOCK : m_drv_end[k];
        return;
    }
    if (m_refusal.Refused()) {
        for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = BB_NO_BLOCK;
        return;
    }
    // Driver 1's logical blocks start half the limit further on, from its own first block, so
    // that driver 0's bad blocks never move them.
    const int k = logical >= kDriver1Logical ? 1 : 0;
    const u32 target = k ? logical + m_max_bad_blocks / 2 : logical;
    bbm::SkipAllSockets(*this, target, m_drv_start[k], m_drv_end[k], phys, bbm::CHECK_ALL_SOCKETS,
                        {kFile, kLineTranslate});
}

int BBMgr_Fuj_Skip::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                ImagePageInfo& info) {
    for (u32 k = 0; k < DRIVERS; ++k) {
        if (block != kBmtLogical[k] || m_refusal.Refused()) continue;
        const bbm::PageServeSources src = {{&m_bmt_buf}, m_blank_buf.Buffer(0), 0xF, nullptr};
        return bbm::ServePage(*this, kBmtPages, k, block, page, src, mode, bufs, info,
                              {kFile, kLineServe});
    }
    return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
}
