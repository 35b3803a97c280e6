// The part that the skip schemes writing generated table pages into the image share: the
// plain skip rule of the whole device from block 0, the counts of BBMgr_Skip (the image,
// less the blocks held back for bad blocks), the refusal, the check that the device has the
// page the table goes to, and the table buffers and block maps from host memory.
//
// Each scheme is a class of its own deriving from TableSkip with its file name and the
// translation's error line as data (the template argument F); it states its tables, its
// pages and its destructor line, and overrides what its format changes. The template adds no
// virtual operation, so the operations a scheme appends after its destructor keep their
// places. The constructors are those of BadBlockMgr (the 14 arguments passed up unchanged).
//
// Once refused (a device its table does not fit, host memory refused for a table), a scheme
// counts no blocks and fails every active socket after each power-up: no socket passes
// without its table.
#pragma once
#include <cstdio>

#include "BadBlockMgr.h"
#include "GoodBlockWalk.h"
#include "PageBuffers.h"
#include "PartitionBlocks.h"
#include "PlainSkipScheme.h"
#include "SchemeErrors.h"
#include "SchemeRefusal.h"
#include "Types.h"

namespace bbm {

struct TableSkipFormat {
    const char* file;    // file name of the scheme's errors
    u16 translate_line;  // error 40 for a logical block past the device end
};

template <const TableSkipFormat& F>
class TableSkip : public SkipCountsScheme {
public:
    using SkipCountsScheme::SkipCountsScheme;

    // The skip rule from block 0 on every socket; past the device end: error 40 (no text)
    // for that socket and no block.
    void BlockNumTranslate(u32 logical, u32* phys) override { SkipFrom(logical, phys, 0); }

protected:
    // After each scan: once refused, every active socket fails and nothing is built;
    // otherwise the framework's checks, then build() whatever they found (the scan's tables;
    // true when the host refused a socket failure of its own), and the result of both.
    template <class Build>
    bool ChecksThenBuild(Build build) {
        if (m_refusal.Refused()) return m_refusal.FailSockets(this->m_flashapi_p);
        const bool result = BadBlockMgr::BadBlocksReadNotify();
        return build() || result;
    }
    // The skip rule counting only the listed bad blocks at or above `start`.
    void SkipFrom(u32 logical, u32* phys, u32 start) {
        SkipAllSockets(*this, logical, start, m_dev_blocks, phys, CHECK_ALL_SOCKETS,
                       {F.file, F.translate_line});
    }
    // In Initialize: the table goes to page `page` of a block; a device with fewer pages per
    // block would never receive it, and is refused with error 552 naming its pages per block.
    bool NeedsPage(u32 page, u16 line) {
        if (page < m_pages_per_block) return true;
        char text[96];
        std::snprintf(text, sizeof text, "Table page %u needs %u pages per block, device has %u",
                      static_cast<unsigned>(page), static_cast<unsigned>(page + 1),
                      static_cast<unsigned>(m_pages_per_block));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {F.file, line}, text);
        return false;
    }
    // `count` buffers of `bytes` bytes filled with 0xFF, taken once per object (a set
    // already held is kept). When the host refuses one, error 553 with `text` at `line`, no
    // buffer, and the scheme is refused.
    bool TakeBuffers(PageBuffers& b, u32 bytes, u16 line, const char* text = kTextNoMemory,
                     u32 count = BB_SOCKETS) {
        if (b.Ready()) return true;
        if (b.Allocate(m_flashapi_p, bytes, count)) return true;
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {F.file, line}, text);
        return false;
    }
    // The four per-socket maps of `entries` entries, taken once per object. When the host
    // refuses one, every map goes back, error 553 "memory not available" at `line`, and the
    // scheme is refused.
    bool TakeMaps(SocketBlockMap& map, u32 entries, u16 line) {
        if (map.Ready()) return true;
        if (map.Allocate(m_flashapi_p, entries)) return true;
        map.Release();
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {F.file, line}, kTextNoMemory);
        return false;
    }
};

}  // namespace bbm
