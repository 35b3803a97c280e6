#include "BBMgr_NFC_GMPF_LinBBT.h"

#include <cstdio>

#include "BBBlocks.h"
#include "LinearBbtPage.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_NFC_GMPF_LinBBT.cpp";

// The lines of this scheme's errors, fixed so that they stay the same as the code moves.
enum : u16 {
    kLineRecord = 40,
    kLineSettings = 66,
    kLineFit = 80,
    kLineMemory = 118,
    kLineTranslate = 140,
    kLinePage = 148
};

// Its own text for host memory that is not there.
const char* const kTextNoEnoughMemory = "No Enough memory allocated\n";
}  // namespace

const bbm::PartitionMapFormat kNfcGmpfLinBbtFormat = {kFile, nullptr, kLineMemory, kLineRecord,
                                                      kLineTranslate, bbm::MARK_PAGES_ALL};

BB_SCHEME_REGISTRY_ROW("Multi-Partition w NFC an BBT", 0xa0, kFile,
                       BBMgr_NFC_GMPF_LinBBT::Construct)

// The record of "NFC MPF": all 0 but for the codes of the device's word size.
u16* BBMgr_NFC_GMPF_LinBBT::NewRecord() {
    return bbm::NewHeapMarkRecord(m_refusal, m_flashapi_p, bbm::kNfcMarkRecord, m_dev_word_size,
                                  {kFile, kLineRecord});
}

BadBlockMgr* BBMgr_NFC_GMPF_LinBBT::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_NFC_GMPF_LinBBT>(params);
}

BBMgr_NFC_GMPF_LinBBT::~BBMgr_NFC_GMPF_LinBBT() {
    plat::DebugPrintf("BBMgr_NFC_GMPF_LinBBT: dtor\n");
    delete[] m_NfcBBmark_p;
}

void BBMgr_NFC_GMPF_LinBBT::Initialize() {
    BadBlockMgr::Initialize();
    m_BbtStartBlock = m_dev_blocks;
    if (!m_refusal.Refused()) FitTablePage();
    // The settings of "Generic Multiple Partition" with its checks, and its data ranges
    // selected.
    if (m_refusal.Refused() ||
        !bbm::SetUpPartitionDataRanges(*this, Partitions(), bbm::kQmpPartitionNames, m_refusal,
                                       {kFile, kLineSettings}))
        return;
    ChooseTablePartition();
    TakeMemory();
}

// The table page is a page of 512 + 16 bytes holding 2048 blocks.
void BBMgr_NFC_GMPF_LinBBT::FitTablePage() {
    char text[112];
    const u32 main = m_page_size * m_dev_word_size;
    const u32 spare = m_spare_size * m_dev_word_size;
    if (main != bbm::LINBBT_MAIN_BYTES || spare != bbm::LINBBT_SPARE_BYTES) {
        std::snprintf(text, sizeof text,
                      "Bad block table page needs pages of %u + %u bytes, device pages have "
                      "%u + %u",
                      static_cast<unsigned>(bbm::LINBBT_MAIN_BYTES),
                      static_cast<unsigned>(bbm::LINBBT_SPARE_BYTES), static_cast<unsigned>(main),
                      static_cast<unsigned>(spare));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, kLineFit}, text);
    }
    if (m_dev_blocks > bbm::LINBBT_MAX_BLOCKS) {
        std::snprintf(text, sizeof text,
                      "Bad block table page holds %u blocks, device has %u blocks",
                      static_cast<unsigned>(bbm::LINBBT_MAX_BLOCKS),
                      static_cast<unsigned>(m_dev_blocks));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, kLineFit}, text);
    }
}

// The last used partition in index order, when more than one is used.
void BBMgr_NFC_GMPF_LinBBT::ChooseTablePartition() {
    const bbm::PartitionArrays parts = Partitions();
    u32 used = 0, last = 0;
    for (u32 n = 0; n < PARTITIONS; ++n)
        if (parts.Used(n)) {
            ++used;
            last = n;
        }
    m_BbtStartBlock = m_dev_blocks;
    m_BbtEndBlock = 0;
    if (used < 2) return;
    m_BbtStartBlock = m_PartStart[last];
    m_BbtEndBlock = m_PartEnd[last];
}

// Per socket, once per object: the map, the table page and the symbol array.
void BBMgr_NFC_GMPF_LinBBT::TakeMemory() {
    const u32 page = m_dev_word_size * (m_page_size + m_spare_size);
    const bool maps = m_dwBlockMap.Allocate(m_flashapi_p, m_dev_blocks);
    const bool pages = m_BbtPage_p.Ready() || m_BbtPage_p.Allocate(m_flashapi_p, page);
    const bool symbols =
        m_BbtSymbols_p.Ready() ||
        m_BbtSymbols_p.Allocate(m_flashapi_p, bbm::LINBBT_SYMBOLS * static_cast<u32>(sizeof(u32)));
    if (maps && pages && symbols) return;
    m_refusal.Refuse("No Enough memory allocated");
    bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, kLineMemory}, kTextNoEnoughMemory);
}

void BBMgr_NFC_GMPF_LinBBT::BlockNumTranslate(u32 logical, u32* phys) {
    BlockNumTranslate(logical, phys, 0);
}

void BBMgr_NFC_GMPF_LinBBT::BlockNumTranslate(u32 logical, u32* phys, u32) {
    m_dwBlockMap.Translate(*this, logical, phys, bbm::UNMAPPED_RAISE_40, {kFile, kLineTranslate});
}

int BBMgr_NFC_GMPF_LinBBT::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                       ImagePageInfo& info) {
    if (PageOutsideWalk(block, page, mode, bufs, kLinePage, kFile)) return 1;
    mode = DATA_MODE_GANG;
    const int result = BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    if (result != 0 || page != 0 || block < m_BbtStartBlock || block > m_BbtEndBlock)
        return result;
    plat::DebugPrintf("\n Location of BBT is Block# %d; page %d\n", static_cast<int>(block),
                      static_cast<int>(page));
    m_BbtPage_p.DeliverPerSocket(mode, bufs);
    return 0;
}

bool BBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify() {
    plat::DebugPrintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify()\n");
    return PartitionMapScheme::BadBlocksReadNotify();
}

void BBMgr_NFC_GMPF_LinBBT::BeforeMapBlocks() {
    plat::DebugPrintf("\nBBMgr_NFC_GMPF_LinBBT::BadBlocksReadNotify(); Build BBT\n");
    for (int s = 0; m_BbtPage_p.Ready() && m_BbtSymbols_p.Ready() && s < BB_SOCKETS; ++s) {
        bbm::ByteWriter w = m_BbtPage_p.Writer(static_cast<u32>(s));
        bbm::LinearBbtTable(w, m_dev_word_size, bbm::GoodBlockWalk::Of(*this, s));
        bbm::LinearBbtParity(w, reinterpret_cast<u32*>(m_BbtSymbols_p.Buffer(static_cast<u32>(s))));
        bbm::LinearBbtTrace(w.data(), static_cast<int>(SocketNumChange(s + 1)));
    }
    plat::DebugPrintf("\nCall:  BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
    plat::DebugPrintf("BBMgr_NFC_GMPF_LinBBT::MapBlocks()\n");
}

bool BBMgr_NFC_GMPF_LinBBT::HasSpecialBBmark() {
    return m_NfcBBmark_p != nullptr && !m_refusal.Refused();
}

u16* BBMgr_NFC_GMPF_LinBBT::GetSpecialBBmark() {
    return HasSpecialBBmark() ? m_NfcBBmark_p : nullptr;
}

bool BBMgr_NFC_GMPF_LinBBT::FillBadBlocksWithZeros() { return !m_refusal.Refused(); }
