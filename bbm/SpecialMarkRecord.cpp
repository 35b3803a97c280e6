/*
 * Builds a record of mark codes in host memory and offers it to the scan once it proves usable.
 * Allocate gives zeroed entries, Set, SetRange and Apply fill them, and Publish checks the result
 * before Has and Codes show it. The functions after the class choose a layout by word size and
 * turn failures into errors or a refusal. NewHeapMarkRecord works without the class, so its array
 * gets no Publish check.
 */
#include "SpecialMarkRecord.h"

#include <cstring>
#include <new>

namespace bbm {

bool SpecialMarkRecord::Allocate(FlashProgAPI* api, u32 bytes) {
    // Released before the arguments are checked, so a failed call also leaves the record empty.
    Release();
    if (!api || bytes < sizeof(u16)) return false;
    void* p = api->MemAlloc(bytes);
    if (!p) return false;
    std::memset(p, 0, bytes);
    api_ = api;
    codes_ = static_cast<u16*>(p);
    // An odd last byte is not used: 17 bytes give 8 entries.
    entries_ = bytes / static_cast<u32>(sizeof(u16));
    return true;
}

bool SpecialMarkRecord::Set(u32 i, u16 code) {
    if (i >= entries_) return false;
    codes_[i] = code;
    return true;
}

bool SpecialMarkRecord::SetRange(u32 first, u32 n, u16 code) {
    bool all = true;
    for (u32 k = 0; k < n; ++k)
        if (!Set(first + k, code)) all = false;
    return all;
}

bool SpecialMarkRecord::Apply(const MarkLayout& layout) {
    bool all = true;
    for (u32 k = 0; k < layout.count; ++k)
        if (!Set(layout.codes[k].index, layout.codes[k].code)) all = false;
    return all;
}

bool SpecialMarkRecord::Publish() {
    // Cleared first, so a record that fails the check below also loses an earlier offer.
    published_ = false;
    for (u32 i = 0; i < entries_; ++i) {
        const u16 c = codes_[i];
        if (c == BBMARK_CODE_END) break;
        // The codes {0, 1, 15} pass: entry 1 tests a unit and entry 2 ends the record. {0, 15, 1}
        // stops at entry 1 and is not offered.
        if (c >= BBMARK_CODE_AND && c <= BBMARK_CODE_HIGH_OR) {
            // Tested units before an end code that is inside the record.
            for (u32 j = i + 1; j < entries_; ++j) {
                if (codes_[j] == BBMARK_CODE_END) {
                    published_ = true;
                    return true;
                }
            }
            // Without an end code nothing would tell the scan where the record stops.
            return false;
        }
    }
    return false;
}

void SpecialMarkRecord::Release() {
    // The memory goes back through the same host interface that gave it, which is why api_ is kept
    // until here.
    if (codes_ && api_) api_->MemFree(codes_);
    codes_ = nullptr;
    entries_ = 0;
    published_ = false;
    api_ = nullptr;
}

MarkBuild BuildFixedRecord(SpecialMarkRecord& record, FlashProgAPI* api,
                           const FixedMarkRecord& layout, u32 wordSize) {
    if (record.Allocated()) return MARK_HELD;
    if (!record.Allocate(api, layout.bytes)) return MARK_NO_MEMORY;
    const MarkLayout* codes = wordSize == 1   ? &layout.byte8
                              : wordSize == 2 ? &layout.word16
                                              : nullptr;
    // The memory is taken before the layout is judged, so an unsupported width leaves a record
    // that is allocated but not offered.
    if (!codes || codes->count == 0 || !record.Apply(*codes) || !record.Publish())
        return MARK_NO_LAYOUT;
    return MARK_BUILT;
}

void InitFixedMarkRecord(SpecialMarkRecord& record, SchemeRefusal& refusal, FlashProgAPI* api,
                         const FixedMarkRecord& layout, u32 wordSize, const ErrorSite& site) {
    switch (BuildFixedRecord(record, api, layout, wordSize)) {
        case MARK_BUILT:
        case MARK_HELD:
            return;
        case MARK_NO_MEMORY:
            Raise(api, ERR_SETTING, site, kTextNoMemory);
            return;
        case MARK_NO_LAYOUT:
            refusal.RefuseRaise(api, ERR_SETTING, site, kTextWidthNeither);
            return;
    }
}

u16* NewHeapMarkRecord(SchemeRefusal& refusal, FlashProgAPI* api, const FixedMarkRecord& layout,
                       u32 wordSize, const ErrorSite& site) {
    const MarkLayout* codes = wordSize == 1   ? &layout.byte8
                              : wordSize == 2 ? &layout.word16
                                              : nullptr;
    if (!codes || codes->count == 0) {
        refusal.RefuseRaise(api, ERR_SETTING, site, kTextWidthNeither);
        return nullptr;
    }
    const u32 entries = layout.bytes / static_cast<u32>(sizeof(u16));
    // The trailing parentheses zero the array. At least one entry is allocated, even when
    // layout.bytes holds none.
    u16* record = new (std::nothrow) u16[entries ? entries : 1]();
    if (!record) {
        Raise(api, ERR_SETTING, site, kTextNoMemory);
        return nullptr;
    }
    // Writes beyond the array are dropped silently, whereas Apply reports them.
    for (u32 k = 0; k < codes->count; ++k)
        if (codes->codes[k].index < entries) record[codes->codes[k].index] = codes->codes[k].code;
    return record;
}

bool StartRecord(SpecialMarkRecord& record, FlashProgAPI* api, u32 bytes, const ErrorSite& site) {
    if (record.Allocated()) return false;
    if (!record.Allocate(api, bytes)) {
        Raise(api, ERR_SETTING, site, kTextNoMemory);
        return false;
    }
    // The subtraction cannot wrap, because Allocate succeeds only with at least one entry.
    record.Set(record.Entries() - 1, BBMARK_CODE_END);
    return true;
}

void SetMarkPositionCodes(SpecialMarkRecord& record, u32 wordSize, u16 code, u32 p) {
    const u32 last = record.Entries() - 1;
    record.Set(0, code);
    if (wordSize == 1) {
        record.SetRange(1, 4, BBMARK_CODE_SKIP);
        record.Set(5, code);
        record.Set(p, code);
    } else {
        record.Set(5, code);
        record.Set(p, code);
        record.SetRange(1, 4, BBMARK_CODE_SKIP);
    }
    // Written last, so the end code wins even if p is the last entry.
    record.Set(last, BBMARK_CODE_END);
}

}  // namespace bbm
