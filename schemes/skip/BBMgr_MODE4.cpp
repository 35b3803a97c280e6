// "Techsonic Mode4 style": header "NAND128MMODE4" 00 FF FF, the count in byte 16, the list
// from byte 19 as block numbers.
#include "ModeHeaderSkip.h"

namespace {
const char* const kFile = "..\\BBMgr_MODE4.cpp";
}

const bbm::ModeHeaderFormat kMode4Header = {
    "BBMgr_MODE4", kFile, 132,
    {'N', 'A', 'N', 'D', '1', '2', '8', 'M', 'M', 'O', 'D', 'E', '4', 0x00, 0xFF, 0xFF},
    1, 19, bbm::MODE_ENTRY_BLOCK, 0, false};

BB_SCHEME_REGISTRY_ROW("Techsonic Mode4 style", 0x35, kFile, BBMgr_MODE4::Construct)
