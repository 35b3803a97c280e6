#include "BBMgr_RBA.h"

#include <cstdio>

#include "GoodBlockWalk.h"
#include "ListPage.h"
#include "ReserveArea.h"
#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_RBA.cpp";

// Blocks at the RBA's start that are not replacements: the two map blocks and the block after
// them.
const u32 kHeldBlocks = 3;
// Entries the map page holds in its first 512 bytes.
const u32 kMapEntries = 127;

// The map blocks: generated blocks 0 and 1 on RBA start and RBA start + 1, whatever they are
// (a bad one is replaced like any listed block); the reserve is the rest of the RBA from its
// fourth block.
const bbm::SpecialPlacement kMapPlacement = {2, kHeldBlocks, 0, 0, 0};
// Every listed bad block, wherever it lies, takes the lowest free block of the reserve.
const bbm::ReplacementRule kAllUp = {0, 0, bbm::REPLACE_UP, bbm::REPLACE_UP, bbm::REPLACE_UP};

// The ECC of the map page: the last three bytes of the page.
const bbm::SpareEcc kMapEcc = {bbm::SpareEcc::FROM_END, 3, false};

// The RBA map page: FD FE, the count, {bad block, replacement} pairs, all 16-bit big-endian,
// in the first 512 bytes; 0xFF elsewhere.
bbm::ListPageFormat MapFormat() {
    static const u8 kHeader[] = {0xFD, 0xFE};
    bbm::ListPageFormat f;
    f.fill_page = true;
    f.header = kHeader;
    f.header_len = 2;
    f.count = {2, 2, bbm::ORDER_BE};
    f.entry = {4, 2, bbm::ORDER_BE};
    f.pair_width = 2;
    f.pair_order = bbm::ORDER_BE;
    f.room = 512;
    return f;
}

// The scheme's own form: the UBA read, the family's four checks, two copies of the map page.
const BBMgrRBA::MapForm& RbaForm() {
    static const BBMgrRBA::MapForm form = {kFile, true, &bbm::kRbaChecks, &bbm::kTwoCopyPages,
                                           MapFormat(), kMapEcc};
    return form;
}

}  // namespace

BB_SCHEME_REGISTRY_ROW("Samsung RBA style", 0x2, kFile, BBMgrRBA::Construct)

BadBlockMgr* BBMgrRBA::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgrRBA>(params);
}

BBMgrRBA::~BBMgrRBA() {
    plat::DebugPrintf("BBMgrRBA: dtor\n");
    m_bmp_buf_p.Release();
    m_blank_page_p.Release();
}

void BBMgrRBA::Initialize() { InitializeMaps(RbaForm()); }

void BBMgrRBA::InitializeMaps(const MapForm& form) {
    const bbm::ErrorSite site = {form.file, __LINE__};
    // 1, 2. The limit before the lists are sized from it: an RBA without room for its three
    // held blocks, or without the setting, refuses the scheme (the limit then stays as
    // constructed), and its error follows as soon as the lists exist.
    InitializeWithReserve(*this, bbm::SETTING_REQUIRED, kHeldBlocks, m_refusal, site);
    m_no_block = 0xF;
    m_map_built = 0;

    // 3. The buffers, once per object, when the map page and its ECC fit the page.
    m_page_buf_size = m_dev_word_size * (m_page_size + m_spare_size);
    char why[96];
    if (!bbm::SpareEccFits(form.ecc, m_page_buf_size, m_mainarea_sz_bytes)) {
        std::snprintf(why, sizeof why, "RBA map page and its ECC do not fit a page of %u bytes",
                      static_cast<unsigned>(m_page_buf_size));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {form.file, __LINE__}, why);
    } else if (!bbm::PageServeFits(*form.pages, *this, why, sizeof why)) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {form.file, __LINE__}, why);
    } else if ((!m_bmp_buf_p.Ready() && !m_bmp_buf_p.AllocateFromHeap(m_page_buf_size, 8)) ||
               (!m_blank_page_p.Ready() && !m_blank_page_p.AllocateFromHeap(m_page_buf_size, 1))) {
        m_bmp_buf_p.Release();
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {form.file, __LINE__}, bbm::kTextNoMemory);
    }

    // 4, 5. The areas, with their lines.
    ReadRbaStart(*this, bbm::SETTING_REQUIRED, m_refusal, site);
    if (form.read_uba)
        ReadUbaStart(*this, bbm::SETTING_REQUIRED, m_refusal, site);
    else
        m_usUBAStartNo = 0;
    // 6, 7. The checks, each raising in turn, then U; after any refusal the scheme stops here.
    // Without a UBA setting, a U that would wrap (an image smaller than the RBA above block 0)
    // is the RBA size's fault.
    if (!bbm::RunCheckSeries(*this, *form.checks, Values(*this), m_refusal, site) ||
        m_refusal.Refused())
        return;
    if (!UserBlockCount(m_image_blocks, &m_usUBABlkAmount)) {
        char text[128];
        bbm::InvalidSettingText(text, sizeof text,
                                form.read_uba ? m_spec_func_UBA_start : m_spec_func_RBA_size);
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, site, text);
        return;
    }
    // 8.
    CheckUserDataSize(*this);
}

void BBMgrRBA::BlockNumTranslate(u32 logical, u32* phys) {
    Translate(*this, logical, m_map_blk, m_no_block, phys, {kFile, __LINE__});
}

u32 BBMgrRBA::NumBlocksProgGet() { return m_refusal.Refused() ? 0 : m_usUBABlkAmount + 2; }

u32 BBMgrRBA::NumBlocksReadGet() { return m_refusal.Refused() ? 0 : m_usUBABlkAmount; }

u32 BBMgrRBA::NumWordsProgPerPageGet(u32 block, u32 page) {
    if (m_spare_area_type == 0 && block < m_usUBABlkAmount) return m_page_size;
    return m_page_size + m_spare_size;
}

u32 BBMgrRBA::NumWordsReadPerPageGet(u32 block, u32 page) {
    return m_page_size + (m_spare_area_type ? m_spare_size : 0);
}

bbm::PageServeSources BBMgrRBA::MapSources() const {
    return {{&m_bmp_buf_p}, m_blank_page_p.Buffer(0), m_map_built, nullptr};
}

int BBMgrRBA::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                          ImagePageInfo& info) {
    if (m_refusal.Refused() || block < m_usUBABlkAmount)
        return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    return bbm::ServeTwoCopies(*this, block - m_usUBABlkAmount, block, page, MapSources(), mode,
                               bufs, info, {kFile, __LINE__});
}

bool BBMgrRBA::BadBlocksReadNotify() {
    return bbm::NotifyReplacements(*this, m_refusal, &BBMgrRBA::BMPBufferGenerate);
}

void BBMgrRBA::NewImageDataNotify() {}

bool BBMgrRBA::PlaceSocket(int s, bbm::SocketFailures& fail) {
    const u8 bit = static_cast<u8>(1u << s);
    m_no_block = static_cast<u8>(m_no_block | bit);
    m_map_built = static_cast<u8>(m_map_built & ~bit);
    m_map_blk.SetCount(kMapPlacement.fixed);
    m_map_blk.ClearSocket(s);
    if (m_bad_blk_refused & bit) return false;

    const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
    const u32 n = list.Listed();
    const int dut = static_cast<int>(bbm::DutNum(s));
    // 1. Both map blocks bad: the target finds no map (data 0); the pages are still built.
    if (list.IsListed(m_usRBAStartNo) && list.IsListed(m_usRBAStartNo + 1)) {
        char text[64];
        std::snprintf(text, sizeof text, "Both blocks for map table are bad on DUT%d", dut);
        fail.Fail(s, text, 0, 0);
    }
    // 2. The map blocks, then every listed block's replacement, never past the RBA.
    bbm::ReserveArea reserve;
    PlaceSpecials(*this, s, kMapPlacement, m_map_blk, &reserve);
    // 3. A reserve that ran out (its own bad blocks count too) fails the socket; the blocks
    // left without a replacement get no block, and no map is built from such a list.
    const u32 room = m_usRBABlkAmount - kHeldBlocks;
    bool build = bbm::ReplaceFromReserve(*this, s, reserve, kAllUp,
                                         m_max_bad_blocks < room ? m_max_bad_blocks : room, fail);
    m_no_block = static_cast<u8>(m_no_block & ~bit);
    // 4. More entries than the page holds: failed, and the page is not built.
    if (n > kMapEntries) {
        fail.Failf(s, "Map table is too small for %d blocks on DUT%d \n", static_cast<int>(n),
                   dut);
        build = false;
    }
    return build;
}

bool BBMgrRBA::BMPBufferGenerate() { return GenerateMaps(RbaForm()); }

bool BBMgrRBA::GenerateMaps(const MapForm& form) {
    bbm::SocketFailures fail(m_flashapi_p);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (!PlaceSocket(s, fail)) continue;
        // 5. Both copies: header, entries, 0xFF, then the ECC.
        bool built = true;
        for (u32 c = 0; c < 2; ++c) {
            bbm::ByteWriter w = m_bmp_buf_p.Writer(4 * c + static_cast<u32>(s));
            built = built && bbm::RenderListPage(w, form.page, bbm::ReplacementEntries(*this, s)) &&
                    bbm::PutSpareEcc(w, m_mainarea_sz_bytes, form.ecc);
        }
        if (built) m_map_built = static_cast<u8>(m_map_built | (1u << s));
    }
    return fail.AnyRefused();
}
