#include "BBMgr_IMI_RBA.h"

#include <cstdio>

#include "EccGen.h"
#include "GoodBlockWalk.h"
#include "ListPage.h"
#include "ReserveArea.h"
#include "SocketFailures.h"
#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_IMI_RBA.cpp";

// Entries the table holds, and so the largest RBA.
const u32 kTableEntries = 126;
// The spare image at the end of the page, and the bytes its code covers.
const u32 kSpareImageBytes = 16;
const u32 kCoveredBytes = 512;

// The checks before and after the RBA-size check (which only raises).
bool RbaAtBlockZero(const bbm::UbaRbaValues& v) { return v.rba_start == 0; }
const bbm::UbaRbaCheck kFirstSeries[] = {bbm::kCheckImageExceedsDevice,
                                         bbm::kCheckUbaExceedsDevice};
const bbm::UbaRbaCheck kLastSeries[] = {{RbaAtBlockZero, "UBA start block is in RBA area."}};
const bbm::UbaRbaChecks kFirstChecks = {kFirstSeries, 2};
const bbm::UbaRbaChecks kLastChecks = {kLastSeries, 1};

// Every listed bad block, wherever it lies, takes the highest free block of the RBA.
const bbm::ReplacementRule kAllDown = {0, 0, bbm::REPLACE_DOWN, bbm::REPLACE_DOWN,
                                       bbm::REPLACE_DOWN};
// No generated blocks: the table lies on an image block.
const bbm::SpecialBlocks kNoSpecials;

// The "RN" table: the tag, the count, {bad block, replacement} pairs, all 16-bit big-endian,
// 0xFF up to the spare image.
bbm::ListPageFormat TableFormat(u32 page_bytes) {
    static const u8 kHeader[] = {0x52, 0x4E};
    bbm::ListPageFormat f;
    f.fill_page = true;
    f.header = kHeader;
    f.header_len = 2;
    f.count = {2, 2, bbm::ORDER_BE};
    f.entry = {4, 2, bbm::ORDER_BE};
    f.pair_width = 2;
    f.pair_order = bbm::ORDER_BE;
    f.room = page_bytes - kSpareImageBytes;
    return f;
}

}  // namespace

BB_SCHEME_REGISTRY_ROW("Imi RBA", 0x28, kFile, BBMgrImiRBA::Construct)

BadBlockMgr* BBMgrImiRBA::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgrImiRBA>(params);
}

BBMgrImiRBA::~BBMgrImiRBA() {
    plat::DebugPrintf("BBMgrImiRBA: dtor\n");
    m_bmp_buf_p.Release();
}

void BBMgrImiRBA::Initialize() {
    const bbm::ErrorSite site = {kFile, __LINE__};
    // 1. The limit, the RBA size itself, before the lists are sized from it; a missing setting
    // refuses the scheme, its error raised once the lists exist.
    InitializeWithReserve(*this, bbm::SETTING_REQUIRED, 0, m_refusal, site);
    m_no_block = 0xF;
    m_table_built = 0;

    // 2. One table page per socket, once per object, when the page holds the code's 512 bytes
    // and the spare image after them.
    m_page_buf_size = m_dev_word_size * (m_page_size + m_spare_size);
    if (m_page_buf_size < kCoveredBytes + kSpareImageBytes) {
        char why[96];
        std::snprintf(why, sizeof why, "RN table page needs %u bytes, device has %u",
                      static_cast<unsigned>(kCoveredBytes + kSpareImageBytes),
                      static_cast<unsigned>(m_page_buf_size));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, why);
    } else if (!m_bmp_buf_p.Ready() && !m_bmp_buf_p.AllocateFromHeap(m_page_buf_size)) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextNoMemory);
    }

    // 3. The RBA's top block with its line; the UBA always starts at block 0.
    ReadRbaStart(*this, bbm::SETTING_REQUIRED, m_refusal, site);
    m_usUBAStartNo = 0;
    bbm::EventLogf(m_flashapi_p, "m_usUBAStartNo=%d", 0);

    // 4. The checks in order; an RBA larger than the table is raised and the scheme goes on
    // (the sockets fail after the scan).
    const bbm::UbaRbaValues v = Values(*this);
    bool passed = RunCheckSeries(*this, kFirstChecks, v, m_refusal, site);
    if (m_usRBABlkAmount > kTableEntries)
        bbm::Raise(m_flashapi_p, ERR_SETTING, site, "RBA area exceeds max bmi entry.");
    passed = RunCheckSeries(*this, kLastChecks, v, m_refusal, site) && passed;
    if (!passed || m_refusal.Refused()) return;

    // 5. U, then the RBA: it must lie inside the device, from its top block down, and above
    // the image's blocks 0 to U - 1, whose homes its replacements would otherwise be.
    const u32 rba = m_usRBABlkAmount;
    m_usUBABlkAmount = m_image_blocks - (rba <= m_image_blocks ? rba : m_image_blocks);
    if (m_usRBAStartNo >= m_dev_blocks || rba > m_image_blocks ||
        (rba != 0 && (rba > m_usRBAStartNo + 1 || m_usRBAStartNo + 1 - rba < m_usUBABlkAmount))) {
        char text[128];
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, site,
                              bbm::InvalidSettingText(text, sizeof text, m_spec_func_RBA_start));
        return;
    }
    CheckUserDataSize(*this);
}

void BBMgrImiRBA::BlockNumTranslate(u32 logical, u32* phys) {
    Translate(*this, logical, kNoSpecials, m_no_block, phys, {kFile, __LINE__});
}

u32 BBMgrImiRBA::NumBlocksProgGet() { return m_refusal.Refused() ? 0 : m_usUBABlkAmount; }

u32 BBMgrImiRBA::NumBlocksReadGet() { return m_refusal.Refused() ? 0 : m_usUBABlkAmount; }

u32 BBMgrImiRBA::NumWordsProgPerPageGet(u32 block, u32 page) {
    if (m_spare_area_type == 0 && block < m_usUBABlkAmount) return m_page_size;
    return m_page_size + m_spare_size;
}

u32 BBMgrImiRBA::NumWordsReadPerPageGet(u32 block, u32 page) {
    return m_page_size + (m_spare_area_type ? m_spare_size : 0);
}

int BBMgrImiRBA::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                             ImagePageInfo& info) {
    if (m_refusal.Refused() || block != 0 || page != m_pages_per_block - 1)
        return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    // A socket without its table this scan gets none: the page stays erased.
    m_bmp_buf_p.DeliverPerSocket(mode, bufs, m_table_built);
    return 0;
}

bool BBMgrImiRBA::BadBlocksReadNotify() {
    return bbm::NotifyReplacements(*this, m_refusal, &BBMgrImiRBA::BMPBufferGenerate);
}

void BBMgrImiRBA::NewImageDataNotify() {}

bool BBMgrImiRBA::BMPBufferGenerate() {
    bbm::SocketFailures fail(m_flashapi_p);
    const u32 rba = m_usRBABlkAmount;
    const u32 limit = m_max_bad_blocks < rba ? m_max_bad_blocks : rba;
    const bbm::ListPageFormat format = TableFormat(m_page_buf_size);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u8 bit = static_cast<u8>(1u << s);
        m_no_block = static_cast<u8>(m_no_block | bit);
        m_table_built = static_cast<u8>(m_table_built & ~bit);
        if (m_bad_blk_refused & bit) continue;
        // 1, 2. The replacements from the top block down, never below the RBA; a list longer
        // than the RBA, or an RBA its own bad blocks left short, fails the socket, and no
        // table is built from such a list.
        bbm::ReserveArea reserve(bbm::GoodBlockWalk::Of(*this, s), m_usRBAStartNo + 1 - rba,
                                 m_usRBAStartNo + 1);
        bool build = bbm::ReplaceFromReserve(*this, s, reserve, kAllDown, limit, fail);
        m_no_block = static_cast<u8>(m_no_block & ~bit);
        // 3. An RBA larger than the table fails every socket; a list longer than the table
        // holds gets no table.
        if (rba > kTableEntries) fail.Fail(s, "RBA blocks amount is too big\n");
        if (bbm::GoodBlockWalk::Of(*this, s).Listed() > kTableEntries) build = false;
        if (!build) continue;
        // 4. The table, then the spare image over the last 16 bytes.
        bbm::ByteWriter w = m_bmp_buf_p.Writer(static_cast<u32>(s));
        u8 spare[kSpareImageBytes];
        if (!bbm::RenderListPage(w, format, bbm::ReplacementEntries(*this, s))) continue;
        EccGen_IMI6B(w.data(), spare);
        if (w.Copy(m_page_buf_size - kSpareImageBytes, spare, kSpareImageBytes))
            m_table_built = static_cast<u8>(m_table_built | bit);
    }
    return fail.AnyRefused();
}
