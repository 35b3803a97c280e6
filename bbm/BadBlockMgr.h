// The bad-block scheme contract: BadBlockMgr is the base class of every bad-block
// management scheme and the only face the generic NAND algorithm sees of the scheme the
// host selects. It also holds the scheme registry, the construction of a scheme by its
// unique ID and the framework services that schemes build on.
//
// Sockets are addressed by socket index s = 0..3, bit s of every socket mask; messages name
// socket index s by the host's socket number SocketNumChange(s + 1) = 4 - s.
#pragma once
#include <cstddef>

#include "BBRegistry.h"
#include "FlashProgAPI.h"
#include "ImagePageInfo.h"
#include "Types.h"

// One entry of a socket's bad-block list.
struct BAD_BLK_ENTRY {
    u32 block;        // physical block number of a reported bad block
    u32 replacement;  // scheme-defined word; the framework zeroes it and never writes it
};

// How PageDataGet delivers a page.
enum DATA_MODE_E {
    DATA_MODE_GANG = 0,  // one buffer for all sockets: only bufs[0] is read
    DATA_MODE_SET = 1    // one buffer per socket index; null = that socket skips the page
};

// Bad-block mark style of the power-up scan (BB_QueryStyle).
enum BBMARK_STYLE_E {
    BBMARK_DEFAULT = 0,    // the algorithm's own factory-mark scan
    BBMARK_PAGECHECK = 1,  // the scheme names the pages to read per block and judges them
    BBMARK_TABLE = 2       // the scheme names table pages and fills the bad-block table
};

// Codes of a special mark record (GetSpecialBBmark): one unsigned 16-bit code per unit of
// the spare area as the scan reads it (a byte on an 8-bit device, a 16-bit word on a 16-bit
// device). A tested unit marks the block when it differs from the erased value; the first
// tested unit starts the result, AND units can only clear it, OR units only set it.
enum BBMARK_CODE_E {
    BBMARK_CODE_SKIP = 0,      // read and ignored
    BBMARK_CODE_AND = 1,       // whole unit, AND
    BBMARK_CODE_OR = 2,        // whole unit, OR
    BBMARK_CODE_LOW_AND = 3,   // low byte only (high byte masked out), AND
    BBMARK_CODE_LOW_OR = 4,    // low byte only, OR
    BBMARK_CODE_HIGH_AND = 5,  // high byte only (low byte masked out), AND
    BBMARK_CODE_HIGH_OR = 6,   // high byte only, OR
    BBMARK_CODE_END = 15       // end of the record
};

// Tag of the pool form of operator new.
enum ALIGNED_BUF_E { ALIGNED_BUF = 1 };

// Number of sockets of the programmer.
enum { BB_SOCKETS = 4 };

// Physical block handed out by a translation that has no block for a socket (the target
// lies at or beyond the device end). It is above every device block: callers skip the
// block on that socket.
static const u32 BB_NO_BLOCK = 0xFFFFFFFFu;

class BadBlockMgr {
public:
    BadBlockMgr(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                u32 die_avail_start, u32 die_image_start, u32 die_avail_end,
                u32 die_image_end, u32 max_avail_bytes, u32 bb_mark_offset);

    // ---- Virtual operations, in slot order ----

    // 1: reads the framework settings, allocates the four bad-block lists (sized by
    // m_max_bad_blocks, which a scheme with a limit of its own sets before calling this),
    // sets m_initialized.
    virtual void Initialize();
    // 2: phys[0..3] = physical block per socket index for a logical block below
    // NumBlocksProgGet() or NumBlocksReadGet(). A socket with no block gets BB_NO_BLOCK.
    virtual void BlockNumTranslate(u32 logical, u32* phys) = 0;
    // 3: logical blocks that Program, BlankCheck and the erase through the scheme walk.
    virtual u32 NumBlocksProgGet() = 0;
    // 4: logical blocks that Read and Verify walk.
    virtual u32 NumBlocksReadGet() = 0;
    // 5: words to program and verify on a page of a logical block.
    virtual u32 NumWordsProgPerPageGet(u32 block, u32 page);
    // 6: words to read per page in Read.
    virtual u32 NumWordsReadPerPageGet(u32 block, u32 page);
    // 7: the page's data. The default answers DATA_MODE_GANG and the page's address in the
    // host window for all four sockets; a page outside the image or the window raises
    // error 40 and answers null pointers. Returns 0 when the page was delivered, non-zero
    // after a failed check.
    virtual int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                            ImagePageInfo& info);
    // 8: where Read stores the page: the socket-0 address of the framework's own
    // PageDataGet (never a scheme's override); null = store nothing.
    virtual void PageDataGetRead(u32 block, u32 page, u8*& dst, ImagePageInfo& info);
    // 9: appends the block to the lists of the sockets in the mask; returns 0.
    virtual int ReportBadBlock(u16 socketMask, u32 block);
    // 10: the algorithm's table (one byte per physical block, bit s = bad on socket s).
    virtual int ReportBackBadBlock(u8* table);
    // 11: clears the lists and counts before a new scan is reported.
    virtual void NewDevicesNotify();
    // 12: fails sockets with too many bad blocks, block 0 bad or a bad block in the
    // required-good area; true when the host refused a socket failure (those sockets are in
    // m_bad_blk_refused).
    virtual bool BadBlocksReadNotify();
    // 13: at the end of Initialize and of every Read.
    virtual void NewImageDataNotify();
    // 14: non-zero replaces the algorithm's factory-mark position.
    virtual u32 GetBadBlockMarkOffset() { return m_bb_mark_offset; }
    // 15: event-log listing of every socket's bad blocks.
    virtual void PostBadBlockInfo();
    // 16: 2 = no blocks to mark; otherwise counts[s], lists[s] (scheme-allocated arrays of
    // blocks), pageBuf (one page) and *pageCount are filled (0 = also write the pages).
    virtual int GetBlocksToMarkBad(int* counts, u32** lists, u8* pageBuf, int* pageCount);
    // 17: releases what GetBlocksToMarkBad handed out.
    virtual void CleanUpGetBlocksToMarkBad(int* counts, u32** lists);
    // 18: true = fill the bad blocks with 0x00 at the first Program.
    virtual bool FillBadBlocksWithZeros();
    // 19: true = erase each bad block before filling it.
    virtual bool EraseBadBlockBeforeFillWithZeros();
    // 20, 21: a special mark record replaces the factory-mark test.
    virtual bool HasSpecialBBmark() { return false; }
    virtual u16* GetSpecialBBmark() { return nullptr; }
    // 22, 23: blocks to pre-program; GetPreProgBlock answers the logical block (-1 none)
    // and phys[0..3].
    virtual int GetNumBlocksPreProg() { return 0; }
    virtual s32 GetPreProgBlock(u32 index, u32* phys) { return -1; }
    // 24: the skip rule from a start block (service for schemes; checks active sockets).
    virtual void BlockNumTranslate_Skip(u32 logical, u32* phys, u32 start);
    // 25: copy (width 8) or byte swap of 16- or 32-bit units; 0 = the defaults.
    virtual void BBMgr_SwapEndian(u8* src, u32 len, u8* dst, u8 width);
    // 26: true = BlankCheck asks PageDataGet which sockets take part in each block.
    virtual bool BBMDisturbBlankCheck() { return false; }
    // 27: copy of read words (width 16) or of their low bytes (width 8).
    virtual void BBTable_Flexmemcpy(u8* dst, u8* src, u32 n, u8 width);
    // 28: mark style (BBMARK_STYLE_E), asked only when "bad block detection" is non-zero.
    virtual int BB_QueryStyle() { return BBMARK_DEFAULT; }
    // 29: start of every power-up scan.
    virtual int BB_InitialHandleBBMark() { return 1; }
    // 30-32: page-check style.
    virtual int BB_MarkQueryPage(int i, int block, int& page, u16* data, u16* mask) {
        return 0;
    }
    virtual int BB_MarkAnalyzePageResult(int i, int block, u16* data) { return 0xFF00; }
    virtual int BB_MarkGetNumPages(int block) { return 0; }
    // 33-35: table style; the block of BB_TableQueryPage is read as a physical block.
    virtual bool BB_TableQueryPage(int i, int& block, int& page) { return false; }
    virtual bool BB_TableAnalyzeResult(int i, u16** bufs) { return false; }
    virtual int BB_TableGetNumPages() { return 0; }
    // 36: true = the scheme has filled the algorithm's bad-block table.
    virtual bool BB_GetBadBlockInfo(u8* table) { return false; }
    // 37
    virtual int GetPIValue(u32* value, u32 index);
    // 38: prints "BadBlockMgr: dtor" and releases the lists.
    virtual ~BadBlockMgr();
    // After the slots: the image block whose data logical block `logical` carries, for the
    // algorithm's checks of image data a job leaves out. The logical block itself unless the
    // layout takes its pages from another image block.
    virtual u32 ImageBlockCarried(u32 logical) { return logical; }
    // After the slots: true when [dst, dst + bytes) lies wholly in a page buffer of the scheme's
    // own that PageDataGetRead named as the destination of a page whose place lies past the
    // host's window (the scheme moves it into a later window itself). Read stores nothing
    // else outside the window.
    virtual bool ReadBufferOwned(const u8* dst, u32 bytes) const { return false; }

    // ---- Registry and construction ----

    // Pool placement: the object's memory comes from the aligned buffer pool.
    static void* operator new(std::size_t size, ALIGNED_BUF_E) noexcept;
    // Returns the block when a constructor ends by an exception.
    static void operator delete(void* p, ALIGNED_BUF_E) noexcept;
    // A delete-expression returns the pool block too (as DeleteObj does).
    static void operator delete(void* p) noexcept;
    // Runs the destructor chain, then returns the object's pool block.
    void DeleteObj();

    // Appends a query function to the registry; the new count, or -1 when it is full.
    static int AddBBScheme(BB_QUERY_FN query);
    // The scheme whose unique ID the host setting (paramName, default "Bad block handling
    // type") holds; null after a raised error.
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params, const char* paramName);
    // Prints the registry on the debug port; returns iNumBBQEntries.
    static int GetAllBBSchemes();
    static bool GetBBSchemeCallBack(int id, BB_QUERY_FN* out);
    static bool BBSchemeGetName(BB_QUERY_FN query, const char** name);
    static bool BBSchemeContruct(BB_QUERY_FN query, BB_SCHEME_PARAMS* params,
                                 BadBlockMgr** out);
    // The registered rows in registration order, without printing (for the job runner):
    // false for an index beyond the registry or a row whose queries fail.
    static int BBSchemeCount();
    static bool BBSchemeRowGet(int index, BB_SCHEME_ROW* row);

    static BB_QUERY_FN BBQ_Ptrs[BB_REGISTRY_SLOTS];
    static s32 iNumBBQEntries;

    // ---- Framework services ----

    // Checks the host's image size against maxBytes (and the die limits); returns it.
    u32 UserDataSizeCheck(u32 maxBytes);
    // Writes a long text to the event log in pieces of at most 85 characters.
    void MgrLogMsg(const char* msg, int len);
    // ParamValueGet; a missing setting raises 553 "Missing parameter: %s" with the
    // caller's line and file and leaves *value. True when the setting exists.
    bool SFValueGetPrivate(const char* name, u32* value, u16 line, const char* file);
    // Host socket number of socket number n (1..4): 5 - n.
    static u32 SocketNumChange(u32 n) { return 5 - n; }

    // Socket s fails: the reason goes to the event log, then MisCompare(READ, 1 << s,
    // address, data). True when the host refused the failure.
    bool SocketFail(int s, const char* text, u32 address = 0, u16 data = 1);

    // Where page `page` of image block `block` lies in the host's window, with the checks of
    // the framework's PageDataGet but not its block counts: error 40 and null when the page is
    // not one of the image (line 974) or not wholly inside [data_p, data_last_p] (line 983).
    // The framework's PageDataGet answers through it; schemes that read shifted or rebuilt
    // image blocks take their pages from it.
    u8* ImagePagePtr(u32 block, u32 page, const ImagePageInfo& info);
    // A page asked for outside the scheme's walk (a block at or past NumBlocksProgGet, a page
    // past the block's pages): one buffer, null pointers and error 40 at the scheme's own line
    // and file. True when the request was outside.
    bool PageOutsideWalk(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs, u16 line,
                         const char* file);
    // The same without raising: null where ImagePagePtr would raise.
    u8* ImagePageInWindow(u32 block, u32 page, const ImagePageInfo& info) const;

    // Setting names.
    static const char* m_spec_func_RBA_start;
    static const char* m_spec_func_RBA_size;
    static const char* m_spec_func_UBA_start;
    static const char* m_spec_func_BB_type;
    static const char* m_spec_func_spare_area_type;
    static const char* m_spec_func_needed_good_blk_start;
    static const char* m_spec_func_needed_good_blk_size;
    static const char* ErrMsgQueryBBScheme;
    static const char* ErrMsgConBBScheme;

    // ---- Members ----
    u32 m_dev_blocks;
    u32 m_image_blocks;
    u32 m_die_avail_start;
    u32 m_die_image_start;
    u32 m_max_avail_bytes;
    u32 m_die_avail_end;
    u32 m_die_image_end;
    u32 m_pages_per_block;
    u32 m_page_size;         // main-area words per page
    u32 m_mainarea_size;
    u32 m_spare_size;        // spare-area words per page
    u32 m_full_page_size;    // main + spare words
    u32 m_mainarea_sz_bytes;
    u32 m_spare_sz_bytes;
    u32 m_pagebuf_sz_bytes;
    u32 m_page_sz_bytes;     // bytes of a whole page
    u32 m_dev_word_size;     // bytes per device word
    u32 m_data_width;        // bus width in bits
    u32 m_spare_area_type;   // 0 main data only, non-zero main + spare
    u32 m_max_bad_blocks;
    u32 m_needed_good_blk_start;
    u32 m_needed_good_blk_size;
    u8 m_initialized;
    FlashProgAPI* m_flashapi_p;
    BAD_BLK_ENTRY* m_bad_blk_list_p[BB_SOCKETS];
    u32 m_bad_blk_listed[BB_SOCKETS];
    u32 m_bad_blk_found[BB_SOCKETS];
    u32 m_bb_mark_offset;
    u32 m_post_count;
    // Entries each list was allocated with; list writes stay below it.
    u32 m_bad_blk_capacity;
    // Sockets (bit s) that the framework's checks (BadBlockMgr::BadBlocksReadNotify) failed
    // at their last run and whose failure the host refused: a scheme that builds its maps
    // after the checks places nothing of the image on them.
    u8 m_bad_blk_refused;

protected:
    // Raises an error through the host with this framework's file name.
    void Raise(u32 code, u16 line, const char* text);
    // Gives the lists back and takes four new ones of `entries` entries each from the module
    // heap, zeroed, with the listed and found counts 0 and m_bad_blk_capacity = entries. With
    // no memory for one of them: none is held, m_initialized is 0, error 553 "memory not
    // available", false. The destructor gives them back.
    bool AllocateLists(u32 entries);

private:
    void FreeLists();
    // ImagePagePtr's lookup: on a fault null, with *line the line of the error it raises.
    u8* FindImagePage(u32 block, u32 page, const ImagePageInfo& info, u16* line) const;
};

// Construction function for a scheme class T with the 14 constructor arguments: the 13
// values of the block, then the bad-block-mark offset.
template <class T, u32 MarkOffset = 0>
BadBlockMgr* BBSchemeConstruct(BB_SCHEME_PARAMS* p) {
    return new (ALIGNED_BUF)
        T(p->dev_blocks, p->image_blocks, p->pages_per_block, p->max_bad_blocks,
          p->page_size, p->spare_size, p->flashapi_p, p->data_width, p->die_avail_start,
          p->die_image_start, p->die_avail_end, p->die_image_end, p->max_avail_bytes,
          MarkOffset);
}

// The registry row of a scheme source file and its static registration: display name,
// unique ID, file name and construction function. Used once per scheme file, at namespace
// scope.
#define BB_SCHEME_REGISTRY_ROW(NAME, ID, FILE, CTR)                                     \
    namespace {                                                                        \
    const char* _BBSchemeName = NAME;                                                  \
    const char* _BBFileName = FILE;                                                    \
    const u32 _BBUniqueID = ID;                                                        \
    BB_SCHEME_CTR_FN _fpBBSchemeCtr = CTR;                                             \
    bool QueryBBScheme(BB_SUPPORT_QUERY_E q, void** out) {                             \
        switch (q) {                                                                   \
            case BB_SCHEME_NAME:                                                       \
                *out = const_cast<char*>(_BBSchemeName);                               \
                return true;                                                           \
            case BB_UNIQUE_ID:                                                         \
                *out = reinterpret_cast<void*>(static_cast<std::uintptr_t>(_BBUniqueID)); \
                return true;                                                           \
            case BB_FILE_NAME:                                                         \
                *out = const_cast<char*>(_BBFileName);                                 \
                return true;                                                           \
            case BB_SCHEME_CTR:                                                        \
                *out = reinterpret_cast<void*>(_fpBBSchemeCtr);                        \
                return true;                                                           \
        }                                                                              \
        return false;                                                                  \
    }                                                                                  \
    int _BBDummy = BadBlockMgr::AddBBScheme(QueryBBScheme);                            \
    }

// Reads back the unique ID that a BB_UNIQUE_ID query stored.
inline u32 BBQueryIdValue(void* v) {
    return static_cast<u32>(reinterpret_cast<std::uintptr_t>(v));
}
