#include "BBMgr_Datalight_v3_MVECC.h"

#include <cstdio>

#include "EccGen.h"
#include "RelocationTable.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Datalight_v3_MVECC.cpp";
const bbm::FfxFormat kFormat = {kFile, &bbm::kFfxPro30, bbm::FFX_PARITY_CLEAR_FIRST,
                                bbm::FFX_FILL_PATTERN, bbm::FFX_SPARE_AFTER_MAIN, 0};
}  // namespace

BB_SCHEME_REGISTRY_ROW("FlashFX Pro 3.0 with MarvelECC", 0x8e, kFile,
                       BBMgrDatalight_v3MVECC::Construct)

BadBlockMgr* BBMgrDatalight_v3MVECC::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgrDatalight_v3MVECC>(params);
}

BBMgrDatalight_v3MVECC::~BBMgrDatalight_v3MVECC() {
    plat::DebugPrintf("BBMgrDatalight_v3MVECC: dtor\n");
}

const bbm::FfxFormat& BBMgrDatalight_v3MVECC::FfxFormatGet() const { return kFormat; }

void BBMgrDatalight_v3MVECC::ECC_Monahans_6BYTE(const unsigned char* data, unsigned char* ecc,
                                                unsigned char word_size) {
    ::ECC_Monahans_6BYTE(data, ecc, word_size);
}

bool BBMgrDatalight_v3MVECC::FfxPro30Fits() {
    if (bbm::NrPageEccFits(m_page_sz_bytes, m_mainarea_sz_bytes)) return true;
    const u32 sectors = m_mainarea_sz_bytes / bbm::NR_ECC_SECTOR_BYTES;
    char why[112];
    std::snprintf(why, sizeof why,
                  "Map page ECC needs a main area of 512-byte sectors and %u spare bytes, device has %u + %u",
                  static_cast<unsigned>(bbm::NR_ECC_SPARE_OFFSET + bbm::NR_ECC_BYTES * (sectors ? sectors : 1)),
                  static_cast<unsigned>(m_mainarea_sz_bytes), static_cast<unsigned>(m_spare_sz_bytes));
    m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {kFile, __LINE__}, why);
    return false;
}

void BBMgrDatalight_v3MVECC::FfxPageFinish(int s, u32 copy, bbm::ByteWriter& page) {
    bbm::PutNrPageEcc(page, m_mainarea_sz_bytes, static_cast<u8>(m_dev_word_size));
}
