// "Techsonic Mode5 style": header "NAND002GMODE5" 00 FF FF, the count in bytes 16 and 17, the
// list from byte 20 as block numbers; an image smaller than the room is walked as it is, its
// last block taken by the header block, and the last logical block is always selected.
#include "ModeHeaderSkip.h"

namespace {
const char* const kFile = "..\\BBMgr_MODE5.cpp";
}

const bbm::ModeHeaderFormat kMode5Header = {
    "BBMgr_MODE5", kFile, 189,
    {'N', 'A', 'N', 'D', '0', '0', '2', 'G', 'M', 'O', 'D', 'E', '5', 0x00, 0xFF, 0xFF},
    2, 20, bbm::MODE_ENTRY_BLOCK, 0, true};

BB_SCHEME_REGISTRY_ROW("Techsonic Mode5 style", 0x48, kFile, BBMgr_MODE5::Construct)
