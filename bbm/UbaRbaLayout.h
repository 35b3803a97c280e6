// The user block area (UBA) and reserved block area (RBA) of the replacement-area and
// control-block schemes: the three settings, the layout checks, the user-block count U and the
// translation of user blocks over the RBA, the size check, where the generated (map, special,
// control) blocks lie, and their job selection.
//
// The device of these schemes, per socket: the image goes to the UBA block for block from
// "UBA area: Start block"; when the UBA starts below the RBA and reaches it, it steps over the
// whole RBA. The RBA ("RBA area: Start block", "RBA area: Number of blocks") holds the scheme's
// own blocks and the replacements of the listed bad blocks. The logical blocks past the U user
// blocks are the generated blocks U, U + 1, ...: on each socket they lie where a placement
// (SpecialPlacement) puts them.
//
// A scheme derives from UbaRbaLayout beside BadBlockMgr, so that it holds the layout's members
// under their own names, and calls, in its Initialize:
//   ReadReserveSize   before BadBlockMgr::Initialize: the RBA size and, from it, the scheme's
//                     bad-block limit (the lists are sized from it); a bad size is raised after
//   ReadRbaStart, ReadUbaStart   the other two settings, with their event-log lines
//   RunChecks         the scheme's series of layout checks, then U
//   CheckUserDataSize "Max user data size = %d bytes" and the framework's image-size check
// Every failed read or check raises error 553 and refuses the scheme (SchemeRefusal; the RBA
// size's error is the scheme's to raise once the lists exist); the checks of a series all
// raise, in order, before the scheme stops.
#pragma once
#include "BadBlockMgr.h"
#include "BlockSelection.h"
#include "GoodBlockWalk.h"
#include "PageServe.h"
#include "ReserveArea.h"
#include "SchemeErrors.h"
#include "SchemeRefusal.h"
#include "SocketFailures.h"
#include "Types.h"

namespace bbm {

// The family's socket failure after a scan beside the reserve's (kTextReserveTooSmall,
// ReserveArea.h): "Map table is too small for %d blocks on DUT%d \n" (listed count, DUT number).
extern const char* const kTextRbaMapTooSmall;

// How a scheme reads a setting.
enum SettingRead {
    SETTING_PLAIN,    // FlashProgAPI::ParamValueGet: a missing setting keeps the value held
    SETTING_REQUIRED  // as BadBlockMgr::SFValueGetPrivate reads it: a missing setting raises
                      // 553 "Missing parameter: %s" and refuses the scheme (ReadRequiredSetting)
};

// One setting under the policy; true when it was there (a plain read of a missing setting
// answers false and keeps *value).
bool ReadSetting(BadBlockMgr& m, const char* name, u32* value, SettingRead how,
                 SchemeRefusal& refusal, const ErrorSite& site);

// What a layout check looks at.
struct UbaRbaValues {
    u32 dev_blocks;      // m_dev_blocks
    u32 image_blocks;    // m_image_blocks
    u32 rba_start;       // "RBA area: Start block"
    u32 rba_blocks;      // "RBA area: Number of blocks"
    u32 uba_start;       // "UBA area: Start block"
    u32 unlocked_start;  // first block of the second (unlocked) partition, where a layout has one
};

// One check of a series: raised as error 553 with `text` when `fails` answers true.
struct UbaRbaCheck {
    bool (*fails)(const UbaRbaValues& v);
    const char* text;
};

// A series of checks, run in order.
struct UbaRbaChecks {
    const UbaRbaCheck* checks;
    u32 count;
};

// The checks by themselves, for a scheme that states its own series (sums without wrapping):
//   image blocks > device blocks                        "Image blks exceed device blks"
//   UBA start >= device blocks                          "UBA area exceeds device size."
//   RBA start + RBA blocks > device blocks              "RBA area exceeds device size."
//   RBA start + RBA blocks != device blocks             "RBA area is not at the end of the device"
//   RBA start <= UBA start < RBA start + RBA blocks     "UBA start block is in RBA area."
//   unlocked start < UBA start                          "Start of second partition is below UBA start"
//   unlocked start >= RBA start                         "Start of second partition overlaps with RBA area"
extern const UbaRbaCheck kCheckImageExceedsDevice;
extern const UbaRbaCheck kCheckUbaExceedsDevice;
extern const UbaRbaCheck kCheckRbaExceedsDevice;
extern const UbaRbaCheck kCheckRbaNotAtEnd;
extern const UbaRbaCheck kCheckUbaInRba;
extern const UbaRbaCheck kCheckSecondBelowUba;
extern const UbaRbaCheck kCheckSecondInRba;

// The RBA family's series: image, UBA, RBA, UBA in RBA.
extern const UbaRbaChecks kRbaChecks;
// The GBBM family's series (also that of the GBBM2 schemes): image, UBA, RBA, RBA at the end,
// UBA in RBA, second partition below the UBA, second partition in the RBA.
extern const UbaRbaChecks kGbbmChecks;

// The series on the values `v` in order: each failing check raises 553 with its text at `site`
// and refuses the scheme; the next runs all the same. True when every check passed.
bool RunCheckSeries(BadBlockMgr& m, const UbaRbaChecks& series, const UbaRbaValues& v,
                    SchemeRefusal& refusal, const ErrorSite& site);

// Generated block k on socket s: where a layout placed it.
class SpecialBlocks {
public:
    enum { MAX = 8 };
    SpecialBlocks() : count_(0) { Clear(); }
    u32 Count() const { return count_; }
    // Block of generated block k on socket s; BB_NO_BLOCK outside, or where none was placed.
    u32 At(u32 k, int s) const;
    void Set(u32 k, int s, u32 block);
    void SetCount(u32 n) { count_ = n < static_cast<u32>(MAX) ? n : static_cast<u32>(MAX); }
    // Every block of socket s (of every socket) BB_NO_BLOCK.
    void ClearSocket(int s);
    void Clear();

private:
    u32 count_;
    u32 blk_[MAX][BB_SOCKETS];
};

// Where a layout puts its generated blocks in each socket, in this order of generated blocks:
//   fixed  blocks k = 0 .. fixed - 1 on RBA start + k, whatever they are (a listed one is
//          replaced like any listed block: translation looks it up);
//   low    the next ones on the lowest good blocks of the reserve, ascending;
//   high   the last ones on the highest good blocks of the RBA, ascending (the last generated
//          block on the highest good block), or, with `high_descending`, descending (the
//          first of them on the highest good block, the next on the next one down).
// The reserve is the RBA less its first `held` blocks (the fixed ones, which it never holds,
// and any the layout leaves unused); after the high blocks are taken from its top and the low ones from its bottom,
// `low_pass` more good blocks above the low ones are passed over (neither special nor
// replacement); what is left replaces the listed bad blocks. The layouts that take blocks from
// the top check that their RBA ends at the device end.
struct SpecialPlacement {
    u32 fixed;
    u32 held;
    u32 low;
    u32 low_pass;
    u32 high;
    bool high_descending = false;
};

// How the generated blocks join the host's job selection: per block, the program selection
// then the erase selection (as the flags say), then one FlashProgAPI::BlockSelectCommit when
// `commit` is set.
struct GeneratedSelection {
    bool prog;
    bool erase;
    bool commit;
};

// The map pages of a scheme of this family: their name in the geometry's error, the copies per
// socket, the ECC each page carries, the table that serves them, and their buffers (the pages
// and one blank page).
struct MapBufferSet {
    const char* map;
    u32 copies;
    SpareEcc ecc;
    const PageServeTable* pages;
    PageBuffers* maps;
    PageBuffers* blank;
};

class UbaRbaLayout {
public:
    // ---- Members, as the layouts name them
    u32 m_usRBAStartNo = 0;    // first block of the RBA
    u32 m_usRBABlkAmount = 0;  // blocks of the RBA
    u32 m_usUBAStartNo = 0;    // first block of the UBA
    u32 m_usUBABlkAmount = 0;  // U: user blocks taken from the image

    // Before BadBlockMgr::Initialize: "RBA area: Number of blocks" into m_usRBABlkAmount and,
    // from it, the scheme's bad-block limit m_max_bad_blocks = the value - held (`held`: the
    // blocks of the RBA the layout keeps for itself), so that the lists are sized from it. A
    // value below `held` ("Invalid setting for "RBA area: Number of blocks"") or, read as
    // required, a missing setting ("Missing parameter: RBA area: Number of blocks") refuses the
    // scheme with that text and leaves the limit as constructed; a missing setting read plainly
    // leaves the value held (0 as constructed). Nothing is raised here: the scheme raises the
    // refusal's text (error 553) right after BadBlockMgr::Initialize, so that a host ending the
    // operation in that error still finds the lists the power-up reports fill. True when the
    // limit was set.
    bool ReadReserveSize(BadBlockMgr& m, SettingRead how, u32 held, SchemeRefusal& refusal);
    // The start of these schemes' Initialize: ReadReserveSize, BadBlockMgr::Initialize (the lists
    // sized from the limit), the refusal's error 553 at `site` when the size was not usable, then
    // the four listed counts 0. True when the limit was set.
    bool InitializeWithReserve(BadBlockMgr& m, SettingRead how, u32 held, SchemeRefusal& refusal,
                               const ErrorSite& site);
    // "RBA area: Start block" into m_usRBAStartNo, then the event-log line
    // "m_usRBAStartNo=%d, m_usRBABlkAmount=%d".
    bool ReadRbaStart(BadBlockMgr& m, SettingRead how, SchemeRefusal& refusal, const ErrorSite& site);
    // "UBA area: Start block" into m_usUBAStartNo, then "m_usUBAStartNo=%d".
    bool ReadUbaStart(BadBlockMgr& m, SettingRead how, SchemeRefusal& refusal, const ErrorSite& site);

    // The layout's values for the checks.
    UbaRbaValues Values(const BadBlockMgr& m, u32 unlocked_start = 0) const;
    // The series in order: each failing check raises 553 with its text at `site` and refuses
    // the scheme; the next runs all the same. When every check passed, U: a user-block count
    // that would wrap (an image smaller than the UBA start, plus the RBA when the RBA lies above
    // the UBA start) raises 553 "Invalid setting for "UBA area: Start block"" and refuses.
    // True, with m_usUBABlkAmount set, when all passed.
    bool RunChecks(BadBlockMgr& m, const UbaRbaChecks& series, u32 unlocked_start,
                   SchemeRefusal& refusal, const ErrorSite& site);

    // U = image blocks - UBA start, less the RBA blocks when the UBA starts below the RBA;
    // false when that would wrap.
    bool UserBlockCount(u32 image_blocks, u32* out) const;
    // Physical block of user block L (below U): UBA start + L, plus the RBA blocks when the UBA
    // starts at or below the RBA start and the block is at or above it.
    u32 UserBlock(u32 logical) const;
    // (m_page_size, plus m_spare_size when m_spare_area_type is 1) x m_dev_word_size x U x
    // m_pages_per_block, in unsigned 32-bit arithmetic.
    u32 MaxUserDataSize(const BadBlockMgr& m) const;
    // "Max user data size = %d bytes" to the event log, then BadBlockMgr::UserDataSizeCheck of
    // that size; its result.
    u32 CheckUserDataSize(BadBlockMgr& m) const;
    // The same two over `blocks` user blocks in place of U.
    u32 MaxUserDataSize(const BadBlockMgr& m, u32 blocks) const;
    u32 CheckUserDataSize(BadBlockMgr& m, u32 blocks) const;

    // Words programmed per page of logical block `block`: main and spare, but the main area
    // alone on a user block when m_spare_area_type is 0; and the words read per page: main, plus
    // spare when m_spare_area_type is non-zero.
    u32 ProgWordsPerPage(const BadBlockMgr& m, u32 block) const;
    static u32 ReadWordsPerPage(const BadBlockMgr& m);

    // The RBA scheme's Initialize, for it and the schemes that repeat it: "RBA area: Number of
    // blocks" and the limit (the value less `steps.held`) before BadBlockMgr::Initialize, a bad
    // size's error right after it; the listed counts 0; the map buffers (TakeMapBuffers); the
    // RBA start and, with `steps.read_uba`, the UBA start with their lines (otherwise the UBA
    // starts at block 0, without its line); the series of checks, then U (a U that would wrap
    // is the UBA start's fault, or without that setting the RBA size's); then, unless the
    // scheme is refused, the image size against the user blocks (CheckUserDataSize). The
    // settings are required. True when the scheme is not refused.
    struct InitSteps {
        u32 held;
        bool read_uba;
        const UbaRbaChecks* checks;
    };
    bool InitializeAsRba(BadBlockMgr& m, const InitSteps& steps, const MapBufferSet& maps,
                         SchemeRefusal& refusal, const ErrorSite& site);

    // Socket s's generated blocks by the placement, into `specials` (which then counts fixed +
    // low + high blocks), with the reserve left in *reserve. False when the RBA ran out before
    // every generated block had its place (those without get BB_NO_BLOCK).
    bool PlaceSpecials(const BadBlockMgr& m, int s, const SpecialPlacement& p,
                       SpecialBlocks& specials, ReserveArea* reserve) const;

    // After a scan, socket s's generated blocks by `p` (PlaceSpecials) and the replacements of
    // its listed blocks by `rule` from the reserve left (AssignReplacements); then the reserve's
    // check: more listed blocks than m_max_bad_blocks or than the RBA less `p.held`, or a listed
    // block the reserve could not serve, fails the socket (kTextReserveTooSmall, data 1). True
    // when the reserve held.
    bool ReplaceFromReserve(BadBlockMgr& m, int s, const SpecialPlacement& p,
                            const ReplacementRule& rule, SpecialBlocks& specials,
                            SocketFailures& fail) const;

    // The translation of these layouts on all four sockets: logical block L below U is
    // UserBlock(L); generated block k = L - U (below specials.Count()) is specials.At(k, s);
    // then, per socket, a listed block is sent to the replacement of its first entry. A socket
    // in `no_block`, a block at or past the device end, and a replacement of BB_NO_BLOCK give
    // BB_NO_BLOCK. A logical block past the generated ones raises error 40 without text at
    // `site` and gives every socket BB_NO_BLOCK. Returns the mask of the sockets without a block.
    u8 Translate(BadBlockMgr& m, u32 logical, const SpecialBlocks& specials, u8 no_block,
                 u32* phys, const ErrorSite& site) const;
};

// The map page buffers, taken once per object from the module heap: copies x 4 pages of
// m_page_sz_bytes (buffer 4c + s: copy c of socket s) and one blank page, all 0xFF. First the
// geometry: a map ECC that does not fit the page ("<map> map page and its ECC do not fit a page
// of %u bytes") or pages the serving table names that the blocks do not have refuse the scheme
// with error 552; no heap refuses it with 553 "memory not available". Errors at `site`. True
// when the buffers are held.
bool TakeMapBuffers(BadBlockMgr& m, const MapBufferSet& set, SchemeRefusal& refusal,
                    const ErrorSite& site);

// Generated logical blocks first .. first + count - 1 into the job selection (`how`).
void SelectGeneratedBlocks(FlashProgAPI* api, u32 first, u32 count, const GeneratedSelection& how);

}  // namespace bbm
