#include "BBMgr_TIAC_Skip.h"

#include <cstdint>

#include "ImageProbe.h"
#include "ListPage.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_TIAC_Skip.cpp";
// The list's two pages of block 0.
const u32 kFirstPage = 9;
const u32 kLastPage = 10;
// Option of the host's hardware byte swap.
const int kOptionByteSwap = 8;
const u32 kEntryBytes = 4;
}  // namespace

const bbm::TableSkipFormat kTiacSkip = {kFile, 313};

BB_SCHEME_REGISTRY_ROW("TIAC Skip", 0x2e, kFile, BBMgr_TIAC_Skip::Construct)

BadBlockMgr* BBMgr_TIAC_Skip::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_TIAC_Skip>(params);
}

BBMgr_TIAC_Skip::~BBMgr_TIAC_Skip() { plat::DebugPrintf("BBMgr_TIAC_Skip: dtor\n"); }

// The framework's lists first (as in every scheme of this kind: a refused scheme fails the
// sockets through them).
void BBMgr_TIAC_Skip::Initialize() {
    BadBlockMgr::Initialize();
    m_image_blk_count = ImageBlocksOf(bbm::HostImageSize(m_flashapi_p));
    if (NeedsPage(kLastPage, __LINE__)) TakeBuffers(m_list, 2 * m_page_sz_bytes, __LINE__);
}

// S main bytes fill P = ceil(S / m_page_size) pages; with their spare areas that is
// S2 = S + P x m_spare_size bytes, ceil(S2 / block bytes) blocks.
u32 BBMgr_TIAC_Skip::ImageBlocksOf(u32 bytes) const {
    if (m_page_size == 0 || m_page_sz_bytes == 0 || m_pages_per_block == 0) return 0;
    const std::uint64_t s = bytes;
    const std::uint64_t pages = (s + m_page_size - 1) / m_page_size;
    const std::uint64_t s2 = s + pages * m_spare_size;
    const std::uint64_t block = static_cast<std::uint64_t>(m_page_sz_bytes) * m_pages_per_block;
    const std::uint64_t blocks = (s2 + block - 1) / block;
    return blocks > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(blocks);
}

u32 BBMgr_TIAC_Skip::NumBlocksProgGet() {
    if (m_refusal.Refused()) return 0;
    const u32 n = bbm::SkipReserveCount(*this);
    return m_image_blk_count != 0 && m_image_blk_count < n ? m_image_blk_count : n;
}

bool BBMgr_TIAC_Skip::BadBlocksReadNotify() {
    return ChecksThenBuild([this] {
        ListBuild();
        return false;
    });
}

// A listed block is entered only when it lies below L + the socket's listed count (L the
// blocks programmed), the first 2M of them. Each entry is written byte by byte in the byte
// order the option selects.
void BBMgr_TIAC_Skip::ListBuild() {
    if (!m_list.Ready()) return;
    const u32 l = NumBlocksProgGet();
    const u32 perPage = m_page_size / kEntryBytes;
    bbm::ListPageFormat f;
    f.fill_page = true;
    const bbm::ByteOrder order =
        m_flashapi_p->OptionGet(kOptionByteSwap) ? bbm::ORDER_BE : bbm::ORDER_LE;
    f.entry = {0, static_cast<u8>(kEntryBytes), order};
    f.cap = perPage;
    f.room = m_mainarea_sz_bytes;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const std::uint64_t below = static_cast<std::uint64_t>(l) + m_bad_blk_listed[s];
        const bbm::BadBlockEntries entries(
            *this, s, below > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(below));
        u8* buf = m_list.Buffer(static_cast<u32>(s));
        for (u32 p = 0; p < 2; ++p) {
            bbm::ByteWriter w(buf + p * m_page_sz_bytes, m_page_sz_bytes);
            bbm::RenderListPage(w, f, entries, p * perPage);
        }
        m_filled[s] = entries.Count() < 2 * perPage ? entries.Count() : 2 * perPage;
    }
}

void BBMgr_TIAC_Skip::SwapBadBlockTable() {
    const u32 perPage = m_page_size / kEntryBytes;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        u8* buf = m_list.Buffer(static_cast<u32>(s));
        if (!buf) continue;
        const u32 first = m_filled[s] < perPage ? m_filled[s] : perPage;
        const u32 second = m_filled[s] - first;
        if (first) BBMgr_SwapEndian(buf, first * kEntryBytes, nullptr, 32);
        if (second) BBMgr_SwapEndian(buf + m_page_sz_bytes, second * kEntryBytes, nullptr, 32);
    }
}

int BBMgr_TIAC_Skip::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                 ImagePageInfo& info) {
    if (block != 0 || page < kFirstPage || page > kLastPage)
        return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    mode = DATA_MODE_SET;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        u8* buf = m_list.Buffer(static_cast<u32>(s));
        bufs[s] = buf ? buf + (page - kFirstPage) * m_page_sz_bytes : nullptr;
    }
    return m_list.Ready() ? 0 : 1;
}
