#include "BBMgr_QualcommEFS.h"

#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Qualcomm6250EFS.cpp";

const bbm::EfsCheck kChecks[] = {bbm::EFS_RESERVED_ARRAY};
}  // namespace

BB_SCHEME_REGISTRY_ROW("Qualcomm MSM6250 EFS style", 0xf, kFile, BBMgr_Qualcomm6250EFS::Construct)

BadBlockMgr* BBMgr_Qualcomm6250EFS::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Qualcomm6250EFS>(params);
}

BBMgr_Qualcomm6250EFS::~BBMgr_Qualcomm6250EFS() {
    plat::DebugPrintf("BBMgr_Qualcomm6250EFS: dtor\n");
}

bool BBMgr_Qualcomm6250EFS::BadBlocksReadNotify() {
    return m_efs.PowerUp(*this, {kChecks, 1}, m_efs.m_BootCodeSize);
}
