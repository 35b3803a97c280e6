#include "PartitionBlocks.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "BlockSelection.h"
#include "LM_Phapi.h"
#include "plat.h"

namespace bbm {

const char* PartitionSettingName(char* buf, u32 size, const char* pattern, u32 number,
                                 const char* field) {
    if (!buf || size == 0) return buf;
    // The pattern with the number, then a blank and the field, cut to the buffer.
    int n = std::snprintf(buf, size, pattern ? pattern : "", static_cast<int>(number));
    u32 len = n < 0 ? 0 : (static_cast<u32>(n) < size ? static_cast<u32>(n) : size - 1);
    const char* tail[] = {" ", field ? field : ""};
    for (const char* t : tail)
        for (; *t && len + 1 < size; ++t) buf[len++] = *t;
    buf[len] = '\0';
    return buf;
}

namespace {
const MarkCode kMarkByte8[] = {
    {0, BBMARK_CODE_LOW_AND}, {5, BBMARK_CODE_LOW_AND}, {6, BBMARK_CODE_END}};
const MarkCode kMarkWord16[] = {{0, BBMARK_CODE_AND}, {5, BBMARK_CODE_AND}, {6, BBMARK_CODE_END}};
}  // namespace

const FixedMarkRecord kPartitionMarkRecord = {18, {kMarkByte8, 3}, {kMarkWord16, 3}};

namespace {
const MarkCode kNfcByte8[] = {
    {0, BBMARK_CODE_LOW_AND}, {53, BBMARK_CODE_LOW_AND}, {54, BBMARK_CODE_END}};
}  // namespace

const FixedMarkRecord kNfcMarkRecord = {128, {kNfcByte8, 3}, {kMarkWord16, 3}};

const PartitionNames kQmpPartitionNames = {"QMP Partition %d", 1};

const PartitionReadRules kPartitionBlockRead = {"Partition End Address exceeds device size.",
                                                false};

const char* const kTextPartitionNoRoom = "Not enough blocks in partition %d on DUT%d \n";

const char* const kTextUnusedBlock = "unused %d blk in %d has called\n";

// One ParamValueGet; a missing setting refuses the scheme (what it sets is not known) and
// raises the framework's missing-setting error, the text SFValueGetPrivate raises.
bool ReadRequiredSetting(BadBlockMgr& m, const char* name, u32* value, SchemeRefusal& refusal,
                         const ErrorSite& site) {
    u32 v = 0;
    if (m.m_flashapi_p->ParamValueGet(name, &v)) {
        *value = v;
        return true;
    }
    char msg[128];
    std::snprintf(msg, sizeof msg, "Missing parameter: %.100s", name);
    refusal.RefuseRaise(m.m_flashapi_p, ERR_SETTING, site, msg);
    return false;
}

namespace {

bool ReadField(BadBlockMgr& m, const PartitionNames& names, u32 n, const PartitionField& f,
               SchemeRefusal& refusal, const ErrorSite& site) {
    char name[PART_NAME_MAX + 1];
    PartitionSettingName(name, sizeof name, names.pattern, names.first_number + n, f.name);
    if (!f.required) {
        m.m_flashapi_p->ParamValueGet(name, &f.values[n]);
        return true;
    }
    const ErrorSite at = {site.file, f.line ? f.line : site.line};
    if (f.missing == MISSING_ENDS_LIST) return m.SFValueGetPrivate(name, &f.values[n], at.line, at.file);
    return ReadRequiredSetting(m, name, &f.values[n], refusal, at);
}

// Raises `text` (or "Invalid setting for "<setting>"") for partition n and refuses.
void Refuse(BadBlockMgr& m, const PartitionNames& names, u32 n, const char* field,
            const char* text, SchemeRefusal& refusal, const ErrorSite& site) {
    char buf[PART_NAME_MAX + 40];
    if (!text) {
        char name[PART_NAME_MAX + 1];
        PartitionSettingName(name, sizeof name, names.pattern, names.first_number + n, field);
        text = InvalidSettingText(buf, sizeof buf, name);
    }
    refusal.RefuseRaise(m.m_flashapi_p, ERR_SETTING, site, text);
}

}  // namespace

bool ReadPartitionFields(BadBlockMgr& m, const PartitionNames& names, u32 n,
                         const PartitionField* fields, u32 field_count, SchemeRefusal& refusal,
                         const ErrorSite& site) {
    bool all = true;
    for (u32 i = 0; i < field_count; ++i) {
        if (ReadField(m, names, n, fields[i], refusal, site)) continue;
        all = false;
        if (fields[i].missing == MISSING_ENDS_LIST) break;
    }
    return all;
}

u32 ReadPartitionList(BadBlockMgr& m, const PartitionNames& names, u32 max,
                      const PartitionField* fields, u32 field_count, SchemeRefusal& refusal,
                      const ErrorSite& site) {
    u32 n = 0;
    for (; n < max; ++n) {
        bool complete = false;
        try {
            complete = ReadPartitionFields(m, names, n, fields, field_count, refusal, site);
        } catch (...) {
            // The host ended the missing setting's error: the list ends here, as it does when
            // the error returns.
        }
        if (!complete) break;
    }
    return n;
}

bool ReadPartitionTable(BadBlockMgr& m, const PartitionArrays& parts, const PartitionNames& names,
                        const PartitionField* extra, u32 extra_count,
                        const PartitionReadRules& rules, SchemeRefusal& refusal,
                        const ErrorSite& site) {
    bool present = true;
    const u32 dev = m.m_dev_blocks;
    const u32 ppb = m.m_pages_per_block;
    for (u32 n = 0; n < parts.count; ++n) {
        const PartitionField base[] = {{"Start", parts.start, true, 0},
                                       {"End", parts.end, true, 0},
                                       {"Length", parts.length, true, 0}};
        if (!ReadPartitionFields(m, names, n, base, 3, refusal, site)) present = false;
        if (!ReadPartitionFields(m, names, n, extra, extra_count, refusal, site)) present = false;

        if (rules.in_pages && ppb != 0) {
            parts.start[n] /= ppb;
            parts.end[n] /= ppb;
            parts.length[n] = static_cast<u32>(
                (static_cast<std::uint64_t>(parts.length[n]) + ppb - 1) / ppb);
        }
        parts.size[n] = parts.end[n] - parts.start[n] + 1;

        if (!rules.end_text) continue;
        const u32 end = parts.end[n];
        const bool used = parts.Used(n);
        const bool beyond = end != 0xFFFFFFFFu && end > dev;
        // A used partition ending on block m_dev_blocks reaches outside the device as well.
        if (used && (beyond || (end == dev && !rules.end_on_device_end))) {
            refusal.RefuseRaise(m.m_flashapi_p, ERR_SETTING, site, rules.end_text);
        } else if (beyond) {
            Raise(m.m_flashapi_p, ERR_SETTING, site, rules.end_text);
        }
    }
    return present;
}

bool CheckPartitionLayout(BadBlockMgr& m, const PartitionArrays& parts,
                          const PartitionNames& names, PartitionOrder order,
                          const PartitionCheckTexts& texts, SchemeRefusal& refusal,
                          const ErrorSite& site, u32 data_offset) {
    const u32 dev = m.m_dev_blocks;
    bool sound = true;
    bool seenUnused = false;
    u32 firstUnused = 0;
    bool havePrev = false;
    u32 prev = 0;  // the last used partition that passed
    for (u32 n = 0; n < parts.count; ++n) {
        if (!parts.Used(n)) {
            if (!seenUnused) firstUnused = n;
            seenUnused = true;
            continue;
        }
        const u32 start = parts.start[n];
        const u32 end = parts.end[n];
        const u32 length = parts.length[n];

        bool ok = true;
        if (static_cast<s32>(start) < 0 || start > dev) {
            Refuse(m, names, n, "Start", texts.start_invalid, refusal, site);
            ok = false;
        }
        const u32 stop = start + length;  // as the settings give it, unsigned
        if (static_cast<s32>(stop) < 0 || stop > dev || data_offset > dev - stop) {
            Refuse(m, names, n, "Length", texts.length_invalid, refusal, site);
            ok = false;
        }
        if (ok) {
            const char* field = nullptr;
            const char* text = nullptr;  // the family's own, or the setting's name
            u32 named = n;
            if (end < start) {
                field = "End";
                text = texts.end_invalid;
            } else if (length > end - start + 1 || data_offset > end - start + 1 - length) {
                field = "Length";
            } else {
                for (u32 j = 0; j < n && !field; ++j) {
                    if (!parts.Used(j)) continue;
                    const u32 js = parts.start[j], je = parts.end[j];
                    if (je < js) continue;  // refused on its own
                    if (start <= je && js <= end) {
                        field = "Start";
                        text = texts.overlap;
                    }
                }
                if (!field && order == PARTITIONS_ASCENDING) {
                    if (seenUnused) {
                        field = "Start";
                        named = firstUnused;
                    } else if (havePrev && start < parts.start[prev]) {
                        field = "Start";
                    }
                }
            }
            if (field) {
                Refuse(m, names, named, field, text, refusal, site);
                ok = false;
            }
        }
        if (!ok) {
            sound = false;
            continue;
        }
        havePrev = true;
        prev = n;
    }
    return sound;
}

// ------------------------------------------------------------------ SocketBlockMap

bool SocketBlockMap::Allocate(FlashProgAPI* api, u32 entries) {
    if (!api) return false;
    bool all = true;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (maps_[s]) continue;
        // A count whose byte size does not fit 32 bits cannot be asked for.
        if (entries > 0xFFFFFFFFu / 4u) {
            all = false;
            continue;
        }
        void* p = api->MemAlloc(entries != 0 ? entries * 4u : 4u);
        if (!p) {
            all = false;
            continue;
        }
        api_ = api;
        entries_ = entries;
        maps_[s] = static_cast<u32*>(p);
        Clear(s);
    }
    return all;
}

void SocketBlockMap::Release() {
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (maps_[s] && api_) api_->MemFree(maps_[s]);
        maps_[s] = nullptr;
    }
    api_ = nullptr;
    entries_ = 0;
}

bool SocketBlockMap::Ready() const {
    for (int s = 0; s < BB_SOCKETS; ++s)
        if (!maps_[s]) return false;
    return true;
}

void SocketBlockMap::Clear(int s, u32 value) {
    if (s < 0 || s >= BB_SOCKETS || !maps_[s]) return;
    for (u32 k = 0; k < entries_; ++k) maps_[s][k] = value;
}

void SocketBlockMap::ClearAll(u32 value) {
    for (int s = 0; s < BB_SOCKETS; ++s) Clear(s, value);
}

u32 SocketBlockMap::Get(int s, u32 logical) const {
    if (s < 0 || s >= BB_SOCKETS || !maps_[s] || logical >= entries_) return BB_NO_BLOCK;
    return maps_[s][logical];
}

bool SocketBlockMap::Set(int s, u32 logical, u32 phys) {
    if (s < 0 || s >= BB_SOCKETS || !maps_[s] || logical >= entries_) return false;
    maps_[s][logical] = phys;
    return true;
}

u32 SocketBlockMap::Placed(int s, u32 first, u32 end, u32 dev_blocks) const {
    u32 k = first;
    while (k < end && Get(s, k) < dev_blocks) ++k;
    return k > first ? k - first : 0;
}

u8 SocketBlockMap::Translate(BadBlockMgr& m, u32 logical, u32* phys, UnmappedEntry policy,
                             const ErrorSite& site, SocketCheck check, u32 fallback) const {
    const u32 dev = m.m_dev_blocks;
    u8 missing = 0;
    u8 noRoom = 0;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        u32 v = Get(s, logical);
        if (v == MAP_NO_ROOM) noRoom = static_cast<u8>(noRoom | (1u << s));
        if (v >= dev && v != MAP_NO_ROOM && policy == UNMAPPED_FALLBACK) v = Get(s, fallback);
        if (v == BB_NO_BLOCK && policy == UNMAPPED_LAST_BLOCK && maps_[s] && dev != 0) {
            plat::DebugPrintf(kTextUnusedBlock, static_cast<int>(logical), s);
            v = dev - 1;
        }
        if (v >= dev) {
            v = BB_NO_BLOCK;
            missing = static_cast<u8>(missing | (1u << s));
        }
        phys[s] = v;
    }
    const u8 raised = policy == UNMAPPED_RAISE_40     ? missing
                      : policy == UNMAPPED_NO_ROOM_40 ? noRoom
                                                      : 0;
    if (!raised || check == CHECK_NO_SOCKET) return missing;
    const u16 covered = check == CHECK_ALL_SOCKETS ? 0xF : LM_Phapi::ActiveDUTMaskGet();
    for (int s = 0; s < BB_SOCKETS; ++s)
        if (raised & covered & (1u << s)) Raise(m.m_flashapi_p, ERR_BB_MAPPING, site, nullptr);
    return missing;
}

// ------------------------------------------------------------------ per-partition skip map

bool PartitionSkipWalk(const GoodBlockWalk& list, u32 start, u32 end, u32 walk_back, u32* map,
                       u32 entries) {
    if (!map || end >= entries || end < start) return false;
    u32 i = 0;
    while (i < list.Listed() && list.At(i) < start) ++i;
    std::int64_t cand = static_cast<std::int64_t>(start) - static_cast<std::int64_t>(walk_back);
    for (std::uint64_t k = start; k <= end; ++k) {
        // Entries below the candidate (a list out of order or repeated) are passed over.
        while (i < list.Listed() && static_cast<std::int64_t>(list.At(i)) < cand) ++i;
        while (i < list.Listed() && static_cast<std::int64_t>(list.At(i)) == cand) {
            ++cand;
            ++i;
        }
        const bool inside = cand >= static_cast<std::int64_t>(start) &&
                            cand <= static_cast<std::int64_t>(end);
        map[k] = inside ? static_cast<u32>(cand) : BB_NO_BLOCK;
        ++cand;
    }
    return true;
}

void BuildPartitionSkipMap(BadBlockMgr& m, int s, const PartitionArrays& parts, u32* counts,
                           SocketBlockMap& map, const PartitionMapSpec& spec) {
    if (s < 0 || s >= BB_SOCKETS || !map[s]) return;
    map.Clear(s);
    for (u32 n = 0; n < parts.count; ++n) counts[n] = 0;

    const GoodBlockWalk list = spec.hooks ? spec.hooks->BadList(m, s) : GoodBlockWalk::Of(m, s);
    SocketFailures fail(m.m_flashapi_p);
    const u32 entries = map.Entries() < m.m_dev_blocks ? map.Entries() : m.m_dev_blocks;
    for (u32 n = 0; n < parts.count; ++n) {
        if (!parts.Used(n)) continue;
        const u32 start = parts.start[n];
        const u32 end = parts.end[n];
        for (u32 i = 0; i < list.Listed(); ++i) {
            const u32 b = list.At(i);
            if (b < start || b > end) continue;
            if (!spec.hooks || spec.hooks->CountBadBlock(s, n, b)) ++counts[n];
        }
        if (spec.hooks && !spec.hooks->SkipPartition(s, n)) continue;

        // The reserve rule; the host's answer is not used and the map is still built.
        if (counts[n] > parts.size[n] - parts.length[n])
            fail.Failf(s, spec.fail_text, static_cast<int>(n),
                       static_cast<int>(BadBlockMgr::SocketNumChange(s + 1)));

        bool walk = end < entries;
        if (spec.end_text ? end >= spec.end_bound : end >= entries) {
            ExcErrorMsg(ERR_INTERNAL, spec.site.line, spec.site.file,
                        spec.end_text ? spec.end_text : "assert failed: endPart<m_dev_blocks");
            walk = false;
        }
        if (static_cast<s32>(start) < 0) {
            ExcErrorMsg(ERR_INTERNAL, spec.site.line, spec.site.file,
                        "assert failed: logBlock>=0");
            walk = false;
        }
        if (!walk || !PartitionSkipWalk(list, start, end, spec.walk_back, map[s], entries) ||
            !spec.hooks)
            continue;
        for (std::uint64_t k = start; k <= end; ++k) {
            u32& e = map[s][k];
            if (e == BB_NO_BLOCK) continue;
            e = spec.hooks->BlockOfEntry(e);
            if (e >= m.m_dev_blocks) e = BB_NO_BLOCK;
        }
    }
}

// ------------------------------------------------------------------ program selection

bool SetUpPartitionDataRanges(BadBlockMgr& m, const PartitionArrays& parts,
                              const PartitionNames& names, SchemeRefusal& refusal,
                              const ErrorSite& site) {
    static const PartitionCheckTexts kTexts = {"Partition Start Address is invalid value.",
                                               "Partition Length is invalid value."};
    // Every check raises its own error; a layout that fails one is refused before the
    // selection changes.
    if (ReadPartitionTable(m, parts, names, nullptr, 0, kPartitionBlockRead, refusal, site))
        CheckPartitionLayout(m, parts, names, PARTITIONS_ANY_ORDER, kTexts, refusal, site);
    if (refusal.Refused()) return false;
    // Only the data ranges stay selected; no commit.
    SelectPartitionDataRanges(m.m_flashapi_p, m.m_dev_blocks, parts);
    return true;
}

void SelectPartitionDataRanges(FlashProgAPI* api, u32 dev_blocks, const PartitionArrays& parts) {
    BlockSelectEdit edit(api);
    edit.SetRange(BLOCK_SELECT_PROG, 0, dev_blocks, false);
    for (u32 n = 0; n < parts.count; ++n) {
        if (!parts.Used(n) || parts.start[n] >= dev_blocks) continue;
        const u32 room = dev_blocks - parts.start[n];
        const u32 count = parts.length[n] < room ? parts.length[n] : room;
        edit.SetRange(BLOCK_SELECT_PROG, parts.start[n], count, true);
    }
}

void DeselectPartitionGaps(FlashProgAPI* api, u32 dev_blocks, const PartitionArrays& parts,
                           u32* gaps, const GapDeselectRules& rules) {
    BlockSelectEdit edit(api);
    const std::uint64_t N = dev_blocks;
    for (u32 n = parts.count; n >= 1; --n) {
        const u32 idx = n - 1;
        // End of the previous slot's data range, as its settings give it.
        const std::uint64_t prevEnd =
            idx > 0 ? static_cast<std::uint64_t>(parts.start[idx - 1]) + parts.length[idx - 1] : 0;
        std::uint64_t base = N;
        std::uint64_t gap = 0;
        if (!parts.Used(idx)) {
            if (idx > 0 && parts.Used(idx - 1) && prevEnd <= N) gap = N - prevEnd;
        } else {
            if (n == parts.count && rules.tail_after_last) {
                const std::uint64_t dataEnd =
                    static_cast<std::uint64_t>(parts.start[idx]) + parts.length[idx];
                if (dataEnd < N)
                    edit.SetRange(BLOCK_SELECT_PROG, static_cast<u32>(dataEnd),
                                  static_cast<u32>(N - dataEnd), false, true);
            }
            base = parts.start[idx];
            if (idx == 0)
                gap = base;
            else if (prevEnd <= base)
                gap = base - prevEnd;
        }
        gaps[idx] = static_cast<u32>(gap);
        // Blocks base - 1 down to base - gap; none at or beyond the device end.
        const std::uint64_t low = base - gap;
        const std::uint64_t high = base < N ? base : N;
        if (high > low)
            edit.SetRange(BLOCK_SELECT_PROG, static_cast<u32>(low), static_cast<u32>(high - low),
                          false, true);
        if (rules.commit_each_slot) edit.Commit();
    }
}

void DeselectPartitionTails(FlashProgAPI* api, u32 dev_blocks, const PartitionArrays& parts,
                            u32 first, u32* tails) {
    BlockSelectEdit edit(api);
    for (u32 n = parts.count; n-- > first;) {
        const std::uint64_t dataEnd = std::uint64_t{parts.start[n]} + parts.length[n];
        const std::uint64_t end = parts.end[n];
        const u32 tail = parts.Used(n) && end + 1 >= dataEnd ? static_cast<u32>(end + 1 - dataEnd)
                                                              : 0;
        tails[n] = tail;
        // Blocks End down to Start + Length; none at or beyond the device end.
        const std::uint64_t high = end + 1 < dev_blocks ? end + 1 : dev_blocks;
        if (tail != 0 && high > dataEnd)
            edit.SetRange(BLOCK_SELECT_PROG, static_cast<u32>(dataEnd),
                          static_cast<u32>(high - dataEnd), false, true);
    }
}

void DeselectOutsidePartitions(FlashProgAPI* api, u32 dev_blocks, const PartitionArrays& parts,
                               PartitionKeep keep, u32 data_offset) {
    BlockSelectEdit edit(api);
    for (u32 b = 0; b < dev_blocks; ++b) {
        bool kept = false;
        for (u32 n = 0; n < parts.count && !kept; ++n) {
            if (!parts.Used(n)) continue;
            const std::uint64_t first = std::uint64_t{parts.start[n]} +
                                        (keep == KEEP_DATA_RANGE ? data_offset : 0);
            const std::uint64_t stop = keep == KEEP_DATA_RANGE ? first + parts.length[n]
                                                               : std::uint64_t{parts.end[n]} + 1;
            kept = b >= first && b < stop;
        }
        if (!kept) edit.Set(BLOCK_SELECT_PROG, b, false);
    }
}

// ------------------------------------------------------------------ settings-driven record

const SettingsMarkRules kQmpMarkRules = {true, kTextWidthNeither};

void InitSettingsMarkRecord(BadBlockMgr& m, SpecialMarkRecord& record, SchemeRefusal& refusal,
                            const ErrorSite& site, const SettingsMarkRules& rules) {
    FlashProgAPI* api = m.m_flashapi_p;
    if (!StartRecord(record, api, SETTINGS_MARK_ENTRIES * 2, site)) return;
    const char* const kOffsetName = "Bad Block Marker Offset";
    u32 valid = 0, offset = 0, masks = 0;
    api->ParamValueGet("Special BB Mark Valid", &valid);
    api->ParamValueGet(kOffsetName, &offset);
    api->ParamValueGet("Bad Block Mark Masks", &masks);

    const u32 p = m.m_page_size;
    if (m.m_dev_word_size != 1 && m.m_dev_word_size != 2) {
        refusal.RefuseRaise(api, ERR_SETTING, site, rules.width_text);
        return;
    }
    // The end code sits in the last entry: an offset there or beyond names no unit.
    if (valid != 0 && offset >= SETTINGS_MARK_ENTRIES - 1) {
        char text[96];
        refusal.RefuseRaise(api, ERR_SETTING, site,
                            InvalidSettingText(text, sizeof text, kOffsetName));
        return;
    }
    if (m.m_dev_word_size == 1) {
        if (rules.byte8_unit0_always || p != 512) record.Set(0, BBMARK_CODE_LOW_AND);
        if (p == 512) record.Set(5, BBMARK_CODE_LOW_AND);
        if (valid != 0) record.Set(offset, BBMARK_CODE_LOW_AND);
    } else {
        // The masks choose the code of entries 0, 5 and O, only when entry O is set.
        u16 code = BBMARK_CODE_AND;
        if (valid != 0 && masks == 1) code = BBMARK_CODE_LOW_AND;
        if (valid != 0 && masks == 2) code = BBMARK_CODE_HIGH_AND;
        record.Set(0, code);
        if (p == 256) record.Set(5, code);
        if (valid != 0) record.Set(offset, code);
    }
    record.Publish();
}

// ------------------------------------------------------------------ partition in place

u32 CollectUnselectedBlocks(FlashProgAPI* api, u32 first, u32 end, FtlReservedEntry* entries,
                            u32 capacity) {
    u32 n = 0;
    for (u32 b = first; b < end; ++b) {
        if (api->BlockSelectGet(BLOCK_SELECT_PROG, b)) continue;
        if (entries && n < capacity) entries[n] = FtlReservedEntry{b, 1};
        ++n;
    }
    return n;
}

s32 findFreeBlock(const u32* free_list, u32 count, u32& next_free) {
    if (!free_list || next_free >= count) return -1;
    return static_cast<s32>(free_list[next_free++]);
}

void MapPartitionInPlace(BadBlockMgr& m, int s, const PartitionArrays& parts, u32 n,
                         u32 bad_count, const FtlReservedEntry* reserve, u32 reserve_count,
                         u32& next_free, SocketBlockMap& map, const InPlaceTexts& texts,
                         const ErrorSite& site) {
    if (s < 0 || s >= BB_SOCKETS || !map[s] || !parts.Used(n)) return;
    const u32 start = parts.start[n];
    const u32 end = parts.end[n];
    const int dut = static_cast<int>(BadBlockMgr::SocketNumChange(s + 1));
    FlashProgAPI* api = m.m_flashapi_p;
    SocketFailures fail(api);  // the host's answers are not used
    const GoodBlockWalk list = GoodBlockWalk::Of(m, s);

    next_free = 0;
    if (bad_count > reserve_count) fail.Failf(s, texts.no_reserve, static_cast<int>(n), dut);

    // The free list: the reserve blocks of the partition that are good on this socket and
    // that the job does not program.
    u32* free_list = nullptr;
    u32 free_count = 0;
    if (reserve && reserve_count != 0) {
        free_list = new (std::nothrow) u32[reserve_count];
        if (!free_list) Raise(api, ERR_SETTING, site, kTextNoMemory);
    }
    for (u32 i = 0; free_list && i < reserve_count; ++i) {
        const u32 b = reserve[i].block;
        if (b < start || b > end || list.IsListed(b) || api->BlockSelectGet(BLOCK_SELECT_PROG, b))
            continue;
        plat::DebugPrintf("SKT = %d, nCntForReserved[%d] = %d\n", s, static_cast<int>(free_count),
                          static_cast<int>(b));
        free_list[free_count++] = b;
    }

    for (std::uint64_t k = start; k <= end; ++k) {
        const u32 j = static_cast<u32>(k);
        u32 entry = j;
        if (list.IsListed(j)) {
            if (!api->BlockSelectGet(BLOCK_SELECT_PROG, j)) {
                entry = j + 1;  // never programmed
            } else {
                const s32 f = findFreeBlock(free_list, free_count, next_free);
                if (f < 0) {
                    fail.Failf(s, texts.no_free, static_cast<int>(n), dut);
                    entry = MAP_NO_ROOM;
                } else {
                    entry = static_cast<u32>(f);
                }
            }
        }
        map.Set(s, j, entry);
        plat::DebugPrintf("m_dwBlockMap[Skt%d][%d] = %d\n", s, static_cast<int>(j),
                          entry == MAP_NO_ROOM ? -1 : static_cast<int>(entry));
    }
    delete[] free_list;
}

}  // namespace bbm
