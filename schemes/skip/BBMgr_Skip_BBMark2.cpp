#include "BBMgr_Skip_BBMark2.h"

#include "BBBlocks.h"
#include "hw.h"
#include "ose.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Skip_BBMark2.cpp";
const char* const kSetOffset = "Bad Block Marker Offset";
const char* const kSetMasks = "Bad Block Mark Masks";
const char* const kMissingOffset = "Missing parameter: Bad Block Marker Offset";
const char* const kTextOverSpare = "bad block mark offset is over a spare size";

// Wait after each page handed out, by the FPGA's version (low 16 bits of register 12).
const u32 kVersionShortWait = 0xF110;
const u32 kShortWaitMs = 1;
const u32 kLongWaitMs = 6;
}  // namespace

const bbm::PlainSkipFormat kSkipBBMark2 = {kFile};

BB_SCHEME_REGISTRY_ROW("Skip with Specail Bad Block Mark2", 0x90, kFile,
                       BBMgr_Skip_BBMark2::Construct)

BadBlockMgr* BBMgr_Skip_BBMark2::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Skip_BBMark2>(params);
}

BBMgr_Skip_BBMark2::~BBMgr_Skip_BBMark2() { plat::DebugPrintf("BBMgr_Skip_BBMark2: dtor\n"); }

// One record entry per spare word, the end code in the last. Spare units 0 and 5 get the code
// of the mark position P (on a 16-bit device a P of 1 to 4 ends as 0).
void BBMgr_Skip_BBMark2::Initialize() {
    BadBlockMgr::Initialize();
    bbm::SpecialMarkRecord& rec = m_SpecialBBmark;
    if (!bbm::StartRecord(rec, m_flashapi_p, 2 * m_spare_size, {kFile, __LINE__})) return;
    const u32 last = rec.Entries() - 1;

    u32 p = 0, masks = 0;
    const bool haveP = SFValueGetPrivate(kSetOffset, &p, __LINE__, kFile);
    m_flashapi_p->ParamValueGet(kSetMasks, &masks);
    if (!haveP) {
        m_refusal.Refuse(kMissingOffset);
        return;
    }
    if (p >= m_spare_size) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, kTextOverSpare);
        return;
    }
    // The last entry holds the end code: a mark there would never be tested.
    if (p == last) {
        char text[96];
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                              bbm::InvalidSettingText(text, sizeof text, kSetOffset));
        return;
    }
    plat::DebugPrintf("spare size = %d, word = %d, bbmark = %d\n", static_cast<int>(m_spare_size),
                      static_cast<int>(m_dev_word_size), static_cast<int>(p));

    // An 8-bit device tests the whole spare byte.
    u16 code = BBMARK_CODE_LOW_AND;
    if (m_dev_word_size == 2) {
        // Masks 1: the high byte masked out; 2: the low byte masked out; else the whole word.
        code = masks == 1   ? BBMARK_CODE_LOW_AND
               : masks == 2 ? BBMARK_CODE_HIGH_AND
                            : BBMARK_CODE_AND;
    } else if (m_dev_word_size != 1) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextWidthNeither);
        return;
    }
    bbm::SetMarkPositionCodes(rec, m_dev_word_size, code, p);
    rec.Publish();
}

int BBMgr_Skip_BBMark2::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                    ImagePageInfo& info) {
    // One error for the page, and no page.
    if (PageOutsideWalk(block, page, mode, bufs, __LINE__, kFile)) return 1;
    const int result = BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    const u32 version = hw::Reg32(m_flashapi_p->RegisterAddrGet(REG_FPGA_VER)).read();
    ose::delay((version & 0xFFFF) == kVersionShortWait ? kShortWaitMs : kLongWaitMs);
    return result;
}

bool BBMgr_Skip_BBMark2::HasSpecialBBmark() { return m_SpecialBBmark.Has(); }

u16* BBMgr_Skip_BBMark2::GetSpecialBBmark() { return m_SpecialBBmark.Codes(); }
