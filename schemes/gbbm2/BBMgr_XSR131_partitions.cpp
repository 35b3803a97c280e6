#include "BBMgr_XSR131_partitions.h"

#include <cstdio>
#include <cstdint>

#include "BlockSelection.h"
#include "ByteWriter.h"
#include "EccGen.h"
#include "GbbmScheme.h"
#include "GoodBlockWalk.h"
#include "ImageProbe.h"
#include "LM_Phapi.h"
#include "ListPage.h"
#include "ReserveArea.h"
#include "SchemeErrors.h"
#include "SocketFailures.h"
#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_XSR131_partitions.cpp";

// The partitions' first bytes; the last partition ends at the device end.
const u32 kPartitionStartBytes[BBMgrXSR131::PARTITIONS] = {0x20000u, 0x2000000u, 0x4000000u};

// Control blocks, counted from the RBA start.
enum : u32 { UPCB1, UPCB2, LPCB, CONTROL_BLOCKS };
// Page kinds.
enum : u8 { LOCKED_HEADER, PARTITION_TABLE, UNLOCKED_HEADER, UNLOCKED_TABLE, LOCKED_TABLE };

const u8 kTableHeader[4] = {0xFE, 0xFC, 0x01, 0x00};

// The kind each of the five buffers holds: on 512-word pages buffer b holds kind b; on the
// composed pages the header served on UPCB#1 (buffer 0) is the "ULOCKPCH" page and the one
// served on the LPCB (buffer 2) the "LOCKPCHD" page.
const u8 kBufferKind512[BBMgrXSR131::KINDS] = {LOCKED_HEADER, PARTITION_TABLE, UNLOCKED_HEADER,
                                               UNLOCKED_TABLE, LOCKED_TABLE};
const u8 kBufferKindLarge[BBMgrXSR131::KINDS] = {UNLOCKED_HEADER, PARTITION_TABLE, LOCKED_HEADER,
                                                 UNLOCKED_TABLE, LOCKED_TABLE};

using bbm::kNoSpareEcc;
using bbm::PAGE_BLANK_EACH;
using bbm::PAGE_COMPOSED;
using bbm::PAGE_LAST;
using bbm::PAGE_SOCKET;

// The control blocks' pages (block 0 UPCB#1, 1 UPCB#2, 2 LPCB), buffer by buffer.
const bbm::PageServeRow kRows512[] = {
    {UPCB1, 0, 1, PAGE_SOCKET, 0, 0, kNoSpareEcc},
    {UPCB1, 2, 3, PAGE_BLANK_EACH, 0, 0, kNoSpareEcc},
    {UPCB1, 4, PAGE_LAST, PAGE_SOCKET, 0, 3, kNoSpareEcc},
    {UPCB2, 0, PAGE_LAST, PAGE_BLANK_EACH, 0, 0, kNoSpareEcc},
    {LPCB, 0, 1, PAGE_SOCKET, 0, 2, kNoSpareEcc},
    {LPCB, 2, 3, PAGE_SOCKET, 0, 1, kNoSpareEcc},
    {LPCB, 4, PAGE_LAST, PAGE_SOCKET, 0, 4, kNoSpareEcc},
};
const bbm::PageServeRow kRowsLarge[] = {
    {UPCB1, 0, 0, PAGE_COMPOSED, 0, 0, kNoSpareEcc, 0, &bbm::kComposeHeader},
    {UPCB1, 1, 1, PAGE_COMPOSED, 0, 3, kNoSpareEcc, 0, &bbm::kComposeTable},
    {UPCB1, 2, PAGE_LAST, PAGE_BLANK_EACH, 0, 0, kNoSpareEcc},
    {UPCB2, 0, PAGE_LAST, PAGE_BLANK_EACH, 0, 0, kNoSpareEcc},
    {LPCB, 0, 0, PAGE_COMPOSED, 0, 2, kNoSpareEcc, 1, &bbm::kComposePair},
    {LPCB, 1, 1, PAGE_COMPOSED, 0, 4, kNoSpareEcc, 0, &bbm::kComposeTable},
    {LPCB, 2, PAGE_LAST, PAGE_BLANK_EACH, 0, 0, kNoSpareEcc},
};
const bbm::PageServeTable kServe512 = {kRows512, sizeof kRows512 / sizeof kRows512[0]};
const bbm::PageServeTable kServeLarge = {kRowsLarge, sizeof kRowsLarge / sizeof kRowsLarge[0]};

// The large-page spare bytes before the ECC: 0xFE at spare byte 5, the ECC at 8 to 10.
const bbm::ControlSpare kSpareLargeDW = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}, 8,
                                         kNoSpareEcc, false, bbm::SPARE_ADDRESS_NONE, 0};
const u32 kLargeEccAt = 8;

const char* const kTextBlock0Bad = "Block 0 is bad on Skt%d";

}  // namespace

BB_SCHEME_REGISTRY_ROW("Samsung GBBM2 with 3 partition", 0x4b, kFile, BBMgrXSR131::Construct)

BBMgrXSR131::BBMgrXSR131(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                         u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                         u32 die_avail_start, u32 die_image_start, u32 die_avail_end,
                         u32 die_image_end, u32 max_avail_bytes, u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size, spare_size,
                  flashapi_p, data_width, die_avail_start, die_image_start, die_avail_end,
                  die_image_end, max_avail_bytes, bb_mark_offset) {}

BadBlockMgr* BBMgrXSR131::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgrXSR131>(params);
}

BBMgrXSR131::~BBMgrXSR131() { plat::DebugPrintf("BBMgrXSR131: dtor\n"); }

// ------------------------------------------------------------------ Initialize

void BBMgrXSR131::Initialize() {
    plat::DebugPrintf("BBMgrXSR131::Initialize\n");
    m_refusal = bbm::SchemeRefusal();
    m_no_block = 0xF;
    m_block0_bad = 0;
    m_locked_blocks = 0;
    BadBlockMgr::Initialize();
    if (!m_initialized) m_refusal.Refuse(bbm::kTextNoMemory);  // the framework raised it
    const bbm::ErrorSite site = {kFile, __LINE__};

    // The pages, where the composed ones fit the device, then their buffers.
    m_page_buf_size = (m_page_size + m_spare_size) * m_dev_word_size;
    char why[96];
    const bbm::PageServeTable* table = ServeTable();
    if (table && !bbm::PageServeFits(*table, *this, why, sizeof why))
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, site, why);
    else if (!TakeBuffers())
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, site, bbm::kTextNoMemory);

    // The partitions; the RBA blocks past the control blocks out of the program selection.
    if (!m_refusal.Refused() && CheckPartitions()) {
        bbm::BlockSelectEdit edit(m_flashapi_p);
        for (int j = 0; j < PARTITIONS; ++j) {
            edit.SetRange(BLOCK_SELECT_PROG, m_part_rba_start[j], CONTROL_BLOCKS, true);
            edit.SetRange(BLOCK_SELECT_PROG, m_part_rba_start[j] + CONTROL_BLOCKS,
                          m_part_rba_size[j] - CONTROL_BLOCKS, false);
            edit.Commit();
        }
        const u32 reserve = m_part_rba_size[0] + m_part_rba_size[1] + m_part_rba_size[2];
        if (reserve < m_max_bad_blocks) m_max_bad_blocks = reserve;
    }
    if (m_image_blocks > m_dev_blocks)
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, site, bbm::kTextImageExceedsDevice);
}

bool BBMgrXSR131::TakeBuffers() {
    if (m_pcb_buf_p.AllocateFromHeap(m_page_buf_size, KINDS * BB_SOCKETS) &&
        m_blank_page_p.AllocateFromHeap(m_page_buf_size, 1) &&
        m_page_buf_p.AllocateFromHeap(m_page_buf_size, BB_SOCKETS))
        return true;
    m_pcb_buf_p.Release();
    m_blank_page_p.Release();
    m_page_buf_p.Release();
    return false;
}

// The geometry of each partition. A partition that would end past the device, or whose blocks
// cannot hold its RBA and at least one user block, refuses the scheme with error 552.
bool BBMgrXSR131::CheckPartitions() {
    const bbm::ErrorSite site = {kFile, __LINE__};
    const u32 block_bytes = m_mainarea_sz_bytes * m_pages_per_block;
    if (block_bytes == 0) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, site, "Partitions need blocks of at least one byte");
        return false;
    }
    for (int j = 0; j < PARTITIONS; ++j) m_part_start[j] = kPartitionStartBytes[j] / block_bytes;
    for (int j = 0; j < PARTITIONS; ++j) {
        const u32 end = j + 1 < PARTITIONS ? m_part_start[j + 1] : m_dev_blocks;
        char name[16];
        std::snprintf(name, sizeof name, "Partition %d", j);
        if (!bbm::RequireDeviceBlocks(m_refusal, m_flashapi_p, name, end, m_dev_blocks, site)) return false;
        const u32 n = end > m_part_start[j] ? end - m_part_start[j] : 0;
        // 5n/256 rounded to the nearest block, halves up, plus the three control blocks.
        const u32 r = (5 * n + 128) / 256 + 3;
        if (n <= r) {
            char text[96];
            std::snprintf(text, sizeof text,
                          "Partition %d of %u blocks cannot hold its RBA of %u blocks and a user block", j,
                          static_cast<unsigned>(n), static_cast<unsigned>(r));
            m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, site, text);
            return false;
        }
        m_part_last[j] = end - 1;
        m_part_rba_size[j] = r;
        m_part_rba_start[j] = end - r;
        m_part_user_blocks[j] = end - r - m_part_start[j];
        m_part_unlocked_start[j] = m_part_start[j] + m_locked_blocks;
    }
    return true;
}

const bbm::PageServeTable* BBMgrXSR131::ServeTable() const {
    switch (bbm::ControlGeometryOf(m_page_size, 8 * m_dev_word_size)) {
        case bbm::CONTROL_512_X8:
        case bbm::CONTROL_512_X16: return &kServe512;
        case bbm::CONTROL_1024:
        case bbm::CONTROL_2048: return &kServeLarge;
        default: return nullptr;
    }
}

// ------------------------------------------------------------------ counts and lists

u32 BBMgrXSR131::NumBlocksProgGet() {
    return m_refusal.Refused() ? 0 : m_part_rba_start[2] + CONTROL_BLOCKS;
}

u32 BBMgrXSR131::NumBlocksReadGet() { return m_refusal.Refused() ? 0 : m_part_rba_start[2]; }

u32 BBMgrXSR131::NumWordsProgPerPageGet(u32, u32) { return m_page_size + m_spare_size; }

u32 BBMgrXSR131::NumWordsReadPerPageGet(u32, u32) { return m_page_size + m_spare_size; }

int BBMgrXSR131::ReportBadBlock(u16 socketMask, u32 block) {
    if (!m_initialized) {
        bbm::Raise(m_flashapi_p, ERR_INTERNAL, {kFile, __LINE__}, bbm::kTextNotInitialized);
        return 0;
    }
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u8 bit = static_cast<u8>(1u << s);
        if (!(socketMask & bit)) continue;
        if (block == 0) {
            m_block0_bad = static_cast<u8>(m_block0_bad | bit);
            continue;
        }
        u32& n = m_bad_blk_listed[s];
        if (n <= m_max_bad_blocks && n < m_bad_blk_capacity) {
            m_bad_blk_list_p[s][n].block = block;
            m_bad_blk_list_p[s][n].replacement = 0;
            ++n;
        }
    }
    return 0;
}

void BBMgrXSR131::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    m_block0_bad = 0;
}

bool BBMgrXSR131::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    m_no_block = 0xF;
    BadBlockMgr::BadBlocksReadNotify();
    // Sockets the framework failed are dropped (or, refused by the host, get no block).
    const u8 active = static_cast<u8>(LM_Phapi::ActiveDUTMaskGet() & 0xF);
    u8 no_block = static_cast<u8>(~active | m_bad_blk_refused);
    bbm::SocketFailures fail(m_flashapi_p);
    // Logical block 0 is always block 0.
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u8 bit = static_cast<u8>(1u << s);
        if ((no_block & bit) || !(m_block0_bad & bit)) continue;
        fail.Failf(s, kTextBlock0Bad, static_cast<int>(bbm::SktNum(s)));
        no_block = static_cast<u8>(no_block | bit);
    }
    // The skip area below partition 0 holds only its own blocks.
    const u32 area = m_part_start[0];
    if (area) {
        u32 placeable[BB_SOCKETS];
        for (int s = 0; s < BB_SOCKETS; ++s) placeable[s] = bbm::GoodBlockWalk::Of(*this, s).GoodIn(0, area);
        u32 in_use = 0;
        const u8 losing = bbm::SocketsLosingImage(m_flashapi_p, 0, area, placeable, static_cast<u8>(~no_block & 0xF),
                                                  m_page_sz_bytes * m_pages_per_block, &in_use);
        for (int s = 0; s < BB_SOCKETS; ++s) {
            if (!(losing & (1u << s))) continue;
            u32 place = 0;
            bbm::GoodBlockWalk::Of(*this, s).Skip(in_use, 0, BB_NO_BLOCK, &place);
            fail.Failf(s, bbm::kTextTooManyNeed, static_cast<int>(bbm::SktNum(s)), static_cast<int>(place + 1));
        }
        no_block = static_cast<u8>(no_block | losing);
    }
    m_no_block = no_block;
    const bool mine = CalculateReplacementBlks();
    return fail.AnyRefused() || mine;
}

// ------------------------------------------------------------------ replacements

bool BBMgrXSR131::CalculateReplacementBlks() {
    bbm::SocketFailures fail(m_flashapi_p);
    bool overflow = false;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u8 bit = static_cast<u8>(1u << s);
        for (int j = 0; j < PARTITIONS; ++j)
            m_LPCB_blk[s][j] = m_UPCB1_blk[s][j] = m_UPCB2_blk[s][j] = BB_NO_BLOCK;
        if (m_no_block & bit) continue;
        const bbm::GoodBlockWalk walk = bbm::GoodBlockWalk::Of(*this, s);
        bool placed = true;
        for (int j = 0; j < PARTITIONS; ++j) {
            // The LPCB from the top, UPCB#1 and UPCB#2 from the bottom, then the replacements
            // upward: never the LPCB or a block past it.
            bbm::ReserveArea rba(walk, m_part_rba_start[j], m_part_last[j] + 1);
            placed = rba.TakeDown(&m_LPCB_blk[s][j]) && rba.TakeUp(&m_UPCB1_blk[s][j]) &&
                     rba.TakeUp(&m_UPCB2_blk[s][j]) && placed;
            for (u32 i = 0; i < walk.Listed(); ++i) {
                BAD_BLK_ENTRY& e = m_bad_blk_list_p[s][i];
                if (e.block >= m_part_unlocked_start[j] && e.block < m_part_rba_start[j])
                    placed = rba.TakeUp(&e.replacement) && placed;
                else if (e.block >= m_part_rba_start[j] && e.block <= m_part_last[j])
                    e.replacement = e.block;
            }
        }
        if (!placed) {
            overflow = true;
            m_no_block = static_cast<u8>(m_no_block | bit);
            fail.Failf(s, bbm::kTextReserveTooSmall, static_cast<int>(walk.Listed()), static_cast<int>(bbm::DutNum(s)));
            continue;
        }
        // A table holds 127 entries within its first 512 bytes.
        for (int j = 0; j < PARTITIONS; ++j) {
            const u32 n =
                bbm::ReplacementEntries(*this, s, m_part_unlocked_start[j], m_part_rba_start[j], m_part_rba_start[j])
                    .Count();
            if (n <= bbm::PCB_TABLE_ENTRIES) continue;
            m_no_block = static_cast<u8>(m_no_block | bit);
            fail.Failf(s, bbm::kTextMapTableTooSmall, static_cast<int>(n), static_cast<int>(bbm::DutNum(s)));
            break;
        }
    }
    if (overflow)
        bbm::Raise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, bbm::kTextRbaTableOverflow);
    return fail.AnyRefused();
}

// ------------------------------------------------------------------ translation

int BBMgrXSR131::PartitionOfUser(u32 b) const {
    for (int j = 0; j < PARTITIONS; ++j)
        if (b >= m_part_start[j] && b < m_part_rba_start[j]) return j;
    return -1;
}

int BBMgrXSR131::PartitionOfRba(u32 b) const {
    for (int j = 0; j < PARTITIONS; ++j)
        if (b >= m_part_rba_start[j] && b <= m_part_last[j]) return j;
    return -1;
}

void BBMgrXSR131::BlockNumTranslate(u32 logical, u32* phys) {
    for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = BB_NO_BLOCK;
    if (logical >= NumBlocksProgGet()) {
        if (!m_refusal.Refused()) bbm::Raise(m_flashapi_p, ERR_BB_MAPPING, {kFile, __LINE__}, nullptr);
        return;
    }
    const int rba = PartitionOfRba(logical);
    const int user = PartitionOfUser(logical);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (m_no_block & (1u << s)) continue;
        const bbm::GoodBlockWalk walk = bbm::GoodBlockWalk::Of(*this, s);
        if (logical < m_part_start[0]) {
            walk.Skip(logical, 0, m_part_start[0], &phys[s]);
        } else if (rba >= 0) {
            const u32 k = logical - m_part_rba_start[rba];
            phys[s] = k == UPCB1 ? m_UPCB1_blk[s][rba]
                      : k == UPCB2 ? m_UPCB2_blk[s][rba]
                      : k == LPCB  ? m_LPCB_blk[s][rba]
                                   : logical;  // not programmed; an erase reaches the block itself
        } else if (user >= 0) {
            phys[s] = logical;
            walk.Replacement(logical, &phys[s]);
        }
    }
}

// ------------------------------------------------------------------ pages

int BBMgrXSR131::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs, ImagePageInfo& info) {
    if (m_refusal.Refused() || block < m_part_start[0] || PartitionOfUser(block) >= 0)
        return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    if (PageOutsideWalk(block, page, mode, bufs, __LINE__, kFile)) return 1;
    const bbm::ErrorSite site = {kFile, __LINE__};
    const int j = PartitionOfRba(block);
    const u32 k = j >= 0 ? block - m_part_rba_start[j] : CONTROL_BLOCKS;
    if (k >= CONTROL_BLOCKS) {
        bbm::Raise(m_flashapi_p, ERR_BB_MAPPING, site, nullptr);
        m_blank_page_p.DeliverGang(mode, bufs);
        return 1;
    }
    const bbm::PageServeTable* table = ServeTable();
    if (!table) {
        bbm::RaiseControlGeometry(m_flashapi_p, bbm::ControlGeometryOf(m_page_size, 8 * m_dev_word_size),
                                  m_page_size, site);
        return 1;
    }
    // The buffers the page is served from, built now for every socket laid out.
    const u8 built = static_cast<u8>(~m_no_block & 0xF);
    const u8* kinds = table == &kServe512 ? kBufferKind512 : kBufferKindLarge;
    if (const bbm::PageServeRow* row = bbm::FindPageRow(*table, k, page, m_pages_per_block)) {
        const bool two = row->source == PAGE_COMPOSED && row->compose == &bbm::kComposePair;
        for (int s = 0; s < BB_SOCKETS; ++s) {
            if (!(built & (1u << s)) || row->source == PAGE_BLANK_EACH) continue;
            PCBBufferGenerate(m_pcb_buf_p.Buffer(4u * row->buffer + s), s, j, kinds[row->buffer]);
            if (two) PCBBufferGenerate(m_pcb_buf_p.Buffer(4u * row->second + s), s, j, kinds[row->second]);
        }
    }
    const bbm::PageServeSources src = {{&m_pcb_buf_p}, m_blank_page_p.Buffer(0), built, nullptr, &m_page_buf_p};
    return bbm::ServePage(*this, *table, k, block, page, src, mode, bufs, info, site);
}

void BBMgrXSR131::PCBBufferGenerate(unsigned char* buf, int socket, int partition, int kind) {
    if (!buf || socket < 0 || socket >= BB_SOCKETS || partition < 0 || partition >= PARTITIONS || kind < 0 ||
        kind >= KINDS)
        return;
    const int s = socket, j = partition;
    m_part_entry = {8, 1, m_part_start[j], m_part_user_blocks[j]};
    bbm::ByteWriter page(buf, m_page_buf_size);
    page.Fill(0, m_page_buf_size, 0xFF);
    bbm::ByteWriter main(buf, m_mainarea_sz_bytes);
    const bbm::ListPageFormat table = bbm::PcbTableFormat(kTableHeader, bbm::ORDER_LE);
    switch (kind) {
        case LOCKED_HEADER: bbm::PutPcbHeader(main, "LOCKPCHD", 1, m_LPCB_blk[s][j], bbm::ORDER_LE); break;
        case PARTITION_TABLE: bbm::PutXsrPartitionPage(main, bbm::XSR_VERSION, &m_part_entry, 1, bbm::ORDER_LE); break;
        case UNLOCKED_HEADER: bbm::PutPcbHeader(main, "ULOCKPCH", 1, m_UPCB2_blk[s][j], bbm::ORDER_LE); break;
        case UNLOCKED_TABLE:
            bbm::RenderSectorTables(
                main, table,
                bbm::ReplacementEntries(*this, s, m_part_unlocked_start[j], m_part_rba_start[j], m_part_rba_start[j]),
                bbm::PCB_TABLE_SECTOR_BYTES, 1);
            break;
        case LOCKED_TABLE:
            bbm::RenderSectorTables(
                main, table,
                bbm::ReplacementEntries(*this, s, m_part_start[j], m_part_unlocked_start[j], m_part_rba_start[j]),
                bbm::PCB_TABLE_SECTOR_BYTES, 1);
            break;
    }
    unsigned char* spare = buf + m_mainarea_sz_bytes;
    const unsigned char k = static_cast<unsigned char>(kind);
    if (m_page_size == 512)
        SetSpareAreaValues(buf, spare, k, j);
    else if (m_page_size == 1024 || m_page_size == 2048)
        SetSpareAreaValuesLargeDW(buf, spare, k);
    bbm::ApplyPairSwap(*this, buf, m_page_buf_size, bbm::kPairSwapWhenOptionOff);
}

void BBMgrXSR131::SetSpareAreaValues(unsigned char* page, unsigned char* spare, unsigned char kind, int partition) {
    if (!page || !spare || spare < page || static_cast<u32>(spare - page) > m_page_buf_size || partition < 0 ||
        partition >= PARTITIONS)
        return;
    const u32 main = static_cast<u32>(spare - page);
    const u32 rba_page = m_part_rba_start[partition] * m_pages_per_block;
    bbm::ByteWriter w(page, m_page_buf_size);
    switch (kind) {
        case LOCKED_HEADER: bbm::PutControlSpare(w, main, bbm::kSpareMarkersRbaStart, rba_page); break;
        // The first page of the block below the partition's last block.
        case UNLOCKED_HEADER:
            bbm::PutControlSpare(w, main, bbm::kSpareMarkersRbaStart, (m_part_last[partition] - 1) * m_pages_per_block);
            break;
        case UNLOCKED_TABLE: bbm::PutControlSpare(w, main, bbm::kSpareMarkersRbaPage2, rba_page + 2); break;
        case LOCKED_TABLE: bbm::PutControlSpare(w, main, bbm::kSpareMarkers, 0); break;
        default: break;  // the partition table page: the spare stays 0xFF
    }
}

void BBMgrXSR131::SetSpareAreaValuesLargeDW(unsigned char* page, unsigned char* spare, unsigned char) {
    if (!page || !spare || spare < page || static_cast<u32>(spare - page) > m_page_buf_size) return;
    const u32 main = static_cast<u32>(spare - page);
    bbm::ByteWriter w(page, m_page_buf_size);
    bbm::PutControlSpare(w, main, kSpareLargeDW, 0);
    unsigned char ecc[3];
    GetECC(page, ecc);
    for (u32 i = 0; i < 3; ++i) w.Put8(main + kLargeEccAt + i, ecc[i]);
}

void BBMgrXSR131::GetECC(const unsigned char* data, unsigned char* out) const {
    if (!data || !out) return;
    unsigned char code[4];
    ::GetECC(data, code);
    for (int i = 0; i < 3; ++i) out[i] = code[i];
}
