#include "BBMgr_MTK_FDM45.h"

#include <cstring>

#include "EccGen.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_MTK_FDM45.cpp";

// The lines of the settings and the address check are the format's; the others are fixed so
// that they stay the same as the code moves.
const u16 kLineVersion = 419, kLineFeatureSet = 420;
const MtkFormat kFormat = {kFile, {386, 387, 388, 389}, 393, 395, 408, 515, 4};
const u16 kLineMaxBlocks = 390;

const u8 kMarkerENFB[4] = {'E', 'N', 'F', 'B'};
const u8 kMarkerRESB[4] = {'R', 'E', 'S', 'B'};

// Super-block header, pages 0 to 2 of block m_PartStart[1].
const char kHeaderText[] = "MTK_FOTA_SUPER_BLOCK_HEADER_V01";  // page 0, bytes 0 to 30
const u32 kHeaderPages = 3;
// Page 1: K - 2 at 4; 12-byte records of partitions 2 to 11 from 8 and of 12 to 15 from
// 144, 16 bytes of 0xFF between them, zeros from 192, the sum of the 32-bit words before
// it at 268.
const u32 kRangeCountAt = 4, kRangeRecordBytes = 12, kRangesAt = 8, kRangesLowLast = 11,
          kRangesHighAt = 144, kRangesEnd = 15, kRunAt = 128, kRunBytes = 16, kZerosAt = 192,
          kSumAt = 268;
// Page 2: 8-byte records of partitions 2 to 11 from 8, K - 2 at 88.
const u32 kStartsAt = 8, kStartRecordBytes = 8, kStartsLast = 11, kStartCountAt = 88;
const u32 kFirstHeaderRecord = 2;

// Version 2 spare area: per 512-byte unit u, the codes of its halves at 16u + 8 and 16u + 11
// and on a pattern page the code of spare 16u .. 16u + 7 at 16u + 14.
const u32 kVer2UnitSpare = 16, kVer2EccAt = 8, kVer2SpareEccAt = 14, kVer2SpareCovered = 8;
// [large page][pattern page]: units laid out.
const u32 kVer2Units[2][2] = {{1, 1}, {4, 2}};
const u32 kLargePageWords = 2048;
const u32 kEccUnitBytes = 512, kEccHalfBytes = 256;
}  // namespace

BB_SCHEME_REGISTRY_ROW("MTK NAND FDM 4.5", 0x9d, kFile, BBMgr_MTK_FDM45::Construct)

BBMgr_MTK_FDM45::BBMgr_MTK_FDM45(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                                 u32 max_bad_blocks, u32 page_size, u32 spare_size,
                                 FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                                 u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                                 u32 max_avail_bytes, u32 bb_mark_offset)
    : MtkCore(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size, spare_size,
              flashapi_p, data_width, die_avail_start, die_image_start, die_avail_end,
              die_image_end, max_avail_bytes, bb_mark_offset, kFormat),
      m_PartMRFlag(m_PartMFlag) {
    plat::DebugPrintf("BBMgr_MTK_FDM45: ctor\n");
}

BadBlockMgr* BBMgr_MTK_FDM45::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_MTK_FDM45>(params);
}

BBMgr_MTK_FDM45::~BBMgr_MTK_FDM45() { plat::DebugPrintf("BBMgr_MTK_FDM45: dtor\n"); }

// ------------------------------------------------------------------ settings

bool BBMgr_MTK_FDM45::ReadPartitionSettings(u32 i) {
    const u16* lines = m_format.setting_lines;
    const bbm::PartitionField fields[] = {{"Start", m_PartStart, true, lines[0]},
                                          {"Size", m_PartSize, true, lines[1]},
                                          {"CodeFlag", m_PartCodeFlag, true, lines[2]},
                                          {"MRFlag", m_PartMRFlag, true, lines[3]},
                                          {"Max blocks", m_PartMaxBlocks, true, kLineMaxBlocks}};
    return bbm::ReadPartitionFields(*this, kMtkPartitionNames, i, fields, 5, m_refusal,
                                    {kFile, lines[0]});
}

bool BBMgr_MTK_FDM45::ReadFormatSettings() {
    const bool version =
        bbm::ReadRequiredSetting(*this, "Version", &m_Version, m_refusal, {kFile, kLineVersion});
    const bool features = bbm::ReadRequiredSetting(*this, "Feature set", &m_FeatureSet, m_refusal,
                                                   {kFile, kLineFeatureSet});
    return version && features;
}

bool BBMgr_MTK_FDM45::RecordMarker(u32 flag, u8* marker) const {
    if (flag != 1 && flag != 2) return false;
    std::memcpy(marker, flag == 1 ? kMarkerENFB : kMarkerRESB, 4);
    return true;
}

// ------------------------------------------------------------------ reserved placement

BBMgr_MTK_FDM45::Reserved BBMgr_MTK_FDM45::ReservedPartitions() const {
    // Only partitions below K are code partitions (without an FS partition the used ones
    // before the first unused one).
    Reserved r = {2, 2};
    while (r.e < m_Codepart_num && m_PartCodeFlag[r.e] == 1) ++r.e;
    while (r.f < r.e && m_PartMaxBlocks[r.f] == 0) ++r.f;
    return r;
}

void BBMgr_MTK_FDM45::PlaceRun(int s, const bbm::GoodBlockWalk& list, u32 first, u32 count,
                               std::uint64_t from, u32& unplaced) {
    const u32 F = m_FS_Start;
    for (u32 k = 0; k < count; ++k) {
        u32 phys = bbm::MAP_NO_ROOM;
        if (from >= F || !list.Forward(static_cast<u32>(from), k, F, &phys))
            phys = bbm::MAP_NO_ROOM;
        m_dwBlockMap.Set(s, first + k, phys);
        if (phys == bbm::MAP_NO_ROOM && first + k < unplaced) unplaced = first + k;
    }
}

void BBMgr_MTK_FDM45::CutAt(int s, u32 first, u32 count, std::uint64_t end, u32& unplaced) {
    for (u32 k = first; k < first + count; ++k) {
        const u32 v = m_dwBlockMap.Get(s, k);
        if (v >= m_dev_blocks || v < end) continue;
        m_dwBlockMap.Set(s, k, bbm::MAP_NO_ROOM);
        if (k < unplaced) unplaced = k;
    }
}

std::uint64_t BBMgr_MTK_FDM45::RoomEnd(int s, u32 i) const {
    const u32 max = m_PartMaxBlocks[i];
    const u32 b = MapEntry(s, max != 0 ? m_PartStart[i] : m_PartStart[i] + m_PartSize[i] - 1);
    if (b == BB_NO_BLOCK) return m_FS_Start;
    return static_cast<std::uint64_t>(b) + (max != 0 ? max : 1);
}

// Feature set bit 0 = 0: the image blocks below partition f by the skip rule from block 0,
// then each partition f .. e - 1 on the unlisted blocks from the end of the room before it.
// A block the walks would put past a partition's room (or at F or beyond) has no room there:
// the data of one partition never lands in another's room. The blocks after partition
// e - 1 and between the partitions placed on their own are not placed (and not selected).
u32 BBMgr_MTK_FDM45::MapCodeArea(int s, const bbm::GoodBlockWalk& list) {
    if (!ReservedPlacement()) return MtkCore::MapCodeArea(s, list);
    const Reserved r = ReservedPartitions();
    const u32 F = m_FS_Start;
    u32 unplaced = F;
    const u32 below = r.f < r.e ? m_PartStart[r.f] : F;
    PlaceRun(s, list, 0, below, 0, unplaced);
    if (r.f == r.e) return unplaced;
    // Nothing below partition f lies in its room (or, after a partition without Max
    // blocks, past the last block of that one).
    std::uint64_t room = RoomEnd(s, r.f - 1);
    CutAt(s, 0, below, room, unplaced);
    for (u32 i = r.f; i < r.e; ++i) {
        PlaceRun(s, list, m_PartStart[i], m_PartSize[i], room, unplaced);
        room = RoomEnd(s, i);
        if (m_PartMaxBlocks[i] != 0) CutAt(s, m_PartStart[i], m_PartSize[i], room, unplaced);
    }
    return unplaced;
}

void BBMgr_MTK_FDM45::DeselectCodeGaps(bbm::BlockSelectEdit& edit) {
    const Reserved r = ReservedPartitions();
    if (!ReservedPlacement() || r.f == r.e) return MtkCore::DeselectCodeGaps(edit);
    // The blocks after each partition placed on its own up to the next one, and after the
    // last one up to F: the layout checks keep the partitions ascending and below F.
    for (u32 i = r.f; i < r.e; ++i) {
        const u32 from = m_PartStart[i] + m_PartSize[i];
        const u32 to = i + 1 < r.e ? m_PartStart[i + 1] : m_FS_Start;
        edit.SetRange(BLOCK_SELECT_PROG, from, to - from, false);
    }
}

// ------------------------------------------------------------------ generated pages

MtkCore::PageRow BBMgr_MTK_FDM45::CodeAreaPageRow(u32 block, u32 page) const {
    if (!ReservedPlacement()) return MtkCore::CodeAreaPageRow(block, page);
    if (block == m_PartStart[1] && page < kHeaderPages) return {HEADER_PAGE, page};
    return {IMAGE_PAGE, 0};
}

void BBMgr_MTK_FDM45::RenderPage(const PageRow& row, int s, u32 page, u8* buf) {
    if (row.kind != HEADER_PAGE) return MtkCore::RenderPage(row, s, page, buf);
    RenderHeaderPage(row.index, s, buf);
}

void BBMgr_MTK_FDM45::RenderHeaderPage(u32 page, int s, u8* buf) {
    bbm::ByteWriter w(buf, m_mainarea_sz_bytes);
    const u32 K = m_Codepart_num;
    if (page == 0) {
        // The text alone: the rest of the page and its spare area stay the image's.
        w.Copy(0, kHeaderText, sizeof kHeaderText - 1);
        return;
    }
    if (page == 1) {
        w.PutLE32(kRangeCountAt, K - 2);
        for (u32 j = kFirstHeaderRecord; j <= kRangesEnd; ++j) {
            const u32 at = j <= kRangesLowLast ? kRangesAt + kRangeRecordBytes * (j - 2)
                                               : kRangesHighAt + kRangeRecordBytes * (j - 12);
            u32 first = 0, last = 0, reserved = 0;
            if (j < K) {
                // First and last block of the partition, and the last block of its room.
                first = MapEntry(s, m_PartStart[j]);
                last = MapEntry(s, m_PartStart[j] + m_PartSize[j] - 1);
                reserved = m_PartMaxBlocks[j] == 0 ? last
                           : first == BB_NO_BLOCK  ? BB_NO_BLOCK
                                                   : first + m_PartMaxBlocks[j] - 1;
            }
            w.PutLE32(at, first);
            w.PutLE32(at + 4, last);
            w.PutLE32(at + 8, reserved);
        }
        w.Fill(kRunAt, kRunBytes, 0xFF);
        w.Fill(kZerosAt, kSumAt - kZerosAt, 0);
        if (w.Fits(0, kSumAt + 4)) {
            u32 sum = 0;
            for (u32 at = 0; at < kSumAt; at += 4) sum += bbm::LoadLE32(buf + at);
            w.PutLE32(kSumAt, sum);
        }
    } else {
        // Every record's marker follows its partition's MRFlag, as on the record page.
        for (u32 j = kFirstHeaderRecord; j <= kStartsLast; ++j) {
            const u32 at = kStartsAt + kStartRecordBytes * (j - 2);
            w.PutLE32(at, j < K ? MapEntry(s, m_PartStart[j]) : 0);
            u8 marker[4];
            if (RecordMarker(m_PartMRFlag[j], marker)) w.Copy(at + 4, marker, 4);
        }
        w.PutLE32(kStartCountAt, K - 2);
    }
    UpdateSpare(buf, buf + m_mainarea_sz_bytes, false, 0);
}

void BBMgr_MTK_FDM45::UpdateSpare(const u8* main, u8* spare, bool pattern, int value) {
    if (m_Version == 2)
        SetSpareAreaValues_Ver2(main, spare, pattern, value);
    else
        SetSpareAreaValues(main, spare, pattern, value);
}

void BBMgr_MTK_FDM45::SetSpareAreaValues_Ver2(const unsigned char* main, unsigned char* spare,
                                              bool pattern, int /*value*/) {
    bbm::ByteWriter w(spare, m_spare_sz_bytes);
    const u32 units = kVer2Units[m_page_size == kLargePageWords][pattern];
    // A unit the main area does not hold whole gets no code; a code the spare area has no
    // room for is not written.
    for (u32 u = 0; u < units && kEccUnitBytes * (u + 1) <= m_mainarea_sz_bytes; ++u) {
        const u32 at = kVer2UnitSpare * u;
        u8 ecc[3];
        make_ecc_256_ECC2(ecc, main + kEccUnitBytes * u);
        w.Copy(at + kVer2EccAt, ecc, 3);
        make_ecc_256_ECC2(ecc, main + kEccUnitBytes * u + kEccHalfBytes);
        w.Copy(at + kVer2EccAt + 3, ecc, 3);
        if (!pattern || !w.Fits(at, kVer2SpareCovered)) continue;
        u8 code[2];
        make_ecc_8_ECC2(code, spare + at);
        w.Copy(at + kVer2SpareEccAt, code, 2);
    }
}
