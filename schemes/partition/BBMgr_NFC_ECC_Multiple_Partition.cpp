#include "BBMgr_GenericMPF.h"

#include "BBBlocks.h"

namespace {
const char* const kFile = "..\\BBMgr_NFC_ECC_Multiple_Partition.cpp";
}  // namespace

BB_SCHEME_REGISTRY_ROW("NFC MPF", 0x81, kFile, BBMgr_NFC_ECC_Multiple_Parition::Construct)

BBMgr_NFC_ECC_Multiple_Parition::BBMgr_NFC_ECC_Multiple_Parition(
    u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks, u32 page_size,
    u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
    u32 die_image_start, u32 die_avail_end, u32 die_image_end, u32 max_avail_bytes,
    u32 bb_mark_offset)
    : BBMgr_GenericMPF(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size,
                       spare_size, flashapi_p, data_width, die_avail_start, die_image_start,
                       die_avail_end, die_image_end, max_avail_bytes, bb_mark_offset),
      // 64 entries, all 0 but for the codes of the device's word size.
      m_NfcBBmark_p(bbm::NewHeapMarkRecord(m_refusal, m_flashapi_p, bbm::kNfcMarkRecord,
                                           m_dev_word_size, {kFile, __LINE__})) {}

BadBlockMgr* BBMgr_NFC_ECC_Multiple_Parition::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_NFC_ECC_Multiple_Parition>(params);
}

BBMgr_NFC_ECC_Multiple_Parition::~BBMgr_NFC_ECC_Multiple_Parition() { delete[] m_NfcBBmark_p; }

bool BBMgr_NFC_ECC_Multiple_Parition::HasSpecialBBmark() {
    return m_NfcBBmark_p != nullptr && !m_refusal.Refused();
}

u16* BBMgr_NFC_ECC_Multiple_Parition::GetSpecialBBmark() {
    return HasSpecialBBmark() ? m_NfcBBmark_p : nullptr;
}

bool BBMgr_NFC_ECC_Multiple_Parition::FillBadBlocksWithZeros() { return !m_refusal.Refused(); }
