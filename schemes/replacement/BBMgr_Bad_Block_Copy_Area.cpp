#include "BBMgr_Bad_Block_Copy_Area.h"

#include "GoodBlockWalk.h"
#include "ReserveArea.h"
#include "SocketFailures.h"
#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_Bad_Block_Copy_Area.cpp";

// The RBA blocks the limit leaves out.
const u32 kHeldBlocks = 1;

const bbm::UbaRbaCheck kSeries[] = {bbm::kCheckImageExceedsDevice, bbm::kCheckRbaExceedsDevice};
const bbm::UbaRbaChecks kChecks = {kSeries, 2};

// Every listed bad block, wherever it lies, takes the lowest free block of the RBA.
const bbm::ReplacementRule kAllUp = {0, 0, bbm::REPLACE_UP, bbm::REPLACE_UP, bbm::REPLACE_UP};
// No generated blocks.
const bbm::SpecialBlocks kNoSpecials;

}  // namespace

BB_SCHEME_REGISTRY_ROW("Bad Block Copy Area style", 0x89, kFile,
                       BBMgr_Bad_Block_Copy_Area::Construct)

BadBlockMgr* BBMgr_Bad_Block_Copy_Area::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Bad_Block_Copy_Area>(params);
}

BBMgr_Bad_Block_Copy_Area::~BBMgr_Bad_Block_Copy_Area() {
    plat::DebugPrintf("BBMgr_Bad_Block_Copy_Area: dtor\n");
}

void BBMgr_Bad_Block_Copy_Area::Initialize() {
    const bbm::ErrorSite site = {kFile, __LINE__};
    // 1, 2. The limit before the lists are sized from it: an RBA of no blocks (the limit would
    // wrap) or without the setting refuses the scheme, its error raised once the lists exist.
    InitializeWithReserve(*this, bbm::SETTING_REQUIRED, kHeldBlocks, m_refusal, site);
    m_no_block = 0xF;
    // 3. The RBA's first block with its line.
    ReadRbaStart(*this, bbm::SETTING_REQUIRED, m_refusal, site);
    // 4. The two checks, each raising in turn.
    if (!RunCheckSeries(*this, kChecks, Values(*this), m_refusal, site) || m_refusal.Refused())
        return;
    // The user blocks: those below the RBA that the image buffer has.
    m_usUBAStartNo = 0;
    m_usUBABlkAmount = m_usRBAStartNo < m_image_blocks ? m_usRBAStartNo : m_image_blocks;
    // 5. The image against the smaller of the blocks below the RBA and the image's blocks less
    // the RBA's, so that an image the job would not program whole is refused (error 41).
    const u32 rest = m_image_blocks > m_usRBABlkAmount ? m_image_blocks - m_usRBABlkAmount : 0;
    CheckUserDataSize(*this, rest < m_usRBAStartNo ? rest : m_usRBAStartNo);
}

void BBMgr_Bad_Block_Copy_Area::BlockNumTranslate(u32 logical, u32* phys) {
    Translate(*this, logical, kNoSpecials, m_no_block, phys, {kFile, __LINE__});
}

u32 BBMgr_Bad_Block_Copy_Area::NumBlocksProgGet() {
    return m_refusal.Refused() ? 0 : m_usUBABlkAmount;
}

u32 BBMgr_Bad_Block_Copy_Area::NumBlocksReadGet() {
    return m_refusal.Refused() ? 0 : m_usUBABlkAmount;
}

int BBMgr_Bad_Block_Copy_Area::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                           ImagePageInfo& info) {
    return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
}

bool BBMgr_Bad_Block_Copy_Area::BadBlocksReadNotify() {
    return bbm::NotifyReplacements(*this, m_refusal, &BBMgr_Bad_Block_Copy_Area::CreateMappings);
}

void BBMgr_Bad_Block_Copy_Area::NewImageDataNotify() {}

bool BBMgr_Bad_Block_Copy_Area::CreateMappings() {
    bbm::SocketFailures fail(m_flashapi_p);
    const u32 limit = m_max_bad_blocks < m_usRBABlkAmount ? m_max_bad_blocks : m_usRBABlkAmount;
    // 1, 2. The replacements from the RBA's first block up, never past its end; a list longer
    // than the limit, or an RBA its own bad blocks left short, fails the socket.
    bbm::ReplaceEverySocket(*this, m_usRBAStartNo, m_usRBAStartNo + m_usRBABlkAmount, kAllUp, limit,
                            m_no_block, fail);
    return fail.AnyRefused();
}
