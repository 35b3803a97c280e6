// The skip schemes that keep a per-socket block map of the image (host memory, one entry per
// device block) and write it as map pages of their own: the map of logical blocks in block 0,
// the block manage table in the device's last blocks. What they share:
//
//   BlockNumTranslate    entry `logical` of each socket's map; no block where the map has
//                        none (a block dropped or without room on that socket, a table copy on
//                        a bad block): the algorithm leaves the block out on that socket only
//   NumBlocksReadGet     NumBlocksProgGet
//   BadBlocksReadNotify  once refused, every active socket fails; otherwise the framework's
//                        checks, the scheme's check of the blocks its map table goes to
//                        (MapTableBlocksBad, each fault reported through FailMapTable), its
//                        selection (SelectJob), then its maps (MapTableGenerate). A socket
//                        whose failure the host refused (the framework's or the map table's)
//                        gets an empty map, so nothing of the image lands on it; the other
//                        sockets keep their maps. True when the host refused a failure.
//   InitMapTable         the end of Initialize: the maps and one whole page per socket (once
//                        per object), the required-good area cut to block 0, the image's size
//   LeaveOutUnmapped     for PageDataGet: a socket without a block for the logical block gets
//                        a null pointer (DATA_MODE_SET), the others the page they had
//
// Derived is the scheme's class (the hooks are its members, not virtual: the template adds no
// operation to the scheme's table); F its file name. The constructors are BadBlockMgr's 14
// arguments, passed up unchanged; the class prints no destructor line of its own.
#pragma once
#include <cstdio>

#include "BadBlockMgr.h"
#include "BlockSelection.h"
#include "GoodBlockWalk.h"
#include "PageBuffers.h"
#include "PartitionBlocks.h"
#include "SchemeErrors.h"
#include "SocketFailures.h"
#include "TableSkip.h"
#include "Types.h"

namespace bbm {

// The socket failure of a map table whose blocks are bad, with the DUT number.
inline const char* const kTextMapTableBad = "Blocks for map table are bad on DUT%d";

template <class Derived, const TableSkipFormat& F>
class BlockMapSkip : public TableSkip<F> {
public:
    using TableSkip<F>::TableSkip;

    void BlockNumTranslate(u32 logical, u32* phys) override {
        m_map.Translate(*this, logical, phys, UNMAPPED_AS_IS, {F.file, 0});
    }
    u32 NumBlocksReadGet() override { return this->NumBlocksProgGet(); }
    bool BadBlocksReadNotify() override {
        return this->ChecksThenBuild([this] { return MapsAfterChecks(); });
    }

    SocketBlockMap m_map;  // per socket, m_dev_blocks entries
    PageBuffers m_pages;   // one whole page per socket: its map page being delivered

protected:
    // Sockets (bit s) that get no map at this power-up.
    bool NoMap(int s) const { return (m_no_map & (1u << s)) != 0; }

    // After BadBlockMgr::Initialize. A refused buffer or map raises 553 "memory not available"
    // at memory_line and refuses the scheme (so does an image larger than the device, with
    // "Image blks exceed device blks" at image_line).
    void InitMapTable(u16 image_line, u16 memory_line) {
        if (this->TakeMaps(m_map, this->m_dev_blocks, memory_line))
            this->TakeBuffers(m_pages, this->m_page_sz_bytes, memory_line);
        for (int s = 0; s < BB_SOCKETS; ++s) this->m_bad_blk_listed[s] = 0;
        this->m_needed_good_blk_start = 0;
        this->m_needed_good_blk_size = 1;
        if (this->m_image_blocks > this->m_dev_blocks)
            this->m_refusal.RefuseRaise(this->m_flashapi_p, ERR_SETTING, {F.file, image_line},
                                        kTextImageExceedsDevice);
    }

    // "Blocks for map table are bad on DUT%d" and the report of socket s (data 0). True when
    // the host refused it.
    bool FailMapTable(SocketFailures& fail, int s) {
        char text[64];
        std::snprintf(text, sizeof text, kTextMapTableBad, static_cast<int>(DutNum(s)));
        return fail.Fail(s, text, 0, 0);
    }

    void LeaveOutUnmapped(u32 logical, DATA_MODE_E& mode, u8** bufs) const {
        u8 none = 0;
        for (int s = 0; s < BB_SOCKETS; ++s)
            if (m_map.Get(s, logical) >= this->m_dev_blocks) none = static_cast<u8>(none | 1u << s);
        if (!none) return;
        if (mode == DATA_MODE_GANG)
            for (int s = 1; s < BB_SOCKETS; ++s) bufs[s] = bufs[0];
        mode = DATA_MODE_SET;
        for (int s = 0; s < BB_SOCKETS; ++s)
            if (none & (1u << s)) bufs[s] = nullptr;
    }

private:
    bool MapsAfterChecks() {
        Derived& d = static_cast<Derived&>(*this);
        SocketFailures fail(this->m_flashapi_p);
        u8 bad = 0;
        for (int s = 0; s < BB_SOCKETS; ++s)
            if (d.MapTableBlocksBad(s, fail)) bad = static_cast<u8>(bad | 1u << s);
        m_no_map = static_cast<u8>(this->m_bad_blk_refused | (bad & fail.RefusedMask()));
        BlockSelectEdit select(this->m_flashapi_p);
        d.SelectJob(select);
        for (int s = 0; s < BB_SOCKETS; ++s)
            if (NoMap(s)) m_map.Clear(s);
        d.MapTableGenerate();
        return fail.AnyRefused();
    }

    u8 m_no_map = 0;
};

}  // namespace bbm
