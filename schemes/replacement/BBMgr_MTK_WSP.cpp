#include "BBMgr_MTK_WSP.h"

#include <cstdio>

#include "BlockSelection.h"
#include "ByteWriter.h"
#include "EccGen.h"
#include "GoodBlockWalk.h"
#include "ReserveArea.h"
#include "SchemeErrors.h"
#include "SocketFailures.h"
#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_MTK_WSP.cpp";
const char* const kSetBBT = "Bad Block Table Size";
const char* const kSetMask = "Bit Mask Table Size";
const char* const kTextOverflow = "Bad block Table overflow : %d bad blocks on DUT%d \n";

// The RBA's blocks beside the replacements: the two table blocks.
const u32 kTableBlocks = 2;
// Page 0's field, the bit mask's page, the table's first page.
const u32 kNextField = 12;
const u32 kMaskPage = 3;
const u32 kFirstTablePage = 4;
// The spare code: eight 256-byte chunks of the first 2048 main bytes.
const u32 kCodedBytes = 2048;
const u32 kChunkBytes = 256;
const u32 kCodeSpareBytes = 64;

// The checks of the layout, in order.
const bbm::UbaRbaCheck kChecks[] = {bbm::kCheckImageExceedsDevice, bbm::kCheckUbaExceedsDevice,
                                    bbm::kCheckRbaExceedsDevice, bbm::kCheckRbaNotAtEnd,
                                    bbm::kCheckUbaInRba};
const bbm::UbaRbaChecks kSeries = {kChecks, sizeof kChecks / sizeof kChecks[0]};

}  // namespace

BB_SCHEME_REGISTRY_ROW("WSP NAND Training", 0x94, kFile, BBMgr_MTK_WSP::Construct)

BadBlockMgr* BBMgr_MTK_WSP::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_MTK_WSP>(params);
}

BBMgr_MTK_WSP::BBMgr_MTK_WSP(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                             u32 max_bad_blocks, u32 page_size, u32 spare_size,
                             FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                             u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                             u32 max_avail_bytes, u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size, spare_size,
                  flashapi_p, data_width, die_avail_start, die_image_start, die_avail_end,
                  die_image_end, max_avail_bytes, bb_mark_offset) {
    plat::DebugPrintf("BBMgr_MTK_WSP::ctor\n");
}

BBMgr_MTK_WSP::~BBMgr_MTK_WSP() {
    plat::DebugPrintf("BBMgr_MTK_WSP: dtor\n");
    m_bbt_p.Release();
    m_bit_mask_p.Release();
    m_page_copy_p.Release();
}

u32 BBMgr_MTK_WSP::TablePages() const {
    const u32 h = m_mainarea_sz_bytes / 2;
    return h ? (m_usBBTSize + h - 1) / h : 0;
}

void BBMgr_MTK_WSP::Initialize() {
    const bbm::ErrorSite site = {kFile, __LINE__};
    // 1. A missing setting raises its 553 and refuses the scheme.
    const bool have_bbt = SFValueGetPrivate(kSetBBT, &m_usBBTSize, __LINE__, kFile);
    const bool have_mask = SFValueGetPrivate(kSetMask, &m_usBitMaskSize, __LINE__, kFile);
    plat::DebugPrintf("m_usBBTSize = %d\n", static_cast<int>(m_usBBTSize));
    plat::DebugPrintf("m_usBitMaskSize = %d\n", static_cast<int>(m_usBitMaskSize));
    if (!have_bbt) m_refusal.Refuse("Missing parameter: Bad Block Table Size");
    if (!have_mask) m_refusal.Refuse("Missing parameter: Bit Mask Table Size");
    // 2. The RBA at the device end (its start wraps on a table larger than the device, which
    // the checks find).
    m_usRBABlkAmount = m_usBBTSize + kTableBlocks;
    m_usRBAStartNo = m_dev_blocks - m_usRBABlkAmount;
    m_usUBAStartNo = 0;
    m_max_bad_blocks = m_usBBTSize;
    BadBlockMgr::Initialize();
    m_built = 0;
    if (m_refusal.Refused()) return;
    // The tables must fit their pages: the mask page 3's main area, the table the block.
    char text[96];
    if (m_usBitMaskSize > m_mainarea_sz_bytes) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                              bbm::InvalidSettingText(text, sizeof text, kSetMask));
        return;
    }
    if (m_pages_per_block < kFirstTablePage || TablePages() > m_pages_per_block - kFirstTablePage) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                              bbm::InvalidSettingText(text, sizeof text, kSetBBT));
        return;
    }
    // The spare code of large pages needs 2048 main bytes and 64 spare bytes.
    if (m_page_size > 512 &&
        (m_mainarea_sz_bytes < kCodedBytes || m_spare_sz_bytes < kCodeSpareBytes)) {
        std::snprintf(text, sizeof text, "Table pages need 2048 + 64 bytes, device has %u + %u",
                      static_cast<unsigned>(m_mainarea_sz_bytes),
                      static_cast<unsigned>(m_spare_sz_bytes));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, text);
        return;
    }
    // 3.
    m_page_buf_size = m_dev_word_size * (m_page_size + m_spare_size);
    if ((!m_bbt_p.Ready() && !m_bbt_p.AllocateFromHeap(m_usBBTSize ? m_usBBTSize : 1)) ||
        (!m_bit_mask_p.Ready() &&
         !m_bit_mask_p.AllocateFromHeap(m_usBitMaskSize ? m_usBitMaskSize : 1)) ||
        (!m_page_copy_p.Ready() && !m_page_copy_p.AllocateFromHeap(m_page_buf_size))) {
        m_bbt_p.Release();
        m_bit_mask_p.Release();
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextNoMemory);
        return;
    }
    // 4. Each failing check raises; after any the scheme stops.
    if (!bbm::RunCheckSeries(*this, kSeries, Values(*this), m_refusal, site)) return;
    // 5.
    if (m_image_blocks < m_usRBABlkAmount) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                              bbm::InvalidSettingText(text, sizeof text, kSetBBT));
        return;
    }
    m_usUBABlkAmount = m_image_blocks - m_usRBABlkAmount;
    // The pages of the two table blocks (N - 2 is block 0 of the table, N - 1 block 1): page 0,
    // the mask page and the table pages patched per socket, every other page the image's.
    const u32 tp = TablePages();
    u32 n = 0;
    for (u32 b = 0; b < 2; ++b) {
        m_rows[n++] = {b, 0, 0, bbm::PAGE_IMAGE_PATCHED, 0, 0, bbm::kNoSpareEcc};
        m_rows[n++] = {b, kMaskPage, kMaskPage, bbm::PAGE_IMAGE_PATCHED, 0, 0, bbm::kNoSpareEcc};
        if (tp)
            m_rows[n++] = {b, kFirstTablePage, kFirstTablePage + tp - 1, bbm::PAGE_IMAGE_PATCHED, 0,
                           0, bbm::kNoSpareEcc};
        m_rows[n++] = {b, 0, bbm::PAGE_LAST, bbm::PAGE_IMAGE, 0, 0, bbm::kNoSpareEcc};
    }
    m_table.count = n;
    // 6.
    bbm::BlockSelectEdit sel(m_flashapi_p);
    if (m_usRBAStartNo + kTableBlocks < m_dev_blocks)
        sel.SetRange(BLOCK_SELECT_PROG, m_usRBAStartNo,
                     m_dev_blocks - kTableBlocks - m_usRBAStartNo, false);
    sel.Set(BLOCK_SELECT_PROG, m_dev_blocks - 2, true);
    sel.Set(BLOCK_SELECT_PROG, m_dev_blocks - 1, true);
    sel.Commit();
}

u32 BBMgr_MTK_WSP::NumBlocksProgGet() { return m_refusal.Refused() ? 0 : m_dev_blocks; }

u32 BBMgr_MTK_WSP::NumBlocksReadGet() { return NumBlocksProgGet(); }

u32 BBMgr_MTK_WSP::NumWordsProgPerPageGet(u32 block, u32 page) {
    if (m_spare_area_type == 0 && block < m_usUBABlkAmount) return m_page_size;
    return m_page_size + m_spare_size;
}

u32 BBMgr_MTK_WSP::NumWordsReadPerPageGet(u32 block, u32 page) {
    return m_page_size + (m_spare_area_type == 1 ? m_spare_size : 0);
}

void BBMgr_MTK_WSP::BlockNumTranslate(u32 logical, u32* phys) {
    for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = BB_NO_BLOCK;
    const u32 n = m_dev_blocks;
    // Outside the walk, or a block between U and the table blocks: none.
    if (m_refusal.Refused() || logical >= n ||
        (logical >= m_usUBABlkAmount && logical + kTableBlocks < n)) {
        bbm::Raise(m_flashapi_p, ERR_BB_MAPPING, {kFile, __LINE__}, nullptr);
        return;
    }
    if (logical >= m_usUBABlkAmount) {
        for (int s = 0; s < BB_SOCKETS; ++s)
            if ((m_built >> s) & 1) phys[s] = m_table_blk[s][n - 1 - logical];
        return;
    }
    const u32 block = UserBlock(logical);
    if (block >= n) {
        bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                   "effective block number exceeds device size");
        return;
    }
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (!((m_built >> s) & 1)) continue;
        phys[s] = block;
        bbm::GoodBlockWalk::Of(*this, s).Replacement(block, &phys[s]);
    }
}

void BBMgr_MTK_WSP::Patch(u32 logical, u32 page, int s, bbm::ByteWriter& w) {
    const bool wide = m_dev_word_size == 2;
    if (wide) BBMgr_SwapEndian(w.data(), w.size(), w.data(), 16);
    if (page == 0) {
        w.PutLE16(kNextField, static_cast<u16>(m_next_repl_blk[s]));
    } else if (page == kMaskPage) {
        w.Copy(0, m_bit_mask_p.Buffer(static_cast<u32>(s)), m_usBitMaskSize);
    } else {
        const u32 h = m_mainarea_sz_bytes / 2;
        const u32 from = (page - kFirstTablePage) * h;
        const u32 n = m_usBBTSize - from < h ? m_usBBTSize - from : h;
        w.Copy(0, m_bbt_p.Buffer(static_cast<u32>(s)) + from, n);
    }
    // UpdateECCLargeBlk: chunk c's code at spare byte 16 (c / 2) + 8 + 4 (c mod 2).
    if (m_page_size > 512) {
        for (u32 c = 0; c < kCodedBytes / kChunkBytes; ++c) {
            u8 code[4];
            hamming_256_set_clear(w.data() + kChunkBytes * c, code);
            w.Copy(m_mainarea_sz_bytes + 16 * (c / 2) + 8 + 4 * (c % 2), code, 4);
        }
    }
    if (wide) BBMgr_SwapEndian(w.data(), w.size(), w.data(), 16);
}

int BBMgr_MTK_WSP::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                               ImagePageInfo& info) {
    if (m_refusal.Refused() || block < m_usUBABlkAmount)
        return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    const u32 n = m_dev_blocks;
    if (block >= n || page >= m_pages_per_block || block + kTableBlocks < n) {
        mode = DATA_MODE_GANG;
        for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = nullptr;
        bbm::Raise(m_flashapi_p, ERR_BB_MAPPING, {kFile, __LINE__}, nullptr);
        return 1;
    }
    if (page == kMaskPage)
        plat::DebugPrintf("Make BitMaskTable : blk = %d, page = %d\n", static_cast<int>(block),
                          static_cast<int>(page));
    else if (page >= kFirstTablePage && page < kFirstTablePage + TablePages())
        plat::DebugPrintf("Make BadBlkTable : blk = %d, page = %d\n", static_cast<int>(block),
                          static_cast<int>(page));
    const bbm::PageServeSources src = {{&m_page_copy_p}, nullptr, m_built, this};
    return bbm::ServePage(*this, m_table, block - (n - kTableBlocks), block, page, src, mode, bufs,
                          info, {kFile, __LINE__});
}

bool BBMgr_MTK_WSP::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    // A socket whose failure by the framework's checks the host refused gets no block; the
    // others are laid out all the same, so that no socket keeps an earlier scan's tables.
    const bool refused = BadBlockMgr::BadBlocksReadNotify();
    const bool mine = CalculateReplacementBlks();
    return refused || mine;
}

void BBMgr_MTK_WSP::NewImageDataNotify() {}

bool BBMgr_MTK_WSP::PlaceSocket(int s, bbm::SocketFailures& fail) {
    const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
    const u32 n = list.Listed();
    const int dut = static_cast<int>(bbm::DutNum(s));
    if ((m_bad_blk_refused >> s) & 1) return false;
    // 1.
    if (n > m_max_bad_blocks) {
        fail.Failf(s, bbm::kTextReserveTooSmall, static_cast<int>(n), dut);
        return false;
    }
    // 2. The table blocks: the two highest unlisted blocks.
    u8* mask = m_bit_mask_p.Buffer(static_cast<u32>(s));
    for (u32 i = 0; i < m_usBitMaskSize; ++i) mask[i] = 0xFF;
    if (!list.Backward(m_dev_blocks - 1, 0, 0, &m_table_blk[s][0]) ||
        !list.Backward(m_dev_blocks - 1, 1, 0, &m_table_blk[s][1])) {
        fail.Failf(s, kTextOverflow, static_cast<int>(n), dut);
        return false;
    }
    // 3. The replacements of the listed blocks below the RBA, up from its start, never onto a
    // table block; a block beyond the mask, or more than the table holds, overflows as well.
    const u32 rba = m_usRBAStartNo;
    bbm::ReserveArea area(list, rba, m_table_blk[s][1] > rba ? m_table_blk[s][1] : rba);
    BAD_BLK_ENTRY* entries = m_bad_blk_list_p[s];
    const u32 below = list.LowerBound(rba);
    bool overflow = 2 * below > m_usBBTSize;
    for (u32 j = 0; j < n; ++j) {
        const u32 b = entries[j].block;
        if (b >= rba) {
            entries[j].replacement = b;
            continue;
        }
        if (b / 8 < m_usBitMaskSize)
            mask[b / 8] = static_cast<u8>(mask[b / 8] & ~(1u << (b % 8)));
        else
            overflow = true;
        if (!area.TakeUp(&entries[j].replacement)) overflow = true;
    }
    m_next_repl_blk[s] = area.Bottom();
    // 4.
    if (overflow) {
        fail.Failf(s, kTextOverflow, static_cast<int>(n), dut);
        return false;
    }
    bbm::ByteWriter t = m_bbt_p.Writer(static_cast<u32>(s));
    t.Fill(0, m_usBBTSize, 0xFF);
    for (u32 j = 0; j < below; ++j) t.PutLE16(2 * j, static_cast<u16>(entries[j].block));
    return true;
}

bool BBMgr_MTK_WSP::CalculateReplacementBlks() {
    bbm::SocketFailures fail(m_flashapi_p);
    m_built = 0;
    for (int s = 0; s < BB_SOCKETS; ++s)
        if (PlaceSocket(s, fail)) m_built = static_cast<u8>(m_built | (1u << s));
    // 5.
    return fail.AnyRefused();
}
