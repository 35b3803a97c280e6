#include "BBMgr_RBA_BMI.h"

#include "EccGen.h"
#include "GoodBlockWalk.h"
#include "ListPage.h"
#include "PartitionBlocks.h"
#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_RBA_BMI.cpp";

// Blocks at the RBA's start that are not replacements: the map block and the two reserved ones.
const u32 kHeldBlocks = 3;
// Main-area words above which the map page carries the P10 spare ECC, and the chunks it covers.
const u32 kSpareEccWords = 512;
const u32 kEccChunks = 4;
const u32 kEccChunkBytes = 512;
const u32 kEccSpareOffset = 8;

// The RBA's first three blocks: generated blocks 0, 1 and 2 (the map block and the two
// reserved ones, which the job never asks for); the reserve from the fourth block.
const bbm::SpecialPlacement kPlacement = {kHeldBlocks, kHeldBlocks, 0, 0, 0};
// Every listed bad block, wherever it lies, takes the lowest free block of the reserve.
const bbm::ReplacementRule kAllUp = {0, 0, bbm::REPLACE_UP, bbm::REPLACE_UP, bbm::REPLACE_UP};

// The P10 map page: FE FD, n + 1 and the {bad block, replacement} pairs, 16-bit little-endian,
// in the main area; 0xFF elsewhere.
bbm::ListPageFormat MapFormat(u32 main_bytes) {
    static const u8 kHeader[] = {0xFE, 0xFD};
    bbm::ListPageFormat f;
    f.fill_page = true;
    f.header = kHeader;
    f.header_len = 2;
    f.count = {2, 2, bbm::ORDER_LE};
    f.count_bias = 1;
    f.entry = {4, 2, bbm::ORDER_LE};
    f.pair_width = 2;
    f.pair_order = bbm::ORDER_LE;
    f.room = main_bytes;
    return f;
}

}  // namespace

BB_SCHEME_REGISTRY_ROW("P10 RBA style", 0x43, kFile, BBMgr_RBA_BMI::Construct)

BadBlockMgr* BBMgr_RBA_BMI::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_RBA_BMI>(params);
}

BBMgr_RBA_BMI::~BBMgr_RBA_BMI() {
    plat::DebugPrintf("BBMgr_RBA_BMI: dtor\n");
    m_bmp_buf_p.Release();
    m_blank_page_p.Release();
    m_special_mark_p.Release();
}

void BBMgr_RBA_BMI::Initialize() {
    const bbm::ErrorSite site = {kFile, __LINE__};
    // 1. The framework's limit stays.
    BadBlockMgr::Initialize();
    for (int s = 0; s < BB_SOCKETS; ++s) m_bad_blk_listed[s] = 0;
    m_no_block = 0xF;
    m_map_built = 0;

    // 2. One map page buffer per socket and the blank page, once per object.
    m_page_buf_size = m_dev_word_size * (m_page_size + m_spare_size);
    bbm::TakeMapBuffers(
        *this, {"P10", 1, bbm::kNoSpareEcc, &bbm::kOneCopyPages, &m_bmp_buf_p, &m_blank_page_p},
        m_refusal, {kFile, __LINE__});

    // 3. The areas with their lines, the checks and U. An RBA without room for its three
    // blocks would make the reserve's size wrap.
    if (bbm::ReadSetting(*this, m_spec_func_RBA_size, &m_usRBABlkAmount, bbm::SETTING_REQUIRED,
                         m_refusal, site) &&
        m_usRBABlkAmount < kHeldBlocks) {
        char text[128];
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, site,
                              bbm::InvalidSettingText(text, sizeof text, m_spec_func_RBA_size));
    }
    ReadRbaStart(*this, bbm::SETTING_REQUIRED, m_refusal, site);
    ReadUbaStart(*this, bbm::SETTING_REQUIRED, m_refusal, site);
    if (!RunChecks(*this, bbm::kRbaChecks, 0, m_refusal, site) || m_refusal.Refused()) return;

    // 4. The map block into the program selection; no commit follows.
    bbm::SelectGeneratedBlocks(m_flashapi_p, m_usUBABlkAmount, 1, {true, false, false});

    // 6. The record, once per object: without host memory none (the factory-mark test
    // applies); a bus that is neither 8 nor 16 bits wide refuses the scheme.
    if (!m_special_mark_p.Allocated()) {
        plat::DebugPrintf("m_dev_word_size == %d\n", static_cast<int>(m_dev_word_size));
        bbm::InitFixedMarkRecord(m_special_mark_p, m_refusal, m_flashapi_p,
                                 bbm::kPartitionMarkRecord, m_dev_word_size, {kFile, __LINE__});
    }
    if (m_refusal.Refused()) return;
    // 5, 7.
    CheckUserDataSize(*this);
}

void BBMgr_RBA_BMI::BlockNumTranslate(u32 logical, u32* phys) {
    Translate(*this, logical, m_map_blk, m_no_block, phys, {kFile, __LINE__});
}

u32 BBMgr_RBA_BMI::NumBlocksProgGet() { return m_refusal.Refused() ? 0 : m_usUBABlkAmount + 1; }

u32 BBMgr_RBA_BMI::NumBlocksReadGet() { return m_refusal.Refused() ? 0 : m_usUBABlkAmount; }

u32 BBMgr_RBA_BMI::NumWordsProgPerPageGet(u32 block, u32 page) {
    return ProgWordsPerPage(*this, block);
}

u32 BBMgr_RBA_BMI::NumWordsReadPerPageGet(u32 block, u32 page) { return ReadWordsPerPage(*this); }

int BBMgr_RBA_BMI::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                               ImagePageInfo& info) {
    if (m_refusal.Refused() || block < m_usUBABlkAmount)
        return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    const bbm::PageServeSources src = {{&m_bmp_buf_p}, m_blank_page_p.Buffer(0), m_map_built,
                                       nullptr};
    return bbm::ServePage(*this, bbm::kOneCopyPages, block - m_usUBABlkAmount, block, page, src,
                          mode, bufs, info, {kFile, __LINE__});
}

bool BBMgr_RBA_BMI::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    // A socket whose failure by the framework's checks the host refused gets no block; the
    // others are laid out all the same.
    const bool refused = BadBlockMgr::BadBlocksReadNotify();
    const bool mine = BMPBufferGenerate();
    return refused || mine;
}

void BBMgr_RBA_BMI::NewImageDataNotify() {}

bool BBMgr_RBA_BMI::HasSpecialBBmark() { return !m_refusal.Refused() && m_special_mark_p.Has(); }

u16* BBMgr_RBA_BMI::GetSpecialBBmark() {
    return HasSpecialBBmark() ? m_special_mark_p.Codes() : nullptr;
}

void BBMgr_RBA_BMI::Make3ByteECC(const u8* data, u8* out) { EccGen_S(data, out); }

void BBMgr_RBA_BMI::SetSpareAreaValues(u8* page) const {
    bbm::ByteWriter w(page, m_page_sz_bytes);
    const u32 main = m_mainarea_sz_bytes;
    w.Fill(main, m_spare_sz_bytes, 0xFF);
    for (u32 k = 0; k < kEccChunks; ++k) {
        const u32 at = main + kEccSpareOffset + 3 * k;
        // Only chunks of the main area, and only into the spare area the device has.
        if ((k + 1) * kEccChunkBytes > main || at + 3 > m_page_sz_bytes) break;
        u8 ecc[3];
        Make3ByteECC(page + k * kEccChunkBytes, ecc);
        w.Copy(at, ecc, 3);
    }
}

bool BBMgr_RBA_BMI::BMPBufferGenerate() {
    bbm::SocketFailures fail(m_flashapi_p);
    const bbm::ListPageFormat format = MapFormat(m_mainarea_sz_bytes);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u8 bit = static_cast<u8>(1u << s);
        m_no_block = static_cast<u8>(m_no_block | bit);
        m_map_built = static_cast<u8>(m_map_built & ~bit);
        m_map_blk.SetCount(kPlacement.fixed);
        m_map_blk.ClearSocket(s);
        if (m_bad_blk_refused & bit) continue;

        const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
        const u32 n = list.Listed();
        // 2. The map block or a reserved block bad: failed once per such block (data 0); the
        // page is still built.
        for (u32 k = 0; k < kHeldBlocks; ++k)
            if (list.IsListed(m_usRBAStartNo + k))
                fail.FailDut(s, "blocks for map table or OS are bad on DUT%d", 0);
        // 3, 4. Every listed block's replacement from RBA start + 3 upward, never past the RBA.
        bool build = ReplaceFromReserve(*this, s, kPlacement, kAllUp, m_map_blk, fail);
        m_no_block = static_cast<u8>(m_no_block & ~bit);
        // 5. A list the main area cannot hold fails the socket before anything is written.
        bbm::ByteWriter w = m_bmp_buf_p.Writer(static_cast<u32>(s));
        const bbm::ReplacementEntries entries(*this, s);
        if (!bbm::ListPageLayoutOf(w.size(), format, entries).fits) {
            fail.Failf(s, bbm::kTextRbaMapTooSmall, static_cast<int>(n),
                       static_cast<int>(bbm::DutNum(s)));
            build = false;
        }
        if (!build) continue;
        // 6. The header, the count n + 1, the entries; the spare ECC on large pages.
        if (!bbm::RenderListPage(w, format, entries)) continue;
        if (m_page_size > kSpareEccWords) SetSpareAreaValues(w.data());
        m_map_built = static_cast<u8>(m_map_built | bit);
    }
    return fail.AnyRefused();
}
