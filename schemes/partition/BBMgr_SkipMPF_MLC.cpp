#include "BBMgr_SkipMPF_MLC.h"

namespace {
const char* const kFile = "..\\BBMgr_SkipMPF_MLC.cpp";
}  // namespace

const bbm::QmpPartitionFormat kSkipMPF_MLCFormat = bbm::QmpFormat(kFile, "BBMgr_SkipMPF_MLC");

BB_SCHEME_REGISTRY_ROW("Multiple Parition Skip for MLC", 0x99, kFile, BBMgr_SkipMPF_MLC::Construct)

BadBlockMgr* BBMgr_SkipMPF_MLC::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_SkipMPF_MLC>(params);
}
