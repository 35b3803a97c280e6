#include "BBMgr_FFX_with_SA.h"

#include "PartitionBlocks.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_FFX_with_SA.cpp";
const bbm::FfxFormat kFormat = {kFile, &bbm::kFfxFixed512, bbm::FFX_PARITY_SET_ONLY,
                                bbm::FFX_FILL_ERASED, bbm::FFX_SPARE_AFTER_MAIN, 0};
}  // namespace

BB_SCHEME_REGISTRY_ROW("Datalight FlashFX Pro 1.11", 0x67, kFile, BBMgrFFXSA::Construct)

BadBlockMgr* BBMgrFFXSA::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgrFFXSA>(params);
}

BBMgrFFXSA::~BBMgrFFXSA() { plat::DebugPrintf("BBMgrFFXSA: dtor\n"); }

const bbm::FfxFormat& BBMgrFFXSA::FfxFormatGet() const { return kFormat; }

void BBMgrFFXSA::Initialize() {
    InitializeLayout();
    if (m_refusal.Refused()) return;
    if (!m_SpecialBBmark_p.Allocated()) {
        plat::DebugPrintf("m_dev_word_size == %d\n", static_cast<int>(m_dev_word_size));
        bbm::InitFixedMarkRecord(m_SpecialBBmark_p, m_refusal, m_flashapi_p,
                                 bbm::kPartitionMarkRecord, m_dev_word_size, {kFile, __LINE__});
    }
    if (!m_refusal.Refused()) FfxLogMaxUserData();
}

bool BBMgrFFXSA::HasSpecialBBmark() { return !m_refusal.Refused() && m_SpecialBBmark_p.Has(); }

u16* BBMgrFFXSA::GetSpecialBBmark() { return HasSpecialBBmark() ? m_SpecialBBmark_p.Codes() : nullptr; }
