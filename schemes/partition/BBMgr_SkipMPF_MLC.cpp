#include "BBMgr_SkipMPF_MLC.h"

namespace {
const char* const kFile = "..\\BBMgr_SkipMPF_MLC.cpp";
}  // namespace

const bbm::QmpPartitionFormat kSkipMPF_MLCFormat = {
    {kFile, nullptr, bbm::QMP_LINE_MAP_MEMORY, bbm::QMP_LINE_RECORD, bbm::QMP_LINE_MAP,
     bbm::MARK_PAGES_ALL},
    "BBMgr_SkipMPF_MLC",
    {"QMP Partition %d", 1},
    {true, true}};

BB_SCHEME_REGISTRY_ROW("Multiple Parition Skip for MLC", 0x99, kFile, BBMgr_SkipMPF_MLC::Construct)

BadBlockMgr* BBMgr_SkipMPF_MLC::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_SkipMPF_MLC>(params);
}
