#include "BBMgr_GBBM2_UPCB.h"

#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_GBBM2_UPCB.cpp";

// The unlocked table's header FE FC 01 00; the large-page spare bytes FF FF FF FF FF FE FF FF.
constexpr bbm::ImageLpcbKinds kPages = bbm::MakeImageLpcbKinds(0xFC, &bbm::kSpareLargePage);

}  // namespace

const bbm::GbbmFormat kGbbm2UpcbFormat = {
    kFile,
    3,
    {0, 0, 2, 0, 1},     // UPCB#1, UPCB#2 up from the RBA start; the LPCB at the device end
    true,                // the control blocks are read back
    {true, true, true},  // nothing to add (all U + 3 are the host's); one commit
    bbm::kImageLpcbUnusedSettings,
    bbm::PCB_TABLE_ENTRIES,
    {kPages.kinds, 5, bbm::ORDER_LE, 1, bbm::kPairSwapWhenOptionOff},
    {&bbm::kImageLpcb512Pages, &bbm::kImageLpcb512Pages, &bbm::kImageLpcbLargePages,
     &bbm::kImageLpcbLargePages},
};

const bbm::ImageLpcbTwin kGbbm2UpcbTwin = {false};

BB_SCHEME_REGISTRY_ROW("Samsung GBBM2_UPCB", 0x1c, kFile, BBMgr_GBBM2_UPCB::Construct)

BadBlockMgr* BBMgr_GBBM2_UPCB::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_GBBM2_UPCB>(params);
}

BBMgr_GBBM2_UPCB::~BBMgr_GBBM2_UPCB() { plat::DebugPrintf("BBMgr_GBBM2_UPCB: dtor\n"); }
