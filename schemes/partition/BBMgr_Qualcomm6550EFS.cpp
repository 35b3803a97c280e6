#include "BBMgr_QualcommEFS.h"

#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Qualcomm6550EFS.cpp";

const bbm::EfsCheck kChecks[] = {bbm::EFS_PADDING};
}  // namespace

BB_SCHEME_REGISTRY_ROW("Qualcomm MSM6550 EFS style", 0x3b, kFile, BBMgr_Qualcomm6550EFS::Construct)

BadBlockMgr* BBMgr_Qualcomm6550EFS::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Qualcomm6550EFS>(params);
}

BBMgr_Qualcomm6550EFS::~BBMgr_Qualcomm6550EFS() {
    plat::DebugPrintf("BBMgr_Qualcomm6550EFS: dtor\n");
}

bool BBMgr_Qualcomm6550EFS::BadBlocksReadNotify() {
    return m_efs.PowerUp(*this, {kChecks, 1}, m_efs.m_BootCodeSize);
}
