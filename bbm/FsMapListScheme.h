// The file-system map schemes whose table lists every bad block of the socket: the reserve of
// FsMapScheme's family (anywhere in the device), its replacement rule and socket checks, and a
// table of {bad block, replacement} pairs for all listed blocks (those inside or above the
// reserve too) laid over page 0 of the first block or blocks of the image.
//
// FsMapListScheme<F> is the part these schemes share; F (an FsMapListFormat) states the file
// and lines of the errors, the blocks that carry the table, where in the page the table lies,
// whether the host's byte-swap option turns the entries, the text for a bad map block and the
// area checks.
//
//   members              m_usRBAStartNo, m_usRBABlkAmount, m_map_size, m_map_buf_p (the four
//                        tables, m_map_size bytes each), m_page_buf_p (the four patched pages),
//                        then the refusal and the sockets laid out
//   pieces of Initialize, for the scheme's own Initialize to call in its format's order (the
//   scheme sets the reserve, m_map_size and any head bytes of the tables itself):
//     TakeTables           the buffers (once per object); a table the page cannot hold where
//                          the format puts it refuses the device (552), no memory refuses the
//                          scheme (553 "Allocation of FS map Failed." for a table, "Allocation
//                          of FS map page 0 Failed." for a page) and keeps none
//     RequireMapBlocksGood the required-good area is the map blocks; the listed counts cleared
//     LogReserve           "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", "m_usUBAStartNo=%d" (0)
//     CheckAreas           the format's series of area checks, each raising 553 in order; false,
//                          the scheme refused, when one failed: Initialize stops there
//     CheckUserDataSize    "Max user data size = %d bytes" over the blocks outside the reserve,
//                          then the framework's image-size check
//   BlockNumTranslate    the family's translation (FsMapTranslate): the image steps over the
//                        reserve, a listed block goes to its replacement
//   NumBlocksProgGet     min(m_image_blocks, m_dev_blocks - m_usRBABlkAmount); none once refused
//   NumBlocksReadGet     NumBlocksProgGet through the virtual table
//   PageDataGet          the framework's page; page 0 of each map block served per socket as
//                        the image page copied whole, the table laid over it from the format's
//                        byte on
//   BadBlocksReadNotify  the framework's checks, then BMPBufferGenerate (no count check against
//                        the reserve, no change of the host's selection); once refused, every
//                        active socket fails
//   BMPBufferGenerate    per socket: more listed blocks than m_max_bad_blocks fails it
//                        ("Reserved block array too small, ...", DUT number) without a table; a
//                        listed map block fails it with data 0 (the format's text), the table
//                        still built; the replacements: a listed block that finds no good block
//                        left in the reserve (a bad block inside the reserve takes its turn as
//                        well) fails the socket with the reserve text, rather than being sent
//                        past the reserve onto a block of the image; the entries, FF after them
//
// A socket is laid out only when this scan gave it its table (see FsMapScheme.h).
//
// The class adds no destructor line of its own: the scheme's destructor prints its line, then
// the buffers go back to the host (MemFree) and the framework's destructor runs.
#pragma once
#include <cstdint>
#include <cstdio>

#include "BadBlockMgr.h"
#include "ByteWriter.h"
#include "FsMapScheme.h"
#include "GoodBlockWalk.h"
#include "PageBuffers.h"
#include "PageServe.h"
#include "SchemeErrors.h"
#include "SchemeRefusal.h"
#include "SocketFailures.h"
#include "Types.h"
#include "UbaRbaLayout.h"

namespace bbm {

struct FsMapListFormat {
    const char* file;    // file name of the scheme's errors
    u16 memory_line;     // 553 "Allocation of FS map Failed." / "... page 0 Failed."
    u16 layout_line;     // 552: the table does not fit the page
    u16 check_line;      // 553 of the settings and the area checks
    u16 serve_line;      // 40 of the patched pages
    u32 map_blocks;      // blocks 0 .. map_blocks - 1: required good, page 0 of each carries
                         // the table
    u32 page_offset;     // byte of the page where table byte 0 lies
    u32 copied_from;     // first table byte laid over the page (the page keeps the image's
                         // bytes before it)
    u32 entries_at;      // table byte of entry 0 (the bytes before it are the table's head)
    bool into_spare;     // the table may run on into the spare area (else: main area only)
    bool swap_option;    // on a 16-bit bus with FlashProgAPI::OptionGet(8) answering 0, the
                         // entries' numbers high byte first (else always low byte first)
    const char* map_bad_text;  // event-log line of a listed map block: the DUT number
    const UbaRbaChecks* checks;  // the area checks of Initialize, in order
};

// "Allocation of FS map page 0 Failed."
extern const char* const kTextFsMapPageAllocation;
// Page 0 of blocks 0 .. map_blocks - 1 (1 or 2), each the image page patched in buffer s of
// set 0.
PageServeTable FsMapListPages(u32 map_blocks);

template <const auto& F>
class FsMapListScheme : public BadBlockMgr, private PagePatch {
public:
    using BadBlockMgr::BadBlockMgr;

    void BlockNumTranslate(u32 logical, u32* phys) override {
        FsMapTranslate(*this, logical, m_usRBAStartNo, m_usRBABlkAmount,
                       m_refusal.Refused() ? 0xF : m_no_block, phys);
    }
    u32 NumBlocksProgGet() override {
        if (m_refusal.Refused() || m_usRBABlkAmount > m_dev_blocks) return 0;
        const u32 user = m_dev_blocks - m_usRBABlkAmount;
        return m_image_blocks < user ? m_image_blocks : user;
    }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override {
        const int r = BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
        if (r != 0 || block >= F.map_blocks || page != 0) return r;
        const PageServeSources src = {{&m_page_buf_p}, nullptr, m_map_built, this};
        return ServePage(*this, FsMapListPages(F.map_blocks), block, block, page, src, mode, bufs,
                         info, {F.file, F.serve_line});
    }
    bool BadBlocksReadNotify() override {
        if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
        // A socket whose failure by these checks the host refused is left out.
        const bool refused = BadBlockMgr::BadBlocksReadNotify();
        const bool mine = BMPBufferGenerate(m_bad_blk_refused);
        return refused || mine;
    }

    // Every socket's replacements and table; the sockets of `leave_out` (bit s) get no block.
    // True when the host refused a socket failure.
    bool BMPBufferGenerate(u8 leave_out = 0) {
        SocketFailures fail(m_flashapi_p);
        const FsMapEntryOrder order =
            F.swap_option && m_dev_word_size == 2 && m_flashapi_p->OptionGet(8) == 0
                ? FSMAP_PAIR_BY_WIDTH
                : FSMAP_PAIR_LE;
        for (int s = 0; s < BB_SOCKETS; ++s) {
            const u8 bit = static_cast<u8>(1u << s);
            m_map_built = static_cast<u8>(m_map_built & ~bit);
            m_no_block = static_cast<u8>(m_no_block | bit);
            const FsMapSocketRules rules = {F.map_blocks, F.map_bad_text, true};
            if ((leave_out & bit) ||
                !FsMapPlaceSocket(*this, s, m_usRBAStartNo, m_usRBABlkAmount, rules, fail))
                continue;
            // The entries follow the table's head.
            u8* table = m_map_buf_p.Buffer(static_cast<u32>(s));
            ByteWriter w(table && m_map_size > F.entries_at ? table + F.entries_at : nullptr,
                         m_map_size - F.entries_at);
            if (!RenderFsMapTable(w, *this, s, BB_NO_BLOCK, order)) {
                FsMapFailReserve(*this, s, fail);
                continue;
            }
            m_map_built = static_cast<u8>(m_map_built | bit);
            m_no_block = static_cast<u8>(m_no_block & ~bit);
        }
        return fail.AnyRefused();
    }

    // ---- Members
    u32 m_usRBAStartNo = 0;    // first block of the reserve
    u32 m_usRBABlkAmount = 0;  // blocks of the reserve
    u32 m_map_size = 0;        // bytes of one table
    PageBuffers m_map_buf_p;   // per socket, the table being built (host memory)
    PageBuffers m_page_buf_p;  // per socket, one whole page: the patched pages
    SchemeRefusal m_refusal;
    u8 m_map_built = 0;   // sockets whose table this scan built
    u8 m_no_block = 0xF;  // sockets not laid out: no block for any logical block

protected:
    bool TakeTables() {
        const u32 room = F.into_spare ? m_page_sz_bytes : m_mainarea_sz_bytes;
        if (F.page_offset > room || m_map_size > room - F.page_offset ||
            m_map_size < F.entries_at) {
            char why[96];
            std::snprintf(why, sizeof why, "FS map table of %u bytes does not fit page 0",
                          static_cast<unsigned>(m_map_size));
            m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {F.file, F.layout_line},
                                  why);
            return false;
        }
        const char* failed = nullptr;
        if (!m_map_buf_p.Ready() && !m_map_buf_p.Allocate(m_flashapi_p, m_map_size))
            failed = kTextFsMapAllocation;
        else if (!m_page_buf_p.Ready() && !m_page_buf_p.Allocate(m_flashapi_p, m_page_sz_bytes))
            failed = kTextFsMapPageAllocation;
        if (!failed) return true;
        m_map_buf_p.Release();
        m_page_buf_p.Release();
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {F.file, F.memory_line}, failed);
        return false;
    }
    void RequireMapBlocksGood() {
        m_needed_good_blk_start = 0;
        m_needed_good_blk_size = F.map_blocks;
        for (int s = 0; s < BB_SOCKETS; ++s) m_bad_blk_listed[s] = 0;
    }
    void LogReserve() { LogFsMapReserve(m_flashapi_p, m_usRBAStartNo, m_usRBABlkAmount); }
    bool CheckAreas() {
        const UbaRbaValues v = {
            m_dev_blocks, m_image_blocks, m_usRBAStartNo, m_usRBABlkAmount, 0, 0};
        return RunCheckSeries(*this, *F.checks, v, m_refusal, {F.file, F.check_line});
    }
    u32 CheckUserDataSize() {
        const std::uint64_t size = static_cast<std::uint64_t>(m_page_size + m_spare_size) *
                                   m_dev_word_size * (m_dev_blocks - m_usRBABlkAmount) *
                                   m_pages_per_block;
        const u32 most = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(size);
        EventLogf(m_flashapi_p, "Max user data size = %d bytes", static_cast<int>(most));
        return UserDataSizeCheck(most);
    }

private:
    void Patch(u32 logical, u32 page, int s, ByteWriter& w) override {
        const u8* table = m_map_buf_p.Buffer(static_cast<u32>(s));
        if (table && m_map_size > F.copied_from)
            w.Copy(F.page_offset + F.copied_from, table + F.copied_from,
                   m_map_size - F.copied_from);
    }
};

}  // namespace bbm
