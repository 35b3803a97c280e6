#include "BBMgr_QualcommEFS_BBMark.h"

#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_QualcommEFS_BBMark.cpp";

const bbm::EfsCheck kChecks[] = {bbm::EFS_FS_START_BAD, bbm::EFS_PADDING};
}  // namespace

const bbm::EfsFormat kQualcommEFSBBMarkFormat = {kFile, 184, __LINE__, __LINE__};

BB_SCHEME_REGISTRY_ROW("Qualcomm EFS with Special BBMark", 0x45, kFile,
                       BBMgr_QualcommEFS_BBMark::Construct)

BadBlockMgr* BBMgr_QualcommEFS_BBMark::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_QualcommEFS_BBMark>(params);
}

BBMgr_QualcommEFS_BBMark::~BBMgr_QualcommEFS_BBMark() {
    plat::DebugPrintf("BBMgr_QualcommEFS_BBMark: dtor\n");
}

void BBMgr_QualcommEFS_BBMark::Initialize() {
    EfsScheme::Initialize();
    if (m_efs.m_refusal.Refused()) return;
    bbm::InitFixedMarkRecord(m_SpecialBBmark_p, m_efs.m_refusal, m_flashapi_p,
                             bbm::kPartitionMarkRecord, m_dev_word_size, {kFile, 244});
}

bool BBMgr_QualcommEFS_BBMark::BadBlocksReadNotify() {
    return m_efs.PowerUp(*this, {kChecks, 2}, m_efs.m_BootCodeSize);
}

bool BBMgr_QualcommEFS_BBMark::HasSpecialBBmark() {
    return !m_efs.m_refusal.Refused() && m_SpecialBBmark_p.Has();
}

u16* BBMgr_QualcommEFS_BBMark::GetSpecialBBmark() {
    return HasSpecialBBmark() ? m_SpecialBBmark_p.Codes() : nullptr;
}

void BBMgr_QualcommEFS_BBMark::MapBlocks() { m_efs.MapBlocks(*this); }
