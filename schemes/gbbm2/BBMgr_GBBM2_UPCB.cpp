#include "BBMgr_GBBM2_UPCB.h"

#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_GBBM2_UPCB.cpp";

// Control blocks: 0 UPCB#1, 1 UPCB#2, 2 LPCB.
enum : u8 { UPCB1, UPCB2, LPCB };

using bbm::kSpareLargePage;

// Per geometry: 512 words on 8 and 16 bits, 1024 and 2048 words.
const bbm::ControlPageSpec kPages[] = {
    {bbm::CONTROL_PAGE_HEADER, "ULOCKPCH", UPCB2, 0, {}, bbm::PCB_TABLE_LOCKED,
     {&bbm::kSpareMarkersRbaStart, &bbm::kSpareMarkersRbaStart, &kSpareLargePage, &kSpareLargePage}},
    // Left 0xFF, and never served.
    {bbm::CONTROL_PAGE_ERASED, nullptr, 0, 0, {}, bbm::PCB_TABLE_LOCKED,
     {nullptr, nullptr, &kSpareLargePage, &kSpareLargePage}},
    {bbm::CONTROL_PAGE_HEADER, "LOCKPCHD", LPCB, 0, {}, bbm::PCB_TABLE_LOCKED,
     {&bbm::kSpareMarkersDeviceLast, &bbm::kSpareMarkersDeviceLast, &kSpareLargePage, &kSpareLargePage}},
    {bbm::CONTROL_PAGE_TABLE, nullptr, 0, 0, {0xFE, 0xFC, 0x01, 0x00}, bbm::PCB_TABLE_UNLOCKED,
     {&bbm::kSpareMarkersRbaPage2, &bbm::kSpareMarkersRbaPage2, &kSpareLargePage, &kSpareLargePage}},
    {bbm::CONTROL_PAGE_TABLE, nullptr, 0, 0, {0xFE, 0xFC, 0x01, 0x00}, bbm::PCB_TABLE_LOCKED,
     {&bbm::kSpareMarkers, &bbm::kSpareMarkers, &kSpareLargePage, &kSpareLargePage}},
};

}  // namespace

const bbm::GbbmFormat kGbbm2UpcbFormat = {
    kFile,
    3,
    {0, 0, 2, 0, 1},     // UPCB#1, UPCB#2 up from the RBA start; the LPCB at the device end
    true,                // the control blocks are read back
    {true, true, true},  // nothing to add (all U + 3 are the host's); one commit
    bbm::kImageLpcbUnusedSettings,
    bbm::PCB_TABLE_ENTRIES,
    {kPages, 5, bbm::ORDER_LE, 1, bbm::kPairSwapWhenOptionOff},
    {&bbm::kImageLpcb512Pages, &bbm::kImageLpcb512Pages, &bbm::kImageLpcbLargePages,
     &bbm::kImageLpcbLargePages},
};

const bbm::ImageLpcbTwin kGbbm2UpcbTwin = {false};

BB_SCHEME_REGISTRY_ROW("Samsung GBBM2_UPCB", 0x1c, kFile, BBMgr_GBBM2_UPCB::Construct)

BadBlockMgr* BBMgr_GBBM2_UPCB::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_GBBM2_UPCB>(params);
}

BBMgr_GBBM2_UPCB::~BBMgr_GBBM2_UPCB() { plat::DebugPrintf("BBMgr_GBBM2_UPCB: dtor\n"); }
