// The common part of the GBBM2-family control-block schemes (GBBM2, its word-order and PIA
// variants, GBBM2_1, GBBM 2.2): the device holds, from block 0 upward, a locked area, an
// unlocked area from "Unlocked area: Start block", and a reserved block area (RBA) that ends at
// the device's last block. The image goes to the user block area (UBA) block for block from
// "UBA area: Start block", stepping over the RBA; U user blocks come from the image. Every
// listed bad block below the RBA gets a replacement inside the RBA: those of the locked area
// (and below the UBA) from the top of the RBA downward, those of the unlocked area from the
// bottom upward; a bad block of the RBA is its own replacement. The n control blocks of a
// socket (logical blocks U .. U + n - 1) lie on good RBA blocks: the first ones up from the RBA
// start, the last ones down from the device end (the format's placement). Their pages (PCB
// headers, replacement tables, the scheme's own pages) are built per socket after every
// power-up scan and served through the page-serving table the format states per geometry.
//
// What the core does, in the operations of the framework's table:
//   Initialize            "Unlocked area: Start block" (preset 13) first; the bad-block limit
//                         RBA size - n (less the blocks passed over) before
//                         BadBlockMgr::Initialize; the page buffers; the RBA and UBA settings,
//                         the unlocked area's start (its setting, or the sum of the format's
//                         settings) and any further ones the format requires, with their
//                         event-log lines; the seven layout checks (each raises its own
//                         text), U; then the job selection of the control blocks. A missing or
//                         bad setting, a failed check, a geometry the format's pages do not fit,
//                         or no memory refuses the scheme (SchemeRefusal): it counts no block and
//                         fails every active socket after each power-up.
//   BlockNumTranslate     user blocks through the layout (UBA offset, step over the RBA, the
//                         first listed entry's replacement), control block k on socket s
//   NumBlocksProgGet      U + n; NumBlocksReadGet U, or U + n when the control blocks are read
//                         back
//   PageDataGet           image pages, then the control blocks' pages from the serving table
//   BadBlocksReadNotify   the framework's checks, then PCBBufferGenerate
//   PCBBufferGenerate     CalculateReplacementBlks, then per socket the page set (a socket with
//                         more listed bad blocks than the tables hold fails), then the errors of
//                         the scan
//   CalculateReplacementBlks  the control blocks and every listed block's replacement; a socket
//                         whose RBA runs out fails
//
// A scheme is a class of its own: it derives from GbbmScheme<its format>, writes its destructor
// line, and overrides or appends only what differs (its own virtual operations go after the two
// appended here). Pieces of Initialize (InitializeLayout, SelectControlBlocks) and of the page
// generation (GenerateControlPages) are there for schemes that reorder or extend them; a scheme
// that writes pages of its own sets m_page_writer, one that patches served pages m_page_patch.
#pragma once
#include "BadBlockMgr.h"
#include "ControlPages.h"
#include "PageBuffers.h"
#include "PageServe.h"
#include "ReserveArea.h"
#include "SchemeErrors.h"
#include "SchemeRefusal.h"
#include "Types.h"
#include "UbaRbaLayout.h"

namespace bbm {

// What a scheme states about its layout and its pages.
struct GbbmFormat {
    const char* file;            // the scheme's file name, for its errors
    u32 control_blocks;          // n: the generated logical blocks U .. U + n - 1
    SpecialPlacement placement;  // where they lie: {0, 0, low, 0, high}, low + high = n
    bool read_back;              // NumBlocksReadGet counts the control blocks too
    // How the logical blocks NumBlocksReadGet .. NumBlocksProgGet - 1 join the job.
    GeneratedSelection selection;
    // Settings read after "UBA area: Start block" whose values are not used, required
    // (null-terminated list; null: none).
    const char* const* unused_settings;
    // A socket with more listed bad blocks than this fails ("Map table is too small for %d
    // blocks on DUT%d \n") and its pages are not built.
    u32 max_listed;
    ControlSetFormat pages;
    // The control blocks' pages per geometry (block k of the table = control block k); null:
    // error 552 "Under development." for every page asked.
    const PageServeTable* serve[CONTROL_GEOMETRIES];
    // The debug line "block_num = 511, blk_num = %d\n" (the control block's index) when a page
    // of control block logical 511 is asked.
    bool trace_block_511 = false;
    // The job selection covers every control block, U .. U + n - 1, also when they are read
    // back (otherwise only those from NumBlocksReadGet on).
    bool select_read_back = false;
    // The page set in slices of the host work buffer instead of the heap (the blank and
    // composition pages stay on the heap).
    bool pages_in_work_buffer = false;
    // Per geometry, the entries of one replacement table that the served pages carry (0: as
    // many as the table's sectors hold): a socket with a table longer than that fails ("Map
    // table is too small for %d blocks on DUT%d \n") before its pages are built.
    u32 table_entries[CONTROL_GEOMETRIES] = {};
    // Where the unlocked area starts: null, at "Unlocked area: Start block"; otherwise at the sum
    // of the settings named here (null-terminated), read as required after "UBA area: Start
    // block" (a sum that wraps refuses the scheme).
    const char* const* unlocked_sum = nullptr;
    // "Unlocked area: Start block" is read first into m_unlocked_start (a missing one refuses
    // the scheme), also where the unlocked area starts at the sum.
    bool read_unlocked_setting = true;
    // Page buffers shared by the sockets, built by the scheme (set 1 of the serving tables).
    u8 shared_pages = 0;
    // The pages do not depend on the page size or the bus width: serve[0] serves every
    // geometry, each kind's spare[0] is written on every page, and no geometry raises an error.
    bool any_geometry = false;
};

// Settings a scheme reads besides the core's, after "m_UnlockedAreaStartBlk=%d" and before the
// layout checks.
class GbbmSettings {
public:
    virtual void ReadSettings(BadBlockMgr& m, SchemeRefusal& refusal, const ErrorSite& site) = 0;

protected:
    ~GbbmSettings() = default;
};

// "Map table is too small for %d blocks on DUT%d \n": listed count, DUT number
extern const char* const kTextMapTableTooSmall;
// "RBA table overflow"
extern const char* const kTextRbaTableOverflow;

// The members and the mechanisms; GbbmScheme puts them into the framework's table.
class GbbmCore : public UbaRbaLayout {
public:
    explicit GbbmCore(u8 bus_width) : m_bus_width(bus_width) {}

    // ---- Members (after the layout's m_usRBAStartNo, m_usRBABlkAmount, m_usUBAStartNo,
    // m_usUBABlkAmount)
    u8 m_bus_width;                   // bus width in bits, the constructor's width argument
    u32 m_UnlockedAreaStartBlk = 0;   // first block of the unlocked area
    SpecialBlocks m_pcb_blk;          // control block k of socket s (k = logical block - U)
    u32 m_page_buf_size = 0;          // (m_page_size + m_spare_size) x m_dev_word_size
    PageBuffers m_pcb_buf_p;          // page kind k of socket s: buffer 4k + s (heap)
    PageBuffers m_blank_page_p;       // one page of 0xFF, shared by the sockets (heap)
    PageBuffers m_page_buf_p;         // socket s's composed pages: buffer s (heap), where a
                                      // serving table composes or copies pages
    PageBuffers m_shared_buf_p;       // the format's shared pages (heap)
    const char* m_unlocked_start_str = "Unlocked area: Start block";
    u32 m_unlocked_start = 13;        // the setting's value; 13 when it is missing
    SchemeRefusal m_refusal;
    u8 m_pages_built = 0;             // sockets whose pages are built from the last scan
    u8 m_no_block = 0xF;              // sockets that get no block (none laid out)
    u8 m_overflow = 0;                // sockets whose RBA ran out at the last scan
    ControlPageWriter* m_page_writer = nullptr;  // the scheme's own page kinds
    PagePatch* m_page_patch = nullptr;           // the scheme's change to served pages
    GbbmSettings* m_more_settings = nullptr;     // the scheme's own settings

    // The geometry of the control pages.
    ControlGeometry Geometry(const BadBlockMgr& m) const;
    // The geometry whose tables and spare bytes serve the format's pages (the first one for a
    // format on any geometry).
    ControlGeometry FormatGeometry(const BadBlockMgr& m, const GbbmFormat& f) const;
    // What the serving table serves from.
    PageServeSources Sources() const;

protected:
    // Initialize up to and with U (above); the selection is SelectControlBlocks.
    void InitializeLayout(BadBlockMgr& m, const GbbmFormat& f);
    // The control blocks into the job: the format's selection of the logical blocks from
    // NumBlocksReadGet (U with select_read_back) up to NumBlocksProgGet - 1 (none once
    // refused).
    void SelectControlBlocks(BadBlockMgr& m, const GbbmFormat& f);
    u32 ProgCount(const GbbmFormat& f) const;
    u32 ReadCount(const GbbmFormat& f) const;
    // The translation: error 553 "effective block number exceeds device size" for each socket
    // when a user block would lie at or past the device end (which then gets no block).
    void TranslateBlock(BadBlockMgr& m, const GbbmFormat& f, u32 logical, u32* phys);
    // A page of control block logical - U.
    int ServeControlPage(BadBlockMgr& m, const GbbmFormat& f, u32 logical, u32 page,
                         DATA_MODE_E& mode, u8** bufs, ImagePageInfo& info);
    // CalculateReplacementBlks: per socket the control blocks and the replacements; a socket
    // whose RBA runs out fails ("Reserved block array too small, need:%d blocks on DUT%d \n",
    // the listed count and the DUT number), gets no pages, and the error 552 follows once at
    // the end of the generation. A socket whose failure by the framework's checks the host
    // refused gets no block. True when the host refused a failure.
    bool PlaceControlBlocks(BadBlockMgr& m, const GbbmFormat& f);
    // PCBBufferGenerate after the placement: the page set of every placed socket (or its
    // failure for too many listed bad blocks), then "RBA table overflow" and the geometry's
    // error 552, each once. True when the host refused a failure.
    bool GenerateControlPages(BadBlockMgr& m, const GbbmFormat& f);
    // Per socket the debug line " m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n" with
    // its control blocks `upcb` and `lpcb` (the GBBM 2.2 layouts, after each placement).
    void TraceControlBlocks(u32 upcb, u32 lpcb) const;
    // No socket has blocks or pages until the next placement: for a generation that the host
    // may end (a throw out of ErrorRaise) before it places anything, so that nothing of an
    // earlier scan is served against the lists of this one.
    void ForgetPlacement() {
        m_no_block = 0xF;
        m_pages_built = 0;
    }

private:
    bool TakeBuffers(BadBlockMgr& m, const GbbmFormat& f);
    // The longest of socket s's replacement tables.
    u32 LongestTable(const BadBlockMgr& m, const GbbmFormat& f, int s) const;
};

template <const GbbmFormat& F>
class GbbmScheme : public BadBlockMgr, public GbbmCore {
public:
    // The 14 arguments of BadBlockMgr, passed up unchanged; the width kept in m_bus_width.
    GbbmScheme(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
               u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
               u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
               u32 max_avail_bytes, u32 bb_mark_offset)
        : BadBlockMgr(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size,
                      spare_size, flashapi_p, data_width, die_avail_start, die_image_start,
                      die_avail_end, die_image_end, max_avail_bytes, bb_mark_offset),
          GbbmCore(data_width) {}

    void Initialize() override {
        InitializeLayout(*this, F);
        SelectControlBlocks(*this, F);
    }
    void BlockNumTranslate(u32 logical, u32* phys) override {
        TranslateBlock(*this, F, logical, phys);
    }
    u32 NumBlocksProgGet() override { return ProgCount(F); }
    u32 NumBlocksReadGet() override { return ReadCount(F); }
    // The page and its spare area, but the main area alone for a user block when the spare
    // area is not programmed.
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override {
        if (m_spare_area_type == 0 && block < m_usUBABlkAmount) return m_page_size;
        return m_page_size + m_spare_size;
    }
    u32 NumWordsReadPerPageGet(u32 block, u32 page) override {
        return m_page_size + (m_spare_area_type == 1 ? m_spare_size : 0);
    }
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override {
        if (m_refusal.Refused() || block < m_usUBABlkAmount)
            return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
        return ServeControlPage(*this, F, block, page, mode, bufs, info);
    }
    // The framework's checks, then the pages. A socket whose failure by those checks the host
    // refused gets no block; the other sockets are laid out from this scan all the same, so
    // that none keeps an earlier scan's replacements. Once refused, every active socket fails.
    bool BadBlocksReadNotify() override {
        if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
        const bool refused = BadBlockMgr::BadBlocksReadNotify();
        const bool mine = PCBBufferGenerate();
        return refused || mine;
    }
    void NewImageDataNotify() override {}
    // The buffers go back to the heap with the members.
    ~GbbmScheme() override = default;

    // ---- Appended
    // The replacements and control blocks, then every socket's pages; true when the host
    // refused a socket failure. The sockets that were placed are built even then, so that a
    // refused failure of one socket costs the others nothing.
    virtual bool PCBBufferGenerate() {
        const bool refused = CalculateReplacementBlks();
        const bool mine = GenerateControlPages(*this, F);
        return refused || mine;
    }
    virtual bool CalculateReplacementBlks() { return PlaceControlBlocks(*this, F); }
};

}  // namespace bbm
