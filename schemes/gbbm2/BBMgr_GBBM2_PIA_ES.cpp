#include "BBMgr_GBBM2_PIA_ES.h"

#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_GBBM2_PIA_ES.cpp";

// Control blocks: 0 UPCB#1, 1 UPCB#2, 2 LPCB.
enum : u8 { UPCB1, UPCB2, LPCB };

using bbm::kSpareLargePageFe4;

// Per geometry: 512 words on 8 and 16 bits, 1024 and 2048 words.
const bbm::ControlPageSpec kPages[] = {
    {bbm::CONTROL_PAGE_HEADER, "ULOCKPCH", UPCB2, 0, {}, bbm::PCB_TABLE_LOCKED,
     {&bbm::kSpareMarkersRbaStart, &bbm::kSpareMarkersRbaStart, &kSpareLargePageFe4, &kSpareLargePageFe4}},
    // Left 0xFF, and never served.
    {bbm::CONTROL_PAGE_ERASED, nullptr, 0, 0, {}, bbm::PCB_TABLE_LOCKED,
     {nullptr, nullptr, &kSpareLargePageFe4, &kSpareLargePageFe4}},
    {bbm::CONTROL_PAGE_HEADER, "LOCKPCHD", LPCB, 0, {}, bbm::PCB_TABLE_LOCKED,
     {&bbm::kSpareMarkersDeviceLast, &bbm::kSpareMarkersDeviceLast, &kSpareLargePageFe4, &kSpareLargePageFe4}},
    {bbm::CONTROL_PAGE_TABLE, nullptr, 0, 0, {0xFE, 0xFA, 0x01, 0x00}, bbm::PCB_TABLE_UNLOCKED,
     {&bbm::kSpareMarkersRbaPage2, &bbm::kSpareMarkersRbaPage2, &kSpareLargePageFe4, &kSpareLargePageFe4}},
    {bbm::CONTROL_PAGE_TABLE, nullptr, 0, 0, {0xFE, 0xFC, 0x01, 0x00}, bbm::PCB_TABLE_LOCKED,
     {&bbm::kSpareMarkers, &bbm::kSpareMarkers, &kSpareLargePageFe4, &kSpareLargePageFe4}},
};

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
    {kPages, 5, bbm::ORDER_LE, 1, kSwapWhenOptionOn},
    // 2048-word pages: "Under development."
    {&bbm::kImageLpcb512Pages, &bbm::kImageLpcb512Pages, &bbm::kImageLpcbLargePages, nullptr},
};

const bbm::ImageLpcbTwin kGbbm2PiaEsTwin = {true};

BB_SCHEME_REGISTRY_ROW("GBBM2 Endian Swapped PIA", 0x52, kFile, BBMgr_GBBM2_PIA_ES::Construct)

BadBlockMgr* BBMgr_GBBM2_PIA_ES::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_GBBM2_PIA_ES>(params);
}

BBMgr_GBBM2_PIA_ES::~BBMgr_GBBM2_PIA_ES() { plat::DebugPrintf("BBMgr_GBBM2_PIA_ES: dtor\n"); }
