#include "BBMgr_GBBM2_PIA_ES.h"

#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_GBBM2_PIA_ES.cpp";

// The unlocked table's header FE FA 01 00; the large-page spare bytes FF FF FF FF FE FF FF FF.
constexpr bbm::ImageLpcbKinds kPages = bbm::MakeImageLpcbKinds(0xFA, &bbm::kSpareLargePageFe4);

// The main area exchanged when the host swaps bytes, nothing otherwise.
const bbm::PairSwapRule kSwapWhenOptionOn = {bbm::SWAP_NONE, bbm::SWAP_MAIN};

}  // namespace

const bbm::GbbmFormat kGbbm2PiaEsFormat = {
    kFile,
    3,
    {0, 0, 2, 0, 1},     // UPCB#1, UPCB#2 up from the RBA start; the LPCB at the device end
    true,                // the control blocks are read back
    {true, true, true},  // nothing to add (all U + 3 are the host's); one commit
    bbm::kImageLpcbUnusedSettings,
    bbm::PCB_TABLE_ENTRIES,
    {kPages.kinds, 5, bbm::ORDER_LE, 1, kSwapWhenOptionOn},
    // 2048-word pages: "Under development."
    {&bbm::kImageLpcb512Pages, &bbm::kImageLpcb512Pages, &bbm::kImageLpcbLargePages, nullptr},
};

const bbm::ImageLpcbTwin kGbbm2PiaEsTwin = {true};

BB_SCHEME_REGISTRY_ROW("GBBM2 Endian Swapped PIA", 0x52, kFile, BBMgr_GBBM2_PIA_ES::Construct)

BadBlockMgr* BBMgr_GBBM2_PIA_ES::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_GBBM2_PIA_ES>(params);
}

BBMgr_GBBM2_PIA_ES::~BBMgr_GBBM2_PIA_ES() { plat::DebugPrintf("BBMgr_GBBM2_PIA_ES: dtor\n"); }
