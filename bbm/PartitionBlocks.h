// Building blocks of the schemes that skip bad blocks inside host-defined partitions.
//
//   PartitionArrays      a scheme's partition members (Start, End, Length, Size per partition)
//   ReadPartitionTable   the partition settings by their name pattern ("QMP Partition %d Start",
//                        "SMP Partition %d Fixed", ...), with Size and the End check
//   ReadPartitionFields  any other per-partition settings ("MTK Partition %d CodeFlag", ...)
//   ReadPartitionList    a list of partitions that ends at the first missing setting
//   CheckPartitionLayout the layout checks: a partition outside the device, a Length beyond its
//                        partition, overlapping partitions, holes and order where the selection
//                        needs partitions in ascending slots
//   SocketBlockMap       four per-socket maps (logical block -> physical block) in host memory,
//                        with the translation and its policy for unmapped entries
//   NotifyThenMap        the power-up notification of a scheme with such maps
//   BuildPartitionSkipMap the per-partition skip map of one socket: per partition the bad-block
//                        count, the reserve rule with its socket failure, and the skip walk
//   SelectPartitionDataRanges / DeselectPartitionGaps / DeselectPartitionTails /
//   DeselectOutsidePartitions
//                        the ways the family edits the host's program selection
//   InitSettingsMarkRecord the 64-entry special mark record set from the host's three mark
//                        settings
//   MapPartitionInPlace  a partition whose blocks keep their own positions, a bad block the
//                        job programs replaced by a free block of the partition's reserve
//
// The partitions: logical block k of the image belongs to partition n when Start <= k <
// Start + Length; on every socket the t-th data block of a partition goes to the t-th good
// block counted from Start; the blocks from Start + Length to End are the partition's reserve.
// A map entry that a partition's walk writes names a block of that partition or no block, so
// the data of one partition never lands in another.
#pragma once
#include "BadBlockMgr.h"
#include "FlashProgAPI.h"
#include "GoodBlockWalk.h"
#include "SchemeErrors.h"
#include "SchemeRefusal.h"
#include "SocketFailures.h"
#include "SpecialMarkRecord.h"
#include "Types.h"

namespace bbm {

// Start value of a partition the host does not use.
static const u32 PART_UNUSED = 0xFFFFFFFFu;

// The partitions as a scheme's members hold them: parallel arrays, index n = partition n.
struct PartitionArrays {
    u32* start;   // first block (PART_UNUSED: the partition is not used, where the family has it)
    u32* end;     // last block, inclusive
    u32* length;  // data blocks
    u32* size;    // End - Start + 1
    u32 count;
    bool unused_marker;  // false: every partition is used (no unused marker in the family)

    bool Used(u32 n) const { return n < count && (!unused_marker || start[n] != PART_UNUSED); }
};

// The name of a partition's setting: `pattern` (one %d, the setting number), a blank, `field`.
// Example: ("QMP Partition %d", 3, "Length") -> "QMP Partition 3 Length". Cut to `size`.
const char* PartitionSettingName(char* buf, u32 size, const char* pattern, u32 number,
                                 const char* field);

// Longest setting name the partition readers build (the host's names hold at most 100
// characters).
enum { PART_NAME_MAX = 100 };

// How a partition's settings are numbered.
struct PartitionNames {
    const char* pattern;  // "QMP Partition %d", "SMP Partition %d", "IMP Partition %d", ...
    u32 first_number;     // setting number of partition index 0 (1; 0 where a family counts
                          // from 0)
};

// What a missing required setting does.
enum MissingField : u8 {
    MISSING_REFUSES,   // the scheme is refused (its layout is unknown)
    MISSING_ENDS_LIST  // the list ends before this partition (ReadPartitionList); the scheme
                       // is not refused
};

// One more per-partition setting.
struct PartitionField {
    const char* name;  // the field: "Fixed", "CodeFlag", "Max blocks", ...
    u32* values;       // one entry per partition index
    bool required;     // true: read as BadBlockMgr::SFValueGetPrivate reads (missing: error
                       // 553 "Missing parameter: %s", then as `missing` says); false:
                       // FlashProgAPI::ParamValueGet, a missing setting keeps the value
                       // already in the entry
    u16 line;          // line of the missing-setting error; 0 = the reader's site line
    MissingField missing = MISSING_REFUSES;
};

// Reads the fields of partition index n (setting number names.first_number + n), in order.
// True when every required setting existed. A missing MISSING_ENDS_LIST field is read through
// BadBlockMgr::SFValueGetPrivate (its error 553 "Missing parameter: %s") and the fields after
// it are not read.
bool ReadPartitionFields(BadBlockMgr& m, const PartitionNames& names, u32 n,
                         const PartitionField* fields, u32 field_count, SchemeRefusal& refusal,
                         const ErrorSite& site);

// A list of at most `max` partitions, read up to the first that is not complete: partition
// index n = 0, 1, ... has its fields read in order (ReadPartitionFields, the fields given as
// MISSING_ENDS_LIST); the first missing setting raises its one error 553 "Missing parameter:
// %s" and ends the list there, without refusing the scheme. The reads of each partition run
// inside a guard that catches any exception, so that a host ending the raise by a throw out
// of FlashProgAPI::ErrorRaise ends the list the same way as one that returns. Values read for
// the partition that is not complete stay in their entries. Returns the number of partitions
// read completely (`max` when every setting was there).
u32 ReadPartitionList(BadBlockMgr& m, const PartitionNames& names, u32 max,
                      const PartitionField* fields, u32 field_count, SchemeRefusal& refusal,
                      const ErrorSite& site);

// One setting read as BadBlockMgr::SFValueGetPrivate reads it: a missing one raises error
// 553 "Missing parameter: %s" at `site` and refuses the scheme (refusal first, so that a
// host ending the operation in ErrorRaise finds the scheme refused). True when it existed.
bool ReadRequiredSetting(BadBlockMgr& m, const char* name, u32* value, SchemeRefusal& refusal,
                         const ErrorSite& site);

// How ReadPartitionTable turns settings into partitions.
struct PartitionReadRules {
    // Text of the End check (raised for a partition whose End lies beyond the device): the
    // family's own, e.g. "Partition End Address exceeds device size."; null: no End check.
    const char* end_text;
    // True: Start and End are pages (block = page / pages per block) and Length is pages
    // (blocks = pages / pages per block, rounded up).
    bool in_pages;
    // True: a used partition whose End equals m_dev_blocks passes the End check (the family
    // member reads End as a bound, not as the partition's last block).
    bool end_on_device_end = false;
};

// The family's rules on block numbers, with its End check text "Partition End Address
// exceeds device size.".
extern const PartitionReadRules kPartitionBlockRead;

// For each partition in index order: Start, End and Length (all required), then the `extra`
// fields; Size = End - Start + 1; then the
// End check. The End check raises the family's text when End > m_dev_blocks and End is not
// 0xFFFFFFFF; for a used partition also when End = m_dev_blocks (its last block would lie
// outside the device) unless rules.end_on_device_end, and a used partition failing it refuses
// the scheme (`refusal`). An
// unused partition with such an End only raises the text. Returns false when a required
// setting was missing (the layout is then unknown and the scheme refused).
bool ReadPartitionTable(BadBlockMgr& m, const PartitionArrays& parts, const PartitionNames& names,
                        const PartitionField* extra, u32 extra_count,
                        const PartitionReadRules& rules, SchemeRefusal& refusal,
                        const ErrorSite& site);

// What the layout check asks of the order of the partitions.
enum PartitionOrder {
    PARTITIONS_ANY_ORDER,  // each partition stands on its own: only overlaps are refused
    PARTITIONS_ASCENDING   // the used partitions are the first slots (no unused slot before a
                           // used one) and follow each other upwards: what the gap
                           // deselection counts on
};

// The family's own texts for the checks; null: "Invalid setting for "<name>"" with the
// setting's name.
struct PartitionCheckTexts {
    const char* start_invalid;   // Start negative (signed) or beyond the device
    const char* length_invalid;  // Start + Length negative (signed) or beyond the device
    const char* end_invalid = nullptr;  // End below Start
    const char* overlap = nullptr;      // a partition sharing a block with an earlier one
};

// Checks every used partition in index order; each fault raises error 553 at `site` and
// refuses the scheme. `data_offset` (B) is where a family's data ranges start past Start
// (image block Start + B + t on the partition's t-th good block; 0 for the others):
//   1. Start, read as signed, negative or > m_dev_blocks: texts.start_invalid;
//   2. Start + Length, read as signed, negative, or Start + Length + B > m_dev_blocks:
//      texts.length_invalid;
//   then, when both passed, the first of:
//   3. End below Start (the size would wrap): texts.end_invalid, or the End setting;
//   4. Length + B greater than End - Start + 1 (data beyond the partition): the Length
//      setting;
//   5. Start..End shares a block with an earlier used partition: texts.overlap, or the Start
//      setting;
//   6. PARTITIONS_ASCENDING: an unused slot before this partition (the unused slot's Start
//      setting), or a Start below the previous used partition's (this Start setting).
// Returns true when the layout is sound.
bool CheckPartitionLayout(BadBlockMgr& m, const PartitionArrays& parts,
                          const PartitionNames& names, PartitionOrder order,
                          const PartitionCheckTexts& texts, SchemeRefusal& refusal,
                          const ErrorSite& site, u32 data_offset = 0);

// The family's short special mark record (18 bytes of host memory): spare units 0 and 5
// tested together (code 3 on an 8-bit device, 1 on a 16-bit device), end code at entry 6.
extern const FixedMarkRecord kPartitionMarkRecord;

// The 64-entry record of the schemes for a NAND controller with its own ECC (128 bytes): on
// an 8-bit device spare units 0 and 53 tested together (code 3), end code at entry 54; on a
// 16-bit device units 0 and 5 (code 1), end code at entry 6; every other entry 0.
extern const FixedMarkRecord kNfcMarkRecord;

// ------------------------------------------------------------------ per-socket block map

// What a translation answers for a logical block that has no block on a socket.
enum UnmappedEntry {
    UNMAPPED_AS_IS,      // BB_NO_BLOCK: the algorithm leaves the block out on that socket
    UNMAPPED_RAISE_40,   // BB_NO_BLOCK, and error 40 without text for each such socket that the
                         // check covers
    UNMAPPED_FALLBACK,   // the entry of the fallback logical block (BB_NO_BLOCK when that has
                         // none either)
    UNMAPPED_LAST_BLOCK,  // an entry the layout never wrote (BB_NO_BLOCK): the device's last
                          // block, m_dev_blocks - 1, with the debug line kTextUnusedBlock; an
                          // entry MAP_NO_ROOM (or any other value outside the device), and every
                          // entry of a map not held: BB_NO_BLOCK
    UNMAPPED_NO_ROOM_40   // BB_NO_BLOCK; error 40 without text for each socket the check covers
                          // whose entry is MAP_NO_ROOM (other entries without a block raise
                          // nothing)
};

// Entry a layout writes for a logical block it has to place on a socket and cannot (its area
// is full): never answered with a fallback block, always BB_NO_BLOCK, so that the block is
// left out on that socket.
static const u32 MAP_NO_ROOM = 0xFFFFFFFEu;

// Debug line of UNMAPPED_LAST_BLOCK, with the logical block and the socket index:
// "unused %d blk in %d has called\n".
extern const char* const kTextUnusedBlock;

class SocketBlockMap {
public:
    SocketBlockMap() : api_(nullptr), entries_(0), maps_() {}
    ~SocketBlockMap() { Release(); }
    SocketBlockMap(const SocketBlockMap&) = delete;
    SocketBlockMap& operator=(const SocketBlockMap&) = delete;

    // Takes, from the host, each of the four maps not yet held: `entries` unsigned 32-bit
    // entries (4 x entries bytes), every entry BB_NO_BLOCK. Maps already held are kept (a
    // second Initialize reuses them). False when the host gave no memory for one of them.
    bool Allocate(FlashProgAPI* api, u32 entries);
    // Gives every map back to the host.
    void Release();

    bool Ready() const;
    u32 Entries() const { return entries_; }
    // Socket s's map (null when not held), for the map[s][k] of the layouts.
    u32* operator[](int s) const { return s >= 0 && s < BB_SOCKETS ? maps_[s] : nullptr; }

    // Every entry of socket s (of every socket) to BB_NO_BLOCK (or to `value`).
    void Clear(int s, u32 value = BB_NO_BLOCK);
    void ClearAll(u32 value = BB_NO_BLOCK);
    // Entry `logical` of socket s; BB_NO_BLOCK outside the map or without one.
    u32 Get(int s, u32 logical) const;
    // False, writing nothing, outside the map.
    bool Set(int s, u32 logical, u32 phys);
    // The entries of socket s from `first` on that name a block below dev_blocks, counted up
    // to the first that does not (at most end - first): how many logical blocks of a range
    // that its layout fills from the start the socket places.
    u32 Placed(int s, u32 first, u32 end, u32 dev_blocks) const;

    // phys[s] = entry `logical` of socket s's map, for the four sockets. An entry that names
    // no block below `dev_blocks` (or a logical block outside the map) is unmapped and is
    // answered as `policy` says; the errors of UNMAPPED_RAISE_40 and UNMAPPED_NO_ROOM_40 are
    // raised after every socket has its answer. Returns the mask of the sockets without a
    // block.
    u8 Translate(BadBlockMgr& m, u32 logical, u32* phys, UnmappedEntry policy,
                 const ErrorSite& site, SocketCheck check = CHECK_ACTIVE_SOCKETS,
                 u32 fallback = 0) const;

private:
    FlashProgAPI* api_;
    u32 entries_;
    u32* maps_[BB_SOCKETS];
};

// The notification of a scheme that builds per-socket maps after each power-up scan: once
// refused, every active socket fails with the reason; otherwise the framework's checks, the
// scheme's own (`checks`: true when the host refused a failure) and then the maps (`build`,
// with the same result). When no map is built, none of an earlier scan stays in use.
template <class Checks, class Build>
bool NotifyThenMap(BadBlockMgr& m, const SchemeRefusal& refusal, SocketBlockMap& map,
                   Checks checks, Build build) {
    if (refusal.Refused()) return refusal.FailSockets(m.m_flashapi_p);
    if (m.BadBlockMgr::BadBlocksReadNotify() || checks()) {
        map.ClearAll();
        return true;
    }
    return build();
}

// ------------------------------------------------------------------ per-partition skip map

// Where a family departs from the reference map.
class PartitionMapHooks {
public:
    virtual ~PartitionMapHooks() {}
    // Listed bad block b of partition n on socket s (in list order): true = it counts
    // against the partition's reserve. The walk skips every listed bad block either way.
    virtual bool CountBadBlock(int s, u32 n, u32 b) { return true; }
    // True = partition n gets the reserve rule and the skip walk; false = the scheme maps
    // it itself (its bad count is still stored).
    virtual bool SkipPartition(int s, u32 n) { return true; }
    // The list socket s's map counts and walks: the socket's own listed bad blocks, unless
    // the partitions are stated in another numbering than the device's (the list is then
    // that of the socket's bad blocks in the partitions' numbering, ascending).
    virtual GoodBlockWalk BadList(BadBlockMgr& m, int s) { return GoodBlockWalk::Of(m, s); }
    // The physical block of block `block` of the partitions' numbering, for each block the
    // walk placed: the block itself unless the numbering is another.
    virtual u32 BlockOfEntry(u32 block) { return block; }
};

// The family's socket failure of the reserve rule: "Not enough blocks in partition %d on
// DUT%d \n".
extern const char* const kTextPartitionNoRoom;

struct PartitionMapSpec {
    // Socket failure of the reserve rule, formatted with the partition index n (0-based) and
    // SocketNumChange(s + 1): kTextPartitionNoRoom.
    const char* fail_text;
    // The walk's first candidate is Start - walk_back (0: Start); the list is entered at its
    // first entry at or above Start either way.
    u32 walk_back;
    // File and line of the walk's internal checks (error 32).
    ErrorSite site;
    PartitionMapHooks* hooks;  // null: the reference map
    // The End check: null, an End at or beyond the map raises "assert failed:
    // endPart<m_dev_blocks"; otherwise an End at or above end_bound raises end_text (an End at
    // or beyond the map is never walked either way).
    const char* end_text = nullptr;
    u32 end_bound = 0;
};

// The skip walk of one partition on one socket: candidate m = Start - walk_back, the list
// entered at its first entry >= Start; for each logical block k = Start to End: while the
// entry equals m, m and the entry advance; entry k = m; m = m + 1. An entry whose candidate
// lies outside Start..End gets BB_NO_BLOCK (the partition's data never lands outside it).
// Nothing is written past `entries`; false when End is not below it.
bool PartitionSkipWalk(const GoodBlockWalk& list, u32 start, u32 end, u32 walk_back, u32* map,
                       u32 entries);

// Socket s's map over the used partitions (the per-partition skip map), on the list the
// hooks name (the socket's own by default):
//   1. every entry BB_NO_BLOCK, the socket's counts (counts[0..parts.count-1]) 0;
//   2. per used partition n in index order: the listed bad blocks b with Start <= b <= End
//      (those the hooks count) into counts[n]; when counts[n] > Size - Length, the event-log
//      line fail_text and the report of socket s (the host's answer is not used: the map is
//      still built); End at or beyond the map: error 32 "assert failed: endPart<m_dev_blocks"
//      (with spec.end_text: End at or above spec.end_bound, error 32 spec.end_text),
//      Start negative (signed): error 32 "assert failed: logBlock>=0", and no walk for the
//      partition; then the skip walk, each block it placed turned into its physical block
//      (the hooks' BlockOfEntry; one outside the device: BB_NO_BLOCK).
// Logical blocks outside every used partition keep BB_NO_BLOCK. Nothing is built when the
// map is not held.
void BuildPartitionSkipMap(BadBlockMgr& m, int s, const PartitionArrays& parts, u32* counts,
                           SocketBlockMap& map, const PartitionMapSpec& spec);

// ------------------------------------------------------------------ program selection

// The partition names of the reference member and most of the family: "QMP Partition %d",
// numbered from 1.
extern const PartitionNames kQmpPartitionNames;

// The set-up of the reference member and of the schemes that take it whole: the partition
// settings of `names` with the End check (kPartitionBlockRead), the layout checks in any
// order with the family's texts "Partition Start Address is invalid value." and "Partition
// Length is invalid value.", then, when the scheme is not refused (by these checks or
// before), SelectPartitionDataRanges. Errors at `site`. True when the selection was set.
bool SetUpPartitionDataRanges(BadBlockMgr& m, const PartitionArrays& parts,
                              const PartitionNames& names, SchemeRefusal& refusal,
                              const ErrorSite& site);

// The reference selection: every block 0 .. dev_blocks - 1 out of the program selection
// (ascending), then each used partition's data range Start .. Start + Length - 1 back in, in
// index order; no commit. Data ranges are cut at the device end.
void SelectPartitionDataRanges(FlashProgAPI* api, u32 dev_blocks, const PartitionArrays& parts);

// The gap deselection, for slots n = count down to 1 (partition index n - 1; N = dev_blocks):
//   slot n unused: when slot n - 1 is used, gap = N - (Start(n-1) + Length(n-1)) counted
//     down from N; otherwise 0;
//   slot `count` used: with tail_after_last, first blocks N - 1 down to Start + Length (when
//     that differs from N); then gap = Start(n) - (Start(n-1) + Length(n-1)) counted down
//     from Start(n);
//   slot n used, 1 < n < count: the same gap; slot 1 used: gap = Start(1) counted down from
//     Start(1);
//   gaps[n - 1] = gap; the gap's blocks base - 1 down to base - gap out of the selection;
//   with commit_each_slot, one FlashProgAPI::BlockSelectCommit.
// On a layout that CheckPartitionLayout passed with PARTITIONS_ASCENDING this takes out
// exactly the blocks outside the data ranges. A gap that would wrap is taken as 0 and no
// block at or beyond N is ever named.
struct GapDeselectRules {
    bool tail_after_last;   // the last slot's tail goes first when the last slot is used
    bool commit_each_slot;  // one commit after each slot
};
void DeselectPartitionGaps(FlashProgAPI* api, u32 dev_blocks, const PartitionArrays& parts,
                           u32* gaps, const GapDeselectRules& rules);

// The partitions' tails out of the program selection, for partitions count - 1 down to
// index `first`: tails[n] = End - (Start + Length - 1), the blocks after the data range; when
// not 0, blocks End down to Start + Length out (one call each, descending). No commit. A
// partition whose data range passes its End gets a tail of 0 (CheckPartitionLayout refuses
// such layouts), and no block at or beyond dev_blocks is named.
void DeselectPartitionTails(FlashProgAPI* api, u32 dev_blocks, const PartitionArrays& parts,
                            u32 first, u32* tails);

// What of each used partition DeselectOutsidePartitions keeps.
enum PartitionKeep {
    KEEP_DATA_RANGE,  // its data range shifted by the data offset B: Start + B .. Start +
                      // Length + B - 1
    KEEP_PARTITION    // the whole partition, Start .. End
};

// Every block 0 .. dev_blocks - 1 that no used partition keeps out of the program selection,
// ascending, one call each (a kept block keeps the host's selection); no commit. With
// partitions in ascending order (KEEP_PARTITION) this takes out the blocks before, between
// and after them.
void DeselectOutsidePartitions(FlashProgAPI* api, u32 dev_blocks, const PartitionArrays& parts,
                               PartitionKeep keep, u32 data_offset = 0);

// ------------------------------------------------------------------ settings-driven record

// Entries of the record InitSettingsMarkRecord builds (128 bytes of host memory).
enum { SETTINGS_MARK_ENTRIES = 64 };

// Where a family's settings-driven record differs.
struct SettingsMarkRules {
    bool byte8_unit0_always;  // 8-bit device: entry 0 = 3 on every page size (false: only
                              // when P is not 512, entry 5 standing for it there)
    const char* width_text;   // the refusal of another word size
};
// The QMP family's: entry 0 always, "device data width specified niether 16 nor 8!?".
extern const SettingsMarkRules kQmpMarkRules;

// The special mark record set from the host's "Special BB Mark Valid" (V), "Bad Block Marker
// Offset" (O) and "Bad Block Mark Masks" (M), each read with FlashProgAPI::ParamValueGet (a
// missing one is 0), with P = m_page_size (main-area words per page):
//   8-bit device:  entry 0 = 3 (rules.byte8_unit0_always, else only when P is not 512);
//                  entry 5 = 3 when P = 512; entry O = 3 when V is not 0;
//   16-bit device: entry 0 = 1; entry 5 = 1 when P = 256; when V is not 0, entry O = 1, and
//                  then M = 1 sets entry O, entry 0 and (P = 256) entry 5 to 3, M = 2 to 5;
//   every other entry 0 but entry 63, the end code.
// The record is built once per object (StartRecord; without host memory error 553 "memory
// not available" at `site` and no record). Another word size refuses the scheme with error
// 553 and rules.width_text; with V not 0, an O above 62 (no entry
// before the end code) refuses it with "Invalid setting for "Bad Block Marker Offset"". The
// record of a refused scheme is never offered to the scan.
void InitSettingsMarkRecord(BadBlockMgr& m, SpecialMarkRecord& record, SchemeRefusal& refusal,
                            const ErrorSite& site,
                            const SettingsMarkRules& rules = kQmpMarkRules);

// ------------------------------------------------------------------ partition in place

// One block of the reserve of a partition whose blocks keep their own positions: a block of
// the partition that the job does not program.
struct FtlReservedEntry {
    u32 block;
    u8 flag;  // 1
};

// The blocks first .. end - 1 that are out of the host's program selection
// (FlashProgAPI::BlockSelectGet), ascending: stored into `entries` with flag 1 (at most
// `capacity` of them; null: none stored). Returns how many there are.
u32 CollectUnselectedBlocks(FlashProgAPI* api, u32 first, u32 end, FtlReservedEntry* entries,
                            u32 capacity);

// The next block of a socket's free list: entry next_free, which then advances; -1 once
// every entry is handed out.
s32 findFreeBlock(const u32* free_list, u32 count, u32& next_free);

// The socket failures of a partition in place, formatted with the partition index (0-based)
// and SocketNumChange(s + 1).
struct InPlaceTexts {
    const char* no_reserve;  // more listed bad blocks in the partition than reserve blocks
    const char* no_free;     // a bad block the job programs finds no free reserve block
};

// Socket s's map over used partition n (Start .. End), every block in its own place:
//   1. next_free = 0; when `bad_count` (the socket's listed bad blocks of the partition)
//      exceeds the reserve's count: the no_reserve line and the socket's report;
//   2. the free list: the reserve blocks that are not listed bad on the socket, ascending,
//      each with the debug line "SKT = %d, nCntForReserved[%d] = %d\n" (socket index, list
//      index, block); a reserve block outside Start .. End or in the program selection now
//      is not free (it would take two logical blocks);
//   3. for each block j = Start .. End: j not listed bad: entry j = j; listed bad and
//      selected: the next free block (findFreeBlock), or, when none is left, the no_free
//      line, the socket's report and MAP_NO_ROOM (no block: its translation raises 40);
//      listed bad and not selected: j + 1 (never programmed); then the debug line
//      "m_dwBlockMap[Skt%d][%d] = %d\n" (socket index, j, the entry, -1 for no block).
// The host's answers are not used: the map is built to the end. Nothing is written outside
// the map; without memory for the free list error 553 "memory not available" at `site` and
// no block is free.
void MapPartitionInPlace(BadBlockMgr& m, int s, const PartitionArrays& parts, u32 n,
                         u32 bad_count, const FtlReservedEntry* reserve, u32 reserve_count,
                         u32& next_free, SocketBlockMap& map, const InPlaceTexts& texts,
                         const ErrorSite& site);

}  // namespace bbm
