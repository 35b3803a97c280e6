#include "UbaRbaLayout.h"

#include <cstdint>
#include <cstdio>

#include "PartitionBlocks.h"

namespace bbm {

const char* const kTextRbaMapTooSmall = "Map table is too small for %d blocks on DUT%d \n";

namespace {

std::uint64_t RbaEnd(const UbaRbaValues& v) {
    return static_cast<std::uint64_t>(v.rba_start) + v.rba_blocks;
}

bool ImageExceedsDevice(const UbaRbaValues& v) { return v.image_blocks > v.dev_blocks; }
bool UbaExceedsDevice(const UbaRbaValues& v) { return v.uba_start >= v.dev_blocks; }
bool RbaExceedsDevice(const UbaRbaValues& v) { return RbaEnd(v) > v.dev_blocks; }
bool RbaNotAtEnd(const UbaRbaValues& v) { return RbaEnd(v) != v.dev_blocks; }
bool UbaInRba(const UbaRbaValues& v) { return v.rba_start <= v.uba_start && v.uba_start < RbaEnd(v); }
bool SecondBelowUba(const UbaRbaValues& v) { return v.unlocked_start < v.uba_start; }
bool SecondInRba(const UbaRbaValues& v) { return v.unlocked_start >= v.rba_start; }

void RaiseInvalid(BadBlockMgr& m, const char* name, SchemeRefusal& refusal, const ErrorSite& site) {
    char text[128];
    refusal.RefuseRaise(m.m_flashapi_p, ERR_SETTING, site, InvalidSettingText(text, sizeof text, name));
}

}  // namespace

const UbaRbaCheck kCheckImageExceedsDevice = {ImageExceedsDevice, "Image blks exceed device blks"};
const UbaRbaCheck kCheckUbaExceedsDevice = {UbaExceedsDevice, "UBA area exceeds device size."};
const UbaRbaCheck kCheckRbaExceedsDevice = {RbaExceedsDevice, "RBA area exceeds device size."};
const UbaRbaCheck kCheckRbaNotAtEnd = {RbaNotAtEnd, "RBA area is not at the end of the device"};
const UbaRbaCheck kCheckUbaInRba = {UbaInRba, "UBA start block is in RBA area."};
const UbaRbaCheck kCheckSecondBelowUba = {SecondBelowUba,
                                          "Start of second partition is below UBA start"};
const UbaRbaCheck kCheckSecondInRba = {SecondInRba,
                                       "Start of second partition overlaps with RBA area"};

namespace {
const UbaRbaCheck kRbaSeries[] = {kCheckImageExceedsDevice, kCheckUbaExceedsDevice,
                                  kCheckRbaExceedsDevice, kCheckUbaInRba};
const UbaRbaCheck kGbbmSeries[] = {kCheckImageExceedsDevice, kCheckUbaExceedsDevice,
                                   kCheckRbaExceedsDevice,   kCheckRbaNotAtEnd,
                                   kCheckUbaInRba,           kCheckSecondBelowUba,
                                   kCheckSecondInRba};
}  // namespace

const UbaRbaChecks kRbaChecks = {kRbaSeries, sizeof kRbaSeries / sizeof kRbaSeries[0]};
const UbaRbaChecks kGbbmChecks = {kGbbmSeries, sizeof kGbbmSeries / sizeof kGbbmSeries[0]};

bool ReadSetting(BadBlockMgr& m, const char* name, u32* value, SettingRead how,
                 SchemeRefusal& refusal, const ErrorSite& site) {
    if (how == SETTING_REQUIRED) return ReadRequiredSetting(m, name, value, refusal, site);
    return m.m_flashapi_p->ParamValueGet(name, value);
}

// ------------------------------------------------------------------ special blocks

u32 SpecialBlocks::At(u32 k, int s) const {
    if (k >= count_ || s < 0 || s >= BB_SOCKETS) return BB_NO_BLOCK;
    return blk_[k][s];
}

void SpecialBlocks::Set(u32 k, int s, u32 block) {
    if (k < MAX && s >= 0 && s < BB_SOCKETS) blk_[k][s] = block;
}

void SpecialBlocks::ClearSocket(int s) {
    for (u32 k = 0; k < MAX; ++k) Set(k, s, BB_NO_BLOCK);
}

void SpecialBlocks::Clear() {
    for (int s = 0; s < BB_SOCKETS; ++s) ClearSocket(s);
}

// ------------------------------------------------------------------ settings and checks

bool UbaRbaLayout::ReadReserveSize(BadBlockMgr& m, SettingRead how, u32 held,
                                   SchemeRefusal& refusal) {
    const char* const name = BadBlockMgr::m_spec_func_RBA_size;
    u32 v = m_usRBABlkAmount;
    const bool there = m.m_flashapi_p->ParamValueGet(name, &v);
    if (there) m_usRBABlkAmount = v;
    char text[128];
    if (!there && how == SETTING_REQUIRED) {
        std::snprintf(text, sizeof text, "Missing parameter: %.100s", name);
    } else if (m_usRBABlkAmount < held) {
        InvalidSettingText(text, sizeof text, name);
    } else {
        m.m_max_bad_blocks = m_usRBABlkAmount - held;
        return true;
    }
    refusal.Refuse(text);
    return false;
}

bool UbaRbaLayout::InitializeWithReserve(BadBlockMgr& m, SettingRead how, u32 held,
                                         SchemeRefusal& refusal, const ErrorSite& site) {
    const bool sized = ReadReserveSize(m, how, held, refusal);
    m.BadBlockMgr::Initialize();
    if (!sized) Raise(m.m_flashapi_p, ERR_SETTING, site, refusal.Reason());
    for (int s = 0; s < BB_SOCKETS; ++s) m.m_bad_blk_listed[s] = 0;
    return sized;
}

bool UbaRbaLayout::ReadRbaStart(BadBlockMgr& m, SettingRead how, SchemeRefusal& refusal,
                                const ErrorSite& site) {
    const bool there =
        ReadSetting(m, BadBlockMgr::m_spec_func_RBA_start, &m_usRBAStartNo, how, refusal, site);
    EventLogf(m.m_flashapi_p, "m_usRBAStartNo=%d, m_usRBABlkAmount=%d",
              static_cast<int>(m_usRBAStartNo), static_cast<int>(m_usRBABlkAmount));
    return there;
}

bool UbaRbaLayout::ReadUbaStart(BadBlockMgr& m, SettingRead how, SchemeRefusal& refusal,
                                const ErrorSite& site) {
    const bool there =
        ReadSetting(m, BadBlockMgr::m_spec_func_UBA_start, &m_usUBAStartNo, how, refusal, site);
    EventLogf(m.m_flashapi_p, "m_usUBAStartNo=%d", static_cast<int>(m_usUBAStartNo));
    return there;
}

UbaRbaValues UbaRbaLayout::Values(const BadBlockMgr& m, u32 unlocked_start) const {
    return {m.m_dev_blocks, m.m_image_blocks, m_usRBAStartNo, m_usRBABlkAmount, m_usUBAStartNo,
            unlocked_start};
}

bool RunCheckSeries(BadBlockMgr& m, const UbaRbaChecks& series, const UbaRbaValues& v,
                    SchemeRefusal& refusal, const ErrorSite& site) {
    bool passed = true;
    for (u32 i = 0; i < series.count; ++i) {
        if (!series.checks[i].fails(v)) continue;
        passed = false;
        refusal.RefuseRaise(m.m_flashapi_p, ERR_SETTING, site, series.checks[i].text);
    }
    return passed;
}

bool UbaRbaLayout::RunChecks(BadBlockMgr& m, const UbaRbaChecks& series, u32 unlocked_start,
                             SchemeRefusal& refusal, const ErrorSite& site) {
    if (!RunCheckSeries(m, series, Values(m, unlocked_start), refusal, site)) return false;
    if (!UserBlockCount(m.m_image_blocks, &m_usUBABlkAmount)) {
        RaiseInvalid(m, BadBlockMgr::m_spec_func_UBA_start, refusal, site);
        return false;
    }
    return true;
}

bool UbaRbaLayout::UserBlockCount(u32 image_blocks, u32* out) const {
    std::uint64_t below = m_usUBAStartNo;
    if (m_usUBAStartNo < m_usRBAStartNo) below += m_usRBABlkAmount;
    if (below > image_blocks) return false;
    *out = static_cast<u32>(image_blocks - below);
    return true;
}

u32 UbaRbaLayout::UserBlock(u32 logical) const {
    const std::uint64_t b = static_cast<std::uint64_t>(m_usUBAStartNo) + logical;
    std::uint64_t p = b;
    if (m_usUBAStartNo <= m_usRBAStartNo && b >= m_usRBAStartNo) p += m_usRBABlkAmount;
    return p >= BB_NO_BLOCK ? BB_NO_BLOCK : static_cast<u32>(p);
}

u32 UbaRbaLayout::MaxUserDataSize(const BadBlockMgr& m) const {
    return MaxUserDataSize(m, m_usUBABlkAmount);
}

u32 UbaRbaLayout::MaxUserDataSize(const BadBlockMgr& m, u32 blocks) const {
    const u32 words = m.m_page_size + (m.m_spare_area_type == 1 ? m.m_spare_size : 0);
    return words * m.m_dev_word_size * blocks * m.m_pages_per_block;
}

u32 UbaRbaLayout::CheckUserDataSize(BadBlockMgr& m) const {
    return CheckUserDataSize(m, m_usUBABlkAmount);
}

u32 UbaRbaLayout::CheckUserDataSize(BadBlockMgr& m, u32 blocks) const {
    const u32 most = MaxUserDataSize(m, blocks);
    EventLogf(m.m_flashapi_p, "Max user data size = %d bytes", static_cast<int>(most));
    return m.UserDataSizeCheck(most);
}

u32 UbaRbaLayout::ProgWordsPerPage(const BadBlockMgr& m, u32 block) const {
    if (m.m_spare_area_type == 0 && block < m_usUBABlkAmount) return m.m_page_size;
    return m.m_page_size + m.m_spare_size;
}

u32 UbaRbaLayout::ReadWordsPerPage(const BadBlockMgr& m) {
    return m.m_page_size + (m.m_spare_area_type ? m.m_spare_size : 0);
}

bool TakeMapBuffers(BadBlockMgr& m, const MapBufferSet& set, SchemeRefusal& refusal,
                    const ErrorSite& site) {
    const u32 bytes = m.m_page_sz_bytes;
    char why[96];
    if (!SpareEccFits(set.ecc, bytes, m.m_mainarea_sz_bytes)) {
        std::snprintf(why, sizeof why, "%s map page and its ECC do not fit a page of %u bytes",
                      set.map, static_cast<unsigned>(bytes));
        refusal.RefuseRaise(m.m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, site, why);
        return false;
    }
    if (!PageServeFits(*set.pages, m, why, sizeof why)) {
        refusal.RefuseRaise(m.m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, site, why);
        return false;
    }
    if ((!set.maps->Ready() && !set.maps->AllocateFromHeap(bytes, 4 * set.copies)) ||
        (!set.blank->Ready() && !set.blank->AllocateFromHeap(bytes, 1))) {
        set.maps->Release();
        refusal.RefuseRaise(m.m_flashapi_p, ERR_SETTING, site, kTextNoMemory);
        return false;
    }
    return true;
}

bool UbaRbaLayout::InitializeAsRba(BadBlockMgr& m, const InitSteps& steps,
                                   const MapBufferSet& maps, SchemeRefusal& refusal,
                                   const ErrorSite& site) {
    // The limit before the lists are sized from it: an RBA without room for its held blocks, or
    // without the setting, refuses the scheme (the limit then stays as constructed), and its
    // error follows as soon as the lists exist.
    InitializeWithReserve(m, SETTING_REQUIRED, steps.held, refusal, site);
    // The buffers, once per object, when the map page and its ECC fit the page.
    TakeMapBuffers(m, maps, refusal, site);
    // The areas, with their lines; the checks, each raising in turn, then U. After any refusal
    // the scheme stops here.
    ReadRbaStart(m, SETTING_REQUIRED, refusal, site);
    if (steps.read_uba)
        ReadUbaStart(m, SETTING_REQUIRED, refusal, site);
    else
        m_usUBAStartNo = 0;
    if (!RunCheckSeries(m, *steps.checks, Values(m), refusal, site) || refusal.Refused())
        return false;
    if (!UserBlockCount(m.m_image_blocks, &m_usUBABlkAmount)) {
        RaiseInvalid(m, steps.read_uba ? BadBlockMgr::m_spec_func_UBA_start
                                       : BadBlockMgr::m_spec_func_RBA_size,
                     refusal, site);
        return false;
    }
    CheckUserDataSize(m);
    return true;
}

// ------------------------------------------------------------------ placement and translation

bool UbaRbaLayout::PlaceSpecials(const BadBlockMgr& m, int s, const SpecialPlacement& p,
                                 SpecialBlocks& specials, ReserveArea* reserve) const {
    const u32 count = p.fixed + p.low + p.high;
    specials.SetCount(count);
    specials.ClearSocket(s);
    const std::uint64_t end64 = static_cast<std::uint64_t>(m_usRBAStartNo) + m_usRBABlkAmount;
    const u32 end = end64 > m.m_dev_blocks ? m.m_dev_blocks : static_cast<u32>(end64);
    // The fixed blocks are never part of the reserve, whatever `held` says.
    const std::uint64_t first64 =
        static_cast<std::uint64_t>(m_usRBAStartNo) + (p.held > p.fixed ? p.held : p.fixed);
    const u32 first = first64 > end ? end : static_cast<u32>(first64);
    ReserveArea area(GoodBlockWalk::Of(m, s), first, end);

    bool placed = count <= SpecialBlocks::MAX;
    for (u32 k = 0; k < p.fixed && placed; ++k) {
        const std::uint64_t b = static_cast<std::uint64_t>(m_usRBAStartNo) + k;
        placed = b < end;
        specials.Set(k, s, placed ? static_cast<u32>(b) : BB_NO_BLOCK);
    }
    // The top ones first, then the bottom ones: where the two meet, the top ones have theirs.
    u32 blocks[SpecialBlocks::MAX];
    if (placed && p.high) {
        placed = area.TakeHighest(p.high, blocks);
        for (u32 i = 0; i < p.high; ++i)
            specials.Set(p.fixed + p.low + (p.high_descending ? p.high - 1 - i : i), s, blocks[i]);
    }
    if (placed && p.low) {
        placed = area.TakeLowest(p.low, blocks);
        for (u32 i = 0; i < p.low; ++i) specials.Set(p.fixed + i, s, blocks[i]);
    }
    for (u32 i = 0; i < p.low_pass && placed; ++i) placed = area.PassUp();
    if (reserve) *reserve = area;
    return placed;
}

bool UbaRbaLayout::ReplaceFromReserve(BadBlockMgr& m, int s, const SpecialPlacement& p,
                                      const ReplacementRule& rule, SpecialBlocks& specials,
                                      SocketFailures& fail) const {
    ReserveArea reserve;
    PlaceSpecials(m, s, p, specials, &reserve);
    const u32 room = m_usRBABlkAmount > p.held ? m_usRBABlkAmount - p.held : 0;
    return bbm::ReplaceFromReserve(m, s, reserve, rule,
                                   m.m_max_bad_blocks < room ? m.m_max_bad_blocks : room, fail);
}

u8 UbaRbaLayout::Translate(BadBlockMgr& m, u32 logical, const SpecialBlocks& specials,
                           u8 no_block, u32* phys, const ErrorSite& site) const {
    for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = BB_NO_BLOCK;
    const bool user = logical < m_usUBABlkAmount;
    if (!user && logical - m_usUBABlkAmount >= specials.Count()) {
        Raise(m.m_flashapi_p, ERR_BB_MAPPING, site, nullptr);
        return 0xF;
    }
    u8 missing = 0;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        u32 b = user ? UserBlock(logical) : specials.At(logical - m_usUBABlkAmount, s);
        if (!(no_block & (1u << s)) && b < m.m_dev_blocks) {
            GoodBlockWalk::Of(m, s).Replacement(b, &b);
            if (b < m.m_dev_blocks) phys[s] = b;
        }
        if (phys[s] == BB_NO_BLOCK) missing = static_cast<u8>(missing | (1u << s));
    }
    return missing;
}

void SelectGeneratedBlocks(FlashProgAPI* api, u32 first, u32 count, const GeneratedSelection& how) {
    BlockSelectEdit edit(api);
    for (u32 i = 0; i < count && first + i >= first; ++i) {
        if (how.prog) edit.Set(BLOCK_SELECT_PROG, first + i, true);
        if (how.erase) edit.Set(BLOCK_SELECT_ERASE, first + i, true);
    }
    if (how.commit) edit.Commit();
}

}  // namespace bbm
