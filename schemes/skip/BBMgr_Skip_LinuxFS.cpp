#include "BBMgr_Skip_LinuxFS.h"

#include <cstdio>
#include <utility>

#include "EccGen.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Skip_LinuxFS.cpp";
// A table block at 60 or above, or a list without room for it: DUT number.
const char* const kTextAreaBad = "Area for Map Table is bad, too many bad blocks on DUT%d \n";
// A bad block without an entry in the table block: the entries the table would need (the
// highest such block + 1), DUT number.
const char* const kTextNoEntry = "Reserved block array too small, need:%d blocks on DUT%d \n";
const u8 kSignature[4] = {0x49, 0x42, 0x54, 0x30};  // "IBT0"
const u32 kVersionByte = 8;
const u32 kPage0Entries = 12;  // byte of block 0's entry on page 0
const u32 kEntryBytes = 4;
const u32 kHalfBytes = 256;
// Entry bytes set to 0xFF.
const u32 kBadByte = 0, kTableByte = 2, kSecondTableByte = 3;
}  // namespace

BB_SCHEME_REGISTRY_ROW("Skip LinuxFS", 0xd, kFile, BBMgr_Skip_LinuxFS::Construct)

BBMgr_Skip_LinuxFS::BBMgr_Skip_LinuxFS(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                                       u32 max_bad_blocks, u32 page_size, u32 spare_size,
                                       FlashProgAPI* flashapi_p, u8 data_width,
                                       u32 die_avail_start, u32 die_image_start,
                                       u32 die_avail_end, u32 die_image_end, u32 max_avail_bytes,
                                       u32 bb_mark_offset)
    : BBMgr_Skip(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size, spare_size,
                 flashapi_p, data_width, die_avail_start, die_image_start, die_avail_end,
                 die_image_end, max_avail_bytes, bb_mark_offset),
      m_table_block{BB_NO_BLOCK, BB_NO_BLOCK, BB_NO_BLOCK, BB_NO_BLOCK},
      m_table2_block{BB_NO_BLOCK, BB_NO_BLOCK, BB_NO_BLOCK, BB_NO_BLOCK},
      m_no_table(0) {}

BadBlockMgr* BBMgr_Skip_LinuxFS::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Skip_LinuxFS>(params);
}

BBMgr_Skip_LinuxFS::~BBMgr_Skip_LinuxFS() { plat::DebugPrintf("BBMgr_Skip_LinuxFS: dtor\n"); }

void BBMgr_Skip_LinuxFS::Initialize() {
    if (!m_tables.Ready() &&
        !m_tables.Allocate(m_flashapi_p, m_page_sz_bytes * m_pages_per_block, BB_SOCKETS))
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextNoMemory);
    BadBlockMgr::Initialize();
}

u32 BBMgr_Skip_LinuxFS::NumBlocksProgGet() {
    return m_refusal.Refused() ? 0 : BBMgr_Skip::NumBlocksProgGet();
}

u32 BBMgr_Skip_LinuxFS::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_Skip_LinuxFS::BlockNumTranslate(u32 logical, u32* phys) {
    if (logical == TABLE_LOGICAL || logical == SECOND_TABLE_LOGICAL) {
        const u32* kept = logical == TABLE_LOGICAL ? m_table_block : m_table2_block;
        for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = kept[s];
    } else {
        BBMgr_Skip::BlockNumTranslate(logical > SECOND_TABLE_LOGICAL ? logical - 2 : logical, phys,
                                      0);
    }
    for (int s = 0; s < BB_SOCKETS; ++s)
        if (m_no_table & (1u << s)) phys[s] = BB_NO_BLOCK;
}

// Page 0 holds the entries of blocks 0 to E - 4 after its 12-byte header; each later page the
// next E blocks.
bool BBMgr_Skip_LinuxFS::EntryOffset(u32 b, u32* off) const {
    const u32 e = m_mainarea_sz_bytes / kEntryBytes;
    if (e <= kPage0Entries / kEntryBytes) return false;
    const u32 first = e - kPage0Entries / kEntryBytes;  // blocks on page 0
    u32 page = 0, at = kPage0Entries + kEntryBytes * b;
    if (b >= first) {
        page = 1 + (b - first) / e;
        at = kEntryBytes * ((b - first) % e);
    }
    if (page >= m_pages_per_block) return false;
    *off = page * m_page_sz_bytes + at;
    return true;
}

void BBMgr_Skip_LinuxFS::ResetTable(int s) {
    bbm::ByteWriter w = m_tables.Writer(static_cast<u32>(s));
    for (u32 p = 0; p < m_pages_per_block; ++p) {
        w.Fill(p * m_page_sz_bytes, m_mainarea_sz_bytes, 0x00);
        w.Fill(p * m_page_sz_bytes + m_mainarea_sz_bytes, m_spare_sz_bytes, 0xFF);
    }
    w.Copy(0, kSignature, sizeof kSignature);
    w.Put8(kVersionByte, 1);
}

void BBMgr_Skip_LinuxFS::NewDevicesNotify() {
    BadBlockMgr::NewDevicesNotify();
    for (int s = 0; s < BB_SOCKETS; ++s) ResetTable(s);
}

bool BBMgr_Skip_LinuxFS::ReportTableBlock(int s, u32 block) {
    const u32 before = m_bad_blk_listed[s];
    ReportBadBlock(static_cast<u16>(1u << s), block);
    if (m_bad_blk_listed[s] == before) return false;
    // The list stays ascending, as the walks over it expect.
    BAD_BLK_ENTRY* list = m_bad_blk_list_p[s];
    for (u32 i = m_bad_blk_listed[s] - 1; i > 0 && list[i - 1].block > list[i].block; --i)
        std::swap(list[i - 1], list[i]);
    return true;
}

// The table block of `logical`: the skip rule's target from `logical` itself, each socket on
// its list (which holds the first table block by the time the second is placed).
void BBMgr_Skip_LinuxFS::PlaceTableBlock(u32 logical, u32 flag, u32* blocks,
                                         bbm::SocketFailures& fail) {
    u32 phys[BB_SOCKETS];
    BBMgr_Skip::BlockNumTranslate(logical, phys, logical);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u8 bit = static_cast<u8>(1u << s);
        if (m_no_table & bit) continue;
        u32 off = 0;
        if (phys[s] < TABLE_AREA_END && EntryOffset(phys[s], &off) &&
            ReportTableBlock(s, phys[s])) {
            m_tables.Writer(static_cast<u32>(s)).Put8(off + flag, 0xFF);
            blocks[s] = phys[s];
            continue;
        }
        m_no_table = static_cast<u8>(m_no_table | bit);
        fail.FailDut(s, kTextAreaBad);
    }
}

void BBMgr_Skip_LinuxFS::RebuildSpare(int s) {
    u8* table = m_tables.Buffer(static_cast<u32>(s));
    if (!table) return;
    for (u32 p = 0; p < m_pages_per_block; ++p) {
        u8* page = table + p * m_page_sz_bytes;
        bbm::ByteWriter spare(page + m_mainarea_sz_bytes, m_spare_sz_bytes);
        spare.Fill(0, m_spare_sz_bytes, 0xFF);
        u8 a[3], b[3];
        if (m_mainarea_sz_bytes >= kHalfBytes) {
            hamming_256_inverted(hamming_256(page), a);
            spare.Copy(0, a, 3);
        }
        if (m_mainarea_sz_bytes >= 2 * kHalfBytes) {
            hamming_256_inverted(hamming_256(page + kHalfBytes), b);
            spare.Put8(3, b[0]);
            spare.Put8(6, b[1]);
            spare.Put8(7, b[2]);
        }
    }
}

// Runs the whole build whatever the framework's checks found, so that a host refusing one
// socket's failure costs the others neither their table nor its codes.
bool BBMgr_Skip_LinuxFS::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    const bool refused = BadBlockMgr::BadBlocksReadNotify();
    bbm::SocketFailures fail(m_flashapi_p);
    m_no_table = 0;
    for (int s = 0; s < BB_SOCKETS; ++s) m_table_block[s] = m_table2_block[s] = BB_NO_BLOCK;

    // The bad blocks' entries; a bad block the table has no entry for fails the socket.
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const bbm::GoodBlockWalk walk = bbm::GoodBlockWalk::Of(*this, s);
        bbm::ByteWriter w = m_tables.Writer(static_cast<u32>(s));
        std::uint64_t need = 0;
        for (u32 i = 0; i < walk.Listed(); ++i) {
            u32 off = 0;
            if (EntryOffset(walk.At(i), &off))
                w.Put8(off + kBadByte, 0xFF);
            else if (walk.At(i) + std::uint64_t{1} > need)
                need = walk.At(i) + std::uint64_t{1};
        }
        if (need == 0) continue;
        m_no_table = static_cast<u8>(m_no_table | (1u << s));
        char text[96];
        std::snprintf(text, sizeof text, kTextNoEntry, static_cast<int>(need),
                      static_cast<int>(bbm::DutNum(s)));
        fail.Fail(s, text);
    }
    PlaceTableBlock(TABLE_LOGICAL, kTableByte, m_table_block, fail);
    PlaceTableBlock(SECOND_TABLE_LOGICAL, kSecondTableByte, m_table2_block, fail);
    for (int s = 0; s < BB_SOCKETS; ++s) RebuildSpare(s);
    return refused || fail.AnyRefused();
}

int BBMgr_Skip_LinuxFS::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                    ImagePageInfo& info) {
    if (block != TABLE_LOGICAL) return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    mode = DATA_MODE_SET;
    const bool inside = page < m_pages_per_block && m_tables.Ready();
    for (int s = 0; s < BB_SOCKETS; ++s) {
        u8* table = m_tables.Buffer(static_cast<u32>(s));
        const bool placed = !(m_no_table & (1u << s)) && m_table_block[s] < m_dev_blocks;
        bufs[s] = inside && placed ? table + page * m_page_sz_bytes : nullptr;
    }
    return inside ? 0 : 1;
}
