#include "BBMgr_SAM_GBBM.h"

#include "PageServe.h"
#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_SAM_GBBM.cpp";

// The checks of a UBA fixed at block 0.
const bbm::UbaRbaCheck kChecks[] = {bbm::kCheckImageExceedsDevice, bbm::kCheckRbaExceedsDevice,
                                    bbm::kCheckUbaInRba};
const bbm::UbaRbaChecks kCheckSeries = {kChecks, sizeof kChecks / sizeof kChecks[0]};

// Page 0 of the first map block is the socket's copy 0; the rest of it, and the whole second
// map block, 0xFF.
const bbm::PageServeRow kMapRows[] = {
    {0, 0, 0, bbm::PAGE_SOCKET, 0, 0, bbm::kNoSpareEcc},
    {0, 1, bbm::PAGE_LAST, bbm::PAGE_BLANK, 0, 0, bbm::kNoSpareEcc},
    {1, 0, bbm::PAGE_LAST, bbm::PAGE_BLANK, 0, 0, bbm::kNoSpareEcc},
};
const bbm::PageServeTable kMapPages = {kMapRows, sizeof kMapRows / sizeof kMapRows[0]};

// Inverted, 10 bytes before the page's end.
const bbm::SpareEcc kMapEcc = {bbm::SpareEcc::FROM_END, 10, true};

}  // namespace

BB_SCHEME_REGISTRY_ROW("Samsung GBBM", 0x11, kFile, BBMgr_Sam_GBBM::Construct)

BadBlockMgr* BBMgr_Sam_GBBM::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Sam_GBBM>(params);
}

const BBMgrRBA::MapForm& BBMgr_Sam_GBBM::Form() {
    static const MapForm form = {kFile, false, &kCheckSeries, &kMapPages, bbm::GbbmMapPageFormat(), kMapEcc};
    return form;
}

BBMgr_Sam_GBBM::~BBMgr_Sam_GBBM() { plat::DebugPrintf("BBMgr_Sam_GBBM: dtor\n"); }

void BBMgr_Sam_GBBM::Initialize() { InitializeMaps(Form()); }

int BBMgr_Sam_GBBM::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                ImagePageInfo& info) {
    if (m_refusal.Refused() || block < m_usUBABlkAmount)
        return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    return bbm::ServePage(*this, kMapPages, block - m_usUBABlkAmount, block, page, MapSources(),
                          mode, bufs, info, {kFile, __LINE__});
}

bool BBMgr_Sam_GBBM::BMPBufferGenerate() { return GenerateMaps(Form()); }
