#include "BBMgr_QualcommEFS.h"

#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_QualcommEFS.cpp";

const bbm::EfsCheck kChecks[] = {bbm::EFS_FS_START_BAD, bbm::EFS_PADDING};
}  // namespace

const bbm::EfsFormat kQualcommEFSFormat = {kFile, 129, __LINE__, __LINE__};

BB_SCHEME_REGISTRY_ROW("Qualcomm MSM6100 EFS style", 0x9, kFile, BBMgr_QualcommEFS::Construct)

BadBlockMgr* BBMgr_QualcommEFS::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_QualcommEFS>(params);
}

BBMgr_QualcommEFS::~BBMgr_QualcommEFS() { plat::DebugPrintf("BBMgr_QualcommEFS: dtor\n"); }

bool BBMgr_QualcommEFS::BadBlocksReadNotify() {
    return m_efs.PowerUp(*this, {kChecks, 2}, m_efs.m_BootCodeSize);
}

void BBMgr_QualcommEFS::MapBlocks() { m_efs.MapBlocks(*this); }
