#include "BBMgr_RBA.h"

#include <cstdio>

#include "GoodBlockWalk.h"
#include "ListPage.h"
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
    // 1 to 8: the limit (RBA size - 3) and the framework's Initialize, the buffers (two map
    // pages per socket), the settings with their lines, the checks, U and the image size.
    m_no_block = 0xF;
    m_map_built = 0;
    m_page_buf_size = m_dev_word_size * (m_page_size + m_spare_size);
    InitializeAsRba(*this, {kHeldBlocks, form.read_uba, form.checks},
                    {"RBA", 2, form.ecc, form.pages, &m_bmp_buf_p, &m_blank_page_p}, m_refusal,
                    {form.file, __LINE__});
}

void BBMgrRBA::BlockNumTranslate(u32 logical, u32* phys) {
    Translate(*this, logical, m_map_blk, m_no_block, phys, {kFile, __LINE__});
}

u32 BBMgrRBA::NumBlocksProgGet() { return m_refusal.Refused() ? 0 : m_usUBABlkAmount + 2; }

u32 BBMgrRBA::NumBlocksReadGet() { return m_refusal.Refused() ? 0 : m_usUBABlkAmount; }

u32 BBMgrRBA::NumWordsProgPerPageGet(u32 block, u32 page) { return ProgWordsPerPage(*this, block); }

u32 BBMgrRBA::NumWordsReadPerPageGet(u32 block, u32 page) { return ReadWordsPerPage(*this); }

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
    // 2, 3. The map blocks, then every listed block's replacement, never past the RBA. A reserve
    // that ran out (its own bad blocks count too) fails the socket; the blocks left without a
    // replacement get no block, and no map is built from such a list.
    bool build = ReplaceFromReserve(*this, s, kMapPlacement, kAllUp, m_map_blk, fail);
    m_no_block = static_cast<u8>(m_no_block & ~bit);
    // 4. More entries than the page holds: failed, and the page is not built.
    if (n > kMapEntries) {
        fail.Failf(s, bbm::kTextRbaMapTooSmall, static_cast<int>(n), dut);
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
