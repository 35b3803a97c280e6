#include "BBMgr_Datalight_v3.h"

#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Datalight_v3.cpp";
const char* const kTextMalloc = "Malloc is not successful.";
const bbm::FfxFormat kFormat = {kFile, &bbm::kFfxPro30, bbm::FFX_PARITY_CLEAR_FIRST,
                                bbm::FFX_FILL_PATTERN, bbm::FFX_SPARE_AFTER_MAIN, 0};
}  // namespace

BB_SCHEME_REGISTRY_ROW("Datalight FlashFX Pro 3.0", 0x4c, kFile, BBMgrDatalight_v3::Construct)

BadBlockMgr* BBMgrDatalight_v3::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgrDatalight_v3>(params);
}

BBMgrDatalight_v3::~BBMgrDatalight_v3() { plat::DebugPrintf("BBMgrDatalight_v3: dtor\n"); }

const bbm::FfxFormat& BBMgrDatalight_v3::FfxFormatGet() const { return kFormat; }

bool BBMgrDatalight_v3::BMPBufferGenerate() {
    const u32 entries = bbm::FfxEntryCount(bbm::FFX_LAYOUT_NEWER, m_mainarea_sz_bytes);
    if (!m_entry_list.Allocate(m_flashapi_p, 4 * entries, 1)) {
        // Without its list the block map leaves every socket without a page and a block; the
        // sockets fail before the error is raised, so a host ending the operation there loses
        // none of them.
        FfxBlockMap::BMPBufferGenerate();
        bbm::SchemeRefusal none;
        none.Refuse(kTextMalloc);
        const bool refused = none.FailSockets(m_flashapi_p);
        bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, kTextMalloc);
        return refused;
    }
    const bool refused = FfxBlockMap::BMPBufferGenerate();
    m_entry_list.Release();
    return refused;
}
