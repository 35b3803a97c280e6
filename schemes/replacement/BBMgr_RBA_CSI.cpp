#include "BBMgr_RBA_CSI.h"

#include "GoodBlockWalk.h"
#include "PageServe.h"
#include "ReserveArea.h"
#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_RBA_CSI.cpp";

// Bad blocks a socket may have, whatever the RBA's size.
const u32 kMaxBadBlocks = 35;

// The image page whose spare area carries a fresh ECC.
const u32 kEccBlock = 48;
const bbm::PageServeRow kEccRows[] = {
    {0, 0, 0, bbm::PAGE_IMAGE_PATCHED, 0, 0, {bbm::SpareEcc::FROM_SPARE, 6, true}},
};
const bbm::PageServeTable kEccPage = {kEccRows, 1};

// Every listed bad block takes the lowest free good block of the RBA.
const bbm::ReplacementRule kAllUp = {0, 0, bbm::REPLACE_UP, bbm::REPLACE_UP, bbm::REPLACE_UP};

}  // namespace

BB_SCHEME_REGISTRY_ROW("CSI RBA No Map style", 0x3d, kFile, BBMgrRBA_No_Map_CSI::Construct)

BadBlockMgr* BBMgrRBA_No_Map_CSI::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgrRBA_No_Map_CSI>(params);
}

BBMgrRBA_No_Map_CSI::~BBMgrRBA_No_Map_CSI() {
    plat::DebugPrintf("BBMgrRBA_No_Map_CSI: dtor\n");
    m_page_copy_p.Release();
}

void BBMgrRBA_No_Map_CSI::Initialize() {
    const bbm::ErrorSite site = {kFile, __LINE__};
    // 1. The RBA size (read once, for the checks below; a missing one refuses the scheme, its
    // error raised once the lists exist), the limit, the lists.
    const bool sized = ReadReserveSize(*this, bbm::SETTING_REQUIRED, 0, m_refusal);
    m_max_bad_blocks = kMaxBadBlocks;
    BadBlockMgr::Initialize();
    if (!sized) bbm::Raise(m_flashapi_p, ERR_SETTING, site, m_refusal.Reason());
    m_no_block = 0xF;

    // 2. The page buffers, once per object.
    for (int s = 0; s < BB_SOCKETS; ++s) m_bad_blk_listed[s] = 0;
    const u32 bytes = (m_page_size + (m_spare_area_type == 1 ? m_spare_size : 0)) * m_dev_word_size;
    char why[96];
    if (!bbm::PageServeFits(kEccPage, *this, why, sizeof why)) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, why);
    } else if (!m_page_copy_p.Ready() && !m_page_copy_p.Allocate(m_flashapi_p, bytes, BB_SOCKETS)) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                              "Allocation of FS map Failed.");
    }

    // 3. The areas with their lines, the checks (each raising in turn), then U.
    ReadRbaStart(*this, bbm::SETTING_REQUIRED, m_refusal, site);
    ReadUbaStart(*this, bbm::SETTING_REQUIRED, m_refusal, site);
    if (!RunChecks(*this, bbm::kRbaChecks, 0, m_refusal, site) || m_refusal.Refused()) return;
    // The RBA's blocks are handed out as replacements: one that a programmed logical block
    // also lands on would hold two logical blocks as soon as one of them is bad.
    if (m_usRBABlkAmount != 0 && m_usRBAStartNo < bbm::SkipReserveCount(*this)) {
        char text[128];
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                              bbm::InvalidSettingText(text, sizeof text, m_spec_func_RBA_start));
        return;
    }
    // 4.
    CheckUserDataSize(*this);
}

u32 BBMgrRBA_No_Map_CSI::NumBlocksProgGet() {
    return m_refusal.Refused() ? 0 : bbm::SkipReserveCount(*this);
}

u32 BBMgrRBA_No_Map_CSI::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgrRBA_No_Map_CSI::BMPBufferGenerate() {
    bbm::SocketFailures fail(m_flashapi_p);
    const u32 end = m_usRBAStartNo + m_usRBABlkAmount;  // inside the device: checked
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u8 bit = static_cast<u8>(1u << s);
        m_no_block = static_cast<u8>(m_no_block | bit);
        if (m_bad_blk_refused & bit) continue;
        const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
        const u32 n = list.Listed();
        // 1. The replacements, never past the RBA's end.
        bbm::ReserveArea reserve(list, m_usRBAStartNo, end);
        const u32 short_of = bbm::AssignReplacements(*this, s, reserve, kAllUp);
        for (u32 j = 0; j < n; ++j)
            plat::DebugPrintf("usBlkCnt = %d; usBlkReplace = %d\n", static_cast<int>(j),
                              static_cast<int>(list.Entry(j).replacement));
        m_no_block = static_cast<u8>(m_no_block & ~bit);
        // 2. More bad blocks than the RBA can replace (its own bad blocks count too): the
        // blocks without a replacement get no block.
        if (n > m_max_bad_blocks || n > m_usRBABlkAmount || short_of)
            fail.Failf(s, bbm::kTextReserveTooSmall,
                       static_cast<int>(n), static_cast<int>(bbm::DutNum(s)));
    }
    return fail.AnyRefused();
}

void BBMgrRBA_No_Map_CSI::BlockNumTranslate(u32 logical, u32* phys) {
    for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = BB_NO_BLOCK;
    if (logical >= NumBlocksProgGet()) {
        bbm::Raise(m_flashapi_p, ERR_BB_MAPPING, {kFile, __LINE__}, nullptr);
        return;
    }
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (m_no_block & (1u << s)) continue;
        u32 b = logical;
        if (bbm::GoodBlockWalk::Of(*this, s).Replacement(logical, &b))
            plat::DebugPrintf("skt = %d, blk = %d; usBlkReplace = %d\n", s,
                              static_cast<int>(logical), static_cast<int>(b));
        if (b < m_dev_blocks) phys[s] = b;
    }
}

int BBMgrRBA_No_Map_CSI::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                     ImagePageInfo& info) {
    if (m_refusal.Refused() || block != kEccBlock || page != 0)
        return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    const bbm::PageServeSources src = {{&m_page_copy_p}, nullptr, 0xF, nullptr};
    return bbm::ServePage(*this, kEccPage, 0, block, page, src, mode, bufs, info,
                          {kFile, __LINE__});
}
