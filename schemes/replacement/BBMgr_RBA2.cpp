#include "BBMgr_RBA2.h"

#include "GoodBlockWalk.h"
#include "ImageProbe.h"
#include "LM_Phapi.h"
#include "ListPage.h"
#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_RBA2.cpp";

// Blocks at the RBA's start that are not replacements: the map block and the two after it.
const u32 kHeldBlocks = 3;
// The last block of the boot zone; the skip counts listed blocks from the block after it.
const u32 kBootZoneLast = 18;
// Listed bad blocks the map table admits.
const u32 kMapEntries = 127;

// The map block: generated block 0 on RBA start; the reserve from its fourth block.
const bbm::SpecialPlacement kMapPlacement = {1, kHeldBlocks, 0, 0, 0};
// Listed blocks of the boot zone take the lowest free block of the reserve; those above it are
// skipped and take none (a map block above the boot zone that is listed then gets no block).
const bbm::ReplacementRule kBootZoneUp = {kBootZoneLast + 1, kBootZoneLast + 1, bbm::REPLACE_UP,
                                          bbm::REPLACE_NONE, bbm::REPLACE_NONE};

// The map page's ECC: EccGen_S (EccGen3 inverted) of bytes 0 to 511, 8 bytes before the end.
const bbm::SpareEcc kMapEcc = {bbm::SpareEcc::FROM_END, 8, true};

}  // namespace

BB_SCHEME_REGISTRY_ROW("Samsung RBA2 style", 0x26, kFile, BBMgrRBA2::Construct)

BadBlockMgr* BBMgrRBA2::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgrRBA2>(params);
}

BBMgrRBA2::~BBMgrRBA2() {
    plat::DebugPrintf("BBMgrRBA2: dtor\n");
    m_bmp_buf_p.Release();
    m_blank_page_p.Release();
}

void BBMgrRBA2::Initialize() {
    // The RBA scheme's steps with one map page per socket: the limit (RBA size - 3) and the
    // framework's Initialize, the buffers, the settings with their lines, the checks, U and the
    // image size.
    m_no_block = 0xF;
    m_map_built = 0;
    m_page_buf_size = m_dev_word_size * (m_page_size + m_spare_size);
    InitializeAsRba(*this, {kHeldBlocks, true, &bbm::kRbaChecks},
                    {"RBA2", 1, kMapEcc, &bbm::kOneCopyPages, &m_bmp_buf_p, &m_blank_page_p},
                    m_refusal, {kFile, __LINE__});
}

u32 BBMgrRBA2::PlaceUserBlock(int s, u32 block) const {
    if (block >= m_dev_blocks) return BB_NO_BLOCK;
    const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
    if (block <= kBootZoneLast) {
        u32 b = block;
        list.Replacement(block, &b);
        return b < m_dev_blocks ? b : BB_NO_BLOCK;
    }
    u32 b = BB_NO_BLOCK;
    if (!list.Skip(block, kBootZoneLast + 1, m_dev_blocks, &b)) return BB_NO_BLOCK;
    // Moved onto the RBA (the map block first) or past it: that block is not its own.
    if (block < m_usRBAStartNo && b >= m_usRBAStartNo) return BB_NO_BLOCK;
    return b;
}

void BBMgrRBA2::BlockNumTranslate(u32 logical, u32* phys) {
    if (m_refusal.Refused() || logical >= m_usUBABlkAmount) {
        // The map block (listed and above the boot zone: no block), or past it: error 40.
        Translate(*this, logical, m_map_blk, m_no_block, phys, {kFile, __LINE__});
        return;
    }
    const u32 block = UserBlock(logical);
    for (int s = 0; s < BB_SOCKETS; ++s)
        phys[s] = (m_no_block & (1u << s)) ? BB_NO_BLOCK : PlaceUserBlock(s, block);
}

u32 BBMgrRBA2::NumBlocksProgGet() { return m_refusal.Refused() ? 0 : m_usUBABlkAmount + 1; }

u32 BBMgrRBA2::NumBlocksReadGet() { return m_refusal.Refused() ? 0 : m_usUBABlkAmount; }

u32 BBMgrRBA2::NumWordsProgPerPageGet(u32 block, u32 page) {
    return ProgWordsPerPage(*this, block);
}

u32 BBMgrRBA2::NumWordsReadPerPageGet(u32 block, u32 page) { return ReadWordsPerPage(*this); }

int BBMgrRBA2::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                           ImagePageInfo& info) {
    if (m_refusal.Refused() || block < m_usUBABlkAmount)
        return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    // One map block: only block U is one (the format's assertion would admit U + 1, for which
    // there is no buffer).
    if (block != m_usUBABlkAmount) {
        mode = DATA_MODE_GANG;
        for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = nullptr;
        bbm::Raise(m_flashapi_p, ERR_INTERNAL, {kFile, __LINE__},
                   bbm::kTextCopyAssert);
        return 1;
    }
    const bbm::PageServeSources src = {{&m_bmp_buf_p}, m_blank_page_p.Buffer(0), m_map_built,
                                       nullptr};
    return bbm::ServePage(*this, bbm::kOneCopyPages, 0, block, page, src, mode, bufs, info,
                          {kFile, __LINE__});
}

bool BBMgrRBA2::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    // A socket whose failure by the framework's checks the host refused gets no block; the
    // others are laid out all the same.
    const bool refused = BadBlockMgr::BadBlocksReadNotify();
    const bool mine = BMPBufferGenerate();
    return refused || mine;
}

void BBMgrRBA2::NewImageDataNotify() {}

void BBMgrRBA2::FailLostUserBlocks(int s, bbm::SocketFailures& fail) {
    if (!(LM_Phapi::ActiveDUTMaskGet() & (1u << s)) || (fail.Reported() & (1u << s))) return;
    const u32 block_bytes = m_page_sz_bytes * m_pages_per_block;
    u32 first = 0;
    while (first < m_usUBABlkAmount) {
        // The next run of user blocks without a block of their own.
        while (first < m_usUBABlkAmount && PlaceUserBlock(s, UserBlock(first)) != BB_NO_BLOCK) ++first;
        u32 end = first;
        while (end < m_usUBABlkAmount && PlaceUserBlock(s, UserBlock(end)) == BB_NO_BLOCK) ++end;
        u32 in_use = 0;
        if (end > first &&
            bbm::LastImageBlockInUse(m_flashapi_p, first, end, block_bytes, &in_use)) {
            fail.Failf(s, bbm::kTextReserveTooSmall,
                       static_cast<int>(bbm::GoodBlockWalk::Of(*this, s).Listed()),
                       static_cast<int>(bbm::DutNum(s)));
            return;
        }
        first = end;
    }
}

bool BBMgrRBA2::BMPBufferGenerate() {
    bbm::SocketFailures fail(m_flashapi_p);
    // The map page in the GBBM style: the boot zone's pairs, no count.
    const bbm::ListPageFormat format = bbm::GbbmMapPageFormat();
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u8 bit = static_cast<u8>(1u << s);
        m_no_block = static_cast<u8>(m_no_block | bit);
        m_map_built = static_cast<u8>(m_map_built & ~bit);
        m_map_blk.SetCount(kMapPlacement.fixed);
        m_map_blk.ClearSocket(s);
        if (m_bad_blk_refused & bit) continue;

        const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
        const u32 n = list.Listed();
        const int dut = static_cast<int>(bbm::DutNum(s));
        // 1. The map block bad: the target finds no map (data 0).
        if (list.IsListed(m_usRBAStartNo))
            fail.FailDut(s, "Blocks for map table are bad on DUT%d", 0);
        // 2, 3. The boot zone's replacements from RBA start + 3 upward, never past the RBA; the
        // reserve's check counts the listed blocks of both zones.
        bool build = ReplaceFromReserve(*this, s, kMapPlacement, kBootZoneUp, m_map_blk, fail);
        m_no_block = static_cast<u8>(m_no_block & ~bit);
        // 4.
        if (n > kMapEntries) {
            fail.Failf(s, bbm::kTextRbaMapTooSmall, static_cast<int>(n), dut);
            build = false;
        }
        // User blocks the skip pushed onto the RBA or past the device end.
        FailLostUserBlocks(s, fail);
        if (!build) continue;
        // 5. The header, the boot zone's entries, 0xFF, then the ECC.
        bbm::ByteWriter w = m_bmp_buf_p.Writer(static_cast<u32>(s));
        if (bbm::RenderListPage(w, format,
                                bbm::ReplacementEntries(*this, s, 0, kBootZoneLast + 1)) &&
            bbm::PutSpareEcc(w, m_mainarea_sz_bytes, kMapEcc))
            m_map_built = static_cast<u8>(m_map_built | bit);
    }
    return fail.AnyRefused();
}
