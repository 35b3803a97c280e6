#include "BBMgr_Spare_Pool.h"

#include <cstdio>

#include "GoodBlockWalk.h"
#include "ReserveArea.h"
#include "SocketFailures.h"
#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_Spare_Pool.cpp";

// The page that carries the mark, and the spare bytes the mark takes.
const u32 kMarkPage = 2;
const u32 kMarkBytes = 4;

// Page 2 of a user block: the image page copied for each marked socket, then its mark.
const bbm::PageServeRow kMarkRows[] = {
    {0, kMarkPage, kMarkPage, bbm::PAGE_IMAGE_PATCHED, 0, 0, bbm::kNoSpareEcc},
};
const bbm::PageServeTable kMarkPages = {kMarkRows, 1};

// Every listed bad block, wherever it lies, takes the lowest free block of the pool.
const bbm::ReplacementRule kAllUp = {0, 0, bbm::REPLACE_UP, bbm::REPLACE_UP, bbm::REPLACE_UP};
// No generated blocks.
const bbm::SpecialBlocks kNoSpecials;

}  // namespace

BB_SCHEME_REGISTRY_ROW("Spare Pool Scheme", 0x44, kFile, BBMgr_Spare_Pool::Construct)

BadBlockMgr* BBMgr_Spare_Pool::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Spare_Pool>(params);
}

BBMgr_Spare_Pool::~BBMgr_Spare_Pool() {
    plat::DebugPrintf("BBMgr_Spare_Pool: dtor\n");
    m_page_copy_p.Release();
}

void BBMgr_Spare_Pool::Initialize() {
    const bbm::ErrorSite site = {kFile, __LINE__};
    // 1. The limit, the pool size, before the lists are sized from it; a missing setting
    // refuses the scheme, its error raised once the lists exist.
    InitializeWithReserve(*this, bbm::SETTING_REQUIRED, 0, m_refusal, site);
    m_no_block = 0xF;

    // 2. P and the four page copies, once per object, on a device whose blocks have page 2 and
    // whose spare area has the mark's four bytes.
    m_page_buf_size = m_dev_word_size * (m_page_size + m_spare_size);
    char why[96];
    if (!bbm::PageServeFits(kMarkPages, *this, why, sizeof why)) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, why);
    } else if (m_spare_sz_bytes < kMarkBytes) {
        std::snprintf(why, sizeof why, "Replaced-block mark needs %u spare bytes, device has %u",
                      static_cast<unsigned>(kMarkBytes), static_cast<unsigned>(m_spare_sz_bytes));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, why);
    } else if (!m_page_copy_p.Ready() && !m_page_copy_p.AllocateFromHeap(m_page_buf_size)) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextNoMemory);
    }

    // 3. The areas, with their lines.
    ReadRbaStart(*this, bbm::SETTING_REQUIRED, m_refusal, site);
    ReadUbaStart(*this, bbm::SETTING_REQUIRED, m_refusal, site);
    // 4. The checks, each raising in turn, then U; after any refusal the scheme stops here.
    if (!RunChecks(*this, bbm::kRbaChecks, 0, m_refusal, site) || m_refusal.Refused()) return;
    // 5.
    CheckUserDataSize(*this);
}

void BBMgr_Spare_Pool::BlockNumTranslate(u32 logical, u32* phys) {
    BlockNumTranslate(logical, phys, 0);
}

void BBMgr_Spare_Pool::BlockNumTranslate(u32 logical, u32* phys, u32 start) {
    Translate(*this, logical, kNoSpecials, m_no_block, phys, {kFile, __LINE__});
}

u32 BBMgr_Spare_Pool::NumBlocksProgGet() { return m_refusal.Refused() ? 0 : m_usUBABlkAmount; }

u32 BBMgr_Spare_Pool::NumBlocksReadGet() { return m_refusal.Refused() ? 0 : m_usUBABlkAmount; }

u32 BBMgr_Spare_Pool::NumWordsProgPerPageGet(u32 block, u32 page) {
    if (m_spare_area_type == 0 && block < m_usUBABlkAmount) return m_page_size;
    return m_page_size + m_spare_size;
}

u32 BBMgr_Spare_Pool::NumWordsReadPerPageGet(u32 block, u32 page) {
    return m_page_size + (m_spare_area_type ? m_spare_size : 0);
}

int BBMgr_Spare_Pool::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                  ImagePageInfo& info) {
    // 1. The image page, with the framework's checks.
    const int result = BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    if (result != 0 || m_refusal.Refused() || block >= m_usUBABlkAmount || page != kMarkPage)
        return result;
    // 2. The sockets whose block lies at or above the pool's first block get the marked copy;
    // the others keep the image page.
    u32 phys[BB_SOCKETS];
    BlockNumTranslate(block, phys);
    u8 marked = 0;
    for (int s = 0; s < BB_SOCKETS; ++s)
        if (phys[s] != BB_NO_BLOCK && phys[s] >= m_usRBAStartNo)
            marked = static_cast<u8>(marked | (1u << s));
    if (!marked) return 0;
    u8* const image = bufs[0];
    const bbm::PageServeSources src = {{&m_page_copy_p}, nullptr, marked, this};
    const int served = bbm::ServePage(*this, kMarkPages, 0, block, page, src, mode, bufs, info,
                                      {kFile, __LINE__});
    for (int s = 0; s < BB_SOCKETS; ++s)
        if (!(marked & (1u << s))) bufs[s] = image;
    return served;
}

void BBMgr_Spare_Pool::Patch(u32 logical, u32 page, int s, bbm::ByteWriter& w) {
    const u32 at = m_mainarea_sz_bytes;
    const u16 number = static_cast<u16>(logical);
    if (m_flashapi_p->OptionGet(OPT_HW_BYTE_SWAP))
        w.PutBE16(at, number);
    else
        w.PutLE16(at, number);
    w.PutLE16(at + 2, 0);
    const u8* mark = w.data() + at;
    plat::DebugPrintf("A block flag has been written to block %x\n", static_cast<unsigned>(logical));
    plat::DebugPrintf("para: m_page_size=%x  m_dev_word_size=%x BMP_size=%x\n",
                      static_cast<unsigned>(m_page_size), static_cast<unsigned>(m_dev_word_size),
                      static_cast<unsigned>(m_page_buf_size));
    plat::DebugPrintf("Num1=%x   Num2=%x\n", static_cast<unsigned>(mark[0]),
                      static_cast<unsigned>(mark[1]));
}

void BBMgr_Spare_Pool::PageDataGetRead(u32 block, u32 page, u8*& dst, ImagePageInfo& info) {
    BadBlockMgr::PageDataGetRead(block, page, dst, info);
}

bool BBMgr_Spare_Pool::BadBlocksReadNotify() {
    return bbm::NotifyReplacements(*this, m_refusal, &BBMgr_Spare_Pool::BMPBufferGenerate);
}

void BBMgr_Spare_Pool::NewImageDataNotify() {}

bool BBMgr_Spare_Pool::BMPBufferGenerate() {
    bbm::SocketFailures fail(m_flashapi_p);
    const u32 limit = m_max_bad_blocks < m_usRBABlkAmount ? m_max_bad_blocks : m_usRBABlkAmount;
    // 1, 2. The replacements from the pool's first block up, never past its end (where the
    // homes of user blocks may lie); a list longer than the pool, or a pool its own bad blocks
    // left short, fails the socket.
    bbm::ReplaceEverySocket(*this, m_usRBAStartNo, m_usRBAStartNo + m_usRBABlkAmount, kAllUp, limit,
                            m_no_block, fail);
    return fail.AnyRefused();
}
