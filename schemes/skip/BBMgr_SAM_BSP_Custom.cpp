#include "BBMgr_SAM_BSP_Custom.h"

#include "BBMgr_Centrality.h"

namespace {
const char* const kFile = "..\\BBMgr_SAM_BSP_Custom.cpp";
}

// The record of BBMgr_Centrality: the two rows differ in their ID, class and file only.
const bbm::FixedMarkSkipFormat kSamBspCustomSkip = {"BBMgr_SAM_BSPC", kFile,
                                                    kCentralitySkip.record};

BB_SCHEME_REGISTRY_ROW("Centrality Skip", 0x6d, kFile, BBMgr_SAM_BSPC::Construct)
