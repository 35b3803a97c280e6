#include "BBMgr_SkipBBTable.h"

#include <cstdio>

#include "EccGen.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_SkipBBTable.cpp";
const char* const kBootSize = "BootCode SizeBlock";
// A socket whose listed bad blocks could take the whole reserve: listed count, DUT number.
const char* const kTextReserve =
    "Reserved block array too small, too many bad blocks, need:%d blocks on DUT%d \n";
// Each socket's map holds the boot area's entries and, after them, its table block.
const u32 kMapEntries = BBMgr_SkipBBTable::BOOT_AREA + 1;
const u32 kHalfBytes = 256;

// The record: 18 bytes of host memory; spare units 6 and 7, low byte, AND; end at entry 8. The
// same on 8-bit and 16-bit devices.
const bbm::MarkCode kRecordCodes[] = {
    {6, BBMARK_CODE_LOW_AND}, {7, BBMARK_CODE_LOW_AND}, {8, BBMARK_CODE_END}};
const bbm::FixedMarkRecord kRecord = {18, {kRecordCodes, 3}, {kRecordCodes, 3}};
}  // namespace

BB_SCHEME_REGISTRY_ROW("Hakone Boot Program", 0xa, kFile, BBMgr_SkipBBTable::Construct)

BBMgr_SkipBBTable::BBMgr_SkipBBTable(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                                     u32 max_bad_blocks, u32 page_size, u32 spare_size,
                                     FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                                     u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                                     u32 max_avail_bytes, u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size, spare_size,
                  flashapi_p, data_width, die_avail_start, die_image_start, die_avail_end,
                  die_image_end, max_avail_bytes, bb_mark_offset),
      m_boot_blocks(0), m_table_block{BB_NO_BLOCK, BB_NO_BLOCK, BB_NO_BLOCK, BB_NO_BLOCK} {}

BadBlockMgr* BBMgr_SkipBBTable::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_SkipBBTable>(params);
}

BBMgr_SkipBBTable::~BBMgr_SkipBBTable() { plat::DebugPrintf("BBMgr_SkipBBTable: dtor\n"); }

// Every fault raises its error in this order and refuses the scheme: a missing "BootCode
// SizeBlock", one above the boot area (its map would not hold it), host memory refused, a bus
// width other than 8 or 16 bits, an image larger than the device, a device without block 500.
void BBMgr_SkipBBTable::Initialize() {
    bbm::ReadRequiredSetting(*this, kBootSize, &m_boot_blocks, m_refusal, {kFile, __LINE__});
    plat::DebugPrintf("Bootcode_size = %d\n", static_cast<int>(m_boot_blocks));
    if (m_boot_blocks > BOOT_AREA)
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, 179},
                              "boot code size should smaller than 500");
    BadBlockMgr::Initialize();
    if (!m_map.Ready() && !m_map.Allocate(m_flashapi_p, kMapEntries)) {
        m_map.Release();
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextNoMemory);
    }
    m_map.ClearAll();
    if (!m_pages.Ready() && !m_pages.AllocateFromHeap(m_page_sz_bytes, BB_SOCKETS + 1))
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextNoMemory);
    m_pages.FillAll(0xFF);
    bbm::InitFixedMarkRecord(m_SpecialBBmark, m_refusal, m_flashapi_p, kRecord, m_dev_word_size,
                             {kFile, 231});
    if (m_dev_blocks < m_image_blocks)
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, 236},
                              bbm::kTextImageExceedsDevice);
    bbm::RequireDeviceBlocks(m_refusal, m_flashapi_p, "Boot map table", TABLE_LOGICAL + 1,
                             m_dev_blocks, {kFile, __LINE__});
}

bool BBMgr_SkipBBTable::HasSpecialBBmark() {
    return !m_refusal.Refused() && m_SpecialBBmark.Has();
}

u16* BBMgr_SkipBBTable::GetSpecialBBmark() {
    return HasSpecialBBmark() ? m_SpecialBBmark.Codes() : nullptr;
}

u32 BBMgr_SkipBBTable::NumBlocksProgGet() { return m_refusal.Refused() ? 0 : TABLE_LOGICAL + 1; }

u32 BBMgr_SkipBBTable::NumBlocksReadGet() { return m_refusal.Refused() ? 0 : m_boot_blocks; }

void BBMgr_SkipBBTable::BlockNumTranslate(u32 logical, u32* phys) {
    if (logical <= TABLE_LOGICAL) {
        m_map.Translate(*this, logical, phys, bbm::UNMAPPED_RAISE_40, {kFile, __LINE__});
        return;
    }
    char text[48];
    std::snprintf(text, sizeof text, "Not used block %d called \n", static_cast<int>(logical));
    m_flashapi_p->EventLogWrite(text);
    for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = m_dev_blocks - 1;
}

bool BBMgr_SkipBBTable::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    const bool refused = BadBlockMgr::BadBlocksReadNotify();
    bbm::BlockSelectEdit select(m_flashapi_p);
    select.Set(BLOCK_SELECT_PROG, TABLE_LOGICAL, true);
    select.SetRange(BLOCK_SELECT_PROG, m_boot_blocks, BOOT_AREA - m_boot_blocks, false);
    select.Commit();
    bbm::SocketFailures fail(m_flashapi_p);
    // A socket whose failure the host refused in the framework's checks gets no map and no
    // table: nothing is written on it.
    BuildMaps(m_bad_blk_refused, fail);
    return refused || fail.AnyRefused();
}

// Boot block j goes to the skip rule's target inside the boot area; one pushed out of it has
// no block on that socket. At each boot block, a socket whose listed count could take the
// whole reserve (at least 500 - N) is failed again (data 0). The table block is the first
// unlisted block from 500.
void BBMgr_SkipBBTable::BuildMaps(u8 skip, bbm::SocketFailures& fail) {
    for (int s = 0; s < BB_SOCKETS; ++s) {
        m_map.Clear(s);
        m_table_block[s] = BB_NO_BLOCK;
        if (skip & (1u << s)) continue;
        const bbm::GoodBlockWalk walk = bbm::GoodBlockWalk::Of(*this, s);
        for (u32 j = 0; j < m_boot_blocks; ++j) {
            u32 target;
            m_map.Set(s, j, walk.Skip(j, 0, BOOT_AREA, &target) ? target : bbm::MAP_NO_ROOM);
            if (walk.Listed() < BOOT_AREA - m_boot_blocks) continue;
            char text[128];
            std::snprintf(text, sizeof text, kTextReserve, static_cast<int>(walk.Listed()),
                          static_cast<int>(bbm::DutNum(s)));
            fail.Fail(s, text, 0, 0);
        }
        // A socket without a good block from 500 to the device end has no room for its
        // table: it fails (data 1) rather than pass without one.
        if (walk.Forward(TABLE_LOGICAL, 0, m_dev_blocks, &m_table_block[s]))
            m_map.Set(s, TABLE_LOGICAL, m_table_block[s]);
        else
            fail.Failf(s, kTextReserve, static_cast<int>(walk.Listed()),
                       static_cast<int>(bbm::DutNum(s)));
    }
}

void BBMgr_SkipBBTable::Make3BYTEECC(const unsigned char* data, unsigned char* ecc) {
    if (!data || !ecc) return;
    const Hamming256 h = hamming_256(data);
    ecc[0] = h.y;
    ecc[1] = h.x;
    ecc[2] = static_cast<unsigned char>((h.c << 2 | 3) & 0xFF);
}

int BBMgr_SkipBBTable::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                   ImagePageInfo& info) {
    if (block != TABLE_LOGICAL || page >= TABLE_PAGES)
        return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    mode = DATA_MODE_SET;
    const u32 e = m_mainarea_sz_bytes / 2;
    const bbm::MapPageFormat f = {e, bbm::ORDER_LE};
    for (int s = 0; s < BB_SOCKETS; ++s) {
        bufs[s] = nullptr;
        if (m_table_block[s] >= m_dev_blocks) continue;
        bbm::ByteWriter w = m_pages.Writer(static_cast<u32>(s));
        u8* buf = w.data();
        if (!buf ||
            !bbm::RenderMapPage(w, f, bbm::BlockMapEntries(m_map[s], BOOT_AREA, m_dev_blocks),
                                page * e))
            continue;
        // Each half's code where the main area and the spare area have room for it.
        for (u32 half = 0; half < 2; ++half)
            if (m_mainarea_sz_bytes >= (half + 1) * kHalfBytes && m_spare_sz_bytes >= 3 * (half + 1))
                Make3BYTEECC(buf + half * kHalfBytes, buf + m_mainarea_sz_bytes + 3 * half);
        bufs[s] = buf;
    }
    return m_pages.Ready() ? 0 : 1;
}
