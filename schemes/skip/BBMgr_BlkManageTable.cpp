#include "BBMgr_BlkManageTable.h"

#include <cstdio>

#include "EccGen.h"
#include "ListPage.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_BlkManageTable.cpp";
// Page p >= 1 starts at entry pE - kPageShift (page 0 holds kPage0Entries of E).
const u32 kPageShift = 6;
const u32 kHalfBytes = 256;
}  // namespace

const bbm::TableSkipFormat kBmtSkip = {kFile, 0};

BB_SCHEME_REGISTRY_ROW("SKIP CUSTOMER TYPE2", 0x2d, kFile, BBMgr_BMTSkip::Construct)

BadBlockMgr* BBMgr_BMTSkip::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_BMTSkip>(params);
}

BBMgr_BMTSkip::~BBMgr_BMTSkip() { plat::DebugPrintf("BBMgr_BMTSkip: dtor\n"); }

// The fixed block numbers need a device of 4096 blocks, the page layout pages of 512 words and
// the 16 table pages a block: any other device is refused with error 552 naming what differs.
void BBMgr_BMTSkip::Initialize() {
    BadBlockMgr::Initialize();
    char text[96];
    if (m_dev_blocks != DEVICE_BLOCKS) {
        std::snprintf(text, sizeof text, "Block manage table needs %u blocks, device has %u",
                      static_cast<unsigned>(DEVICE_BLOCKS), static_cast<unsigned>(m_dev_blocks));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, text);
    } else if (m_page_size != PAGE_WORDS) {
        std::snprintf(text, sizeof text, "Block manage table needs %u words a page, device has %u",
                      static_cast<unsigned>(PAGE_WORDS), static_cast<unsigned>(m_page_size));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, text);
    } else {
        NeedsPage(TABLE_PAGES - 1, __LINE__);
    }
    InitMapTable(227, __LINE__);
}

u32 BBMgr_BMTSkip::NumBlocksProgGet() { return m_refusal.Refused() ? 0 : m_dev_blocks; }

bool BBMgr_BMTSkip::MapTableBlocksBad(int s, bbm::SocketFailures& fail) {
    const bbm::GoodBlockWalk walk = bbm::GoodBlockWalk::Of(*this, s);
    bool bad = false;
    if (walk.IsListed(0)) {
        FailMapTable(fail, s);
        bad = true;
    }
    if (walk.IsListed(TABLE_BLOCK_0) && walk.IsListed(TABLE_BLOCK_1)) {
        FailMapTable(fail, s);
        bad = true;
    }
    return bad;
}

void BBMgr_BMTSkip::SelectJob(bbm::BlockSelectEdit& select) {
    select.Set(BLOCK_SELECT_PROG, 0, true);
    select.Set(BLOCK_SELECT_PROG, TABLE_BLOCK_0, true);
    select.Set(BLOCK_SELECT_PROG, TABLE_BLOCK_1, true);
    select.SetRange(BLOCK_SELECT_PROG, MAPPED_BLOCKS, TABLE_BLOCK_0 - MAPPED_BLOCKS, false);
}

// A target at 4094 or beyond would put image data onto a table block or past the device: the
// socket fails (each such block repeats it) and the block has no block there; a host that
// refuses one gets error 40 once, after every socket has its map.
void BBMgr_BMTSkip::MapTableGenerate() {
    bbm::SocketFailures fail(m_flashapi_p);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (NoMap(s)) continue;
        m_map.Clear(s);
        const bbm::GoodBlockWalk walk = bbm::GoodBlockWalk::Of(*this, s);
        for (u32 l = 0; l < MAPPED_BLOCKS; ++l) {
            u32 target;
            if (walk.Skip(l, 0, TABLE_BLOCK_0, &target)) {
                m_map.Set(s, l, target);
                continue;
            }
            m_map.Set(s, l, bbm::MAP_NO_ROOM);
            char text[64];
            std::snprintf(text, sizeof text, "translated error blk = %d, skt = %d \n",
                          static_cast<int>(l), s);
            fail.Fail(s, text, 0, 0);
        }
        const u32 tables[2] = {TABLE_BLOCK_0, TABLE_BLOCK_1};
        for (u32 b : tables)
            if (!walk.IsListed(b)) m_map.Set(s, b, b);
    }
    if (fail.AnyRefused())
        bbm::Raise(m_flashapi_p, ERR_BB_MAPPING, {kFile, 453}, "too many bad block");
}

void BBMgr_BMTSkip::CalculateECCFor512Byte(const unsigned char* data, unsigned char* spare) {
    if (!data || !spare) return;
    u8 a[3], b[3];
    hamming_256_inverted(hamming_256(data), a);
    hamming_256_inverted(hamming_256(data + kHalfBytes), b);
    const u8 layout[8] = {a[0], a[1], a[2], b[0], 0x00, 0xFF, b[1], b[2]};
    bbm::ByteWriter w(spare, m_spare_sz_bytes);
    w.Fill(0, m_spare_sz_bytes, 0xFF);
    w.Copy(0, layout, sizeof layout);
}

int BBMgr_BMTSkip::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                               ImagePageInfo& info) {
    const int r = BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    if (r != 0) return r;
    const u32 e = m_page_size / 2;
    const u32 first = page == 0 ? 0 : page * e - kPageShift;
    if ((block != TABLE_BLOCK_0 && block != TABLE_BLOCK_1) || page >= TABLE_PAGES ||
        first >= MAPPED_BLOCKS) {
        LeaveOutUnmapped(block, mode, bufs);
        return r;
    }
    mode = DATA_MODE_SET;
    const bbm::MapPageFormat f = {page == 0 ? u32{PAGE0_ENTRIES} : e, bbm::ORDER_BE};
    for (int s = 0; s < BB_SOCKETS; ++s) {
        bbm::ByteWriter w = m_pages.Writer(static_cast<u32>(s));
        u8* buf = w.data();
        bufs[s] = buf;
        if (!buf) continue;
        plat::DebugPrintf("block table - blk = %d, page = %d\n", static_cast<int>(block),
                          static_cast<int>(page));
        plat::DebugPrintf(page == 0 ? "block table/page 0 \n" : "block table/LAST_PROG_BLK\n");
        bbm::RenderMapPage(w, f, bbm::BlockMapEntries(m_map[s], MAPPED_BLOCKS, m_dev_blocks),
                           first);
        // The page's bytes as text, never past the main area.
        if (page == 0)
            plat::DebugPrintf("table_data = %.*s\n", static_cast<int>(m_mainarea_sz_bytes),
                              reinterpret_cast<const char*>(buf));
        else
            plat::DebugPrintf("table_data = %x%x%x%x\n", buf[0], buf[1], buf[2], buf[3]);
        CalculateECCFor512Byte(buf, buf + m_mainarea_sz_bytes);
    }
    LeaveOutUnmapped(block, mode, bufs);
    return m_pages.Ready() ? 0 : 1;
}
