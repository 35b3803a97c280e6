#include "BBMgr_Pantech_Skip.h"

#include "BBBlocks.h"
#include "LM_Phapi.h"
#include "plat.h"
#include "ReserveArea.h"

namespace {
const char* const kFile = "..\\BBMgr_Pantech_Skip.cpp";
const char* const kTextAreaOverflow = "Device Block in block map exceeds device FS start.";

// One area: its setting, its blocks [first, end), the text of a setting whose end lies past
// the area, and the member holding that end.
struct Area {
    const char* const* setting;
    u32 first;
    u32 end;
    const char* too_large;
    u32 BBMgr_Pantech_Skip::*used_end;
};
const Area kAreas[] = {
    {&BBMgr_Pantech_Skip::m_sBootDMSSSize, 0, BBMgr_Pantech_Skip::AREA1_START,
     "Too many bytes in Boot and DMSS Code", &BBMgr_Pantech_Skip::m_boot_end},
    {&BBMgr_Pantech_Skip::m_sData1Size, BBMgr_Pantech_Skip::AREA1_START,
     BBMgr_Pantech_Skip::AREA2_START, "Data 1 Size too large", &BBMgr_Pantech_Skip::m_data1_end},
    {&BBMgr_Pantech_Skip::m_sData2Size, BBMgr_Pantech_Skip::AREA2_START,
     BBMgr_Pantech_Skip::AREA3_END, "Data 2 Size too large", &BBMgr_Pantech_Skip::m_data2_end},
};
const u32 kAreaCount = sizeof kAreas / sizeof kAreas[0];
// The second data area maps every logical block up to the scheme's count.
const u32 kLastArea = kAreaCount - 1;
}  // namespace

const char* BBMgr_Pantech_Skip::m_sBootDMSSSize = "Pantech: Boot and DMSS Size (in bytes)";
const char* BBMgr_Pantech_Skip::m_sData1Size = "Pantech: Data 1 Size (in bytes)";
const char* BBMgr_Pantech_Skip::m_sData2Size = "Pantech: Data 2 Size (in bytes)";

BB_SCHEME_REGISTRY_ROW("Pantech Bad Block Management", 0x13, kFile, BBMgr_Pantech_Skip::Construct)

BadBlockMgr* BBMgr_Pantech_Skip::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Pantech_Skip>(params);
}

BBMgr_Pantech_Skip::~BBMgr_Pantech_Skip() { plat::DebugPrintf("BBMgr_Pantech_Skip: dtor\n"); }

// ------------------------------------------------------------------ settings

void BBMgr_Pantech_Skip::Initialize() {
    bbm::RequireDeviceBlocks(m_refusal, m_flashapi_p, "Three-area layout", AREA3_END, m_dev_blocks,
                             {kFile, __LINE__});
    for (const Area& a : kAreas) {
        u32 bytes = 0;
        if (!bbm::ReadRequiredSetting(*this, *a.setting, &bytes, m_refusal, {kFile, __LINE__}))
            continue;
        const u32 end = bytes / SETTING_BLOCK_BYTES + 1;
        this->*a.used_end = end;
        char text[96];
        if (end > a.end)
            m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, a.too_large);
        else if (end < a.first)
            m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                                  bbm::InvalidSettingText(text, sizeof text, *a.setting));
    }
    m_area1_start = AREA1_START;
    m_area2_start = AREA2_START;
    m_area3_end = AREA3_END;

    if (!m_refusal.Refused() && !m_block_map.Allocate(m_flashapi_p, m_dev_blocks))
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextNoMemory);
    if (!m_refusal.Refused()) {
        // Out of the program and the erase selection, block by block; no commit.
        bbm::BlockSelectEdit edit(m_flashapi_p);
        for (const Area& a : kAreas) {
            for (u32 b = this->*a.used_end; b < a.end; ++b) {
                edit.Set(BLOCK_SELECT_PROG, b, false);
                edit.Set(BLOCK_SELECT_ERASE, b, false);
            }
        }
    }
    BadBlockMgr::Initialize();
}

// ------------------------------------------------------------------ maps

bool BBMgr_Pantech_Skip::BadBlocksReadNotify() {
    return bbm::NotifyThenMap(
        *this, m_refusal, m_block_map,
        [this] {
            bbm::SocketFailures fail(m_flashapi_p);
            for (int s = 0; s < BB_SOCKETS; ++s) {
                const u32 listed = m_bad_blk_listed[s];
                if (listed > m_max_bad_blocks)
                    fail.Failf(s, bbm::kTextReserveTooSmall, static_cast<int>(listed),
                               static_cast<int>(bbm::SktNum(s)));
            }
            return fail.AnyRefused();
        },
        [this] { return MapBlocks(); });
}

bool BBMgr_Pantech_Skip::MapBlocks() {
    m_block_map.ClearAll();
    const u32 count = NumBlocksProgGet();
    const u32 entries = m_block_map.Entries();
    const u8 active = static_cast<u8>(LM_Phapi::ActiveDUTMaskGet() & 0xF);
    bbm::SocketFailures fail(m_flashapi_p);
    bool overflow = false;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        u32* map = m_block_map[s];
        if (!map || entries < m_dev_blocks) continue;
        const bbm::GoodBlockWalk list = bbm::GoodBlockWalk::Of(*this, s);
        bool full = false;
        for (u32 i = 0; i < kAreaCount; ++i) {
            const Area& a = kAreas[i];
            // The second data area runs to the device end and maps up to the count.
            const u32 last = i == kLastArea ? m_dev_blocks - 1 : a.end - 1;
            const u32 used = i == kLastArea ? count : this->*a.used_end;
            bbm::PartitionSkipWalk(list, a.first, last, 0, map, entries);
            for (u32 k = a.first; k <= last; ++k) {
                if (k >= used) {
                    map[k] = BB_NO_BLOCK;
                } else if (map[k] == BB_NO_BLOCK) {
                    // Past the area's end: no block of the next area.
                    map[k] = bbm::MAP_NO_ROOM;
                    full = true;
                }
            }
        }
        if (!full || !(active & (1u << s))) continue;
        overflow = true;
        fail.Failf(s, bbm::kTextReserveTooSmall, static_cast<int>(m_bad_blk_listed[s]),
                   static_cast<int>(bbm::SktNum(s)));
    }
    if (overflow) bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, kTextAreaOverflow);
    return fail.AnyRefused();
}

// ------------------------------------------------------------------ translation and pages

void BBMgr_Pantech_Skip::BlockNumTranslate(u32 logical, u32* phys) {
    m_block_map.Translate(*this, logical, phys, bbm::UNMAPPED_AS_IS, {kFile, __LINE__});
    for (int s = 0; s < BB_SOCKETS; ++s)
        if (m_block_map.Get(s, logical) == BB_NO_BLOCK)
            bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextUnusedTranslated);
}

int BBMgr_Pantech_Skip::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                                    ImagePageInfo& info) {
    if (PageOutsideWalk(block, page, mode, bufs, __LINE__, kFile)) return 1;
    return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
}
