#include "BBMgr_MTK.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "EccGen.h"
#include "LM_Phapi.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_MTK.cpp";

const char* const kTextAddress = "Partition Address exceeds device size.";
const char* const kTextFsArea =
    "Found too many bad blocks in FS area: %d, on DUT%d, max allowed is %d \n";
// The region table must lie in the host's image: the text of a table the host cannot give.
const char* const kTextTable = "Region table at block %u is not in the image";

// Marker of a code partition whose flag asks for one.
const u8 kMarkerENFB[4] = {'E', 'N', 'F', 'B'};

// Spare-area layout of a generated page: the 4-byte code of each 512-byte unit of the main
// area at ecc_at + ecc_step x u, then either the 16-bit spare checksum in the last two spare
// bytes or the page's 32-bit value at value_at.
struct SpareLayout {
    u32 units;
    u32 ecc_at;
    u32 ecc_step;
    bool checksum;
    u32 value_at;
};
// [large page][pattern page]
const SpareLayout kSpareLayouts[2][2] = {
    {{1, 8, 4, true, 0}, {1, 0, 4, false, 12}},
    {{4, 44, 4, true, 0}, {2, 8, 16, false, 4}},
};
// Main-area page size (in words) laid out with four 512-byte units; every other size has one.
const u32 kLargePageWords = 2048;
const u32 kEccUnitBytes = 512;

// Slot page: 8 slots of 64 bytes, six 16-bit block numbers from byte 50 of each.
const u32 kSlots = 8, kSlotBytes = 64, kSlotValuesAt = 50, kSlotValues = 6;
// Record page: ten records of 8 bytes from byte 8, then K - 1 at byte 88.
const u32 kRecordsAt = 8, kRecordBytes = 8, kRecordCountAt = 88;
// Pattern page: the region's value at bytes 64 and 320.
const u32 kPatternValueAt[2] = {64, 320};
}  // namespace

const bbm::PartitionNames kMtkPartitionNames = {"MTK Partition %d", 1};

// The lines of the missing settings and the address check are the format's; the others are
// fixed so that they stay the same as the code moves.
const MtkFormat kMtkFormat = {kFile, {284, 285, 286, 287}, 290, 292, 305, 412, 2};

BB_SCHEME_REGISTRY_ROW("MTK File Trans format", 0x63, kFile, BBMgr_MTK::Construct)

BBMgr_MTK::BBMgr_MTK(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                     u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                     u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                     u32 max_avail_bytes, u32 bb_mark_offset)
    : MtkCore(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size, spare_size,
              flashapi_p, data_width, die_avail_start, die_image_start, die_avail_end,
              die_image_end, max_avail_bytes, bb_mark_offset, kMtkFormat) {
    plat::DebugPrintf("BBMgr_MTK: ctor\n");
}

BadBlockMgr* BBMgr_MTK::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_MTK>(params);
}

BBMgr_MTK::~BBMgr_MTK() { plat::DebugPrintf("BBMgr_MTK: dtor\n"); }

// ================================================================== the MTK core

MtkCore::MtkCore(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                 u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                 u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                 u32 max_avail_bytes, u32 bb_mark_offset, const MtkFormat& format)
    : BBMgr_Qualcomm(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size,
                     spare_size, flashapi_p, data_width, die_avail_start, die_image_start,
                     die_avail_end, die_image_end, max_avail_bytes, bb_mark_offset),
      m_format(format) {}

// The maps and page buffers go back to the host with their members.
MtkCore::~MtkCore() { ReleaseRegionCounts(); }

// ------------------------------------------------------------------ settings and selection

void MtkCore::Initialize() {
    BadBlockMgr::Initialize();
    // The settings, then the layout they describe: every fault raises its own error and a
    // layout that fails one is refused before anything is taken or selected.
    const bool partitions = ReadSettings();
    if (ReadFormatSettings() && partitions) CheckLayout();
    if (m_refusal.Refused()) return;
    if (!TakeBuffers()) return;
    SelectBlocks();
}

bool MtkCore::ReadPartitionSettings(u32 i) {
    const u16* lines = m_format.setting_lines;
    const bbm::PartitionField fields[] = {{"Start", m_PartStart, true, lines[0]},
                                          {"Size", m_PartSize, true, lines[1]},
                                          {"CodeFlag", m_PartCodeFlag, true, lines[2]},
                                          {"MFlag", m_PartMFlag, true, lines[3]}};
    return bbm::ReadPartitionFields(*this, kMtkPartitionNames, i, fields, 4, m_refusal,
                                    {m_format.file, lines[0]});
}

bool MtkCore::ReadSettings() {
    bool present = true;
    u32 fs = PARTITIONS;  // the first partition with CodeFlag 0
    m_bFSPartition = false;
    m_FS_Start = m_dev_blocks;
    m_region_num = 0;
    m_logical_blk_num = 0;
    m_Codepart_num = 0;
    for (u32 i = 0; i < PARTITIONS; ++i) {
        if (!ReadPartitionSettings(i)) present = false;
        // A used partition starting on the device end has no block in the device either.
        if (m_PartStart[i] != bbm::PART_UNUSED && m_PartStart[i] >= m_dev_blocks)
            m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {m_format.file, m_format.address_line},
                                  kTextAddress);
        if (fs != PARTITIONS || m_PartCodeFlag[i] != 0) continue;
        fs = i;
        if (m_PartStart[i] == bbm::PART_UNUSED) continue;
        m_bFSPartition = true;
        m_FS_Start = m_PartStart[i];
        m_region_num = m_PartSize[i] / REGION_BLOCKS;
        m_Codepart_num = i;
        m_logical_blk_num = FsBlockCount(i);
    }
    // Without an FS partition the whole device is the code area, and the code partitions are
    // the used partitions before the first unused one (and before a CodeFlag-0 partition).
    if (!m_bFSPartition)
        while (m_Codepart_num < fs && m_PartStart[m_Codepart_num] != bbm::PART_UNUSED)
            ++m_Codepart_num;
    if (fs != PARTITIONS)
        plat::DebugPrintf("m_region_num = %d, m_logical_blk_num = %d, m_Codepart_num = %d\n",
                          static_cast<int>(m_region_num), static_cast<int>(m_logical_blk_num),
                          static_cast<int>(m_Codepart_num));
    return present;
}

void MtkCore::RefuseSetting(u32 n, const char* field) {
    char name[bbm::PART_NAME_MAX + 1];
    char text[bbm::PART_NAME_MAX + 40];
    bbm::PartitionSettingName(name, sizeof name, kMtkPartitionNames.pattern,
                              kMtkPartitionNames.first_number + n, field);
    m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {m_format.file, m_format.layout_line},
                          bbm::InvalidSettingText(text, sizeof text, name));
}

// What the layout needs of the settings: the code partitions used, one after the other and
// below F (the gap deselection runs from the last one's end to F); an FS partition after at
// least one code partition, its regions inside the device, no more FS blocks than its
// regions hold (the bad-block allowance 244 R - L would wrap), and its FS and pattern blocks
// among the blocks the algorithm programs.
void MtkCore::CheckLayout() {
    const u32 K = m_Codepart_num;
    const std::uint64_t F = m_FS_Start;
    if (m_bFSPartition && K == 0) RefuseSetting(0, "CodeFlag");
    std::uint64_t end = 0;  // end of the previous code partition
    for (u32 j = 0; j < K; ++j) {
        const u32 start = m_PartStart[j];
        if (start != bbm::PART_UNUSED && start >= m_dev_blocks) continue;  // raised already
        if (start == bbm::PART_UNUSED || start < end) {
            RefuseSetting(j, "Start");
            continue;
        }
        end = static_cast<std::uint64_t>(start) + m_PartSize[j];
        if (end > F) RefuseSetting(j, "Size");
    }
    if (!m_bFSPartition || F >= m_dev_blocks) return;
    const std::uint64_t R = m_region_num, L = m_logical_blk_num;
    const bool countOk = L <= REGION_FS_BLOCKS * R;
    if (!countOk) RefuseSetting(K, FsBlockCountField());
    const bool regionsOk = F + REGION_BLOCKS * R <= m_dev_blocks;
    if (!regionsOk) RefuseSetting(K, "Size");
    if (countOk && regionsOk && F + L + R > ProgCount()) RefuseSetting(K, FsBlockCountField());
}

bool MtkCore::TakeBuffers() {
    FlashProgAPI* api = m_flashapi_p;
    bool ok = m_dwBlockMap.Allocate(api, m_dev_blocks) && m_PageBuf.Allocate(api, m_page_sz_bytes);
    // The region counts of the four sockets and the packing's fill counts, in one block.
    const u32 R = m_bFSPartition ? m_region_num : 0;
    if (ok && R != m_RegionCountsHeld) {
        ReleaseRegionCounts();
        if (R != 0) {
            u32* block = new (std::nothrow) u32[static_cast<std::size_t>(R) * (BB_SOCKETS + 1)]();
            if (block) {
                for (int s = 0; s < BB_SOCKETS; ++s) m_BadBlksInRegion[s] = block + s * R;
                m_RegionFill = block + BB_SOCKETS * R;
                m_RegionCountsHeld = R;
            } else {
                ok = false;
            }
        }
    } else if (ok) {
        for (int s = 0; s < BB_SOCKETS; ++s)
            for (u32 j = 0; j < R; ++j) m_BadBlksInRegion[s][j] = 0;
    }
    if (!ok)
        m_refusal.RefuseRaise(api, ERR_SETTING, {m_format.file, m_format.memory_line},
                              bbm::kTextNoMemory);
    return ok;
}

void MtkCore::ReleaseRegionCounts() {
    delete[] m_BadBlksInRegion[0];
    for (int s = 0; s < BB_SOCKETS; ++s) m_BadBlksInRegion[s] = nullptr;
    m_RegionFill = nullptr;
    m_RegionCountsHeld = 0;
}

void MtkCore::SelectBlocks() {
    bbm::BlockSelectEdit edit(m_flashapi_p);
    const u32 K = m_Codepart_num, F = m_FS_Start, L = m_logical_blk_num, R = m_region_num;
    for (u32 j = 0; j < K; ++j) edit.Set(BLOCK_SELECT_PROG, m_PartStart[j], true);
    if (!m_bFSPartition) {
        // Code blocks the placement leaves out still go out of the selection.
        const u32 changes = edit.Changes();
        DeselectCodeGaps(edit);
        if (edit.Changes() != changes) edit.Commit();
        return;
    }

    edit.SetRange(BLOCK_SELECT_PROG, F + L, R, true);  // the pattern blocks
    DeselectCodeGaps(edit);
    plat::DebugPrintf("nBlk = %d, m_FS_Start = %d\n", static_cast<int>(F), static_cast<int>(F));
    // The region table and everything after it.
    edit.SetRange(BLOCK_SELECT_PROG, F + L + R, m_dev_blocks - (F + L + R), false);
    plat::DebugPrintf("nBlk = %d, m_dev_blocks = %d\n", static_cast<int>(m_dev_blocks),
                      static_cast<int>(m_dev_blocks));
    edit.Commit();
}

void MtkCore::DeselectCodeGaps(bbm::BlockSelectEdit& edit) {
    if (!m_bFSPartition) return;
    // The gap between the last code partition and F; the layout check keeps it inside.
    const u32 K = m_Codepart_num;
    const u32 gap = m_PartStart[K - 1] + m_PartSize[K - 1];
    edit.SetRange(BLOCK_SELECT_PROG, gap, m_FS_Start - gap, false);
}

// ------------------------------------------------------------------ counts and translation

u32 MtkCore::ProgCount() const {
    return m_dev_blocks > m_max_bad_blocks ? m_dev_blocks - m_max_bad_blocks : 0;
}

u32 MtkCore::NumBlocksProgGet() { return m_refusal.Refused() ? 0 : ProgCount(); }

void MtkCore::BlockNumTranslate(u32 logical, u32* phys) {
    m_dwBlockMap.Translate(*this, logical, phys, bbm::UNMAPPED_LAST_BLOCK, {m_format.file, 0},
                           bbm::CHECK_NO_SOCKET);
}

u32 MtkCore::MapEntry(int s, u32 logical) const {
    const u32 v = m_dwBlockMap.Get(s, logical);
    return v < m_dev_blocks ? v : BB_NO_BLOCK;
}

std::uint64_t MtkCore::ImageBlockBytes() const {
    return static_cast<std::uint64_t>(m_page_sz_bytes) * m_pages_per_block;
}

// ------------------------------------------------------------------ power-up and maps

bool MtkCore::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    // A host that refuses the failure of one socket costs the other sockets nothing: they
    // are mapped as usual and the refused socket gets no block (true is still returned).
    const bool frameworkRefused = BadBlockMgr::BadBlocksReadNotify();
    u8 refused = frameworkRefused ? m_bad_blk_refused : 0;
    bbm::SocketFailures fail(m_flashapi_p);
    if (m_bFSPartition) {
        const u32 F = m_FS_Start, R = m_region_num;
        const u32 allowed = REGION_FS_BLOCKS * R - m_logical_blk_num;  // the check keeps it >= 0
        for (int s = 0; s < BB_SOCKETS; ++s) {
            // One past the last region counts too.
            const u32 count = bbm::GoodBlockWalk::Of(*this, s).CountIn(F, F + REGION_BLOCKS * R);
            if (count > allowed &&
                fail.Failf(s, kTextFsArea, static_cast<int>(count),
                           static_cast<int>(bbm::SktNum(s)), static_cast<int>(allowed)))
                refused = static_cast<u8>(refused | (1u << s));
        }
    }
    const bool mapRefused = MapBlocks(refused);
    return frameworkRefused || refused != 0 || mapRefused;
}

void MtkCore::NoPlacement() { m_dwBlockMap.ClearAll(bbm::MAP_NO_ROOM); }

void MtkCore::FailNoRoom(int s, u32 n, bbm::SocketFailures& fail, u8& failed) {
    if (failed & (1u << s)) return;
    failed = static_cast<u8>(failed | (1u << s));
    fail.Failf(s, bbm::kTextPartitionNoRoom, static_cast<int>(n), static_cast<int>(bbm::SktNum(s)));
}

bool MtkCore::MapBlocks(u8 noBlocks) {
    if (!m_dwBlockMap.Ready()) return false;
    bbm::SocketFailures fail(m_flashapi_p);
    // Sockets not to fail: those the host has not active, those without blocks, and each
    // one once failed.
    const u8 active = static_cast<u8>(LM_Phapi::ActiveDUTMaskGet() & 0xFu & ~noBlocks);
    u8 failed = static_cast<u8>(~active & 0xFu);
    const u32 F = m_FS_Start;
    u32 unplaced[BB_SOCKETS];
    u32 lowest = F;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (noBlocks & (1u << s)) {
            m_dwBlockMap.Clear(s, bbm::MAP_NO_ROOM);
            unplaced[s] = F;
            continue;
        }
        m_dwBlockMap.Clear(s);
        const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
        unplaced[s] = MapCodeArea(s, list);
        if ((active & (1u << s)) && unplaced[s] < lowest) lowest = unplaced[s];
        if (m_bFSPartition && !MapFsArea(s, list, fail, failed)) {
            NoPlacement();
            char text[64];
            std::snprintf(text, sizeof text, kTextTable, F + m_logical_blk_num + m_region_num);
            bbm::Raise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {m_format.file, m_format.table_line},
                       text);
            return true;
        }
    }

    // Code blocks without room on a socket are left out there while they hold no image data
    // (or the host does not program them); otherwise that socket has no room. Each block is
    // looked at once, for the sockets not failed yet.
    const u32 count = ProgCount();
    const u32 end = F < count ? F : count;
    const u32 blockBytes = static_cast<u32>(ImageBlockBytes());
    for (u32 k = lowest; k < end && failed != 0xF; ++k) {
        u8 noRoom = 0;
        for (int s = 0; s < BB_SOCKETS; ++s)
            if (!(failed & (1u << s)) && k >= unplaced[s] &&
                m_dwBlockMap.Get(s, k) == bbm::MAP_NO_ROOM)
                noRoom = static_cast<u8>(noRoom | (1u << s));
        if (!noRoom || !bbm::ImageBlockInUse(m_flashapi_p, k, blockBytes)) continue;
        u32 n = 0;  // the code partition (or the gap after it) holding the block
        for (u32 j = 0; j < m_Codepart_num; ++j)
            if (m_PartStart[j] <= k) n = j;
        for (int s = 0; s < BB_SOCKETS; ++s)
            if (noRoom & (1u << s)) FailNoRoom(s, n, fail, failed);
    }
    return fail.AnyRefused();
}

u32 MtkCore::MapCodeArea(int s, const bbm::GoodBlockWalk& list) {
    const u32 F = m_FS_Start;
    u32 first = F;
    for (u32 k = 0; k < F; ++k) {
        u32 phys = BB_NO_BLOCK;
        if (list.Skip(k, 0, F, &phys)) {
            m_dwBlockMap.Set(s, k, phys);
        } else {
            m_dwBlockMap.Set(s, k, bbm::MAP_NO_ROOM);
            if (first == F) first = k;
        }
    }
    return first;
}

bool MtkCore::MapFsArea(int s, const bbm::GoodBlockWalk& list, bbm::SocketFailures& fail,
                        u8& failed) {
    const u32 F = m_FS_Start, L = m_logical_blk_num, R = m_region_num, K = m_Codepart_num;
    u32* bad = m_BadBlksInRegion[s];
    if (R != 0 && (!bad || !m_RegionFill)) return true;

    // Listed bad blocks per region; a region's capacity counts its 244 FS blocks less them.
    for (u32 j = 0; j < R; ++j) {
        const u32 rs = F + REGION_BLOCKS * j;
        bad[j] = list.CountIn(rs, rs + REGION_BLOCKS - 1);
        m_RegionFill[j] = 0;
        plat::DebugPrintf("m_BadBlksInRegion[%d][%d] = %d\n", s, static_cast<int>(j),
                          static_cast<int>(bad[j]));
    }

    // The pattern block of region j: its first good block, at map index F + L + j. Regions
    // get theirs in order, each no later than its first FS block.
    u32 patterns = 0;
    auto placePatterns = [&](u32 upTo) {
        for (; patterns < upTo && patterns < R; ++patterns) {
            const u32 rs = F + REGION_BLOCKS * patterns;
            u32 phys = BB_NO_BLOCK;
            if (list.Skip(rs, rs, rs + REGION_BLOCKS, &phys)) {
                m_dwBlockMap.Set(s, F + L + patterns, phys);
                plat::DebugPrintf("Make Pattern blk %d ==> %d\n",
                                  static_cast<int>(F + L + patterns), static_cast<int>(phys));
            } else {
                m_dwBlockMap.Set(s, F + L + patterns, bbm::MAP_NO_ROOM);
                FailNoRoom(s, K, fail, failed);
            }
        }
    };
    placePatterns(1);

    // The FS blocks, packed into the regions the table names: the p-th FS block of region r
    // goes to its (p+1)-th good block (the first being the pattern block).
    const std::uint64_t tableAt = ImageBlockBytes() * (static_cast<std::uint64_t>(F) + L + R);
    u8 chunk[512];
    const u32 perChunk = sizeof chunk / 4;
    for (u32 k = 0; k < L; ++k) {
        if (k % perChunk == 0) {
            const u32 want = 4u * (L - k < perChunk ? L - k : perChunk);
            const std::uint64_t at = tableAt + 4ull * k;
            if (at + want > 0xFFFFFFFFull) return false;
            u8* dest = chunk;
            if (m_flashapi_p->ImageRead(static_cast<u32>(at), &dest, want) < want) return false;
        }
        const u32 v = bbm::LoadLE32(chunk + 4 * (k % perChunk));
        u32 r = 0;  // regions whose capacity is at most v
        std::int64_t cap = 0;
        for (u32 j = 0; j < R; ++j) {
            cap += static_cast<std::int64_t>(REGION_FS_BLOCKS) - bad[j];
            if (cap <= static_cast<std::int64_t>(v)) ++r;
        }
        u32 phys = bbm::MAP_NO_ROOM;
        if (r < R) {
            placePatterns(r + 1);
            const u32 rs = F + REGION_BLOCKS * r;
            const u32 p = ++m_RegionFill[r];
            if (!list.Skip(rs + p, rs, rs + REGION_BLOCKS, &phys)) phys = bbm::MAP_NO_ROOM;
        }
        m_dwBlockMap.Set(s, F + k, phys);
        // A value past the last region, or a region fuller than its good blocks.
        if (phys == bbm::MAP_NO_ROOM) FailNoRoom(s, K, fail, failed);
    }
    placePatterns(R);
    return true;
}

// ------------------------------------------------------------------ generated pages

MtkCore::PageRow MtkCore::FindPageRow(u32 block, u32 page) const {
    const u32 F = m_FS_Start, L = m_logical_blk_num, R = m_region_num;
    if (block == 0 && page == 0) return {SLOT_PAGE, 0};
    if (block < F) {
        const PageRow own = CodeAreaPageRow(block, page);
        if (own.kind != IMAGE_PAGE) return own;
        for (u32 i = 0; i < m_Codepart_num; ++i) {
            if (m_PartStart[i] != block || !HasBlockTable(i)) continue;
            // A page past the table's end is the image's.
            const std::uint64_t first = static_cast<std::uint64_t>(page) * (m_page_size / 4);
            if (first > m_PartSize[i]) return {IMAGE_PAGE, 0};
            return {BLOCK_TABLE_PAGE, i};
        }
    }
    if (m_bFSPartition && page == 0 && block >= F + L && block - (F + L) < R)
        return {PATTERN_PAGE, block - (F + L)};
    return {IMAGE_PAGE, 0};
}

MtkCore::PageRow MtkCore::CodeAreaPageRow(u32 block, u32 page) const {
    if (block == m_PartStart[1] && page + 1 == m_pages_per_block) return {RECORD_PAGE, 1};
    return {IMAGE_PAGE, 0};
}

bool MtkCore::RecordMarker(u32 flag, u8* marker) const {
    if (flag != 1) return false;
    std::memcpy(marker, kMarkerENFB, 4);
    return true;
}

int MtkCore::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs, ImagePageInfo& info) {
    const int result = BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    if (result != 0) return result;
    const PageRow row = FindPageRow(block, page);
    if (row.kind == IMAGE_PAGE || !m_PageBuf.Ready() || m_PageBuf.Bytes() < m_page_sz_bytes)
        return 0;
    // Each socket's page: the image's page (main and spare bytes: the whole buffer), then
    // the fields.
    const u8* image = bufs[0];
    for (int s = 0; s < BB_SOCKETS; ++s) {
        u8* buf = m_PageBuf.Buffer(static_cast<u32>(s));
        std::memcpy(buf, image, m_page_sz_bytes);
        RenderPage(row, s, page, buf);
    }
    m_PageBuf.DeliverPerSocket(mode, bufs);
    return 0;
}

void MtkCore::RenderPage(const PageRow& row, int s, u32 page, u8* buf) {
    bbm::ByteWriter w(buf, m_mainarea_sz_bytes);
    int value = 0;
    switch (row.kind) {
        case SLOT_PAGE:
            // Value j = 1..6: the block of image block j while j lies in partition 1.
            for (u32 n = 0; n < kSlots; ++n)
                for (u32 j = 1; j <= kSlotValues; ++j)
                    w.PutLE16(kSlotBytes * n + kSlotValuesAt + 2 * (j - 1),
                              static_cast<u16>(j < m_PartSize[0] ? MapEntry(s, j) : 0));
            break;
        case RECORD_PAGE: {
            const u32 K = m_Codepart_num;
            for (u32 j = 1; j <= RECORDS; ++j) {
                const u32 at = kRecordsAt + kRecordBytes * (j - 1);
                w.PutLE32(at, j < K ? MapEntry(s, m_PartStart[j]) : 0);
                u8 marker[4];
                if (RecordMarker(m_PartMFlag[j], marker)) w.Copy(at + 4, marker, 4);
            }
            if (m_format.record_count_bytes == 4)
                w.PutLE32(kRecordCountAt, K - 1);
            else
                w.PutLE16(kRecordCountAt, static_cast<u16>(K - 1));
            break;
        }
        case BLOCK_TABLE_PAGE: {
            // The physical blocks of image blocks Start + 1 .. Start + Size, e per page.
            const u32 start = m_PartStart[row.index], size = m_PartSize[row.index];
            const u32 e = m_page_size / 4;
            const std::uint64_t first = static_cast<std::uint64_t>(page) * e;
            const u32 n = first + e <= size ? e : static_cast<u32>(size - first);
            for (u32 q = 0; q < n; ++q)
                w.PutLE32(4 * q, MapEntry(s, static_cast<u32>(start + 1 + first + q)));
            break;
        }
        case PATTERN_PAGE: {
            const u32 count = m_BadBlksInRegion[s] ? m_BadBlksInRegion[s][row.index] : 0;
            value = static_cast<int>(count + PATTERN_BIAS);
            for (u32 at : kPatternValueAt) w.PutLE32(at, static_cast<u32>(value));
            plat::DebugPrintf("m_BadBlksInRegion[%d][%d] = %d (%d)\n", s,
                              static_cast<int>(row.index), static_cast<int>(count), value);
            break;
        }
        case IMAGE_PAGE:
        case HEADER_PAGE:
            return;
    }
    UpdateSpare(buf, buf + m_mainarea_sz_bytes, row.kind == PATTERN_PAGE, value);
}

void MtkCore::SetSpareAreaValues(const unsigned char* main, unsigned char* spare, bool pattern,
                                 int value) {
    const u32 n = m_spare_sz_bytes;
    const SpareLayout& layout = kSpareLayouts[m_page_size == kLargePageWords][pattern];
    bbm::ByteWriter w(spare, n);
    // A unit the main area does not hold whole gets no code.
    for (u32 u = 0; u < layout.units && kEccUnitBytes * (u + 1) <= m_mainarea_sz_bytes; ++u) {
        u8 ecc[4];
        GetECCVal(main + kEccUnitBytes * u, ecc);
        w.Copy(layout.ecc_at + layout.ecc_step * u, ecc, 4);
    }
    if (!layout.checksum) {
        w.PutLE32(layout.value_at, static_cast<u32>(value));
        return;
    }
    // The 16-bit words of spare bytes 0 .. n - 3, after the codes, into the last two.
    if (n < 2) return;
    u32 sum = 0;
    for (u32 i = 0; i + 1 < n - 2; i += 2) sum += bbm::LoadLE16(spare + i);
    w.PutLE16(n - 2, static_cast<u16>(sum));
}
