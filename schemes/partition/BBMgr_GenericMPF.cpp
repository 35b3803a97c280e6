#include "BBMgr_GenericMPF.h"

#include "BBBlocks.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_GenericMPF.cpp";

const bbm::PartitionNames kNames = {"QMP Partition %d", 1};
const bbm::PartitionReadRules kRead = {"Partition End Address exceeds device size.", false};
const bbm::PartitionCheckTexts kChecks = {"Partition Start Address is invalid value.",
                                          "Partition Length is invalid value."};
const char* const kNoRoom = "Not enough blocks in partition %d on DUT%d \n";
}  // namespace

BB_SCHEME_REGISTRY_ROW("Generic Multiple Partition", 0x74, kFile, BBMgr_GenericMPF::Construct)

BBMgr_GenericMPF::BBMgr_GenericMPF(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                                   u32 max_bad_blocks, u32 page_size, u32 spare_size,
                                   FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                                   u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                                   u32 max_avail_bytes, u32 bb_mark_offset)
    : BBMgr_Qualcomm(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size,
                     spare_size, flashapi_p, data_width, die_avail_start, die_image_start,
                     die_avail_end, die_image_end, max_avail_bytes, bb_mark_offset),
      m_PartStart(),
      m_PartEnd(),
      m_PartLength(),
      m_PartSize(),
      m_PartBadCount() {}

BadBlockMgr* BBMgr_GenericMPF::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_GenericMPF>(params);
}

BBMgr_GenericMPF::~BBMgr_GenericMPF() { plat::DebugPrintf("BBMgr_GenericMPF: dtor\n"); }

bbm::PartitionArrays BBMgr_GenericMPF::Partitions() {
    return {m_PartStart, m_PartEnd, m_PartLength, m_PartSize, PARTITIONS, true};
}

void BBMgr_GenericMPF::Initialize() {
    BadBlockMgr::Initialize();

    // The 48 settings with the End check, then the layout: every check raises its own error
    // and a layout that fails one is refused before the selection changes.
    const bbm::PartitionArrays parts = Partitions();
    const bbm::ErrorSite site = {kFile, __LINE__};
    if (bbm::ReadPartitionTable(*this, parts, kNames, nullptr, 0, kRead, m_refusal, site))
        bbm::CheckPartitionLayout(*this, parts, kNames, bbm::PARTITIONS_ANY_ORDER, kChecks,
                                  m_refusal, site);
    if (m_refusal.Refused()) return;

    // Only the data ranges stay selected; no commit.
    bbm::SelectPartitionDataRanges(m_flashapi_p, m_dev_blocks, parts);

    if (!m_dwBlockMap.Allocate(m_flashapi_p, m_dev_blocks)) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextNoMemory);
        return;
    }
    bbm::InitFixedMarkRecord(m_SpecialBBmark_p, m_refusal, m_flashapi_p,
                             bbm::kPartitionMarkRecord, m_dev_word_size, {kFile, __LINE__});
}

void BBMgr_GenericMPF::BlockNumTranslate(u32 logical, u32* phys) {
    m_dwBlockMap.Translate(*this, logical, phys, bbm::UNMAPPED_AS_IS, {kFile, __LINE__});
}

u32 BBMgr_GenericMPF::NumBlocksProgGet() { return m_refusal.Refused() ? 0 : m_dev_blocks; }

bool BBMgr_GenericMPF::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    if (BadBlockMgr::BadBlocksReadNotify()) {
        // No map for this scan: nothing of an earlier one stays placed.
        m_dwBlockMap.ClearAll();
        return true;
    }
    MapBlocks();
    return false;
}

void BBMgr_GenericMPF::MapBlocks() {
    const bbm::PartitionArrays parts = Partitions();
    const bbm::PartitionMapSpec spec = {kNoRoom, 0, {kFile, __LINE__}, nullptr};
    for (int s = 0; s < BB_SOCKETS; ++s)
        bbm::BuildPartitionSkipMap(*this, s, parts, m_PartBadCount[s], m_dwBlockMap, spec);
}

bool BBMgr_GenericMPF::HasSpecialBBmark() { return m_page_size <= 512 && m_SpecialBBmark_p.Has(); }

u16* BBMgr_GenericMPF::GetSpecialBBmark() { return m_SpecialBBmark_p.Codes(); }
