#include "BBMgr_Magellan_Nav_Skip.h"

#include "BBBlocks.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Magellan_Nav_Skip.cpp";

// The record: 64 entries (128 bytes of host memory), entry 5 tests spare byte 5, entry 63
// ends it, all others skip. No layout for 16-bit devices.
const bbm::MarkCode kByte8[] = {{5, BBMARK_CODE_LOW_AND}, {63, BBMARK_CODE_END}};
const bbm::FixedMarkRecord kRecord = {128, {kByte8, 2}, {nullptr, 0}};
}  // namespace

BB_SCHEME_REGISTRY_ROW("Magellan Navigation large blocks", 0x96, kFile,
                       BBMgr_Magellan_Nav_Skip::Construct)

BadBlockMgr* BBMgr_Magellan_Nav_Skip::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Magellan_Nav_Skip>(params);
}

BBMgr_Magellan_Nav_Skip::~BBMgr_Magellan_Nav_Skip() {
    m_SpecialBBmark.Release();
    plat::DebugPrintf("BBMgr_Magellan_Nav_Skip: dtor\n");
}

void BBMgr_Magellan_Nav_Skip::Initialize() {
    bbm::InitFixedMarkRecord(m_SpecialBBmark, m_refusal, m_flashapi_p, kRecord, m_dev_word_size,
                             {kFile, __LINE__});
    BadBlockMgr::Initialize();
}

void BBMgr_Magellan_Nav_Skip::BlockNumTranslate(u32 logical, u32* phys) {
    bbm::SkipAllSockets(*this, logical, phys, bbm::CHECK_ALL_SOCKETS, {kFile, __LINE__});
}

u32 BBMgr_Magellan_Nav_Skip::NumBlocksProgGet() {
    return m_refusal.Refused() ? 0 : bbm::SkipReserveCount(*this);
}

u32 BBMgr_Magellan_Nav_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_Magellan_Nav_Skip::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    return BadBlockMgr::BadBlocksReadNotify();
}

bool BBMgr_Magellan_Nav_Skip::HasSpecialBBmark() { return m_SpecialBBmark.Has(); }

u16* BBMgr_Magellan_Nav_Skip::GetSpecialBBmark() { return m_SpecialBBmark.Codes(); }
