#include "BBMgr_PENMAN3.h"

#include <cstdio>

#include "BBBlocks.h"

namespace {
const char* const kFile = "..\\BBMgr_PENMAN3.cpp";
const char* const kTextNoImage = "can't get image buffer";
const char* const kTextSystemBad = "system block is bad on DUT%d";

// Value of a hexadecimal digit, or -1.
int HexDigit(u8 c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

BB_SCHEME_REGISTRY_ROW("SKIP CUSTOMER TYPE3", 0x60, kFile, BBMgr_PENMAN3::Construct)

BadBlockMgr* BBMgr_PENMAN3::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_PENMAN3>(params);
}

void BBMgr_PENMAN3::Initialize() {
    BadBlockMgr::Initialize();
    if (!RequireBlocks(2 * ZONE_BLOCKS, {kFile, __LINE__})) return;
    if (m_dev_blocks % ZONE_BLOCKS != 0 || !Layout(0)) RefuseLayout({kFile, __LINE__});
}

bool BBMgr_PENMAN3::Layout(u32 sys) {
    const u32 n = m_dev_blocks;
    const u32 top = n - ZONE_BLOCKS;
    m_zones.Clear();
    if (!m_zones.Add(0, ZONE_BLOCKS - 1, ZONE0_DATA) ||
        !m_zones.AddZones(ZONE_BLOCKS, top, ZONE_BLOCKS, ZONE_DATA) ||
        !m_zones.Add(top, n - sys - 1, ZONE_DATA - sys))
        return false;
    return sys == 0 || m_zones.Add(n - sys, n - 1, sys);
}

bool BBMgr_PENMAN3::ReadSysBlocks(u32* value) {
    ImagePageInfo info{};
    m_flashapi_p->ImageWindowSet(0);
    m_flashapi_p->ImageWindowGet(&info);
    const std::uint64_t need = static_cast<std::uint64_t>(m_page_sz_bytes) + 8;
    if (info.data_offset != 0 || !info.data_p || !info.data_last_p ||
        info.data_last_p < info.data_p ||
        static_cast<std::uint64_t>(info.data_last_p - info.data_p) + 1 < need)
        return false;
    const u8* text = info.data_p + m_page_sz_bytes + 4;
    u32 v = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = HexDigit(text[i]);
        if (d < 0) break;
        v = v * 16 + static_cast<u32>(d);
    }
    *value = v;
    return true;
}

void BBMgr_PENMAN3::ScanLayout() {
    u32 sys = 0;
    if (!ReadSysBlocks(&sys) || sys > SYS_BLOCKS_MAX) {
        m_sys_blocks = 0;
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, kTextNoImage);
        return;
    }
    m_sys_blocks = sys;
    if (!Layout(sys)) RefuseLayout({kFile, __LINE__});
}

void BBMgr_PENMAN3::BlockNumTranslate(u32 logical, u32* phys) {
    if (logical >= m_dev_blocks) {
        for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = BB_NO_BLOCK;
        return;
    }
    for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = logical;
    const u32 inZone = logical % ZONE_BLOCKS;
    if (inZone > ZONE_DATA || logical >= m_dev_blocks - m_sys_blocks) return;
    const u8 missing = m_zones.Skip(*this, m_zones.ZoneOf(logical), logical, phys);
    bbm::RaiseUnplaced(*this, missing, {kFile, __LINE__}, bbm::kTextTooManyBadBlock);
}

bool BBMgr_PENMAN3::CheckSockets() {
    const u32 n = m_dev_blocks;
    bbm::SocketFailures fail(m_flashapi_p);
    char systemBad[64];
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const bbm::GoodBlockWalk w = bbm::GoodBlockWalk::Of(*this, s);
        std::snprintf(systemBad, sizeof systemBad, kTextSystemBad,
                      static_cast<int>(bbm::DutNum(s)));
        for (u32 i = 0; i < w.Listed(); ++i)
            if (m_sys_blocks > 0 && w.At(i) >= n - m_sys_blocks) fail.Fail(s, systemBad, 0, 0);
    }
    const u32 allowed = ZONE_SPARES * (n / ZONE_BLOCKS);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u32 listed = bbm::GoodBlockWalk::Of(*this, s).Listed();
        if (listed > allowed) bbm::FailTooManyBad(fail, s, listed);
    }
    // The zones' own room: data pushed past a zone would land on the next zone's blocks (or,
    // from the top zone, on the system area), so such a socket fails now, before anything is
    // programmed.
    const u32 top = n - ZONE_BLOCKS;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const bbm::GoodBlockWalk w = bbm::GoodBlockWalk::Of(*this, s);
        for (u32 z = 0; z < m_zones.Count(); ++z) {
            if (m_zones.Start(z) >= n - m_sys_blocks || !m_zones.NoRoom(w, z)) continue;
            if (m_zones.Start(z) == top && m_sys_blocks > 0)
                fail.FailDut(s, kTextSystemBad);
            else
                bbm::FailTooManyBad(fail, s, m_zones.BadIn(w, z));
            break;
        }
    }
    return fail.AnyRefused();
}
