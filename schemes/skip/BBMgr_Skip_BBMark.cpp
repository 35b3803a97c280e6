#include "BBMgr_Skip_BBMark.h"

#include "BBBlocks.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Skip_BBMark.cpp";
const char* const kSetOffset = "Bad Block Marker Offset";
const char* const kSetMasks = "Bad Block Mark Masks";
const char* const kMissingOffset = "Missing parameter: Bad Block Marker Offset";

// The record: 32 entries (64 bytes of host memory), the end code at entry 31.
const u32 kEntries = 32;
const u32 kEndEntry = kEntries - 1;
}  // namespace

const bbm::PlainSkipFormat kSkipBBMark = {kFile};

BB_SCHEME_REGISTRY_ROW("Skip with Specail Bad Block Mark", 0x3c, kFile,
                       BBMgr_Skip_BBMark::Construct)

BadBlockMgr* BBMgr_Skip_BBMark::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Skip_BBMark>(params);
}

BBMgr_Skip_BBMark::~BBMgr_Skip_BBMark() { plat::DebugPrintf("BBMgr_Skip_BBMark: dtor\n"); }

// Spare units 0 and 5 get the code of the mark position P (on an 8-bit device a P of 1 to 4
// keeps its code, on a 16-bit device it ends as 0).
void BBMgr_Skip_BBMark::Initialize() {
    BadBlockMgr::Initialize();
    bbm::SpecialMarkRecord& rec = m_SpecialBBmark;
    if (!bbm::StartRecord(rec, m_flashapi_p, kEntries * 2, {kFile, __LINE__})) return;

    u32 p = 0, masks = 0;
    const bool haveP = SFValueGetPrivate(kSetOffset, &p, __LINE__, kFile);
    m_flashapi_p->ParamValueGet(kSetMasks, &masks);
    if (!haveP) {
        m_refusal.Refuse(kMissingOffset);
        return;
    }
    char text[96];
    // P names an entry before the end code: a larger one has no place in the record.
    if (p >= kEndEntry) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                              bbm::InvalidSettingText(text, sizeof text, kSetOffset));
        return;
    }

    // An 8-bit device tests the whole spare byte.
    u16 code = BBMARK_CODE_LOW_AND;
    if (m_dev_word_size == 2) {
        // Masks 0: the whole word; 1: the high byte masked out; 2: the low byte masked out.
        static const u16 kCodeOfMasks[] = {BBMARK_CODE_AND, BBMARK_CODE_LOW_AND,
                                           BBMARK_CODE_HIGH_AND};
        if (masks > 2) {
            // Any other value would leave the record without a test.
            m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                                  bbm::InvalidSettingText(text, sizeof text, kSetMasks));
            return;
        }
        code = kCodeOfMasks[masks];
    } else if (m_dev_word_size != 1) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextWidthNeither);
        return;
    }
    bbm::SetMarkPositionCodes(rec, m_dev_word_size, code, p);
    rec.Publish();
}

bool BBMgr_Skip_BBMark::HasSpecialBBmark() { return m_SpecialBBmark.Has(); }

u16* BBMgr_Skip_BBMark::GetSpecialBBmark() { return m_SpecialBBmark.Codes(); }
