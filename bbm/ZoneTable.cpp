#include "ZoneTable.h"

#include <cstdio>

#include "BlockSelection.h"
#include "LM_Phapi.h"

namespace bbm {

ZoneTable::ZoneTable(u32* start, u32* end, u32* length, u32* size, u32* budget, u32 capacity)
    : rows_{start, end, length, size, 0, false},
      budget_(budget),
      capacity_(capacity < u32(ZONE_ROWS_MAX) ? capacity : u32(ZONE_ROWS_MAX)) {}

bool ZoneTable::Add(u32 start, u32 end, u32 length, u32 budget) {
    const u32 n = rows_.count;
    if (n >= capacity_ || end < start || length > end - start + 1) return false;
    if (n > 0 && start <= rows_.end[n - 1]) return false;
    rows_.start[n] = start;
    rows_.end[n] = end;
    rows_.length[n] = length;
    rows_.size[n] = end - start + 1;
    budget_[n] = budget;
    rows_.count = n + 1;
    return true;
}

bool ZoneTable::AddZones(u32 first, u32 end, u32 zone_blocks, u32 data_blocks) {
    if (zone_blocks == 0 || data_blocks > zone_blocks) return false;
    for (u32 z = first; z < end;) {
        const u32 rest = end - z;
        if (rest < zone_blocks) return Add(z, end - 1, rest);
        if (!Add(z, z + zone_blocks - 1, data_blocks)) return false;
        z += zone_blocks;
    }
    return true;
}

u32 ZoneTable::ZoneOf(u32 block) const {
    for (u32 z = 0; z < rows_.count; ++z)
        if (block >= rows_.start[z] && block <= rows_.end[z]) return z;
    return ZONE_NONE;
}

bool ZoneTable::IsPadding(u32 block) const {
    const u32 z = ZoneOf(block);
    return z != ZONE_NONE && block >= PaddingStart(z);
}

bool ZoneTable::IsData(u32 block) const {
    const u32 z = ZoneOf(block);
    return z != ZONE_NONE && block < PaddingStart(z);
}

void ZoneTable::DeselectPadding(FlashProgAPI* api) const {
    BlockSelectEdit edit(api);
    DeselectPadding(edit);
    edit.Commit();
}

void ZoneTable::DeselectPadding(BlockSelectEdit& edit) const {
    for (u32 z = 0; z < rows_.count; ++z)
        edit.SetRange(BLOCK_SELECT_PROG, PaddingStart(z), Spares(z), false);
}

u32 ZoneTable::BadIn(const GoodBlockWalk& w, u32 z) const {
    return z < rows_.count ? w.CountIn(rows_.start[z], rows_.end[z]) : 0;
}

bool ZoneTable::NoRoom(const GoodBlockWalk& w, u32 z) const {
    return z < rows_.count && BadIn(w, z) > Spares(z);
}

u32 ZoneTable::FirstOverBudget(const GoodBlockWalk& w) const {
    u32 counts[ZONE_ROWS_MAX] = {};
    for (u32 i = 0; i < w.Listed(); ++i) {
        const u32 z = ZoneOf(w.At(i));
        if (z >= ZONE_ROWS_MAX || budget_[z] == ZONE_NO_BUDGET) continue;
        if (++counts[z] > budget_[z]) return i;
    }
    return w.Listed();
}

u8 ZoneTable::Skip(BadBlockMgr& m, u32 z, u32 logical, u32* phys) const {
    if (z >= rows_.count) {
        for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = BB_NO_BLOCK;
        return 0xF;
    }
    // The bound is the zone's End + 1; an End at the top of the numbers has no such block.
    const u32 end = rows_.end[z];
    const u32 bound = end == 0xFFFFFFFFu ? end : end + 1;
    return SkipAllSockets(m, logical, rows_.start[z], bound, phys, CHECK_NO_SOCKET, {nullptr, 0});
}

// ------------------------------------------------------------------ shared failures

void PaddingTranslated(BadBlockMgr& m, u32 logical, const ErrorSite* raise) {
    char text[96];
    std::snprintf(text, sizeof text, kTextPaddingTranslated, static_cast<int>(logical));
    for (int s = 0; s < BB_SOCKETS; ++s) {
        m.m_flashapi_p->EventLogWrite(text);
        if (raise) Raise(m.m_flashapi_p, ERR_BB_MAPPING, *raise, kTextTooManyBadBlock);
    }
}

void RaiseUnplaced(BadBlockMgr& m, u8 missing, const ErrorSite& site, const char* text) {
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    for (int s = 0; s < BB_SOCKETS; ++s)
        if (missing & active & (1u << s)) Raise(m.m_flashapi_p, ERR_BB_MAPPING, site, text);
}

u8 FailUnplacedSockets(BadBlockMgr& m, u32 logical, u8 missing, const ErrorSite& site) {
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    SocketFailures fail(m.m_flashapi_p);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (!(missing & active & (1u << s))) continue;
        char text[96];
        std::snprintf(text, sizeof text, kTextTranslatedError, static_cast<int>(logical), s);
        fail.Fail(s, text, 0, 0);
    }
    // The errors after every report: a host ending the operation in ErrorRaise has seen all.
    const u8 refused = fail.RefusedMask();
    RaiseUnplaced(m, refused, site, kTextTooManyBadBlock);
    return refused;
}

void FailMapTableBlock(BadBlockMgr& m, int s, SocketFailures& fail) {
    const GoodBlockWalk w = GoodBlockWalk::Of(m, s);
    char text[64];
    std::snprintf(text, sizeof text, kTextMapTableBad, static_cast<int>(DutNum(s)));
    for (u32 i = 0; i < w.Listed(); ++i)
        if (w.At(i) == 0) fail.Fail(s, text, 0, 0);
}

bool FailTooManyBad(SocketFailures& fail, int s, u32 count) {
    return fail.Failf(s, kTextTooManyBadInSocket, static_cast<int>(count),
                      static_cast<int>(SktNum(s)));
}

}  // namespace bbm
