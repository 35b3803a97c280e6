// The special mark record a scheme hands to the power-up scan instead of the factory-mark
// test (BadBlockMgr::HasSpecialBBmark / GetSpecialBBmark): unsigned 16-bit codes in host
// memory, one per spare unit from spare unit 0 (BBMARK_CODE_E), ended by code 15.
//
// The record is built in place (entries start at 0, writes go in the order a layout states
// them, so a later write replaces an earlier one) and is offered to the scan only once it is
// published: a record that tests no unit before its end code would make the scan find no bad
// block at all, so such a record is never offered. The memory goes back to the host when the
// holder is released or destroyed.
#pragma once
#include "BadBlockMgr.h"
#include "FlashProgAPI.h"
#include "SchemeErrors.h"
#include "SchemeRefusal.h"
#include "Types.h"

namespace bbm {

// One write of a record layout: code at entry index.
struct MarkCode {
    u32 index;
    u16 code;
};

// A layout as data: writes applied in order (count 0: no layout).
struct MarkLayout {
    const MarkCode* codes;
    u32 count;
};

class SpecialMarkRecord {
public:
    SpecialMarkRecord() : api_(nullptr), codes_(nullptr), entries_(0), published_(false) {}
    ~SpecialMarkRecord() { Release(); }
    SpecialMarkRecord(const SpecialMarkRecord&) = delete;
    SpecialMarkRecord& operator=(const SpecialMarkRecord&) = delete;

    // Takes `bytes` bytes of host memory (bytes / 2 entries, all 0). False when the host
    // gives none (or bytes holds no entry); a record already held is released first.
    bool Allocate(FlashProgAPI* api, u32 bytes);
    bool Allocated() const { return codes_ != nullptr; }
    u32 Entries() const { return entries_; }

    // Code at entry i; false, writing nothing, when i is not an entry of the record.
    bool Set(u32 i, u16 code);
    // Entries first .. first + n - 1 to code; false when some lie outside (the others are
    // written).
    bool SetRange(u32 first, u32 n, u16 code);
    // The layout's writes in order; false when some lie outside (the others are written).
    bool Apply(const MarkLayout& layout);
    u16 Get(u32 i) const { return i < entries_ ? codes_[i] : 0; }

    // Offers the record to the scan when it tests at least one unit (codes 1 to 6) before
    // its first end code; otherwise offers nothing and answers false.
    bool Publish();
    // Takes the offer back (the memory stays held).
    void Withdraw() { published_ = false; }
    // What HasSpecialBBmark and GetSpecialBBmark answer.
    bool Has() const { return published_; }
    u16* Codes() const { return published_ ? codes_ : nullptr; }

    void Release();

private:
    FlashProgAPI* api_;
    u16* codes_;
    u32 entries_;
    bool published_;
};

// A record of fixed codes per bus width, built once per scheme object.
struct FixedMarkRecord {
    u32 bytes;          // host memory the record takes
    MarkLayout byte8;   // layout on an 8-bit device (m_dev_word_size 1)
    MarkLayout word16;  // layout on a 16-bit device (m_dev_word_size 2); count 0: not supported
};

enum MarkBuild {
    MARK_BUILT,      // the record was built and published
    MARK_HELD,       // a record was built before: nothing was done
    MARK_NO_MEMORY,  // the host gave no memory: no record
    MARK_NO_LAYOUT   // no layout for this word size (or it could not be published): no record
};

// Builds a fixed record for a device of `wordSize` bytes per word.
MarkBuild BuildFixedRecord(SpecialMarkRecord& record, FlashProgAPI* api,
                           const FixedMarkRecord& layout, u32 wordSize);

// The Initialize step of a scheme with a fixed record, with its errors raised at `site`:
// the record is built once per object; when the host gives no memory, error 553 "memory not
// available" and no record (the algorithm's factory-mark test applies); with no layout for
// the word size the scheme is refused with error 553 "device data width specified niether 16
// nor 8!?" (a record that tests nothing is never offered).
void InitFixedMarkRecord(SpecialMarkRecord& record, SchemeRefusal& refusal, FlashProgAPI* api,
                         const FixedMarkRecord& layout, u32 wordSize, const ErrorSite& site);

// A fixed record in an array of layout.bytes / 2 entries from the run-time heap (array new;
// its owner releases it with delete[]), for the formats whose record the scheme's constructor
// builds: every entry the layout does not name 0. With no layout for the word size the scheme
// is refused with error 553 "device data width specified niether 16 nor 8!?" and there is no
// record; without heap memory, error 553 "memory not available" and no record (the
// algorithm's factory-mark test applies). Errors at `site`. The array, or null.
u16* NewHeapMarkRecord(SchemeRefusal& refusal, FlashProgAPI* api, const FixedMarkRecord& layout,
                       u32 wordSize, const ErrorSite& site);

// The first step of a record a scheme builds from its settings in Initialize. False when the
// object holds a record already (it is built once per object) or when the host gives no
// memory (error 553 "memory not available" at `site`; no record, so the algorithm's
// factory-mark test applies). Otherwise the record has `bytes` bytes of host memory, every
// entry 0 but the last, which ends it.
bool StartRecord(SpecialMarkRecord& record, FlashProgAPI* api, u32 bytes, const ErrorSite& site);

// The codes of a record built around the factory mark's spare unit p: units 0, 5 and p get
// `code`, units 1 to 4 are skipped and the last entry ends the record. On an 8-bit device
// (`wordSize` 1) the writes go unit 0, units 1 to 4, unit 5, unit p, end, so that a p of 1 to
// 4 keeps its code; on a 16-bit device unit 0, unit 5, unit p, units 1 to 4, end, so that a p
// of 1 to 4 ends as 0.
void SetMarkPositionCodes(SpecialMarkRecord& record, u32 wordSize, u16 code, u32 p);

}  // namespace bbm
