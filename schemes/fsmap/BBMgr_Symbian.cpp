#include "BBMgr_Symbian.h"

#include <cstdio>
#include <cstring>

#include "BBBlocks.h"
#include "EccGen.h"
#include "PartitionBlocks.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Symbian.cpp";

// ---- Geometry: byte addresses count blocks of 2^17 bytes: 64 pages of 2048 main bytes, with
// 64 spare bytes per page. The loader pointers are 32-bit byte addresses, so the device holds
// at most 2^32 / 2^17 blocks.
const u32 kBlockShift = 17;
const u32 kBlockOffsetMask = (1u << kBlockShift) - 1;
const u32 kMainBytes = 2048;
const u32 kSpareBytes = 64;
const u32 kPagesPerBlock = 64;
const u32 kMaxBlocks = 1u << (32 - kBlockShift);

// ---- Settings.
const bbm::PartitionNames kNames = {"Partition %d", 1};
const char* const kSettingNames[8] = {
    "Partition 1 Start", "Partition 2 Start", "Partition 3 Start", "Partition 4 Start",
    "Partition 1 End",   "Partition 2 End",   "Partition 3 End",   "Partition 4 End"};
// Partition 1 holds the loader blocks 0 to 3.
const u32 kLoaderBlocks = 4;

// ---- Loader page: page 1 of blocks 0 to 3. Five 32-bit byte offsets, each relative to byte
// 2048 of its own block; in block 0 also the physical start of partition 3.
const u32 kLoaderPage = 1;
const u32 kLoaderPointers[] = {256, 288, 320, 352, 384};
const u32 kPointerBase = 2048;
const u32 kPart3StartField = 16;

// ---- Replacement-table record (per socket) and table page (page 0 of logical E4): bytes 0
// to 7 from the image page, a 16-bit 0xFFFF at 8, the 16-bit entry count at 10, then the
// entries {bad block, replacement}, 16 bits each. The page takes the count and the entries.
const u32 kTableRecordBytes = 520;
const u32 kTableHeadBytes = 8;
const u32 kTablePad = 8;
const u32 kTableCount = 10;
const u32 kTableEntries = 12;
const u32 kTableEntryBytes = 4;
const u32 kTableMaxEntries = 127;
const u32 kTablePage = 0;

// ---- Information page: page 0 of logical N - 1.
const u32 kInfoPage = 0;

const char* const kTextLoaderBad = "XLoader block are bad in socket %d \n";
// A socket whose bad blocks leave the layout no room, or whose table would not hold its
// entries: the family's text, with the socket's listed count.
const char* const kTextTooManyBad = "too many bad block, %d bad block in socket %d \n";

u32 Min(u32 a, u32 b) { return a < b ? a : b; }
}  // namespace

BB_SCHEME_REGISTRY_ROW("Symbian File System", 0x51, kFile, BBMgr_Symbian::Construct)

BadBlockMgr* BBMgr_Symbian::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Symbian>(params);
}

// The buffers go back to the host with their holders.
BBMgr_Symbian::~BBMgr_Symbian() { plat::DebugPrintf("BBMgr_Symbian: dtor\n"); }

// ------------------------------------------------------------------ settings

// The framework's Initialize comes first, so that its lists exist whatever a check below
// does to the operation.
void BBMgr_Symbian::Initialize() {
    plat::DebugPrintf("Initialize \n");
    BadBlockMgr::Initialize();
    if (!GeometryFits()) return;

    ReadSettings();
    if (!m_refusal.Refused()) CheckLayout();
    m_info_blk = m_dev_blocks - 1;
    m_part_start[4] = m_part_end[3] + 1;
    m_table_blk = m_part_end[3];

    // The information block is logical N - 1: the image must reach it, and no further.
    if (m_image_blocks > m_dev_blocks)
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                              bbm::kTextImageExceedsDevice);
    else if (m_image_blocks < m_dev_blocks)
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__},
                              bbm::kTextImageShort);
    if (m_refusal.Refused()) return;

    if (!TakeBuffers()) return;
    for (int s = 0; s < BB_SOCKETS; ++s) m_bad_blk_listed[s] = 0;
}

bool BBMgr_Symbian::GeometryFits() {
    char text[128];
    const u32 main = m_page_size * m_dev_word_size;
    const u32 spare = m_spare_size * m_dev_word_size;
    if (main != kMainBytes || spare != kSpareBytes || m_pages_per_block != kPagesPerBlock) {
        std::snprintf(text, sizeof text,
                      "Pages of %u + %u bytes, %u per block not supported (needs 2048 + 64, 64)",
                      static_cast<unsigned>(main), static_cast<unsigned>(spare),
                      static_cast<unsigned>(m_pages_per_block));
    } else if (m_dev_blocks > kMaxBlocks) {
        std::snprintf(text, sizeof text, "%u blocks not supported (at most %u)",
                      static_cast<unsigned>(m_dev_blocks), static_cast<unsigned>(kMaxBlocks));
    } else {
        return true;
    }
    m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, text);
    return false;
}

void BBMgr_Symbian::ReadSettings() {
    for (u32 i = 0; i < 8; ++i) m_param_name_p[i] = kSettingNames[i];
    const bbm::PartitionField fields[] = {{"Start", m_part_start, true, 0},
                                          {"End", m_part_end, true, 0}};
    for (u32 n = 0; n < 4; ++n)
        bbm::ReadPartitionFields(*this, kNames, n, fields, 2, m_refusal, {kFile, __LINE__});
}

// The layout the pages describe: partition 1 is the loader blocks 0 to 3, the partitions
// ascend, 2 to 4 follow each other without a gap, and the table block E4 leaves room for an
// unused block and the information block above it. Each fault names its setting.
void BBMgr_Symbian::CheckLayout() {
    typedef std::uint64_t u64;
    const u32* S = m_part_start;
    const u32* E = m_part_end;
    const struct {
        bool ok;
        u32 name;  // index into m_param_name_p
    } checks[] = {
        {S[0] == 0, 0},
        {E[0] == kLoaderBlocks - 1, 4},
        {S[1] > E[0], 1},
        {E[1] >= S[1], 5},
        {S[2] == u64(E[1]) + 1, 2},
        {E[2] >= S[2], 6},
        {S[3] == u64(E[2]) + 1, 3},
        {E[3] >= S[3] && u64(E[3]) + 2 < m_dev_blocks, 7},
    };
    for (const auto& c : checks) {
        if (c.ok) continue;
        char text[bbm::PART_NAME_MAX + 40];
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                              bbm::InvalidSettingText(text, sizeof text, m_param_name_p[c.name]));
    }
}

bool BBMgr_Symbian::TakeBuffers() {
    const bool taken = m_blk_map_p.Allocate(m_flashapi_p, m_dev_blocks) &&
                       m_page_buf_p.Allocate(m_flashapi_p, m_page_sz_bytes) &&
                       m_repl_tbl_p.Allocate(m_flashapi_p, kTableRecordBytes) &&
                       m_part_info_p.Allocate(m_flashapi_p, INFO_VALUES);
    if (taken) return true;
    m_blk_map_p.Release();
    m_page_buf_p.Release();
    m_repl_tbl_p.Release();
    m_part_info_p.Release();
    m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextNoMemory);
    return false;
}

// ------------------------------------------------------------------ counts and translation

u32 BBMgr_Symbian::NumBlocksProgGet() {
    return m_refusal.Refused() ? 0 : Min(m_image_blocks, m_dev_blocks);
}

u32 BBMgr_Symbian::NumBlocksReadGet() { return m_refusal.Refused() ? 0 : m_table_blk; }

void BBMgr_Symbian::BlockNumTranslate(u32 logical, u32* phys) {
    const bool laidOut = logical < kLoaderBlocks ||
                         (logical >= m_part_start[1] && logical <= m_table_blk) ||
                         logical == m_info_blk;
    if (!laidOut) {
        // Not part of the layout: no block (it is not programmed, and no fallback block that
        // may hold data is named for it).
        plat::DebugPrintf("invalid block: %d\n", static_cast<int>(logical));
        for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = BB_NO_BLOCK;
        return;
    }
    m_blk_map_p.Translate(*this, logical, phys, bbm::UNMAPPED_AS_IS, {kFile, __LINE__});
}

// ------------------------------------------------------------------ layout

bool BBMgr_Symbian::BadBlocksReadNotify() {
    plat::DebugPrintf("BadBlocksReadNotify \n");
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);

    const bool frameworkRefused = BadBlockMgr::BadBlocksReadNotify();
    // One failure per bad loader block, on every socket: a host that refused the failure of
    // one socket costs the others nothing.
    bbm::SocketFailures fail(m_flashapi_p);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
        for (u32 i = 0; i < list.Listed(); ++i)
            if (list.At(i) < kLoaderBlocks) fail.FailSkt(s, kTextLoaderBad);
    }
    // The sockets whose failure the host refused get no block (nothing of an earlier scan
    // stays placed either); the others are laid out as usual.
    const u8 refusedSockets = static_cast<u8>(m_bad_blk_refused | fail.RefusedMask());
    const bool layoutRefused = BMPBufferGenerate(refusedSockets);
    SelectLayoutBlocks();
    return frameworkRefused || fail.AnyRefused() || layoutRefused;
}

bool BBMgr_Symbian::BMPBufferGenerate(u8 leaveOut) {
    plat::DebugPrintf("BMPBufferGenerate \n");
    bbm::SocketFailures fail(m_flashapi_p);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (leaveOut & (1u << s))
            m_blk_map_p.Clear(s);
        else
            MapSocket(s, fail);
    }
    return fail.AnyRefused();
}

void BBMgr_Symbian::MapSocket(int s, bbm::SocketFailures& fail) {
    const u32 N = m_dev_blocks;
    const u32 S2 = m_part_start[1], S3 = m_part_start[2], S4 = m_part_start[3];
    const u32 E1 = m_part_end[0], E2 = m_part_end[1], E3 = m_part_end[2], E4 = m_part_end[3];
    bbm::SocketBlockMap& map = m_blk_map_p;
    bbm::SocketBlockMap& info = m_part_info_p;
    const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
    map.Clear(s);
    info.Clear(s);
    m_repl_tbl_p.Fill(static_cast<u32>(s), 0xFF);

    // The information block is the highest good block; everything else lies below it.
    u32 infoBlk = BB_NO_BLOCK;
    bool room = list.Backward(N - 1, 0, E4 + 1, &infoBlk);

    // Partition 1: the loader blocks in place.
    for (u32 k = 0; k <= E1; ++k) map.Set(s, k, k);
    // Partitions 2 and 3: one skip run from S2.
    for (u32 k = S2; room && k <= E3; ++k) {
        u32 v = BB_NO_BLOCK;
        room = list.Skip(k, S2, infoBlk, &v);
        map.Set(s, k, v);
    }
    if (room) {
        info.Set(s, I0, 0);
        info.Set(s, I1, E1);
        info.Set(s, I2, map.Get(s, S2));
        info.Set(s, I3, map.Get(s, E2));
        info.Set(s, I4, map.Get(s, S3));
        info.Set(s, I5, map.Get(s, E3));
        const u32 I6v = map.Get(s, E3) + 1;
        info.Set(s, I6, I6v);

        // Partition 4: consecutive blocks after partition 3.
        const u32 p4 = E4 - S4;
        for (u32 i = 0; i < p4; ++i) map.Set(s, S4 + i, I6v + i);
        // Its bad blocks: each replaced by the next good block after partition 4 and the
        // replacements before it. The candidate is the running next free block, so no
        // replacement and no later block of the layout ever lands on the same block.
        u32 next = I6v + p4;
        for (u32 i = 0; room && i < list.Listed(); ++i) {
            const u32 b = list.At(i);
            if (b < I6v || b - I6v >= p4) continue;
            u32 r = BB_NO_BLOCK;
            room = list.Forward(next, 0, infoBlk, &r);
            if (!room) break;
            m_bad_blk_list_p[s][i].replacement = r;
            map.Set(s, S4 + (b - I6v), r);
            next = r + 1;
        }
        // The table block: the first good block after the replacements.
        u32 tableBlk = BB_NO_BLOCK;
        room = room && list.Forward(next, 0, infoBlk, &tableBlk);
        if (room) {
            map.Set(s, E4, tableBlk);
            info.Set(s, I7, tableBlk);
            info.Set(s, I8, tableBlk + 1);
            plat::DebugPrintf("PIBRBA = %d\n", static_cast<int>(tableBlk));
        }
    }
    const int listed = static_cast<int>(list.Listed());
    if (!room) {
        fail.Failf(s, kTextTooManyBad, listed, static_cast<int>(bbm::SktNum(s)));
        map.Clear(s);
        return;
    }

    // The table record: every listed block from S4 to the table block, in list order.
    const u32 tableBlk = info.Get(s, I7);
    const u32 entries = list.CountIn(S4, tableBlk);
    if (entries > kTableMaxEntries) {
        fail.Failf(s, kTextTooManyBad, listed, static_cast<int>(bbm::SktNum(s)));
        map.Clear(s);
        return;
    }
    bbm::ByteWriter rec = m_repl_tbl_p.Writer(static_cast<u32>(s));
    rec.PutLE16(kTablePad, 0xFFFF);
    rec.PutLE16(kTableCount, static_cast<u16>(entries));
    rec.Seek(kTableEntries);
    for (u32 i = 0; i < list.Listed(); ++i) {
        const u32 b = list.At(i);
        if (b < S4 || b > tableBlk) continue;
        rec.AddLE16(static_cast<u16>(b));
        rec.AddLE16(static_cast<u16>(m_bad_blk_list_p[s][i].replacement));
    }

    map.Set(s, N - 1, infoBlk);
    info.Set(s, I9, infoBlk - 1);
}

// Blocks 0 to 3, E4 and N - 1 in; the unused blocks 4 to S2 - 1 and E4 + 1 to N - 2 out.
void BBMgr_Symbian::SelectLayoutBlocks() {
    bbm::BlockSelectEdit edit(m_flashapi_p);
    edit.SetRange(BLOCK_SELECT_PROG, 0, kLoaderBlocks, true);
    edit.Set(BLOCK_SELECT_PROG, m_table_blk, true);
    edit.Set(BLOCK_SELECT_PROG, m_info_blk, true);
    edit.SetRange(BLOCK_SELECT_PROG, kLoaderBlocks, m_part_start[1] - kLoaderBlocks, false);
    edit.SetRange(BLOCK_SELECT_PROG, m_table_blk + 1, m_info_blk - 1 - m_table_blk, false);
    edit.Commit();
}

// ------------------------------------------------------------------ generated pages

int BBMgr_Symbian::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                               ImagePageInfo& info) {
    const int r = BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    if (r != 0 || m_refusal.Refused()) return r;

    enum { NONE, LOADER, TABLE, INFO } kind = NONE;
    if (block < kLoaderBlocks && page == kLoaderPage)
        kind = LOADER;
    else if (block == m_table_blk && page == kTablePage)
        kind = TABLE;
    else if (block == m_info_blk && page == kInfoPage)
        kind = INFO;
    if (kind == NONE) return r;

    // Per socket: the image page, swapped into the target's order (little-endian fields),
    // patched, its spare recomputed, and swapped back.
    const u8* image = bufs[0];
    mode = DATA_MODE_SET;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        u8* w = m_page_buf_p.Buffer(static_cast<u32>(s));
        bufs[s] = nullptr;
        if (!w || m_blk_map_p.Get(s, block) >= m_dev_blocks) continue;
        std::memcpy(w, image, m_page_sz_bytes);
        SwapData(w);
        switch (kind) {
            case LOADER: PatchLoaderPage(s, block, w); break;
            case TABLE: PatchTablePage(s, w); break;
            default: PatchInfoPage(s, w); break;
        }
        MakeSwEcc(w, w + m_page_size * m_dev_word_size);
        SwapData(w);
        bufs[s] = w;
    }
    return r;
}

// Each pointer's target block goes through the socket's map; the offset inside the block
// stays. A pointer past the device or into a block the layout does not map stays as it is.
void BBMgr_Symbian::PatchLoaderPage(int s, u32 block, u8* page) {
    const u32 base = block << kBlockShift;
    for (u32 off : kLoaderPointers) {
        const u32 a = bbm::LoadLE32(page + off);
        const u32 addr = base + a + kPointerBase;  // modulo 2^32
        const u32 target = m_blk_map_p.Get(s, addr >> kBlockShift);
        if (target >= m_dev_blocks) continue;
        bbm::StoreLE32(page + off,
                       (target << kBlockShift) + (addr & kBlockOffsetMask) - base - kPointerBase);
    }
    const u32 part3 = m_blk_map_p.Get(s, m_part_start[2]);
    if (block == 0 && part3 < m_dev_blocks) bbm::StoreLE32(page + kPart3StartField, part3);
}

// The entry count and the entries from the record; every other byte is the image's.
void BBMgr_Symbian::PatchTablePage(int s, u8* page) {
    u8* rec = m_repl_tbl_p.Buffer(static_cast<u32>(s));
    if (!rec) return;
    std::memcpy(rec, page, kTableHeadBytes);
    const u32 entries = bbm::LoadLE16(rec + kTableCount);
    bbm::ByteWriter w(page, m_page_sz_bytes);
    w.Copy(kTableCount, rec + kTableCount, kTableEntries - kTableCount + entries * kTableEntryBytes);
}

// Partition 3, partition 4 with its table block and the area above it, as block numbers and
// as byte sizes in 2^17-byte blocks.
void BBMgr_Symbian::PatchInfoPage(int s, u8* page) {
    typedef std::uint64_t u64;
    const bbm::SocketBlockMap& I = m_part_info_p;
    const u32 i4 = I.Get(s, I4), i5 = I.Get(s, I5), i6 = I.Get(s, I6), i7 = I.Get(s, I7);
    const u32 i8 = I.Get(s, I8), i9 = I.Get(s, I9);
    const u32 infoBlk = m_blk_map_p.Get(s, m_info_blk);
    bbm::ByteWriter w(page, m_page_sz_bytes);
    w.PutLE32(12, i6);
    w.PutLE32(20, i4);
    w.PutLE32(24, i5 - i4 + 1);
    w.PutLE32(36, i5 + 1);
    w.PutLE32(40, infoBlk - i5 - 1);
    w.PutLE64(536, u64(i4) << kBlockShift);
    w.PutLE64(544, u64(i5 - i4 + 1) << kBlockShift);
    w.PutLE64(568, u64(i6) << kBlockShift);
    w.PutLE64(576, u64(i7 - i6 + 1) << kBlockShift);
    w.PutLE64(600, u64(i7 + 1) << kBlockShift);
    w.PutLE64(608, u64(i9 - i8 + 1) << kBlockShift);
}

void BBMgr_Symbian::SwapData(u8* page) { BBMgr_SwapEndian(page, m_page_sz_bytes, page, 16); }

int BBMgr_Symbian::MakeSwEcc(u8* data, u8* spare) {
    return EccGen_S_Spare2048(data, spare, m_spare_size * m_dev_word_size);
}

void BBMgr_Symbian::GenEcc512(u8* data, u8* out) { EccGen_S(data, out); }
