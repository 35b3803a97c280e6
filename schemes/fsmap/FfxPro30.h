// The FlashFX Pro 3.0 schemes: the image block for block over the whole device, every bad block
// replaced by a block of a pool of (D x 24) / 1024 blocks at the device top (multiplied first,
// rounded down: 96 for 4096 blocks, 23 for 1000), and two copies of the newer block-map page
// (FfxBlockMap.h) in the FlashFX Pro 3.0 profile: V32 = D - P, V16 = the block-size code, R16 =
// P, remap entries bad block OR 0x80000000. The page buffers keep their fill of 0x50 + 2s + c
// where the layout writes nothing; the spare area is 0xFF.
//
// A 16-bit device gets a special mark record of 18 bytes of host memory (nine codes): 3, 0, 3,
// 0, 0, 0, 15 and two entries of 0 after the end code. Words 3 to 5 check nothing. An 8-bit
// device has no record (the factory-mark test applies). The two schemes share this Initialize;
// "FlashFX Pro 3.0 with MarvelECC" adds the 6-byte sector ECC to the pages' spare area and
// refuses a spare area that cannot hold it.
#pragma once
#include <cstdint>

#include "FfxBlockMap.h"
#include "SpecialMarkRecord.h"

class FfxPro30Scheme : public bbm::FfxBlockMap {
public:
    using bbm::FfxBlockMap::FfxBlockMap;

    // The pool as the bad-block limit, the framework's Initialize, the scheme's own geometry
    // check, the buffers, the pool and the copies, the record on a 16-bit device (once per
    // object; no host memory for it: error 553 "memory not available" and the factory-mark
    // test applies), then "Max user data size = %d bytes".
    void Initialize() override;
    // True once the record is built, and never once the scheme is refused.
    bool HasSpecialBBmark() override;
    u16* GetSpecialBBmark() override;

    bbm::SpecialMarkRecord m_SpecialBBmark_p;

protected:
    // Whether the scheme serves this device; a scheme that does not refuses it here (through
    // m_refusal) and answers false.
    virtual bool FfxPro30Fits() { return true; }
    // The scheme's file, for its errors.
    const char* File() const { return FfxFormatGet().file; }
};

namespace ffxpro30 {
const bbm::MarkCode kRecordCodes[] = {{0, BBMARK_CODE_LOW_AND}, {1, BBMARK_CODE_SKIP},
                                      {2, BBMARK_CODE_LOW_AND}, {6, BBMARK_CODE_END}};
// Only a 16-bit device has a record.
const bbm::FixedMarkRecord kRecord = {18, {nullptr, 0}, {kRecordCodes, 4}};
}  // namespace ffxpro30

inline void FfxPro30Scheme::Initialize() {
    m_max_bad_blocks = static_cast<u32>((static_cast<std::uint64_t>(m_dev_blocks) * 24) / 1024);
    BadBlockMgr::Initialize();
    if (!FfxPro30Fits()) return;
    for (int s = 0; s < BB_SOCKETS; ++s) m_bad_blk_listed[s] = 0;
    if (!FfxBuffers() || !FfxSetUp(m_max_bad_blocks)) return;
    if (m_dev_word_size == 2 &&
        bbm::BuildFixedRecord(m_SpecialBBmark_p, m_flashapi_p, ffxpro30::kRecord, m_dev_word_size) ==
            bbm::MARK_NO_MEMORY)
        bbm::Raise(m_flashapi_p, ERR_SETTING, {File(), __LINE__}, bbm::kTextNoMemory);
    FfxLogMaxUserData();
}

inline bool FfxPro30Scheme::HasSpecialBBmark() { return !m_refusal.Refused() && m_SpecialBBmark_p.Has(); }

inline u16* FfxPro30Scheme::GetSpecialBBmark() {
    return HasSpecialBBmark() ? m_SpecialBBmark_p.Codes() : nullptr;
}
