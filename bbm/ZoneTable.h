// Zoned layouts: logical block numbers equal physical ones and the device is cut into zones.
//
// A zone is a row of the table: blocks Start to End, of which the first Length are the zone's
// data blocks and the rest, Start + Length to End, its padding: the spares into which the
// zone's data is pushed past the socket's bad blocks, kept out of the host's program
// selection. A row may carry a budget, the bad blocks its zone may hold before the socket
// fails. The rows are the partitions of PartitionArrays (Start, End, Length, Size = End -
// Start + 1), in ascending order, each after the End of the one before.
//
// Inside a zone a data block is placed with the skip rule counted from the zone's Start and
// bounded by its End: a target past the End is no block of the zone, and the translation
// answers no block (BB_NO_BLOCK) there rather than a block of the next zone.
#pragma once
#include "BadBlockMgr.h"
#include "BlockSelection.h"
#include "FlashProgAPI.h"
#include "GoodBlockWalk.h"
#include "PartitionBlocks.h"
#include "SchemeErrors.h"
#include "SocketFailures.h"
#include "Types.h"

namespace bbm {

// Budget of a row without one.
static const u32 ZONE_NO_BUDGET = 0xFFFFFFFFu;
// Zone of a block outside every row.
static const u32 ZONE_NONE = 0xFFFFFFFFu;
// Most rows a table holds.
enum { ZONE_ROWS_MAX = 64 };

class ZoneTable {
public:
    ZoneTable(const ZoneTable&) = delete;
    ZoneTable& operator=(const ZoneTable&) = delete;

    // Rows in use, and the rows as partitions (their count is the rows in use).
    u32 Count() const { return rows_.count; }
    const PartitionArrays& Rows() const { return rows_; }
    u32 Capacity() const { return capacity_; }

    u32 Start(u32 z) const { return z < rows_.count ? rows_.start[z] : 0; }
    u32 End(u32 z) const { return z < rows_.count ? rows_.end[z] : 0; }
    u32 Length(u32 z) const { return z < rows_.count ? rows_.length[z] : 0; }
    u32 Budget(u32 z) const { return z < rows_.count ? budget_[z] : ZONE_NO_BUDGET; }
    // First padding block of zone z (End + 1 when it has none).
    u32 PaddingStart(u32 z) const { return Start(z) + Length(z); }
    // Padding blocks of zone z.
    u32 Spares(u32 z) const { return z < rows_.count ? rows_.size[z] - rows_.length[z] : 0; }

    // No rows.
    void Clear() { rows_.count = 0; }
    // Appends zone [start, end] with `length` data blocks. False, adding nothing, when the
    // table is full, end < start, length > end - start + 1, or the zone does not lie above
    // the last row.
    bool Add(u32 start, u32 end, u32 length, u32 budget = ZONE_NO_BUDGET);
    // Zones of `zone_blocks` blocks from `first` on, each with `data_blocks` data blocks, as
    // long as a whole zone ends at or below `end` (exclusive); a last zone cut short by `end`
    // is all data. False when a row did not fit.
    bool AddZones(u32 first, u32 end, u32 zone_blocks, u32 data_blocks);

    // The zone holding `block`; ZONE_NONE outside every zone.
    u32 ZoneOf(u32 block) const;
    bool IsPadding(u32 block) const;
    bool IsData(u32 block) const;

    // Every zone's padding out of the host's program selection (BlockSelectSet(1, block,
    // false)), zone by zone in ascending order, then one BlockSelectCommit.
    void DeselectPadding(FlashProgAPI* api) const;
    // The same calls through `edit`, without the commit (a scheme that edits more blocks
    // before it commits).
    void DeselectPadding(BlockSelectEdit& edit) const;

    // Listed bad blocks of zone z.
    u32 BadIn(const GoodBlockWalk& w, u32 z) const;
    // True when zone z's bad blocks leave its data blocks no room: more than its spares.
    bool NoRoom(const GoodBlockWalk& w, u32 z) const;
    // The list entry (index, in list order) at which a zone first holds more bad blocks than
    // its budget, counting entry by entry; w.Listed() when no zone goes over. Counts only
    // grow, so every later entry leaves that zone over its budget too.
    u32 FirstOverBudget(const GoodBlockWalk& w) const;

    // The skip rule inside zone z on every socket, each on its own list: phys[s] = the target
    // counted from the zone's Start, or BB_NO_BLOCK where it lies past the zone's End.
    // Returns the mask of the sockets without a block; raises nothing.
    u8 Skip(BadBlockMgr& m, u32 z, u32 logical, u32* phys) const;

protected:
    ZoneTable(u32* start, u32* end, u32* length, u32* size, u32* budget, u32 capacity);

private:
    PartitionArrays rows_;
    u32* budget_;
    u32 capacity_;
};

// A zone table holding up to RowCount rows.
template <u32 RowCount>
class ZoneRows : public ZoneTable {
    static_assert(RowCount > 0 && RowCount <= ZONE_ROWS_MAX, "zone table capacity");

public:
    ZoneRows() : ZoneTable(start_, end_, length_, size_, budget_, RowCount) {}

private:
    u32 start_[RowCount] = {};
    u32 end_[RowCount] = {};
    u32 length_[RowCount] = {};
    u32 size_[RowCount] = {};
    u32 budget_[RowCount] = {};
};

// ---- Texts and socket failures the zoned schemes share

// The translation of a padding block: for each socket in turn, the event-log line "A bad
// block (unused) padding sector is being translated. %d \n" with the block and, when `raise`
// is given, error 40 "too many bad block" there.
void PaddingTranslated(BadBlockMgr& m, u32 logical, const ErrorSite* raise);

// Error 40 with `text` at `site` once for each socket of `missing` that the host has active
// (an inactive socket's block is not programmed: it stops nothing). After every socket has
// its answer.
void RaiseUnplaced(BadBlockMgr& m, u8 missing, const ErrorSite& site, const char* text);

// The translation-time socket failure of a data block that has no block in its zone: for
// each socket of `missing` that the host has active, "translated error blk = %d, skt = %d \n"
// with the block and the socket index (0 to 3), then MisCompare(6, 1 << s, 0, 0); then error
// 40 "too many bad block" at `site` once for each socket whose failure the host refused.
// Returns the mask of the refused sockets.
u8 FailUnplacedSockets(BadBlockMgr& m, u32 logical, u8 missing, const ErrorSite& site);

// Socket s with block 0 bad: "Both blocks for map table are bad on DUT%d" (DUT s + 1) and
// the report with data 0, once for every listed entry of block 0.
void FailMapTableBlock(BadBlockMgr& m, int s, SocketFailures& fail);

// "too many bad block, %d bad block in socket %d \n" with `count` and the host socket
// number, then the report with data 1. True when the host refused it.
bool FailTooManyBad(SocketFailures& fail, int s, u32 count);

}  // namespace bbm
