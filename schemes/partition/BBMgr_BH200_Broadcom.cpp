#include "BBMgr_BH200_Broadcom.h"

#include <cstdint>
#include <cstdio>

#include "BBBlocks.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_BH200_Broadcom.cpp";

// The lines of this scheme's errors, fixed so that they stay the same as the code moves.
enum : u16 {
    kLineSettings = 61,
    kLineFit = 70,
    kLineMapMemory = 81,
    kLineListMemory = 86,
    kLineMap = 118
};

const u32 kWindowXor = 0x1FC00000u;
const u32 kMiB = 0x100000u;
const u32 kWindow128 = 128 * kMiB;
const u32 kWindow256 = 256 * kMiB;
}  // namespace

const bbm::PartitionMapFormat kBH200BroadcomFormat = {kFile, nullptr, kLineMapMemory, 0,
                                                      kLineMap, bbm::MARK_PAGES_ALL};

BB_SCHEME_REGISTRY_ROW("BroadCom XOR Remapping", 0x56, kFile, BBMgr_BH200_Broadcom::Construct)

BadBlockMgr* BBMgr_BH200_Broadcom::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_BH200_Broadcom>(params);
}

BBMgr_BH200_Broadcom::~BBMgr_BH200_Broadcom() {
    plat::DebugPrintf("BBMgr_BH200_Broadcom: dtor\n");
}

u32 BBMgr_BH200_Broadcom::StartOffsetFor(u32 main_bytes) {
    if (main_bytes <= kWindow128) return 0x18000000u;
    if (main_bytes <= kWindow256) return 0x10000000u;
    return 0;
}

u32 BBMgr_BH200_Broadcom::WindowOfBlock(u32 block) const {
    const u32 c = BlockBytes();
    return c ? (((block * c) ^ kWindowXor) - m_dwStartOffset) / c : BB_NO_BLOCK;
}

u32 BBMgr_BH200_Broadcom::BlockOfWindow(u32 window) const {
    const u32 c = BlockBytes();
    return c ? ((window * c + m_dwStartOffset) ^ kWindowXor) / c : BB_NO_BLOCK;
}

void BBMgr_BH200_Broadcom::Initialize() {
    BadBlockMgr::Initialize();

    // The 48 settings with the End check, then the layout the gap deselection counts on.
    const bbm::PartitionArrays parts = Partitions();
    const bbm::ErrorSite site = {kFile, kLineSettings};
    if (bbm::ReadPartitionTable(*this, parts, bbm::kQmpPartitionNames, nullptr, 0,
                                bbm::kPartitionBlockRead, m_refusal, site))
        bbm::CheckPartitionLayout(*this, parts, bbm::kQmpPartitionNames,
                                  bbm::PARTITIONS_ASCENDING, {nullptr, nullptr}, m_refusal, site);

    m_dwStartOffset = 0;
    m_dwStartOffset = StartOffsetFor(BlockBytes() * m_dev_blocks);
    plat::DebugPrintf("m_dev_blocks = %d, m_dwStartOffset = 0x%4X\n",
                      static_cast<int>(m_dev_blocks), static_cast<unsigned>(m_dwStartOffset));
    FitWindow();
    if (m_refusal.Refused()) return;

    // The selection edits window numbers: the logical blocks of the image.
    bbm::DeselectPartitionGaps(m_flashapi_p, m_dev_blocks, parts, m_PartGap, {true, true});
    TakeMapsAndRecord();
    if (m_refusal.Refused() || m_RemapBadList.Ready()) return;
    // As many entries as a socket's list holds.
    const u32 entries = m_bad_blk_capacity ? m_bad_blk_capacity : 1;
    if (!m_RemapBadList.Allocate(m_flashapi_p, entries * static_cast<u32>(sizeof(BAD_BLK_ENTRY))))
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, kLineListMemory},
                              bbm::kTextNoMemory);
}

// Only a main area of 128 MiB or 256 MiB fills the window's blocks 0 .. m_dev_blocks - 1.
void BBMgr_BH200_Broadcom::FitWindow() {
    const std::uint64_t bytes = std::uint64_t{m_page_size} * m_dev_word_size * m_pages_per_block *
                                m_dev_blocks;
    if (bytes == kWindow128 || bytes == kWindow256) return;
    char text[112];
    std::snprintf(text, sizeof text,
                  "XOR window needs a main area of 128 or 256 MiB, device has %llu KiB",
                  static_cast<unsigned long long>(bytes / 1024));
    m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, kLineFit}, text);
}

void BBMgr_BH200_Broadcom::BeforeMapBlocks() {
    // Above 256 MiB the offset would stay that of Initialize; such a device is refused.
    m_dwStartOffset = StartOffsetFor(BlockBytes() * m_dev_blocks);
    const u32 room = m_RemapBadList.Bytes() / static_cast<u32>(sizeof(BAD_BLK_ENTRY));
    for (int s = 0; s < BB_SOCKETS; ++s) {
        m_RemapListed[s] = 0;
        BAD_BLK_ENTRY* conv = reinterpret_cast<BAD_BLK_ENTRY*>(m_RemapBadList.Buffer(s));
        if (!conv) continue;
        // In list order, then the exchange sort: each position against every later entry.
        const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
        const u32 n = list.Listed() < room ? list.Listed() : room;
        for (u32 i = 0; i < n; ++i) conv[i] = BAD_BLK_ENTRY{WindowOfBlock(list.At(i)), list.At(i)};
        for (u32 i = 0; i + 1 < n; ++i)
            for (u32 j = i + 1; j < n; ++j)
                if (conv[j].block < conv[i].block) {
                    const BAD_BLK_ENTRY t = conv[i];
                    conv[i] = conv[j];
                    conv[j] = t;
                }
        m_RemapListed[s] = n;
    }
}

bbm::GoodBlockWalk BBMgr_BH200_Broadcom::BadList(int s) {
    if (s < 0 || s >= BB_SOCKETS) return bbm::GoodBlockWalk(nullptr, 0);
    return bbm::GoodBlockWalk(reinterpret_cast<const BAD_BLK_ENTRY*>(m_RemapBadList.Buffer(s)),
                              m_RemapListed[s]);
}
