#include "BBMgr_JCH_Skip.h"

#include <cstdio>

#include "BBBlocks.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_JCH_Skip.cpp";
const char* const kTextPart1Bad = "Bad Block in Part1 on DUT%d";
const char* const kTextPart3Bad = "Bad Block in Part3 on DUT%d";
const char* const kTextPart2TooMany =
    "too many bad blocks in part2, there is %d bad blocks on DUT%d \n";
}  // namespace

const bbm::TableSkipFormat kJchSkip = {kFile, 0};

BB_SCHEME_REGISTRY_ROW("JCH 2500 Series", 0x6e, kFile, BBMgr_JCH_Skip::Construct)

BadBlockMgr* BBMgr_JCH_Skip::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_JCH_Skip>(params);
}

BBMgr_JCH_Skip::~BBMgr_JCH_Skip() { plat::DebugPrintf("BBMgr_JCH_Skip: dtor\n"); }

// PageDataGet is the framework's.

void BBMgr_JCH_Skip::Initialize() {
    BadBlockMgr::Initialize();
    if (!bbm::RequireDeviceBlocks(m_refusal, m_flashapi_p, "Fixed layout", LAYOUT_BLOCKS,
                                  m_dev_blocks, {kFile, __LINE__}))
        return;
    if (!TakeMaps(m_block_map, m_dev_blocks, __LINE__)) return;
    if (m_dev_blocks < m_image_blocks)
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                              bbm::kTextImageExceedsDevice);
}

u32 BBMgr_JCH_Skip::NumBlocksProgGet() { return m_refusal.Refused() ? 0 : m_dev_blocks; }

u32 BBMgr_JCH_Skip::NumBlocksReadGet() { return NumBlocksProgGet(); }

void BBMgr_JCH_Skip::BlockNumTranslate(u32 logical, u32* phys) {
    m_block_map.Translate(*this, logical, phys, bbm::UNMAPPED_AS_IS, {kFile, 0});
}

bool BBMgr_JCH_Skip::BadBlocksReadNotify() {
    return ChecksThenBuild([this] {
        bbm::SocketFailures fail(m_flashapi_p);
        for (int s = 0; s < BB_SOCKETS; ++s) {
            const bbm::GoodBlockWalk walk = bbm::GoodBlockWalk::Of(*this, s);
            for (u32 i = 0; i < walk.Listed(); ++i) {
                const u32 b = walk.At(i);
                if (b <= PART1_LAST) fail.FailDut(s, kTextPart1Bad, 0);
                if (b >= PART3_FIRST && b < LAYOUT_BLOCKS) fail.FailDut(s, kTextPart3Bad, 0);
            }
            const u32 part2 = walk.CountIn(PART2_FIRST, RESERVE_LAST);
            if (part2 > PART2_SPARES) {
                char text[96];
                std::snprintf(text, sizeof text, kTextPart2TooMany, static_cast<int>(part2),
                              static_cast<int>(bbm::DutNum(s)));
                fail.Fail(s, text, 0, 0);
            }
        }
        // The walk reaches the logical blocks from 2048 on, which no socket places.
        bbm::FailImageBeyondLayout(*this, LAYOUT_BLOCKS, NumBlocksProgGet(), fail);

        bbm::BlockSelectEdit select(m_flashapi_p);
        select.SetRange(BLOCK_SELECT_PROG, RESERVE_FIRST, RESERVE_LAST - RESERVE_FIRST + 1, false);
        select.Commit();

        BMPBufferGenerate(static_cast<u8>(m_bad_blk_refused | fail.RefusedMask()));
        return fail.AnyRefused();
    });
}

int BBMgr_JCH_Skip::BMPBufferGenerate(u8 noMap) {
    for (int s = 0; s < BB_SOCKETS; ++s) {
        m_block_map.Clear(s);
        u32* map = m_block_map[s];
        if (!map || (noMap & (1u << s))) continue;
        for (u32 i = 0; i <= PART1_LAST; ++i) map[i] = i;
        for (u32 i = PART3_FIRST; i < LAYOUT_BLOCKS; ++i) map[i] = i;
        // Part 2 on the good blocks from 21 on; a logical block pushed past 2031 gets no block
        // (the socket has failed for its bad blocks) rather than one of part 3.
        bbm::PartitionSkipWalk(bbm::GoodBlockWalk::Of(*this, s), PART2_FIRST, RESERVE_LAST, 0, map,
                               m_block_map.Entries());
        for (u32 i = RESERVE_FIRST; i <= RESERVE_LAST; ++i) map[i] = BB_NO_BLOCK;
    }
    return 0;
}
