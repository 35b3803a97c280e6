#include "BBMgr_Skip_PrivateArea.h"

#include "BBBlocks.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Skip_PrivateArea.cpp";
const char* const kSetPrivate = "Blocks of Private Area";
const char* const kTextMissing = "Missed Special Feature 'Blocks of Private Area'";
const char* const kTextOverRange = "the value of 'Blocks of Private Area' is over range!";
// Spare words per page of the devices the scheme serves.
const u32 kLargePageSpare = 64;
const u32 kDefaultPrivateBlocks = 33;
}  // namespace

const bbm::PlainSkipFormat kSkipPrivateArea = {kFile};

BB_SCHEME_REGISTRY_ROW("Skip Bad Blocks within PrivateArea", 0x6b, kFile, BBMgr_Skip_PRA::Construct)

BadBlockMgr* BBMgr_Skip_PRA::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Skip_PRA>(params);
}

BBMgr_Skip_PRA::~BBMgr_Skip_PRA() { plat::DebugPrintf("BBMgr_Skip_PRA: dtor\n"); }

// Every check raises its own error; a device of another geometry or an area that bad blocks
// could push past the device end refuses the scheme once the checks are done.
void BBMgr_Skip_PRA::Initialize() {
    plat::DebugPrintf("BBMgr_Skip_PRA::Initialize ()\n");
    BadBlockMgr::Initialize();
    if (m_spare_size != kLargePageSpare)
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                              bbm::kTextLargePageOnly);
    m_private_blocks = kDefaultPrivateBlocks;
    if (!m_flashapi_p->ParamValueGet(kSetPrivate, &m_private_blocks))
        bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, kTextMissing);
    const u32 limit = m_dev_blocks > m_max_bad_blocks ? m_dev_blocks - m_max_bad_blocks : 0;
    if (m_private_blocks > limit)
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, kTextOverRange);
    plat::DebugPrintf("Blocks of Private Area=#%d\n", static_cast<int>(m_private_blocks));
}

u32 BBMgr_Skip_PRA::NumBlocksProgGet() {
    if (m_refusal.Refused()) return 0;
    return m_image_blocks < m_private_blocks ? m_image_blocks : m_private_blocks;
}
