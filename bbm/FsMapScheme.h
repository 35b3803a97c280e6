// The file-system map schemes: a reserve of blocks whose good blocks replace the listed bad
// blocks of the user area, and a table of replacement pairs, the FS map table, that the scheme
// lays per socket into page 0 of block 0 of the image (and, when the table is longer than that
// page holds after its offset, into page 1) for the file system on the device. The image is
// otherwise programmed unchanged.
//
// FsMapScheme<F> is the part these schemes share; F (an FsMapFormat, or a format of a scheme
// that extends one) states as data what differs between them: the file and lines of the
// errors, the reserve per 1024 device blocks, the table's offset in page 0, the byte order of
// an entry, whether the reserve leaves the host's program selection, the size line.
//
//   members              m_usRBAStartNo, m_usRBABlkAmount, m_map_size, m_map_buf_p (the four
//                        tables), m_rba_blocks (fixed at construction from the device size),
//                        m_page_buf_p (the four patched pages), then the refusal and the
//                        sockets laid out
//   pieces of Initialize, for the scheme's own Initialize to call in its format's order:
//     TakeTables           m_map_size = 4 x m_usRBABlkAmount and the buffers (once per object);
//                          a table that pages 0 and 1 of block 0 cannot hold refuses the
//                          device (552), no memory for any of them refuses the scheme (553
//                          "Allocation of FS map Failed.") and keeps none
//     RequireMapBlockGood  the required-good area is block 0 alone; the listed counts cleared
//     LogReserve           "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", "m_usUBAStartNo=%d" (0)
//     CheckAreas           the area checks of the UBA/RBA layouts with the UBA at block 0
//                          (UbaRbaLayout.h), each raising 553 in order; false, the scheme
//                          refused, when one failed: Initialize stops there
//     CheckUserDataSize    the format's size line over the blocks below the reserve (or over
//                          the user blocks a layout states, refusing an image larger than
//                          they hold), then the framework's image-size check
//   BlockNumTranslate    TranslateBlock(logical). A scheme that places its image blocks
//                        elsewhere overrides it and calls TranslateBlock with the block it
//                        puts the logical block on.
//   TranslateBlock(p)    per socket: q = p below the reserve start, p + the reserve's size from
//                        there; a listed q goes to the replacement of its first entry. No block
//                        where q (or its replacement) is not a block of the device, on a socket
//                        not laid out, or once the scheme refused.
//   NumBlocksProgGet     min(m_image_blocks, m_dev_blocks); none once refused
//   NumBlocksReadGet     NumBlocksProgGet through the virtual table
//   PageDataGet          the framework's page (with its window checks); when it delivered,
//                        page 0 of block 0 and its continuation page 1 are served per socket
//                        from the page-serving table (PageServe.h): the image page copied
//                        whole and the socket's part of the table laid over it; page 1 is
//                        0xFF but for the rest of the table, built in buffers of its own and
//                        announced with a line of the format's where it says so
//   BadBlocksReadNotify  the framework's checks; a socket with more listed blocks than the
//                        reserve fails ("too many bad block, %d bad block in socket %d \n",
//                        host socket number); the reserve leaves the program selection (no
//                        commit), where the format says so; then BMPBufferGenerate. Once
//                        refused, every active socket fails.
//   BMPBufferGenerate    per socket: more listed blocks than m_max_bad_blocks fails it ("Reserved
//                        block array too small, ...", DUT number) without a table; a listed
//                        block 0 fails it with data 0 ("Blocks for map table are bad on
//                        DUT%d"), the table still built; the replacements; the table
//
// The replacement rule: on the ascending list the e-th listed block gets the e-th good block of
// the reserve counted up from its start (GoodBlockWalk::Forward(start, e, end), the reserve's
// upward cursor): bad reserve blocks are passed over, and listed blocks of the reserve take
// their turn too (their replacements are never read). A block below the reserve that finds no
// good block left in it fails the socket with the reserve text. The table holds the pairs
// {bad block, replacement} of the listed blocks below the reserve start, in list order, 16 bits
// each (numbers cut to their low 16 bits), FF FF FF FF after the last.
//
// A socket is laid out only when this scan gave it its table: a socket whose failure by the
// framework's checks the host refused, or that got no table (failed for its count or its
// reserve), gets no block at all, so that no earlier scan's replacement (nor a replacement word
// this scan never wrote, 0 after the reports) is used. The other sockets go on as usual.
//
// Reuse: a scheme of the family states its format and writes its own Initialize from the
// pieces above. One that places image blocks past a gap overrides BlockNumTranslate and
// NumBlocksProgGet and calls TranslateBlock with the shifted block; one whose entries follow
// the bus or lead with the replacement states FSMAP_PAIR_BY_WIDTH or FSMAP_PAIR_SWAPPED_BE, and
// its table's offset; one that leaves the selection alone states deselect_reserve false. The
// schemes with a dump area build on FsMapDumpScheme.h. One
// whose reserve lies elsewhere sets m_usRBAStartNo and m_usRBABlkAmount itself before
// TakeTables; one whose table is of another layout keeps the rule (FsMapReplace) and the
// socket checks, builds its table in BuildTable and serves its own pages
// (FsMapListScheme.h: the tables of every listed block). A format can also
// have the notification select block 0 (select_map_block) and BMPBufferGenerate print a debug
// line first (generate_line).
//
// The class adds no destructor line of its own: the scheme's destructor prints its line, then
// the buffers go back to the host (MemFree) and the framework's destructor runs.
#pragma once
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "BadBlockMgr.h"
#include "BlockSelection.h"
#include "ByteWriter.h"
#include "GoodBlockWalk.h"
#include "ImageProbe.h"
#include "PageBuffers.h"
#include "PageServe.h"
#include "SchemeErrors.h"
#include "SchemeRefusal.h"
#include "SocketFailures.h"
#include "Types.h"
#include "UbaRbaLayout.h"
#include "plat.h"

namespace bbm {

// Byte order of an entry of the FS map table.
enum FsMapEntryOrder {
    FSMAP_PAIR_LE,         // bad block, replacement: each 16-bit little-endian, on every bus
    FSMAP_PAIR_BY_WIDTH,   // as FSMAP_PAIR_LE on an 8-bit bus; each big-endian on a 16-bit bus
    FSMAP_PAIR_SWAPPED_BE  // replacement, bad block: each 16-bit big-endian, on every bus
};

// What a file-system map scheme states about the part it shares.
struct FsMapFormat {
    const char* file;       // file name of the scheme's errors
    u16 memory_line;        // 553 "Allocation of FS map Failed."
    u16 layout_line;        // 552: the table does not fit pages 0 and 1 of block 0
    u16 check_line;         // 553 of the area checks
    u16 serve_line;         // 40 of the patched pages
    u32 reserve_per_1024;   // reserve blocks per whole 1024 device blocks
    u32 table_offset;       // byte of page 0 of block 0 where the table starts
    FsMapEntryOrder order;  // of each entry
    bool deselect_reserve;  // the notification takes the reserve out of the program selection
    const char* size_text;  // event-log line of the user data size: user blocks, bytes
    bool select_map_block = false;        // the notification also selects block 0 for programming
    const char* generate_line = nullptr;  // debug-port line at the start of BMPBufferGenerate
    bool page1_buffers = false;  // page 1 of block 0 is built in buffers of its own
                                 // (m_page1_buf_p) rather than in those of page 0
    const char* page1_text = nullptr;  // event-log line each time page 1 is served, with the
                                       // table bytes page 0 holds (null: none)
};

// Texts of the family, exactly as the schemes print them.
// "Allocation of FS map Failed."
extern const char* const kTextFsMapAllocation;
// "Reserved block array too small, too many bad blocks, need:%d blocks on DUT%d \n": the
// listed count, the DUT number
extern const char* const kTextFsMapReserveShort;
// "Blocks for map table are bad on DUT%d": the DUT number
extern const char* const kTextFsMapBlockBad;

// One per-socket buffer set of a family scheme and the bytes of each of its buffers (0: the
// scheme has no such set).
struct FsMapBufferSet {
    PageBuffers* set;
    u32 bytes;
};
// The scheme's buffer sets from the host, each buffer filled with 0xFF: a set already held is
// kept (a second Initialize reuses it); all or none: when the host refuses one, every set is
// given back and the scheme is refused with error 553 "Allocation of FS map Failed." at `site`.
// True when every set is held.
bool AllocateFsMapBuffers(std::initializer_list<FsMapBufferSet> sets, SchemeRefusal& refusal,
                          FlashProgAPI* api, const ErrorSite& site);

// Socket s's listed entries get their replacements in their `replacement` words by the
// family's rule from the reserve [start, start + amount) (cut at the device end): BB_NO_BLOCK
// for an entry that finds no good block left. Returns the entries outside the reserve that
// found none (0: every block the table and the translation need has its replacement).
u32 FsMapReplace(BadBlockMgr& m, int s, u32 start, u32 amount);
// Socket s's FS map table over the whole writer (w.size() / 4 entries): the pairs of the
// listed blocks below `below` in list order, in `order` (FSMAP_PAIR_BY_WIDTH by the device's
// word size), FF FF FF FF in every entry after them. False, with nothing written, without a
// buffer or with more pairs than the table holds.
bool RenderFsMapTable(ByteWriter& w, const BadBlockMgr& m, int s, u32 below, FsMapEntryOrder order);
// What the family's schemes check for a socket before its table.
struct FsMapSocketRules {
    u32 map_blocks;            // blocks 0 .. map_blocks - 1 carry the table: listed, the socket
                               // fails with data 0
    const char* map_bad_text;  // event-log line of that failure, with the DUT number
    bool all_entries;          // every listed block has an entry (else those below the reserve)
};
// Socket s after a scan, before its table is built: more listed blocks than m_max_bad_blocks
// fails it ("Reserved block array too small, ...", DUT number); a listed map block fails it
// with data 0 (one line), and goes on; the replacements (FsMapReplace) from the reserve [start,
// start + amount): a block with an entry (or, without all_entries, one outside the reserve)
// that finds no good block left fails it with the reserve text. True when the socket's table
// can be built; every failure goes through `fail`.
bool FsMapPlaceSocket(BadBlockMgr& m, int s, u32 start, u32 amount, const FsMapSocketRules& r,
                      SocketFailures& fail);
// Socket s fails with the reserve text: its listed count, its DUT number.
void FsMapFailReserve(const BadBlockMgr& m, int s, SocketFailures& fail);
// Bytes of a table of `table_bytes` that page 0 holds from `offset` on a main area of
// `main_bytes`; the rest goes to page 1.
u32 FsMapPage0Bytes(u32 table_bytes, u32 offset, u32 main_bytes);
// True when the table fits: the offset lies in the main area, and the rest fits a page of
// `page_bytes`.
bool FsMapTableFits(u32 table_bytes, u32 offset, u32 main_bytes, u32 page_bytes);
// The patched pages of block 0 as a page-serving table: page 0, and page 1 when `continues`;
// both the image page patched in buffer s, page 0 in set 0, page 1 in set `page1_set` (0 or 1).
PageServeTable FsMapTablePages(bool continues, u8 page1_set = 0);
// Lays socket s's part of the table over its copy of the image page: page 0 gets the first
// FsMapPage0Bytes of the table from `offset`; page 1 is filled with 0xFF and gets the rest
// from byte 0. A null table writes nothing of it.
void PatchFsMapPage(ByteWriter& w, u32 page, const u8* table, u32 table_bytes, u32 offset,
                    u32 main_bytes);
// The family's translation of block p on all four sockets: q = p below the reserve [start,
// start + amount), q = p + amount from its start on; a listed q goes to the replacement of its
// first entry. BB_NO_BLOCK where q (or its replacement) is not a block of the device and on
// the sockets of `no_block` (bit s).
void FsMapTranslate(const BadBlockMgr& m, u32 p, u32 start, u32 amount, u8 no_block, u32* phys);
// "m_usRBAStartNo=%d, m_usRBABlkAmount=%d", then "m_usUBAStartNo=%d" with 0.
void LogFsMapReserve(FlashProgAPI* api, u32 start, u32 amount);

template <const auto& F>
class FsMapScheme : public BadBlockMgr, private PagePatch {
public:
    using BadBlockMgr::BadBlockMgr;

    void BlockNumTranslate(u32 logical, u32* phys) override { TranslateBlock(logical, phys); }
    u32 NumBlocksProgGet() override {
        if (m_refusal.Refused()) return 0;
        return m_image_blocks < m_dev_blocks ? m_image_blocks : m_dev_blocks;
    }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override {
        const int r = BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
        if (r != 0 || block != 0) return r;
        const PageServeTable t = TablePages();
        if (!FindPageRow(t, 0, page, m_pages_per_block)) return r;
        if (page == 1 && F.page1_text)
            EventLogf(m_flashapi_p, F.page1_text,
                      static_cast<int>(
                          FsMapPage0Bytes(m_map_size, F.table_offset, m_mainarea_sz_bytes)));
        const PageServeSources src = {{&m_page_buf_p, &m_page1_buf_p}, nullptr, m_map_built, this};
        return ServePage(*this, t, 0, block, page, src, mode, bufs, info, {F.file, F.serve_line});
    }
    bool BadBlocksReadNotify() override {
        if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
        // 1. A socket whose failure by these checks the host refused is left out.
        const bool refused = BadBlockMgr::BadBlocksReadNotify();
        SocketFailures fail(m_flashapi_p);
        u8 leave_out = m_bad_blk_refused;
        // 2. More listed blocks than the reserve: failed, and no table.
        for (int s = 0; s < BB_SOCKETS; ++s) {
            const u8 bit = static_cast<u8>(1u << s);
            if ((leave_out & bit) || m_bad_blk_listed[s] <= m_usRBABlkAmount) continue;
            fail.Failf(s, kTextTooManyBadInSocket, static_cast<int>(m_bad_blk_listed[s]),
                       static_cast<int>(SktNum(s)));
            leave_out = static_cast<u8>(leave_out | bit);
        }
        // 3. Always.
        BlockSelectEdit edit(m_flashapi_p);
        if (F.select_map_block) edit.Set(BLOCK_SELECT_PROG, 0, true);
        if (F.deselect_reserve)
            edit.SetRange(BLOCK_SELECT_PROG, m_usRBAStartNo, m_usRBABlkAmount, false);
        // 4.
        const bool mine = BMPBufferGenerate(leave_out);
        return refused || fail.AnyRefused() || mine;
    }

    // Every socket's replacements and table; the sockets of `leave_out` (bit s) get no block.
    // True when the host refused a socket failure.
    bool BMPBufferGenerate(u8 leave_out = 0) {
        if (F.generate_line) plat::DebugPrintf("%s", F.generate_line);
        SocketFailures fail(m_flashapi_p);
        for (int s = 0; s < BB_SOCKETS; ++s) {
            const u8 bit = static_cast<u8>(1u << s);
            m_map_built = static_cast<u8>(m_map_built & ~bit);
            m_no_block = static_cast<u8>(m_no_block | bit);
            const FsMapSocketRules rules = {1, kTextFsMapBlockBad, false};
            if ((leave_out & bit) ||
                !FsMapPlaceSocket(*this, s, m_usRBAStartNo, m_usRBABlkAmount, rules, fail))
                continue;
            if (!BuildTable(s)) {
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
    u32 m_usRBABlkAmount = 0;  // blocks of the reserve (from m_rba_blocks)
    u32 m_map_size = 0;        // bytes of one table: 4 x m_usRBABlkAmount
    PageBuffers m_map_buf_p;   // per socket, the table being built (host memory)
    u32 m_rba_blocks = (m_dev_blocks >> 10) * F.reserve_per_1024;  // the reserve's size
    PageBuffers m_page_buf_p;  // per socket, one whole page: the patched pages of block 0
    PageBuffers m_page1_buf_p;  // per socket, page 1 of block 0 where the format builds it apart
    SchemeRefusal m_refusal;
    u8 m_map_built = 0;   // sockets whose table this scan built
    u8 m_no_block = 0xF;  // sockets not laid out: no block for any logical block

protected:
    // Socket s's table from its replacements: the FS map table of pairs. A scheme whose table
    // is of another layout builds its own here. False when the table cannot hold the socket's
    // entries (the socket then fails with the reserve text and gets no block).
    virtual bool BuildTable(int s) {
        if (m_map_size == 0) return true;
        ByteWriter w = m_map_buf_p.Writer(static_cast<u32>(s));
        return RenderFsMapTable(w, *this, s, m_usRBAStartNo, F.order);
    }
    bool TakeTables() {
        m_map_size = 4 * m_usRBABlkAmount;
        char why[96];
        if (!FsMapTableFits(m_map_size, F.table_offset, m_mainarea_sz_bytes, m_page_sz_bytes) ||
            !PageServeFits(TablePages(), *this, why, sizeof why)) {
            std::snprintf(why, sizeof why,
                          "FS map table of %u entries does not fit pages 0 and 1 of block 0",
                          static_cast<unsigned>(m_usRBABlkAmount));
            m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {F.file, F.layout_line},
                                  why);
            return false;
        }
        return AllocateFsMapBuffers({{&m_map_buf_p, m_map_size},
                                     {&m_page_buf_p, m_page_sz_bytes},
                                     {&m_page1_buf_p, F.page1_buffers ? m_page_sz_bytes : 0}},
                                    m_refusal, m_flashapi_p, {F.file, F.memory_line});
    }
    void RequireMapBlockGood() {
        m_needed_good_blk_start = 0;
        m_needed_good_blk_size = 1;
        for (int s = 0; s < BB_SOCKETS; ++s) m_bad_blk_listed[s] = 0;
    }
    void LogReserve() { LogFsMapReserve(m_flashapi_p, m_usRBAStartNo, m_usRBABlkAmount); }
    bool CheckAreas() {
        const UbaRbaValues v = {
            m_dev_blocks, m_image_blocks, m_usRBAStartNo, m_usRBABlkAmount, 0, 0};
        return RunCheckSeries(*this, kRbaChecks, v, m_refusal, {F.file, F.check_line});
    }
    u32 CheckUserDataSize() { return CheckUserDataSize(m_dev_blocks - m_usRBABlkAmount, false); }
    // The same over `user` blocks; with `refuse_larger`, an image larger than they hold refuses
    // the scheme before the framework raises its error 41 for it.
    u32 CheckUserDataSize(u32 user, bool refuse_larger) {
        const std::uint64_t size = static_cast<std::uint64_t>(m_page_size + m_spare_size) *
                                   m_dev_word_size * user * m_pages_per_block;
        const u32 most = size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(size);
        EventLogf(m_flashapi_p, F.size_text, static_cast<int>(user), static_cast<int>(most));
        if (refuse_larger && HostImageSize(m_flashapi_p) > most)
            m_refusal.Refuse("User data image size exceeds maximum available size");
        return UserDataSizeCheck(most);
    }
    void TranslateBlock(u32 p, u32* phys) {
        FsMapTranslate(*this, p, m_usRBAStartNo, m_usRBABlkAmount,
                       m_refusal.Refused() ? 0xF : m_no_block, phys);
    }
    PageServeTable TablePages() const {
        return FsMapTablePages(
            FsMapPage0Bytes(m_map_size, F.table_offset, m_mainarea_sz_bytes) < m_map_size,
            F.page1_buffers ? 1 : 0);
    }

private:
    void Patch(u32 logical, u32 page, int s, ByteWriter& w) override {
        PatchFsMapPage(w, page, m_map_buf_p.Buffer(static_cast<u32>(s)), m_map_size, F.table_offset,
                       m_mainarea_sz_bytes);
    }
};

}  // namespace bbm
