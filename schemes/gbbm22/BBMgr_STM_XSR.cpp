#include "BBMgr_STM_XSR.h"

#include <cstdio>

#include "BlockSelection.h"
#include "EccGen.h"
#include "GoodBlockWalk.h"
#include "GbbmScheme.h"
#include "ReserveArea.h"
#include "SocketFailures.h"
#include "UbaRbaLayout.h"
#include "plat.h"

using namespace bbm;

namespace {

const char* const kFile = "..\\BBMgr_STM_XSR.cpp";

const PartitionNames kNames = {"ST770 Partition %d", 0};
const u32 kListEnd = 0xFFFFFFFFu;
const u32 kRbaAttribute = 0x30000000u;
const u32 kUnlockedAttribute = 0x22u;
const u32 kControlBlocks = 6;
const u32 kLoaderBlocks = 4;
// The loader pages: 2048-byte main areas with 64 spare bytes in blocks of 128 KiB; pointers
// count bytes from page 1 of their loader block.
const u32 kLoaderMain = 2048;
const u32 kLoaderSpare = 64;
const u32 kBlockBytes = 0x20000;
const u32 kPointerBase = 0x800;
const u32 kBlock0Word = 0x10;
const u32 kPointerTable = 0x100;
const u32 kPointerEntry = 32;
// The table's entries from 0x100 up to 0x2BF.
const u32 kPointers = 14;

const char* const kTextXLoaderBad = "XLoader block are bad in socket %d \n";

ErrorSite At(u16 line) { return {kFile, line}; }

}  // namespace

BB_SCHEME_REGISTRY_ROW("ST8815 STM+XSR File System", 0x8f, kFile, BBMgr_STM_XSR::Construct)

BBMgr_STM_XSR::BBMgr_STM_XSR(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                             u32 max_bad_blocks, u32 page_size, u32 spare_size,
                             FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                             u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                             u32 max_avail_bytes, u32 bb_mark_offset)
    : BadBlockMgr(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size,
                  spare_size, flashapi_p, data_width, die_avail_start, die_image_start,
                  die_avail_end, die_image_end, max_avail_bytes, bb_mark_offset) {}

BadBlockMgr* BBMgr_STM_XSR::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_STM_XSR>(params);
}

BBMgr_STM_XSR::~BBMgr_STM_XSR() { plat::DebugPrintf("BBMgr_STM_XSR: dtor\n"); }

// ------------------------------------------------------------------ settings

bool BBMgr_STM_XSR::GeometryFits() {
    const u32 main = m_page_size * m_dev_word_size;
    const u32 spare = m_spare_size * m_dev_word_size;
    if (main == kLoaderMain && spare == kLoaderSpare && m_pages_per_block * main == kBlockBytes)
        return true;
    char text[128];
    std::snprintf(text, sizeof text,
                  "Loader pages need 2048 + 64 bytes in 128 KiB blocks, device has %u + %u bytes "
                  "in %u KiB blocks",
                  static_cast<unsigned>(main), static_cast<unsigned>(spare),
                  static_cast<unsigned>(m_pages_per_block * main / 1024));
    m_refusal.Refuse(text);
    return false;
}

void BBMgr_STM_XSR::InitializePartInfo() {
    plat::DebugPrintf("BBMgr_STM_XSR::InitializePartInfo \n");
    m_UnlockedAreaStartBlk = 0;
    const PartitionField fields[] = {{"ID", m_ID, true, 0},
                                     {"Attribute", m_Attribute, true, 0},
                                     {"Start", m_Start, true, 0},
                                     {"Length", m_Length, true, 0}};
    u32 i = 0;
    for (; i < PARTITIONS; ++i) {
        // A missing setting raises its 553 and refuses the scheme: the layout is unknown.
        if (!ReadPartitionFields(*this, kNames, i, fields, 4, m_refusal, At(__LINE__))) return;
        m_End[i] = m_Start[i] + m_Length[i];
        if (i == 1) m_End[0] = m_Start[1] - 1;
        if (m_Start[i] == kListEnd) break;
        if ((m_Attribute[i] & 0xFFFFFFu) == kUnlockedAttribute)
            m_UnlockedAreaStartBlk = m_Start[i] + m_Length[i] + 1;
        if (m_Attribute[i] == kRbaAttribute) {
            m_usRBAStartNo = m_Start[i];
            m_usRBABlkAmount = m_Length[i];
            m_usUBAStartNo = 0;
            const u32 order[kControlBlocks] = {0, 1, 4, 5, 2, 3};
            for (u32 j = 0; j < kControlBlocks; ++j) m_ctrl_blk[j] = m_usRBAStartNo + order[j];
        }
    }
    // The partitions before the terminator, less one; a terminator at index 15 at the latest
    // gives at most 14 entries.
    m_partition_num = static_cast<u8>(i > 0 && i < PARTITIONS ? i - 1 : 0);
    plat::DebugPrintf(
        "m_partition_num = %d, m_UnlockedAreaStartBlk = %d, m_usRBAStartNo = %d "
        "m_usRBABlkAmount = %d \n",
        static_cast<int>(m_partition_num), static_cast<int>(m_UnlockedAreaStartBlk),
        static_cast<int>(m_usRBAStartNo), static_cast<int>(m_usRBABlkAmount));
    CheckPartitions(i);
}

void BBMgr_STM_XSR::CheckPartitions(u32 end_index) {
    char name[PART_NAME_MAX + 1];
    char text[PART_NAME_MAX + 40];
    auto refuse = [&](u32 n, const char* field) {
        PartitionSettingName(name, sizeof name, kNames.pattern, n, field);
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, At(__LINE__),
                              InvalidSettingText(text, sizeof text, name));
    };
    // The list must end, and not at partition 0.
    if (end_index >= PARTITIONS) return refuse(PARTITIONS - 1, "Start");
    if (end_index == 0) return refuse(0, "Start");
    // Every block of the partitions fits the 16-bit block fields of the pages.
    u32 rba = PARTITIONS;
    for (u32 n = 0; n < end_index; ++n) {
        if (m_Start[n] > 0xFFFFu) return refuse(n, "Start");
        if (static_cast<std::uint64_t>(m_Start[n]) + m_Length[n] > 0x10000u) return refuse(n, "Length");
        if (m_Attribute[n] == kRbaAttribute) rba = n;
    }
    // An RBA after partition 0, of at least the six control blocks, at or above partition 1.
    if (rba == PARTITIONS) return refuse(end_index - 1, "Attribute");
    if (rba == 0) return refuse(0, "Attribute");
    if (m_usRBABlkAmount < kControlBlocks) return refuse(rba, "Length");
    if (m_Start[1] > m_usRBAStartNo) return refuse(1, "Start");
}

bool BBMgr_STM_XSR::TakeBuffers() {
    m_page_buf_size = (m_page_size + m_spare_size) * m_dev_word_size;
    if (m_pcb_buf_p.AllocateFromHeap(XSR_CTRL_PAGE_BYTES, 4 * XSR_CTRL_BUFFERS) &&
        m_bms_blank_p.AllocateFromHeap(XSR_CTRL_PAGE_BYTES, 1) &&
        m_blank_page_p.AllocateFromHeap(m_page_buf_size, 1) &&
        m_page_buf_p.AllocateFromHeap(m_page_buf_size, BB_SOCKETS) &&
        m_log2phy_p.Allocate(m_flashapi_p, m_dev_blocks))
        return true;
    m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, At(__LINE__), kTextNoMemory);
    return false;
}

void BBMgr_STM_XSR::SelectBlocks() {
    BlockSelectEdit edit(m_flashapi_p);
    edit.SetRange(BLOCK_SELECT_PROG, 0, kLoaderBlocks, true);
    if (m_Length[0] <= m_End[0])
        edit.SetRange(BLOCK_SELECT_PROG, m_Length[0], m_End[0] - m_Length[0] + 1, false);
    edit.SetRange(BLOCK_SELECT_PROG, m_usRBAStartNo, kControlBlocks, true);
    // The blocks after the control blocks have no place on the device either.
    const u32 after = m_usRBAStartNo + kControlBlocks;
    if (after < m_dev_blocks) edit.SetRange(BLOCK_SELECT_PROG, after, m_dev_blocks - after, false);
    edit.Commit();
}

void BBMgr_STM_XSR::Initialize() {
    plat::DebugPrintf("BBMgr_STM_XSR::Initialize \n");
    // The partitions and the limit first: the framework sizes its lists from the limit.
    const bool fits = GeometryFits();
    if (fits) {
        try {
            InitializePartInfo();
        } catch (...) {
            // The host ended a setting's error; the scheme is refused already.
        }
        if (!m_refusal.Refused()) m_max_bad_blocks = m_usRBABlkAmount - kControlBlocks;
    }
    BadBlockMgr::Initialize();
    if (!fits) {
        bbm::Raise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, At(__LINE__), m_refusal.Reason());
        return;
    }
    if (m_refusal.Refused() || !TakeBuffers()) return;

    const UbaRbaValues v = {m_dev_blocks, m_image_blocks, m_usRBAStartNo, m_usRBABlkAmount,
                            m_usUBAStartNo, m_UnlockedAreaStartBlk};
    if (!RunCheckSeries(*this, kGbbmChecks, v, m_refusal, At(__LINE__))) return;
    // U: the image less the RBA; the control blocks follow the user blocks only when the
    // image reaches the device's end.
    m_usUBABlkAmount = m_image_blocks - m_usUBAStartNo -
                       (m_usRBAStartNo > m_usUBAStartNo ? m_usRBABlkAmount : 0);
    if (m_usUBABlkAmount != m_usRBAStartNo) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, At(__LINE__), kTextImageShort);
        return;
    }
    SelectBlocks();
}

// ------------------------------------------------------------------ counts and translation

u32 BBMgr_STM_XSR::NumBlocksProgGet() {
    if (m_refusal.Refused()) return 0;
    return m_image_blocks < m_dev_blocks ? m_image_blocks : m_dev_blocks;
}

u32 BBMgr_STM_XSR::NumBlocksReadGet() {
    return m_refusal.Refused() ? 0 : m_usRBAStartNo + kControlBlocks;
}

void BBMgr_STM_XSR::BlockNumTranslate(u32 logical, u32* phys) {
    m_log2phy_p.Translate(*this, logical, phys, UNMAPPED_AS_IS, At(__LINE__), CHECK_NO_SOCKET);
}

// ------------------------------------------------------------------ maps and pages

bool BBMgr_STM_XSR::BadBlocksReadNotify() {
    plat::DebugPrintf("BadBlocksReadNotify \n");
    m_built = 0;
    m_log2phy_p.ClearAll();
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    bool result = BadBlockMgr::BadBlocksReadNotify();
    SocketFailures fail(m_flashapi_p);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const GoodBlockWalk list = GoodBlockWalk::Of(*this, s);
        for (u32 i = 0; i < list.Listed() && list.At(i) < kLoaderBlocks; ++i)
            fail.FailSkt(s, kTextXLoaderBad);
    }
    // Sockets whose failure the host refused get no block; the others are laid out.
    m_built = static_cast<u8>(0xF & ~(m_bad_blk_refused | fail.RefusedMask()));
    const bool maps = BMPBufferGenerate();
    const bool pages = PCBBufferGenerate();
    return result || fail.AnyRefused() || maps || pages;
}

bool BBMgr_STM_XSR::BMPBufferGenerate() {
    plat::DebugPrintf("BMPBufferGenerate \n");
    SocketFailures fail(m_flashapi_p);
    const u32 S = m_usRBAStartNo;
    const u32 second = m_Start[1];
    for (int s = 0; s < BB_SOCKETS; ++s) {
        m_log2phy_p.Clear(s);
        if (!(m_built & (1u << s)) || !m_log2phy_p[s]) continue;
        const GoodBlockWalk list = GoodBlockWalk::Of(*this, s);
        for (u32 b = 0; b < kLoaderBlocks; ++b) m_log2phy_p.Set(s, b, b);
        // Partition 0 past the loader blocks: the skip, never onto partition 1.
        u32 p = kLoaderBlocks;
        for (u32 L = kLoaderBlocks; L <= m_Length[0] && L < m_dev_blocks; ++L) {
            while (p < second && list.IsListed(p)) ++p;
            m_log2phy_p.Set(s, L, p < second ? p : BB_NO_BLOCK);
            ++p;
        }
        if (p >= second)
            fail.Failf(s, kTextTooManyBadInSocket, static_cast<int>(m_bad_blk_listed[s]),
                       static_cast<int>(SktNum(s)));
        // The control blocks: the two highest good blocks of the device, then the four lowest
        // of the RBA; the rest of the RBA replaces the listed blocks of partition 1 onward.
        ReserveArea area(list, S, m_dev_blocks);
        u32 b = BB_NO_BLOCK;
        area.TakeDown(&b);
        m_log2phy_p.Set(s, S + 4, b);
        area.TakeDown(&b);
        m_log2phy_p.Set(s, S + 5, b);
        for (u32 j = 0; j < 4; ++j) {
            area.TakeUp(&b);
            m_log2phy_p.Set(s, S + j, b);
        }
        for (u32 L = second; L < S; ++L) m_log2phy_p.Set(s, L, L);
        for (u32 i = list.LowerBound(second); i < list.Listed() && list.At(i) < S; ++i) {
            const u32 bad = list.At(i);
            u32 r = BB_NO_BLOCK;
            if (bad < m_UnlockedAreaStartBlk)
                area.TakeDown(&r);
            else
                area.TakeUp(&r);
            m_log2phy_p.Set(s, bad, r);
        }
        if (area.RanOut())
            fail.Failf(s, kTextReserveTooSmall, static_cast<int>(m_bad_blk_listed[s]),
                       static_cast<int>(DutNum(s)));
    }
    for (int s = 0; s < BB_SOCKETS; ++s)
        if (fail.RefusedMask() & (1u << s)) {
            m_log2phy_p.Clear(s);
            m_built = static_cast<u8>(m_built & ~(1u << s));
        }
    return fail.AnyRefused();
}

bool BBMgr_STM_XSR::PCBBufferGenerate() {
    // The line as this generation has always printed it.
    plat::DebugPrintf("BMPBufferGenerate \n");
    BuildStXsrPartitionTables(m_ID, m_Attribute, m_Start, m_Length, m_End[0] + 1, m_partition_num,
                              m_part_table_p, m_part_table2_p);
    SocketFailures fail(m_flashapi_p);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (!(m_built & (1u << s))) continue;
        const u32 n = m_bad_blk_listed[s];
        bool built = false;
        if (n > XSR_CTRL_MAX_LISTED) {
            fail.Failf(s, kTextMapTableTooSmall, static_cast<int>(n), static_cast<int>(DutNum(s)));
        } else {
            u8* pages[XSR_CTRL_BUFFERS];
            for (u32 b = 0; b < XSR_CTRL_BUFFERS; ++b) pages[b] = m_pcb_buf_p.Buffer(4 * b + s);
            const StXsrPageValues v = {m_usRBAStartNo,  m_Start[1],     m_UnlockedAreaStartBlk,
                                       m_log2phy_p[s],  m_dev_blocks,   m_part_table_p,
                                       m_part_table2_p, m_partition_num};
            built = BuildStXsrControlPages(*this, v, s, pages, At(__LINE__));
        }
        // A socket without its pages gets no block.
        if (!built) {
            m_log2phy_p.Clear(s);
            m_built = static_cast<u8>(m_built & ~(1u << s));
        }
    }
    return fail.AnyRefused();
}

int BBMgr_STM_XSR::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                               ImagePageInfo& info) {
    if (m_refusal.Refused()) return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    if (PageOutsideWalk(block, page, mode, bufs, __LINE__, kFile)) return 1;
    if (block < m_usUBABlkAmount) {
        if (block < kLoaderBlocks && page == 1) return LoaderPage(block, mode, bufs, info);
        return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    }
    const StXsrServeSources src = {&m_pcb_buf_p, m_built, m_blank_page_p.Buffer(0),
                                   m_bms_blank_p.Buffer(0), &m_page_buf_p};
    return ServeStXsrPage(*this, StXsrServeTableOf(*this), block - m_usUBABlkAmount, page, src,
                          mode, bufs);
}

bool BBMgr_STM_XSR::RewritePointer(int s, u32 block, u32* address) const {
    const std::uint64_t base = static_cast<std::uint64_t>(block) * kBlockBytes + kPointerBase;
    const std::uint64_t x = *address + base;
    const std::uint64_t target = x / kBlockBytes;
    if (target >= m_dev_blocks) return false;
    const u32 phys = m_log2phy_p.Get(s, static_cast<u32>(target));
    if (phys >= m_dev_blocks) return false;
    const std::uint64_t moved = static_cast<std::uint64_t>(phys) * kBlockBytes + x % kBlockBytes;
    *address = static_cast<u32>(moved - base);
    return true;
}

int BBMgr_STM_XSR::LoaderPage(u32 block, DATA_MODE_E& mode, u8** bufs, ImagePageInfo& info) {
    mode = DATA_MODE_SET;
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = nullptr;
    const u8* image = ImagePagePtr(block, 1, info);
    if (!image) return 1;
    u32 unmapped = 0;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        u8* buf = m_page_buf_p.Buffer(static_cast<u32>(s));
        if (!(m_built & (1u << s)) || !buf) continue;
        ByteWriter w(buf, m_page_buf_size);
        w.Fill(0, m_page_buf_size, 0xFF);
        w.Copy(0, image, m_page_buf_size);
        SwapEndianBuff(buf, m_page_buf_size, 2);
        if (block == 0) {
            const u32 next = m_log2phy_p.Get(s, m_Length[0]);
            if (next < m_dev_blocks)
                w.PutLE32(kBlock0Word, next);
            else
                ++unmapped;
        }
        for (u32 i = 0; i < kPointers; ++i) {
            const u32 at = kPointerTable + i * kPointerEntry;
            u32 a = LoadLE32(buf + at);
            if (a == 0 || a == 0xFFFFFFFFu) break;
            if (RewritePointer(s, block, &a))
                w.PutLE32(at, a);
            else
                ++unmapped;
        }
        MakeSTMEcc(buf, buf + kLoaderMain);
        SwapEndianBuff(buf, m_page_buf_size, 2);
        bufs[s] = buf;
    }
    // Pointers into blocks the map does not place stay as the image has them.
    for (u32 i = 0; i < unmapped; ++i) bbm::Raise(m_flashapi_p, ERR_BB_MAPPING, At(__LINE__), nullptr);
    return 0;
}

// ------------------------------------------------------------------ page helpers

void BBMgr_STM_XSR::BMSBlankBuffGen(unsigned char*, int kind) {
    BuildBmsBlankPage(*this, m_bms_blank_p.Buffer(0), kind);
}

void BBMgr_STM_XSR::SetSAMSpareAreaValues(u8* page, u8*, u32 k) {
    PutStXsrSpare(*this, page, k, m_usRBAStartNo, At(__LINE__));
}

void BBMgr_STM_XSR::SetSAMSpareAreaValuesLargeDW(u8* page, u8* spare) {
    PutStXsrLargeSpare(*this, page, spare);
}

void BBMgr_STM_XSR::GetSAMECC(const u8* data, u8* out) const {
    ::GetSAMECC(data, out, m_dev_word_size);
}

int BBMgr_STM_XSR::MakeSTMEcc(u8* data, u8* spare) {
    return EccGen_S_Spare2048(data, spare, m_spare_size * m_dev_word_size);
}

void BBMgr_STM_XSR::GenSTEcc512(u8* data, u8* out) { EccGen_S(data, out); }

void BBMgr_STM_XSR::SwapEndianBuff(u8* buffer, u32 length, u32 width) {
    if (!buffer || (width != 2 && width != 4)) return;
    BBMgr_SwapEndian(buffer, length - length % width, buffer, static_cast<u8>(8 * width));
}

u32 BBMgr_STM_XSR::SwapEndian(u32 value) {
    return (value >> 24) | ((value >> 8) & 0xFF00u) | ((value << 8) & 0xFF0000u) | (value << 24);
}
