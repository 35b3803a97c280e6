// The skip schemes with compiled-in partition tables: the device is divided into partitions
// whose starts are fixed (for some schemes chosen by page size and device size), each ending
// one block before the next starts, the last at the device end. Logical blocks follow the
// device numbering: logical block S + k of the partition [S, E] goes to the k-th good block
// of [S, E], counted from 0, on each socket. A partition never spills into the next one:
// the logical blocks it has no good block for get no block, and a socket on which one of
// them holds image data fails at power-up.
//
// The schemes differ only in data: the class name their destructor prints, their file, the
// partition tables and their errors, and whether their count holds the bad-block limit back.
// Each is a class of its own, made from one class template that derives from BBMgr_Skip.
#pragma once
#include "BBBlocks.h"
#include "BBMgr_Skip.h"
#include "LM_Phapi.h"
#include "PartitionBlocks.h"
#include "plat.h"

namespace bbm {

// Most partitions a table holds.
enum { FIXED_PARTITIONS_MAX = 7 };

// One table: the partition starts for a page size (main-area words) and a device size in
// blocks; 0 matches any.
struct FixedPartitionTable {
    u32 page_size;
    u32 dev_blocks;
    u32 starts[FIXED_PARTITIONS_MAX];  // ascending; the first `partitions` are used
};

// The error of a device no table holds, by its page size (0: any other page size).
struct FixedPartitionSizeError {
    u32 page_size;
    const char* text;
};

struct FixedPartitionFormat {
    const char* class_name;  // "<class_name>: dtor" on destruction
    const char* file;        // the scheme's errors
    u32 partitions;
    const FixedPartitionTable* tables;
    u32 table_count;
    const FixedPartitionSizeError* size_errors;  // the last one has page size 0
    u32 size_error_count;
    bool reserve;           // the count holds m_max_bad_blocks blocks back from the device end
    bool check_start_sign;  // a partition start that is negative (signed) is an error too
    u16 size_line;          // error 553 of a device no table holds
    u16 memory_line;        // error 553 when the host gives no memory for a map
    u16 map_line;           // error 32 checks of the map
};

template <const FixedPartitionFormat& F>
class FixedPartitionSkip : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) {
        return BBSchemeConstruct<FixedPartitionSkip>(params);
    }

    // The framework's Initialize, the table of this device, then the maps (once per object).
    // A device no table holds refuses the scheme: no map is made from an unset table.
    void Initialize() override {
        BadBlockMgr::Initialize();
        SetTable();
        if (!m_block_map.Allocate(m_flashapi_p, m_dev_blocks))
            m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {F.file, F.memory_line},
                                  kTextNoMemory);
    }
    // phys[s] = entry `logical` of socket s's map (no block where it has none).
    void BlockNumTranslate(u32 logical, u32* phys) override {
        m_block_map.Translate(*this, logical, phys, UNMAPPED_AS_IS, {F.file, 0});
    }
    // The whole device, or with the reserve the device less the bad-block limit; none once
    // refused.
    u32 NumBlocksProgGet() override {
        if (m_refusal.Refused()) return 0;
        if (!F.reserve) return m_dev_blocks;
        return m_max_bad_blocks < m_dev_blocks ? m_dev_blocks - m_max_bad_blocks : 0;
    }
    // The framework's checks, then the maps, then every socket on which a partition cannot
    // hold its image data fails; once refused, every active socket fails.
    bool BadBlocksReadNotify() override {
        if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
        if (BadBlockMgr::BadBlocksReadNotify()) {
            // No map for this scan: nothing of an earlier one stays placed.
            m_block_map.ClearAll();
            return true;
        }
        MapBlocks();
        return FailSocketsWithoutRoom();
    }
    ~FixedPartitionSkip() override { plat::DebugPrintf("%s: dtor\n", F.class_name); }

    // Per socket, per partition [S, E] in table order: the skip walk of S..E over the
    // socket's list. A partition that ends at or beyond the device end (or starts below 0,
    // where the format checks it) raises error 32 and stays unmapped.
    void MapBlocks() {
        // All four first: a host that ends the notification at an error finds no map of an
        // earlier scan.
        m_block_map.ClearAll();
        for (int s = 0; s < BB_SOCKETS; ++s) {
            const GoodBlockWalk list = GoodBlockWalk::Of(*this, s);
            for (u32 i = 0; i < F.partitions; ++i) {
                const u32 start = m_PartStart[i];
                const u32 end = m_PartEnd[i];
                if (end >= m_dev_blocks) {
                    ExcErrorMsg(ERR_INTERNAL, F.map_line, F.file,
                                "assert failed: endPart<m_dev_blocks");
                    continue;
                }
                if (F.check_start_sign && static_cast<s32>(start) < 0) {
                    ExcErrorMsg(ERR_INTERNAL, F.map_line, F.file, "assert failed: logBlock>=0");
                    continue;
                }
                PartitionSkipWalk(list, start, end, 0, m_block_map[s], m_block_map.Entries());
            }
        }
    }

    // ---- Members
    u32 m_PartStart[FIXED_PARTITIONS_MAX] = {};  // first block of each partition
    u32 m_PartEnd[FIXED_PARTITIONS_MAX] = {};    // last block of each partition, inclusive
    SocketBlockMap m_block_map;                  // per socket, m_dev_blocks entries
    SchemeRefusal m_refusal;

private:
    // The table of this page size and device size; without one, the error of the page size.
    void SetTable() {
        for (u32 t = 0; t < F.table_count; ++t) {
            const FixedPartitionTable& row = F.tables[t];
            if ((row.page_size && row.page_size != m_page_size) ||
                (row.dev_blocks && row.dev_blocks != m_dev_blocks))
                continue;
            for (u32 i = 0; i < F.partitions; ++i) {
                m_PartStart[i] = row.starts[i];
                m_PartEnd[i] = i + 1 < F.partitions ? row.starts[i + 1] - 1 : m_dev_blocks - 1;
            }
            return;
        }
        for (u32 e = 0; e < F.size_error_count; ++e) {
            const FixedPartitionSizeError& err = F.size_errors[e];
            if (err.page_size && err.page_size != m_page_size) continue;
            m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {F.file, F.size_line}, err.text);
            return;
        }
    }

    // Each active socket whose partition leaves a selected logical block with image data
    // without a block fails with the partition's index; blocks without data are left out.
    bool FailSocketsWithoutRoom() {
        SocketFailures fail(m_flashapi_p);
        const u32 count = NumBlocksProgGet();
        const u32 blockBytes = m_page_sz_bytes * m_pages_per_block;
        u8 active = static_cast<u8>(LM_Phapi::ActiveDUTMaskGet() & 0xF);
        for (u32 i = 0; i < F.partitions && active; ++i) {
            const u32 start = m_PartStart[i];
            const std::uint64_t stop = static_cast<std::uint64_t>(m_PartEnd[i]) + 1;
            const u32 end = stop < count ? static_cast<u32>(stop) : count;
            // The walk fills a partition from its start; an unmapped partition places nothing.
            u32 placed[BB_SOCKETS];
            for (int s = 0; s < BB_SOCKETS; ++s)
                placed[s] = m_block_map.Placed(s, start, end, m_dev_blocks);
            const u8 lost =
                SocketsLosingImage(m_flashapi_p, start, end, placed, active, blockBytes, nullptr);
            for (int s = 0; s < BB_SOCKETS; ++s)
                if (lost & (1u << s))
                    fail.Failf(s, kTextPartitionNoRoom, static_cast<int>(i),
                               static_cast<int>(SktNum(s)));
            active = static_cast<u8>(active & ~lost);
        }
        return fail.AnyRefused();
    }
};

}  // namespace bbm
