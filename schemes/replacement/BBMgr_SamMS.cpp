#include "BBMgr_SamMS.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "ByteWriter.h"
#include "EccGen.h"
#include "GoodBlockWalk.h"
#include "ListPage.h"
#include "PageServe.h"
#include "ReserveArea.h"
#include "SchemeErrors.h"
#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_SamMS.cpp";
const char* const kTextExceeds = "Number of bad blocks exceeds maximum on dut%d";

// Spare byte of the ECC of each full table page, and the bytes it covers from the page's start.
const u32 kEccSpareByte = 8;
const u32 kEccCovered = 512;
const u32 kEccBytes = 3;

// Block 0: every image block, shifted by a page; block 1: the table block.
const bbm::PageServeRow kRows[] = {
    {0, 0, bbm::PAGE_LAST, bbm::PAGE_IMAGE_NEXT, 0, 0, bbm::kNoSpareEcc},
    {1, 0, 0, bbm::PAGE_SHARED, 1, 0, bbm::kNoSpareEcc},
    {1, 1, bbm::PAGE_LAST, bbm::PAGE_SOCKET_PAGES, 0, 0, bbm::kNoSpareEcc},
};
const bbm::PageServeTable kPages = {kRows, sizeof kRows / sizeof kRows[0]};
const u32 kImageRows = 0;
const u32 kTableRows = 1;

// The BBFI entries of a socket: FF FF for a block its list does not hold, the replacement
// word of a listed one.
class BbfiEntries final : public bbm::ListEntries {
public:
    BbfiEntries(const bbm::GoodBlockWalk& list, u32 blocks) : list_(list), blocks_(blocks) {}
    u32 Count() const override { return blocks_; }
    u32 At(u32 i) const override {
        u32 r = 0xFFFFu;
        list_.Replacement(i, &r);
        return r & 0xFFFFu;
    }

private:
    const bbm::GoodBlockWalk& list_;
    u32 blocks_;
};

}  // namespace

BB_SCHEME_REGISTRY_ROW("Samsung Windows CE style", 0x10, kFile, BBMgr_SamMS::Construct)

BadBlockMgr* BBMgr_SamMS::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_SamMS>(params);
}

BBMgr_SamMS::BBMgr_SamMS(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                         u32 max_bad_blocks, u32 page_size, u32 spare_size,
                         FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                         u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                         u32 max_avail_bytes, u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size, spare_size,
                  flashapi_p, data_width, die_avail_start, die_image_start, die_avail_end,
                  die_image_end, max_avail_bytes, bb_mark_offset) {
    m_max_bad_blocks = max_bad_blocks;
    m_spare_bytes = m_spare_size * m_dev_word_size;
}

BBMgr_SamMS::~BBMgr_SamMS() {
    plat::DebugPrintf("BBMgr_SamMS: dtor\n");
    m_bbfi_p.Release();
    m_first_page_p.Release();
    m_next_page_p.Release();
    m_spare_copy_p.Release();
}

u32 BBMgr_SamMS::BbfiPages() const {
    const std::uint64_t slots = static_cast<std::uint64_t>(m_dev_blocks) + 1;
    return m_page_size ? static_cast<u32>((slots + m_page_size - 1) / m_page_size) : 0xFFFFFFFFu;
}

void BBMgr_SamMS::Initialize() {
    // The lists first, so that a refusal still has them to fail the sockets by.
    BadBlockMgr::Initialize();
    m_built = 0;
    m_carry_held = false;
    char text[96];
    // The layout counts 16-bit slots and spare words: on an 8-bit bus a table page would span
    // two device pages and its spare copy and ECC would land in main areas.
    if (m_data_width != 16) {
        std::snprintf(text, sizeof text, "BBFI table needs a 16-bit bus, device has %u bits",
                      static_cast<unsigned>(m_data_width));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, text);
        return;
    }
    // make_ecc_512 covers the first 512 bytes of a table page, its three bytes go to spare
    // bytes 8 to 10.
    if (m_mainarea_sz_bytes < kEccCovered || m_spare_sz_bytes < kEccSpareByte + kEccBytes) {
        std::snprintf(text, sizeof text, "BBFI table pages need 512 + 11 bytes, device has %u + %u",
                      static_cast<unsigned>(m_mainarea_sz_bytes),
                      static_cast<unsigned>(m_spare_sz_bytes));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, text);
        return;
    }
    const u32 pages = BbfiPages();
    if (m_pages_per_block < 2 || pages > m_pages_per_block - 1) {
        std::snprintf(text, sizeof text, "BBFI table needs %u pages after page 0, device has %u",
                      static_cast<unsigned>(pages),
                      static_cast<unsigned>(m_pages_per_block ? m_pages_per_block - 1 : 0));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, text);
        return;
    }
    // The table block's logical number N - M - 1 needs a device above the reserve.
    const u32 needed = m_max_bad_blocks < 0xFFFFFFFEu ? m_max_bad_blocks + 2 : 0xFFFFFFFFu;
    if (!bbm::RequireDeviceBlocks(m_refusal, m_flashapi_p, "Replacement reserve", needed,
                                  m_dev_blocks, {kFile, __LINE__}))
        return;
    // 1, 3. Every buffer from the host; a refused one refuses the scheme.
    const u32 p = m_page_sz_bytes;
    m_bbfi_size = p * (m_pages_per_block - 1);
    if ((!m_first_page_p.Ready() && !m_first_page_p.Allocate(m_flashapi_p, p, 1)) ||
        (!m_next_page_p.Ready() && !m_next_page_p.Allocate(m_flashapi_p, p, 1)) ||
        (!m_spare_copy_p.Ready() && !m_spare_copy_p.Allocate(m_flashapi_p, m_spare_bytes, 1)) ||
        (!m_bbfi_p.Ready() && !m_bbfi_p.Allocate(m_flashapi_p, m_bbfi_size))) {
        m_bbfi_p.Release();
        m_first_page_p.Release();
        m_next_page_p.Release();
        m_spare_copy_p.Release();
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextNoMemory);
        return;
    }
    // 2. The image's first page; what the host does not deliver stays 0xFF.
    u8* first = m_first_page_p.Buffer(0);
    m_first_page_p.Fill(0, 0xFF);
    u8* dest = first;
    m_flashapi_p->ImageRead(0, &dest, p);
    std::memcpy(m_spare_copy_p.Buffer(0), first + m_mainarea_sz_bytes, m_spare_bytes);
}

u32 BBMgr_SamMS::NumBlocksProgGet() { return m_refusal.Refused() ? 0 : bbm::SkipReserveCount(*this); }

u32 BBMgr_SamMS::NumBlocksReadGet() { return NumBlocksProgGet(); }

const u8* BBMgr_SamMS::GetPointerToBlockInBBFI(const u8* bbfi, u32 block) const {
    // Slot block + 1, W slots a table page, each page followed by its S spare words.
    const std::uint64_t w = m_page_size, slot = static_cast<std::uint64_t>(block) + 1;
    if (!bbfi || w == 0) return nullptr;
    const std::uint64_t off = 2 * (slot + (slot / w) * m_spare_size);
    return off + 2 <= m_bbfi_size ? bbfi + off : nullptr;
}

void BBMgr_SamMS::BlockNumTranslate(u32 logical, u32* phys) {
    for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = BB_NO_BLOCK;
    if (logical >= NumBlocksProgGet()) {
        bbm::Raise(m_flashapi_p, ERR_BB_MAPPING, {kFile, __LINE__}, nullptr);
        return;
    }
    const u32 table = m_dev_blocks - m_max_bad_blocks - 1;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (!((m_built >> s) & 1)) continue;
        if (logical == table) {
            phys[s] = m_bbfi_blk[s];
            continue;
        }
        // The entry as the table holds it, low byte first.
        const u8* entry = GetPointerToBlockInBBFI(m_bbfi_p.Buffer(static_cast<u32>(s)), logical);
        u16 v = 0xFFFFu;
        if (entry) bbm::ByteReader(entry, 2).GetLE16(0, &v);
        phys[s] = v == 0xFFFFu ? logical : v;
    }
}

int BBMgr_SamMS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                             ImagePageInfo& info) {
    if (PageOutsideWalk(block, page, mode, bufs, __LINE__, kFile)) return 1;
    // Programming reuses m_next_page_p: a read-back page still held there is given up.
    m_carry_held = false;
    bbm::PageServeSources src = {{&m_bbfi_p, &m_first_page_p}, nullptr, m_built, nullptr};
    src.fetch = &m_next_page_p;
    const u32 table = m_dev_blocks - m_max_bad_blocks - 1;
    return bbm::ServePage(*this, kPages, block == table ? kTableRows : kImageRows, block, page,
                          src, mode, bufs, info, {kFile, __LINE__});
}

void BBMgr_SamMS::PageDataGetRead(u32 block, u32 page, u8*& dst, ImagePageInfo& info) {
    dst = nullptr;
    const u32 p = m_page_sz_bytes;
    // A page carried from the window before goes to its place once a window holds it.
    if (m_carry_held) {
        if (u8* to = ImagePageInWindow(m_carry_block, 0, info)) {
            std::memcpy(to, m_next_page_p.Buffer(0), p);
            m_carry_held = false;
        }
    }
    if (block >= NumBlocksReadGet() || page >= m_pages_per_block) {
        bbm::Raise(m_flashapi_p, ERR_BB_MAPPING, {kFile, __LINE__}, nullptr);
        return;
    }
    if (block == m_dev_blocks - m_max_bad_blocks - 1) {
        // Page 0 is the image's first page; the BBFI pages are not image data.
        if (page == 0) dst = ImagePagePtr(0, 0, info);
        return;
    }
    if (page + 1 < m_pages_per_block) {
        dst = ImagePagePtr(block, page + 1, info);
        return;
    }
    // The last page holds page 0 of the next image block: nothing to store past the image.
    const u32 next = block + 1;
    if (next >= m_image_blocks) return;
    if ((dst = ImagePageInWindow(next, 0, info)) != nullptr) return;
    dst = m_next_page_p.Buffer(0);
    m_carry_held = dst != nullptr;
    m_carry_block = next;
}

bool BBMgr_SamMS::ReadBufferOwned(const u8* dst, u32 bytes) const {
    return m_carry_held && dst && dst == m_next_page_p.Buffer(0) && bytes <= m_next_page_p.Bytes();
}

bool BBMgr_SamMS::BuildSocket(int s, bbm::SocketFailures& fail) {
    const u32 n_blocks = m_dev_blocks, m = m_max_bad_blocks, w = m_page_size, p = m_page_sz_bytes;
    const int skt = static_cast<int>(bbm::SktNum(s));
    // 1.
    m_bbfi_p.Fill(static_cast<u32>(s), 0xFF);
    u8* bbfi = m_bbfi_p.Buffer(static_cast<u32>(s));
    if (!bbfi || ((m_bad_blk_refused >> s) & 1)) return false;
    const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
    // 2. The highest unlisted block of N - M - 1 .. N - 1; n counts the listed ones above it.
    u32 t = 0;
    const bool found = list.Backward(n_blocks - 1, 0, n_blocks - m - 1, &t);
    u32 n = found ? n_blocks - 1 - t : m + 1;
    m_bbfi_blk[s] = found ? t : n_blocks - m - 2;
    // 3.
    if (n >= m) {
        fail.Failf(s, kTextExceeds, skt);
        return false;
    }
    // 4. Each listed block in list order takes the next unlisted block down from t - 1 and
    // counts it with the listed candidates passed over; the reserve N - M .. t - 1 bounds the
    // cursor, and running out of it leaves the entry without a replacement.
    bbm::ReserveArea reserve(list, n_blocks - m, t);
    for (u32 j = 0; j < list.Listed(); ++j) {
        BAD_BLK_ENTRY& e = m_bad_blk_list_p[s][j];
        const u32 top = reserve.Top();
        ++n;
        if (reserve.TakeDown(&e.replacement))
            n += top - 1 - e.replacement;
        else
            n += top - reserve.Bottom();
    }
    // The table pages: slot 0 the count, then the entries, W slots a page; after every full
    // page of slots its spare area, the first page's spare bytes with the ECC of the page.
    const BbfiEntries entries(list, n_blocks);
    const u32 pages = BbfiPages();
    for (u32 k = 0; k < pages; ++k) {
        u8* page = bbfi + k * p;
        bbm::ByteWriter pw(page, p);
        const bbm::MapPageFormat f = {k ? w : w - 1, bbm::ORDER_LE, k ? 0u : 2u, true};
        bbm::RenderMapPage(pw, f, entries, k ? k * w - 1 : 0);
        if (k == 0) pw.PutLE16(0, static_cast<u16>(n));
        if (static_cast<std::uint64_t>(k + 1) * w - 1 > n_blocks) continue;
        pw.Copy(m_mainarea_sz_bytes, m_spare_copy_p.Buffer(0), m_spare_bytes);
        make_ecc_512(page);
        pw.Copy(m_mainarea_sz_bytes + kEccSpareByte, ecc_gen, kEccBytes);
    }
    // 6.
    m_bbfi_count[s] = n;
    // 5.
    if (n >= m) {
        fail.Failf(s, kTextExceeds, skt);
        return false;
    }
    return true;
}

bool BBMgr_SamMS::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    // 1. A socket whose failure by the framework's checks the host refused gets no block; the
    // others are laid out all the same.
    const bool refused = BadBlockMgr::BadBlocksReadNotify();
    // 2.
    m_carry_held = false;
    m_built = 0;
    bbm::SocketFailures fail(m_flashapi_p);
    for (int s = 0; s < BB_SOCKETS; ++s)
        if (BuildSocket(s, fail)) m_built = static_cast<u8>(m_built | (1u << s));
    // 3.
    return refused || fail.AnyRefused();
}
