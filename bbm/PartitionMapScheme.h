// The common part of the schemes that place the image with the per-partition skip map
// (PartitionBlocks.h): the partition members, the four per-socket maps in host memory, the
// special mark record and the refusal, with the operations these schemes share:
//
//   TakeMapsAndRecord    the end of Initialize: the maps (once per object) and, where the
//                        format states a fixed record, the record
//   BlockNumTranslate    entry `logical` of each socket's map; no block where it has none,
//                        with the format's errors 40 (by default on an active socket whose
//                        entry is one the layout could not place, MAP_NO_ROOM)
//   NumBlocksProgGet     the whole device; none once the scheme refused its settings
//   BadBlocksReadNotify  the framework's checks, then the maps (MapBlocks); once refused,
//                        every active socket fails
//   MapBlocks            the four maps, the reserve rule failing the sockets without room;
//                        a socket whose failure by the framework's checks the host refused
//                        gets an empty map
//   HasSpecialBBmark / GetSpecialBBmark  the record, on the pages the format names
//
// A scheme states its settings, checks and selection in its own Initialize and ends it with
// TakeMapsAndRecord; a format without a fixed record leaves the record to the scheme, which
// builds it in m_SpecialBBmark_p after TakeMapsAndRecord (or has none). Where its map counts
// bad blocks differently it overrides CountBadBlock; where it maps partitions itself it
// answers false from SkipPartition for them and maps them in MapOwnPartitions, which runs for
// each socket after the skip map. Where its partitions are stated in another numbering than
// the device's, BadList gives each socket's bad blocks in that numbering and BlockOfEntry
// turns each placed block back into a physical block. What it builds after each power-up
// before the maps (lists, generated pages) goes in BeforeMapBlocks.
//
// It states its file name, the lines of the errors raised here, its record and the pages
// that use it as data, in the template argument F: a PartitionMapFormat, or a format of a
// family that extends one. Where its partition members live is the argument `Parts`: room
// for a fixed number of partitions in the object (FixedPartitions, 16 by default), or arrays
// of a count the host sets on the run-time heap (HeapPartitions); m_PartCount partitions are
// in use either way. Where its map starts each partition's walk before Start (a data offset)
// it overrides MapWalkBack. The constructors are those of `Base` (the 14 arguments of
// BadBlockMgr, passed up unchanged). The class adds no destructor line of its own: the
// destructor chain is the scheme's line, then that of `Base`.
#pragma once
#include <cstdint>

#include "BadBlockMgr.h"
#include "PartitionBlocks.h"
#include "SchemeErrors.h"
#include "SchemeRefusal.h"
#include "SpecialMarkRecord.h"
#include "Types.h"
#include "ose.h"

namespace bbm {

// The pages on which the scan uses a scheme's special mark record.
enum MarkRecordPages {
    MARK_PAGES_UP_TO_512,  // pages of at most 512 main-area words
    MARK_PAGES_ALL,        // every page size
    MARK_PAGES_ABOVE_512   // pages of more than 512 main-area words
};

// What a per-partition skip scheme states about the part it shares.
struct PartitionMapFormat {
    const char* file;               // file name of the scheme's errors
    const FixedMarkRecord* record;  // the fixed record TakeMapsAndRecord builds; null: the
                                    // scheme builds its own
    u16 map_memory_line;            // error 553 when the host gives no memory for a map
    u16 record_line;                // errors of the record
    u16 map_line;                   // error 32 checks of the map, error 40 of the translation
    MarkRecordPages mark_pages;     // where the scan uses the record
    // What the translation answers for a logical block without a block: by default no block,
    // and error 40 on an active socket for an entry the layout could not place (MAP_NO_ROOM).
    UnmappedEntry unmapped = UNMAPPED_NO_ROOM_40;
    // Start 0xFFFFFFFF marks a partition the host does not use; false: every partition in
    // use holds data (no unused marker in the family).
    bool unused_marker = true;
};

// The partition members of a scheme with room for N partitions in the object; m_PartCount
// of them are in use (all N unless the scheme reads a count of its own).
template <u32 N>
struct FixedPartitions {
    enum { PARTITIONS = N };
    u32 m_PartCount = N;
    u32 m_PartStart[N] = {};   // first block (0xFFFFFFFF = unused, where the format says so)
    u32 m_PartEnd[N] = {};     // last block, inclusive
    u32 m_PartLength[N] = {};  // data blocks
    u32 m_PartSize[N] = {};    // End - Start + 1
    u32 m_PartBadCount[BB_SOCKETS][N] = {};
    // The partitions the arrays hold of the m_PartCount in use.
    u32 PartitionsHeld() const { return m_PartCount < N ? m_PartCount : N; }
};

// The partition members as arrays of m_PartCount entries on the run-time heap, taken by
// TakePartitions and released with the object.
struct HeapPartitions {
    HeapPartitions() = default;
    HeapPartitions(const HeapPartitions&) = delete;
    HeapPartitions& operator=(const HeapPartitions&) = delete;
    ~HeapPartitions() { ReleasePartitions(); }

    u32 m_PartCount = 0;
    u32* m_PartStart = nullptr;
    u32* m_PartEnd = nullptr;
    u32* m_PartLength = nullptr;
    u32* m_PartSize = nullptr;
    u32* m_PartBadCount[BB_SOCKETS] = {};

    // Arrays of m_PartCount entries, every entry 0 (arrays held before are released). False,
    // holding none, when the heap cannot hold them.
    bool TakePartitions() {
        ReleasePartitions();
        // One block for the eight arrays; a size beyond 32 bits is more than the heap holds.
        const std::uint64_t entries = std::uint64_t{m_PartCount} * (4 + BB_SOCKETS);
        if (m_PartCount == 0 || entries > 0xFFFFFFFFu / sizeof(u32)) return false;
        u32* p = static_cast<u32*>(ose::heap_alloc(static_cast<std::size_t>(entries) * 4));
        if (!p) return false;
        for (std::size_t i = 0; i < entries; ++i) p[i] = 0;
        u32** const arrays[] = {&m_PartStart,      &m_PartEnd,        &m_PartLength,
                                &m_PartSize,       &m_PartBadCount[0], &m_PartBadCount[1],
                                &m_PartBadCount[2], &m_PartBadCount[3]};
        for (u32** a : arrays) {
            *a = p;
            p += m_PartCount;
        }
        return true;
    }
    void ReleasePartitions() {
        if (m_PartStart) ose::heap_free(m_PartStart);
        m_PartStart = m_PartEnd = m_PartLength = m_PartSize = nullptr;
        for (u32*& c : m_PartBadCount) c = nullptr;
    }
    // The partitions the arrays hold: m_PartCount once taken, none before.
    u32 PartitionsHeld() const { return m_PartStart ? m_PartCount : 0; }
};

template <class Base, const auto& F, class Parts = FixedPartitions<16>>
class PartitionMapScheme : public Base, public Parts {
public:
    using Base::Base;

    // phys[s] = entry `logical` of socket s's map (no block where the map has none), with
    // the errors 40 of the format's policy for unmapped entries (by default: an entry the
    // layout could not place raises error 40 on an active socket).
    void BlockNumTranslate(u32 logical, u32* phys) override {
        m_dwBlockMap.Translate(*this, logical, phys, F.unmapped, {F.file, F.map_line});
    }
    // m_dev_blocks; none once the scheme refused its settings.
    u32 NumBlocksProgGet() override { return m_refusal.Refused() ? 0 : this->m_dev_blocks; }
    // The framework's checks, then the maps; once refused, every active socket fails. A host
    // that refuses the failure of one socket costs the other sockets nothing: they are
    // mapped as usual, and the refused socket gets no block (true is still returned).
    bool BadBlocksReadNotify() override {
        if (m_refusal.Refused()) return m_refusal.FailSockets(this->m_flashapi_p);
        const bool refused = this->BadBlockMgr::BadBlocksReadNotify();
        BeforeMapBlocks();
        MapBlocks();
        return refused;
    }
    // The record, on the pages the format names; none once the scheme refused.
    bool HasSpecialBBmark() override {
        const u32 p = this->m_page_size;
        const bool pages = F.mark_pages == MARK_PAGES_ALL ||
                           (F.mark_pages == MARK_PAGES_UP_TO_512 ? p <= 512 : p > 512);
        return pages && !m_refusal.Refused() && m_SpecialBBmark_p.Has();
    }
    u16* GetSpecialBBmark() override { return m_SpecialBBmark_p.Codes(); }

    // Builds the four maps and fails the sockets whose partitions have no room; then the
    // partitions the scheme maps itself. A socket whose failure by the framework's checks the
    // host refused gets an empty map (no block for any logical block): its list may have been
    // cut or its device refused.
    void MapBlocks() {
        MapHooks hooks(*this);
        const PartitionArrays parts = Partitions();
        const PartitionMapSpec spec = {kTextPartitionNoRoom, MapWalkBack(), {F.file, F.map_line},
                                       &hooks};
        for (int s = 0; s < BB_SOCKETS; ++s) {
            if (this->m_bad_blk_refused & (1u << s)) {
                m_dwBlockMap.Clear(s);
                for (u32 n = 0; n < parts.count; ++n) this->m_PartBadCount[s][n] = 0;
            } else {
                BuildPartitionSkipMap(*this, s, parts, this->m_PartBadCount[s], m_dwBlockMap,
                                      spec);
                MapOwnPartitions(s);
            }
        }
    }

    // The partitions in use (the partition members are those of `Parts`: m_PartStart,
    // m_PartEnd, m_PartLength, m_PartSize, m_PartBadCount and m_PartCount).
    PartitionArrays Partitions() {
        return {this->m_PartStart, this->m_PartEnd,         this->m_PartLength,
                this->m_PartSize,  this->PartitionsHeld(), F.unused_marker};
    }

    // ---- Members
    SpecialMarkRecord m_SpecialBBmark_p;  // host memory, the format's record
    SocketBlockMap m_dwBlockMap;          // per socket, m_dev_blocks entries
    SchemeRefusal m_refusal;

protected:
    // The last step of Initialize: the maps, taken once per object (a second Initialize
    // reuses them), then the format's fixed record (none stated: the scheme builds its own).
    // Without memory for a map the scheme is refused.
    void TakeMapsAndRecord() {
        FlashProgAPI* api = this->m_flashapi_p;
        if (!m_dwBlockMap.Allocate(api, this->m_dev_blocks)) {
            m_refusal.RefuseRaise(api, ERR_SETTING, {F.file, F.map_memory_line}, kTextNoMemory);
            return;
        }
        if (F.record)
            InitFixedMarkRecord(m_SpecialBBmark_p, m_refusal, api, *F.record,
                                this->m_dev_word_size, {F.file, F.record_line});
    }

    // Listed bad block b of partition n on socket s (in list order): true = it counts against
    // the partition's reserve. The map skips every listed bad block either way.
    virtual bool CountBadBlock(int s, u32 n, u32 b) { return true; }
    // True = used partition n of socket s gets the reserve rule and the skip walk; false =
    // the scheme maps it in MapOwnPartitions (its bad count is still stored).
    virtual bool SkipPartition(int s, u32 n) { return true; }
    // Socket s's partitions that SkipPartition left to the scheme, after the skip map of the
    // others (not for a socket whose map is empty).
    virtual void MapOwnPartitions(int s) {}
    // The list socket s's map counts and walks (its own listed bad blocks by default), and
    // the physical block of a block the walk placed (the block itself by default).
    virtual GoodBlockWalk BadList(int s) { return GoodBlockWalk::Of(*this, s); }
    virtual u32 BlockOfEntry(u32 block) { return block; }
    // After each power-up's framework checks, before the maps (not once refused).
    virtual void BeforeMapBlocks() {}
    // The skip walk of every partition starts its candidate this many blocks before Start
    // (the list still entered at Start): image block Start + B + t on the t-th good block.
    virtual u32 MapWalkBack() { return 0; }

private:
    // The map's hooks: the scheme's own count and its own partitions.
    class MapHooks : public PartitionMapHooks {
    public:
        explicit MapHooks(PartitionMapScheme& m) : m_(m) {}
        bool CountBadBlock(int s, u32 n, u32 b) override { return m_.CountBadBlock(s, n, b); }
        bool SkipPartition(int s, u32 n) override { return m_.SkipPartition(s, n); }
        GoodBlockWalk BadList(BadBlockMgr&, int s) override { return m_.BadList(s); }
        u32 BlockOfEntry(u32 block) override { return m_.BlockOfEntry(block); }

    private:
        PartitionMapScheme& m_;
    };
};

}  // namespace bbm
