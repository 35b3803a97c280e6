#include "BBMgr_Format_Table.h"

#include <cstdio>

#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_Format_Table.cpp";

// The lines of this scheme's errors: the steps of Initialize that raise them,
// and the row for a table page the serving table does not hold.
enum : u16 { kLineLayout = 30, kLineMemory = 42, kLineImage = 48, kLineServe = 70 };

// The two device sizes the format defines.
struct Layout {
    u32 dev_blocks;
    u32 user_blocks;  // U, the reserve's first block
    u32 reserve;      // R
    u32 table_pages;  // pages 0 .. table_pages - 1 of block 0
    u32 pad;          // FF bytes between the states and the checksums
};
const Layout kLayouts[] = {{2048, 1978, 70, 8, 2}, {8192, 7912, 280, 32, 0}};
const u32 kMainBytes = 512;
const u32 kSpareBytes = 16;

const Layout* LayoutOf(u32 blocks) {
    for (const Layout& l : kLayouts)
        if (l.dev_blocks == blocks) return &l;
    return nullptr;
}

// The table pages as per-socket pages of buffer s, by layout.
const bbm::PageServeRow kRows8[] = {{0, 0, 7, bbm::PAGE_SOCKET, 0, 0, bbm::kNoSpareEcc}};
const bbm::PageServeRow kRows32[] = {{0, 0, 31, bbm::PAGE_SOCKET, 0, 0, bbm::kNoSpareEcc}};

enum : u8 { kStateBad = 0, kStateUsed = 1, kStateFree = 2 };

// The part of `n` bytes at `src`, standing at byte `at` of the stream, that
// falls on the page whose main area starts at stream byte `base`.
void PutStreamPart(bbm::ByteWriter& w, u32 base, u32 at, const u8* src, u32 n) {
    const u32 lo = at > base ? at : base;
    const u32 hi = at + n < base + kMainBytes ? at + n : base + kMainBytes;
    if (lo < hi) w.Copy(lo - base, src + (lo - at), hi - lo);
}

}  // namespace

const bbm::FsMapFormat kFormatTableFormat = {
    kFile,       kLineMemory,
    kLineLayout, 0,
    kLineServe,  0,
    0,           bbm::FSMAP_PAIR_LE,
    true,        "UBA_num_blocks = %d, Max user data size = %d bytes",
    true,        "BMPBufferGenerate \n"};

BB_SCHEME_REGISTRY_ROW("Block Map Format", 0x3e, kFile, BBMgr_Format_Table::Construct)

BadBlockMgr* BBMgr_Format_Table::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Format_Table>(params);
}

BBMgr_Format_Table::~BBMgr_Format_Table() {
    plat::DebugPrintf("BBMgr_Format_Table: dtor\n");
    m_wRBAMps.Release();
}

u32 BBMgr_Format_Table::TablePages() const {
    const Layout* l = LayoutOf(m_dev_blocks);
    return l ? l->table_pages : 0;
}

void BBMgr_Format_Table::Initialize() {
    // 1.
    plat::DebugPrintf("Initialize \n");
    BadBlockMgr::Initialize();
    const Layout* l = LayoutOf(m_dev_blocks);
    if (!l || m_mainarea_sz_bytes != kMainBytes || m_page_sz_bytes != kMainBytes + kSpareBytes ||
        m_pages_per_block < l->table_pages) {
        char why[128];
        if (!l)
            std::snprintf(why, sizeof why,
                          "Block map format has no layout for %u blocks (2048 or 8192 only)",
                          static_cast<unsigned>(m_dev_blocks));
        else
            std::snprintf(why, sizeof why,
                          "Block map format needs pages of 512 + 16 bytes, %u per "
                          "block at least",
                          static_cast<unsigned>(l->table_pages));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, kLineLayout}, why);
        return;
    }
    m_rba_blocks = l->reserve;
    m_uba_blocks = l->user_blocks;
    m_usRBAStartNo = m_uba_blocks;
    m_usRBABlkAmount = m_rba_blocks;
    m_map_size = 2 * m_uba_blocks;
    // 2. The remap tables, the state arrays and the table pages, all or none.
    if (!bbm::AllocateFsMapBuffers({{&m_map_buf_p, m_map_size},
                                    {&m_wRBAMps, m_rba_blocks},
                                    {&m_page_buf_p, m_page_sz_bytes}},
                                   m_refusal, m_flashapi_p, {kFile, kLineMemory}))
        return;
    // 3.
    RequireMapBlockGood();
    if (m_image_blocks > m_dev_blocks) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, kLineImage},
                              bbm::kTextImageExceedsDevice);
        return;
    }
    // 4. The image may fill the U blocks below the reserve (the reserve leaves
    // the program selection): a longer one is refused rather than programmed
    // short.
    const std::uint64_t size =
        static_cast<std::uint64_t>(m_page_sz_bytes) * m_uba_blocks * m_pages_per_block;
    const u32 most = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(size);
    bbm::EventLogf(m_flashapi_p, kFormatTableFormat.size_text, static_cast<int>(m_uba_blocks),
                   static_cast<int>(most));
    UserDataSizeCheck(most);
}

void BBMgr_Format_Table::BlockNumTranslate(u32 logical, u32* phys) {
    if (logical >= m_usRBAStartNo) {
        plat::DebugPrintf("invalid block: %d\n", static_cast<int>(logical));
        for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = BB_NO_BLOCK;
        return;
    }
    TranslateBlock(logical, phys);
}

bool BBMgr_Format_Table::BuildTable(int s) {
    const u32 sock = static_cast<u32>(s);
    bbm::ByteWriter map = m_map_buf_p.Writer(sock);
    bbm::ByteWriter states = m_wRBAMps.Writer(sock);
    if (!map.data() || !states.data()) return false;
    const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
    // 4. Free, or bad where listed.
    for (u32 i = 0; i < m_usRBABlkAmount; ++i)
        states.Put8(i, list.IsListed(m_usRBAStartNo + i) ? kStateBad : kStateFree);
    // 5. The replacement each block below the reserve took is in use.
    for (u32 e = 0; e < list.Listed(); ++e) {
        const BAD_BLK_ENTRY& entry = list.Entry(e);
        const u32 r = entry.replacement;
        if (r < m_usRBAStartNo || r - m_usRBAStartNo >= m_usRBABlkAmount) continue;
        const u32 i = r - m_usRBAStartNo;
        if (entry.block < m_usRBAStartNo) states.Put8(i, kStateUsed);
        plat::DebugPrintf("m_wRBAMps[%d][%d] = %X\n", s, static_cast<int>(i),
                          static_cast<unsigned>(states.data()[i]));
    }
    // 6. Every logical block on its own block, a listed one on its replacement.
    for (u32 b = 0; b < m_usRBAStartNo; ++b) {
        u32 on = b;
        list.Replacement(b, &on);
        map.PutLE16(2 * b, static_cast<u16>(on));
    }
    GenerateRemapTableChecksum(s);
    return map.ok() && states.ok();
}

void BBMgr_Format_Table::GenerateRemapTableChecksum(int s) {
    const u8* map = m_map_buf_p.Buffer(static_cast<u32>(s));
    const u8* states = m_wRBAMps.Buffer(static_cast<u32>(s));
    if (!map || !states) return;
    u32 sum = 0, x = 0x12345678u, k = 7;
    const auto add = [&](u32 w) {
        sum += w;
        x ^= w << k;
        if (--k == 0) k = 7;
    };
    for (u32 e = 0; e < m_usRBAStartNo; ++e) {
        const u32 v = bbm::LoadLE16(map + 2 * e);
        add(v | v << 16);
    }
    for (u32 i = 0; i < m_usRBABlkAmount; ++i) add(states[i] * 0x010101u);
    m_checksum_sum[s] = sum;
    m_checksum_xor[s] = x;
}

void BBMgr_Format_Table::BuildTablePage(int s, u32 page) {
    const u32 sock = static_cast<u32>(s);
    bbm::ByteWriter w = m_page_buf_p.Writer(sock);
    const Layout* l = LayoutOf(m_dev_blocks);
    if (!w.data() || !l || w.size() < kMainBytes + kSpareBytes) return;
    w.Fill(0, w.size(), 0x00);
    const u32 base = page * kMainBytes;
    u32 at = 0;
    PutStreamPart(w, base, at, m_map_buf_p.Buffer(sock), m_map_size);
    at += m_map_size;
    PutStreamPart(w, base, at, m_wRBAMps.Buffer(sock), m_usRBABlkAmount);
    at += m_usRBABlkAmount;
    static const u8 kPad[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    PutStreamPart(w, base, at, kPad, l->pad);
    at += l->pad;
    u8 checks[8];
    bbm::StoreLE32(checks, m_checksum_sum[s]);
    bbm::StoreLE32(checks + 4, m_checksum_xor[s]);
    PutStreamPart(w, base, at, checks, sizeof checks);
    CalculateSpareData(w.data(), w.data() + kMainBytes);
}

int BBMgr_Format_Table::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                    ImagePageInfo& info) {
    const int r = BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    const u32 pages = TablePages();
    if (r != 0 || block != 0 || page >= pages || m_refusal.Refused()) return r;
    for (int s = 0; s < BB_SOCKETS; ++s)
        if (m_map_built & (1u << s)) BuildTablePage(s, page);
    const bbm::PageServeTable t = {pages == 8 ? kRows8 : kRows32, 1};
    const bbm::PageServeSources src = {{&m_page_buf_p}, nullptr, m_map_built, nullptr};
    return bbm::ServePage(*this, t, 0, block, page, src, mode, bufs, info, {kFile, kLineServe});
}
