#include "BBMgr_QualcommEFS.h"

#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_QualcommEFS.cpp";

const bbm::EfsFormat kFormat = {kFile, 129, __LINE__, __LINE__};

const bbm::EfsCheck kChecks[] = {bbm::EFS_FS_START_BAD, bbm::EFS_PADDING};
}  // namespace

BB_SCHEME_REGISTRY_ROW("Qualcomm MSM6100 EFS style", 0x9, kFile, BBMgr_QualcommEFS::Construct)

BadBlockMgr* BBMgr_QualcommEFS::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_QualcommEFS>(params);
}

BBMgr_QualcommEFS::~BBMgr_QualcommEFS() { plat::DebugPrintf("BBMgr_QualcommEFS: dtor\n"); }

void BBMgr_QualcommEFS::Initialize() {
    BadBlockMgr::Initialize();
    m_efs.Initialize(*this, kFormat);
}

void BBMgr_QualcommEFS::BlockNumTranslate(u32 logical, u32* phys) {
    m_efs.Translate(*this, logical, phys, kFile);
}

u32 BBMgr_QualcommEFS::NumBlocksProgGet() { return m_efs.NumBlocks(*this); }

bool BBMgr_QualcommEFS::BadBlocksReadNotify() {
    return m_efs.PowerUp(*this, {kChecks, 2}, m_efs.m_BootCodeSize);
}

void BBMgr_QualcommEFS::MapBlocks() { m_efs.MapBlocks(*this); }
