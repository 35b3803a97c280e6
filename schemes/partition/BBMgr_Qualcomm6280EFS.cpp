#include "BBMgr_QualcommEFS.h"

#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Qualcomm6280EFS.cpp";

const bbm::EfsCheck kChecks[] = {bbm::EFS_RESERVED_ARRAY};
}  // namespace

BB_SCHEME_REGISTRY_ROW("Qualcomm MSM6280 EFS style", 0x38, kFile, BBMgr_Qualcomm6280EFS::Construct)

BadBlockMgr* BBMgr_Qualcomm6280EFS::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Qualcomm6280EFS>(params);
}

BBMgr_Qualcomm6280EFS::~BBMgr_Qualcomm6280EFS() {
    plat::DebugPrintf("BBMgr_Qualcomm6280EFS: dtor\n");
}

bool BBMgr_Qualcomm6280EFS::BadBlocksReadNotify() {
    return m_efs.PowerUp(*this, {kChecks, 1}, m_efs.m_BootCodeSize);
}
