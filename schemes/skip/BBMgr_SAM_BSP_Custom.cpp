#include "BBMgr_SAM_BSP_Custom.h"

#include "BBBlocks.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_SAM_BSP_Custom.cpp";

// The record: 18 bytes of host memory; spare units 0 to 3 skipped, units 4 and 5 tested (AND),
// end. On an 8-bit device code 3 tests the whole spare byte.
const bbm::MarkCode kByte8[] = {
    {4, BBMARK_CODE_LOW_AND}, {5, BBMARK_CODE_LOW_AND}, {6, BBMARK_CODE_END}};
const bbm::MarkCode kWord16[] = {
    {4, BBMARK_CODE_LOW_AND}, {5, BBMARK_CODE_AND}, {6, BBMARK_CODE_END}};
const bbm::FixedMarkRecord kRecord = {18, {kByte8, 3}, {kWord16, 3}};
}  // namespace

BB_SCHEME_REGISTRY_ROW("Centrality Skip", 0x6d, kFile, BBMgr_SAM_BSPC::Construct)

BadBlockMgr* BBMgr_SAM_BSPC::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_SAM_BSPC>(params);
}

BBMgr_SAM_BSPC::~BBMgr_SAM_BSPC() { plat::DebugPrintf("BBMgr_SAM_BSPC: dtor\n"); }

void BBMgr_SAM_BSPC::Initialize() {
    BadBlockMgr::Initialize();
    bbm::InitFixedMarkRecord(m_SpecialBBmark, m_refusal, m_flashapi_p, kRecord, m_dev_word_size,
                             {kFile, __LINE__});
}

void BBMgr_SAM_BSPC::BlockNumTranslate(u32 logical, u32* phys) {
    BlockNumTranslate(logical, phys, 0);
}

void BBMgr_SAM_BSPC::BlockNumTranslate(u32 logical, u32* phys, u32 start) {
    bbm::SkipAllSockets(*this, logical, start, m_dev_blocks, phys, bbm::CHECK_ALL_SOCKETS,
                        {kFile, __LINE__});
}

u32 BBMgr_SAM_BSPC::NumBlocksProgGet() {
    return m_refusal.Refused() ? 0 : bbm::SkipReserveCount(*this);
}

u32 BBMgr_SAM_BSPC::NumBlocksReadGet() { return NumBlocksProgGet(); }

bool BBMgr_SAM_BSPC::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    return BadBlockMgr::BadBlocksReadNotify();
}

bool BBMgr_SAM_BSPC::HasSpecialBBmark() { return m_SpecialBBmark.Has(); }

u16* BBMgr_SAM_BSPC::GetSpecialBBmark() { return m_SpecialBBmark.Codes(); }
