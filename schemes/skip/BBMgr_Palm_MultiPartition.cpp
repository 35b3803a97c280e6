#include "BBMgr_Palm_MultiPartition.h"

#include "BBBlocks.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Palm_MultiPartition.cpp";

const char* const kSetBootMax = "PMP: BootCode Parition MaxBB";
const char* const kSetTokensMax = "PMP: Tokens Parition MaxBB";
const char* const kSetTokensStart = "PMP: Tokens Parition Physical Block starts";
const char* const kSetOSStart = "PMP: OS Image Parition Physical Block starts";

const char* const kTextTooMany = "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n";
const char* const kTextBootTooMany =
    "There are too many bad blocks#%d in bootcode partition on DUT%d \n";
const char* const kTextTokensTooMany =
    "There are too many bad blocks#%d in tokens partition on DUT%d \n";
const char* const kTextNoTopBlock = "Too many BadBlocks ERROR: Please use another chip to load!";
}  // namespace

BB_SCHEME_REGISTRY_ROW("Palm MultiPartition", 0x5d, kFile, BBMgr_PalmMP::Construct)

BBMgr_PalmMP::BBMgr_PalmMP(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                           u32 max_bad_blocks, u32 page_size, u32 spare_size,
                           FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                           u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                           u32 max_avail_bytes, u32 bb_mark_offset)
    : ZonedSkip(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size, spare_size,
                flashapi_p, data_width, die_avail_start, die_image_start, die_avail_end,
                die_image_end, max_avail_bytes, bb_mark_offset) {
    plat::DebugPrintf("BBMgr_PalmMP: contruct\n");
}

BadBlockMgr* BBMgr_PalmMP::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_PalmMP>(params);
}

BBMgr_PalmMP::~BBMgr_PalmMP() { plat::DebugPrintf("BBMgr_PalmMP: dtor\n"); }

bool BBMgr_PalmMP::ReadSettings() {
    struct Setting {
        const char* name;
        u32* member;
        const char* missing;
    };
    const Setting settings[] = {
        {kSetBootMax, &m_dwBootCodeMaxBB, "Missed Special Feature 'PMP: BootCode Parition MaxBB'"},
        {kSetTokensMax, &m_dwTokensMaxBB, "Missed Special Feature 'PMP: Tokens Parition MaxBB'"},
        {kSetTokensStart, &m_dwTokensPhyStartBlock,
         "Missed PMP: Tokens Parition Physical Block starts'"},
        {kSetOSStart, &m_dwOSImagePhyStartBlock,
         "Missed PMP: OS Image Parition Physical Block starts'"}};
    bool all = true;
    for (const Setting& st : settings) {
        u32 v = 0;
        if (m_flashapi_p->ParamValueGet(st.name, &v)) {
            *st.member = v;
            continue;
        }
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, st.missing);
        all = false;
    }
    return all;
}

bool BBMgr_PalmMP::CheckSettings() {
    const u32 boot = m_dwBootCodeMaxBB;
    const u32 tokens = m_dwTokensMaxBB;
    const u32 ts = m_dwTokensPhyStartBlock;
    const u32 os = m_dwOSImagePhyStartBlock;
    bool ok = true;
    if (boot > ts) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                              "ERROR: m_dwBootCodeMaxBB>m_dwTokensPhyStartBlock");
        ok = false;
    }
    // An OS-image partition starting below the tokens partition leaves it no blocks at all.
    if (os < ts || tokens >= os - ts) {
        m_refusal.RefuseRaise(
            m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
            "ERROR: m_dwTokensMaxBB>=m_dwOSImagePhyStartBlock-m_dwTokensPhyStartBlock");
        ok = false;
    }
    if (os > m_dev_blocks) {
        char text[96];
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__},
                              bbm::InvalidSettingText(text, sizeof text, kSetOSStart));
        ok = false;
    }
    return ok;
}

void BBMgr_PalmMP::Initialize() {
    BadBlockMgr::Initialize();
    if (!ReadSettings() || !CheckSettings()) return;

    const u32 n = m_dev_blocks;
    const u32 ts = m_dwTokensPhyStartBlock;
    const u32 os = m_dwOSImagePhyStartBlock;
    // The OS-image partition takes what bad blocks the programmed blocks above its start
    // leave it.
    const u32 count = ZonedBlockCount();
    const u32 top = count > os ? count : os;
    const u32 osRoom = top < n ? n - top : 0;
    m_zones.Clear();
    if (ts > 0) m_zones.Add(0, ts - 1, ts - m_dwBootCodeMaxBB, m_dwBootCodeMaxBB);
    m_zones.Add(ts, os - 1, os - ts - m_dwTokensMaxBB, m_dwTokensMaxBB);
    if (os < n) m_zones.Add(os, n - 1, n - os, osRoom);
    SetSetcotFlag();

    plat::DebugPrintf("BBMgr_PalmMP::Initialize ()\n");
    plat::DebugPrintf("BCPMAXBB=#%d, TPMAXBB=#%d,TPBS=#%d,OPBS=#%d\n",
                      static_cast<int>(m_dwBootCodeMaxBB), static_cast<int>(m_dwTokensMaxBB),
                      static_cast<int>(ts), static_cast<int>(os));
}

u32 BBMgr_PalmMP::ZonedBlockCount() {
    const std::int64_t room = static_cast<std::int64_t>(m_dev_blocks) -
                              static_cast<std::int64_t>(m_max_bad_blocks) + m_dwTokensMaxBB +
                              m_dwBootCodeMaxBB;
    if (room <= 0) return 0;
    return room < m_image_blocks ? static_cast<u32>(room) : m_image_blocks;
}

void BBMgr_PalmMP::BlockNumTranslate(u32 logical, u32* phys) {
    if (m_zones.IsPadding(logical)) {
        // Down from the device's last block to the first that no socket lists.
        u32 top = m_dev_blocks;
        bool found = false;
        while (top > 0 && !found) {
            --top;
            found = true;
            for (int s = 0; s < BB_SOCKETS && found; ++s)
                if (bbm::GoodBlockWalk::Of(*this, s).IsListed(top)) found = false;
        }
        const bool usable = found && top >= NumBlocksProgGet();
        for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = usable ? top : BB_NO_BLOCK;
        if (!usable) bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, kTextNoTopBlock);
        return;
    }
    const u8 missing = m_zones.Skip(*this, m_zones.ZoneOf(logical), logical, phys);
    bbm::RaiseUnplaced(*this, missing, {kFile, __LINE__}, nullptr);
}

bool BBMgr_PalmMP::CheckSockets() {
    bbm::SocketFailures fail(m_flashapi_p);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const bbm::GoodBlockWalk w = bbm::GoodBlockWalk::Of(*this, s);
        const int dut = static_cast<int>(bbm::SktNum(s));
        if (w.Listed() > m_max_bad_blocks) {
            fail.Failf(s, kTextTooMany, static_cast<int>(w.Listed()), dut,
                       static_cast<int>(m_max_bad_blocks));
            continue;
        }
        for (u32 z = 0; z < m_zones.Count(); ++z) {
            const u32 bad = m_zones.BadIn(w, z);
            const u32 budget = m_zones.Budget(z);
            if (bad <= budget) continue;
            const u32 start = m_zones.Start(z);
            if (start < m_dwTokensPhyStartBlock)
                fail.Failf(s, kTextBootTooMany, static_cast<int>(bad), dut);
            else if (start < m_dwOSImagePhyStartBlock)
                fail.Failf(s, kTextTokensTooMany, static_cast<int>(bad), dut);
            else
                fail.Failf(s, kTextTooMany, static_cast<int>(bad), dut, static_cast<int>(budget));
            break;
        }
    }
    return fail.AnyRefused();
}
