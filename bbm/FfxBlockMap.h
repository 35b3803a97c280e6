// The FlashFX block map: the reserve pool at the device top, the two copies of the block-map
// page near it, and the page itself, for every scheme that prepares a device for a FlashFX
// file system.
//
// The device, per socket (D blocks, pool of P blocks):
//
//   0 .. K-1       the image, block for block (logical L on block L + the scheme's shift); a
//                  listed bad block goes to the pool block that replaces it
//   D-P .. D-1     the pool (m_usRBAStartNo = D - P); its top holds the two map copies on two
//                  adjacent good blocks, the blocks below them replace the listed bad blocks
//
// K = m_usUBABlkAmount = image blocks - P: the copies are logical blocks K and K + 1, so every
// job programs them (they join the host's program selection at Initialize); the image's last
// P blocks are not programmed from the image.
//
// The block-map page has one entry (4 bytes, little-endian) per block of the top area, entry
// i describing block D - 1 - i:
//   0x7FFFFFFE  bad (a listed block, or a good block the top walk gives up)
//   0x7FFFFFFF  holds a map copy
//   0xFFFFFFFF  free
//   other       a remap entry: this pool block replaces the bad block it names
//
// After every power-up scan, per socket:
//   top walk       from the device's last block down: a listed top block costs one bad entry;
//                  a listed block just below the top block costs two (the good top block
//                  cannot pair and is given up); the first block that is neither stops it.
//                  The copies go to the two blocks left at the top (copy 0 the lower one).
//   pool sweep     each listed block from the area base B up to the pool start, in order,
//                  takes the next good block down from the block below the copies, never
//                  below the pool floor; the listed blocks it passes get bad entries. A
//                  listed block below the pool start also gets its remap entry; one on the
//                  pool start gets its replacement and no entry. Blocks below B take nothing
//                  (the scheme places them itself).
//   checks         a socket whose blocks do not fit the pool ("Reserved block array too
//                  small, need:%d blocks on DUT%d \n") or the page ("Map table is too small
//                  for %d blocks on DUT%d \n") is failed. Nothing is ever handed out below the
//                  floor and no entry is written past the page's last one: a socket that
//                  would need that fails with the matching line.
//
// The two layouts of the page (all fields little-endian):
//
//   offset  older layout                            newer layout
//   0       DB C0 95 77 7A 5C F7 2C                 the same
//   8       V32, odd parity in bit 31               the same
//   12      V16, odd parity in bit 15               the same
//   14      copy flag: 00 00 copy 0, FF FF copy 1   the same
//   16      the 4 bytes of offset 8                 the same
//   20      the 2 bytes of offset 12                the same
//   22      page-size word                          page-size word
//   24      8 x FF, or with a reserve count:        FF FF, R16 (odd parity in bit 15),
//           FF FF, R16, R16, FF FF                  R16, FF FF
//   32      E[0] .. E[119]                          E[0] .. E[NE - 1], NE = (main - 32) / 4
//   then    spare bytes FF (from 512 or from the    spare area FF; on a 16-bit device the two
//           main area's end, as the scheme says)    bytes of every 16-bit word of the main
//                                                   area are exchanged
//
// A header profile states V32, V16, the page-size word, R16 and the remap entry's form as data
// (kFfxPro111, kFfxFixed512, kFfxPro30, kFfxFileSystemArea). A scheme states its format
// (profile, parity form, buffer fill, where the spare bytes go, the shift of its user blocks)
// and derives from FfxBlockMap, which holds the members, serves the copies and builds the
// pages. Its Initialize calls, after BadBlockMgr::Initialize:
//   FfxBuffers     the page against the device (552 when it does not fit) and the buffers
//   FfxSetUp       the pool, the four layout checks, K, the copies' selection with one commit
//   FfxLogMaxUserData   "Max user data size = %d bytes"
// A pool below two blocks, or an image area smaller than the pool, refuses the scheme (552).
#pragma once
#include "BadBlockMgr.h"
#include "ByteWriter.h"
#include "GoodBlockWalk.h"
#include "PageBuffers.h"
#include "PageServe.h"
#include "SchemeErrors.h"
#include "SchemeRefusal.h"
#include "SocketFailures.h"
#include "Types.h"
#include "UbaRbaLayout.h"

namespace bbm {

// Entry values.
const u32 kFfxBadEntry = 0x7FFFFFFEu;
const u32 kFfxCopyEntry = 0x7FFFFFFFu;
const u32 kFfxFreeEntry = 0xFFFFFFFFu;

enum FfxLayout : u8 { FFX_LAYOUT_OLDER, FFX_LAYOUT_NEWER };

// How InsertParityBit treats the bit it sets.
enum FfxParityForm : u8 {
    FFX_PARITY_SET_ONLY,    // only ever sets it: a value whose bit is one keeps it
    FFX_PARITY_CLEAR_FIRST  // clears it, then decides
};

// V32: D - P, N - R with N = D - B and R = (3 x N) / 128, or N - P.
enum FfxV32 : u8 { FFX_V32_DEVICE_LESS_POOL, FFX_V32_AREA_LESS_RESERVE, FFX_V32_AREA_LESS_POOL };
// V16: the block-size code (parity over the 32-bit value, its low 16 bits stored), or the low
// 16 bits of m_page_size x m_pages_per_block.
enum FfxV16 : u8 { FFX_V16_BLOCK_SIZE_CODE, FFX_V16_PAGE_WORDS };
// Page-size word: 512 when the main area has at most 512 bytes, else 2048; or 512.
enum FfxPageWord : u8 { FFX_PAGE_WORD_BY_MAIN, FFX_PAGE_WORD_512 };
// R16: none, P, or R of the file-system area.
enum FfxR16 : u8 { FFX_R16_NONE, FFX_R16_POOL, FFX_R16_AREA_RESERVE };
// Remap entry: bad block OR 0x80000000, (bad block - B) with odd parity in bit 31, or (bad
// block - B) OR 0x80000000.
enum FfxRemap : u8 { FFX_REMAP_OR_BIT31, FFX_REMAP_RELATIVE_PARITY, FFX_REMAP_RELATIVE_OR_BIT31 };

struct FfxProfile {
    FfxLayout layout;
    FfxV32 v32;
    FfxV16 v16;
    FfxPageWord page_word;
    FfxR16 r16;
    FfxRemap remap;
};

// FlashFX Pro 1.11: older layout, D - P, block-size code, page-size word by the main area.
extern const FfxProfile kFfxPro111;
// Fixed 512: older layout, D - P, page words x pages, page-size word 512.
extern const FfxProfile kFfxFixed512;
// FlashFX Pro 3.0: newer layout, D - P, block-size code, R16 = P.
extern const FfxProfile kFfxPro30;
// File-system area: newer layout from base B, N - R, page words x pages, R16 = R, relative
// remap entries with parity.
extern const FfxProfile kFfxFileSystemArea;

// What the page buffers hold before a page is built.
enum FfxFill : u8 {
    FFX_FILL_PATTERN,  // 0x50 + 2s + c (socket s, copy c)
    FFX_FILL_ERASED    // 0xFF
};

// Where the older layout's spare bytes (m_spare_size x m_dev_word_size of 0xFF) go, and how many.
enum FfxSpareAt : u8 {
    FFX_SPARE_AFTER_512,  // from byte 512
    FFX_SPARE_AFTER_MAIN,  // from the end of the main area (the whole spare area)
    FFX_SPARE_SIZE_AFTER_512  // m_spare_size bytes from byte 512: the spare size in words taken
                              // as bytes, so that on a 16-bit bus the rest keeps the fill
};

struct FfxFormat {
    const char* file;  // the scheme's errors
    const FfxProfile* profile;
    FfxParityForm parity;
    FfxFill fill;
    FfxSpareAt spare_at;  // the newer layout always writes the whole spare area
    u32 user_shift;       // user block L goes to block L + user_shift
};

// The block-size code of a block of `block_bytes` bytes: 0x8000 .. 0x200000 (the powers of
// two) become 15 .. 21, any other size stays itself.
u32 FfxBlockSizeCode(u32 block_bytes);
// Entries of the page: 120 in the older layout, (main - 32) / 4 in the newer one (0 when the
// main area does not hold the header).
u32 FfxEntryCount(FfxLayout layout, u32 main_bytes);
// The most listed bad blocks the page is said to describe: 114 in the older layout; 118, 502
// and 1014 in the newer layout with 512-, 2048- and 4096-byte main areas. False when the
// layout sets none for this main area.
bool FfxListedLimit(FfxLayout layout, u32 main_bytes, u32* limit);

// Values of a page's header, before the parity bits.
struct FfxHeader {
    u32 v32;
    u32 v16;
    bool v16_wide;  // parity over the 32-bit value (the block-size code)
    u16 page_word;
    bool has_r16;
    u16 r16;
};

// One socket's walks.
struct FfxSocketWalk {
    u32 copy0;     // block of copy 0 (copy 1 the next); BB_NO_BLOCK when they left the pool
    bool ran_out;  // a copy or a replacement would lie below the pool floor
    bool overrun;  // an entry would lie past the page's last one
};

class FfxBlockMap : public BadBlockMgr, public UbaRbaLayout {
public:
    // The 14 arguments of BadBlockMgr, passed up unchanged; every member of its own zero (the
    // last device block D - 1).
    using BadBlockMgr::BadBlockMgr;

    // Copies K and K + 1 to the socket's copy blocks; a user block to its block (plus the
    // shift), or to its replacement where the socket lists it. Nothing past the copies.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // K + 2 (the copies included); none once refused.
    u32 NumBlocksProgGet() override;
    // K (the copies are not read back); none once refused.
    u32 NumBlocksReadGet() override;
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
    // Image pages below K; page 0 of each copy per socket, its other pages blank; error 32 for
    // a block past the copies.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The framework's checks, then BMPBufferGenerate; once refused, every active socket fails.
    bool BadBlocksReadNotify() override;
    // Does nothing.
    void NewImageDataNotify() override {}
    // Releases the buffers (each scheme prints its own line first).
    ~FfxBlockMap() override = default;

    // Appended: per socket the walks, the checks and both pages; true when the host refused a
    // socket failure.
    virtual bool BMPBufferGenerate();

    // Sets bit `bit` of the value so that the field has odd parity (mode 1; any other mode:
    // even parity), counting the other bits, in the scheme's parity form. A bit outside the
    // value raises error 553 "parity bit location invalid" and changes nothing.
    void InsertParityBit(u32& value, int mode, int bit);
    void InsertParityBit(u16& value, int mode, int bit);

    // ---- Members (after the layout's m_usRBAStartNo, m_usRBABlkAmount, m_usUBAStartNo,
    // m_usUBABlkAmount)
    u32 m_page_buf_size = 0;          // (m_page_size + m_spare_size) x m_dev_word_size
    PageBuffers m_bmp_buf_p;          // the page of socket s, copy c: buffer 4c + s (heap)
    PageBuffers m_blank_page_p;       // one page of 0xFF (heap)
    u32 m_lastDeviceBlock = m_dev_blocks - 1;
    u32 m_bmp_start_blk[BB_SOCKETS] = {BB_NO_BLOCK, BB_NO_BLOCK, BB_NO_BLOCK, BB_NO_BLOCK};
    SchemeRefusal m_refusal;
    u32 m_ffx_base = 0;    // B: the first block of the FlashFX area
    u32 m_pool_floor = 0;  // the lowest block a copy or a replacement may take
    PageBuffers m_entry_list;  // E[0 .. NE-1], 4 bytes each, little-endian (heap, or the
                               // host's for each build)
    u8 m_map_built = 0;    // sockets whose pages are built
    u8 m_no_block = 0xF;   // sockets that get no block (not laid out)

protected:
    // The scheme's format.
    virtual const FfxFormat& FfxFormatGet() const = 0;
    // A scheme's own last touch of a finished page (spare ECC, a spare byte): after the layout
    // and, in the newer layout on a 16-bit device, after the exchange of the bytes.
    virtual void FfxPageFinish(int s, u32 copy, ByteWriter& page) {}
    // True for a scheme that takes m_entry_list from the host for each BMPBufferGenerate and
    // gives it back after it: FfxBuffers then takes no entry list of its own.
    virtual bool FfxEntryListPerBuild() const { return false; }

    // Initialize, after BadBlockMgr::Initialize: the page size, the page against the device
    // and the buffers. A page the device does not hold refuses the scheme (552), no memory
    // refuses it (553 "memory not available"). True when the buffers are there.
    bool FfxBuffers();
    // The pool of `pool` blocks at the device top, the UBA at block 0, the four layout checks
    // (553 each, then refused), K; a pool below two blocks or an image area smaller than the
    // pool refuses the scheme (552). Then the floor, and the copies K and K + 1 join the
    // program selection, with one commit. True when the layout stands.
    bool FfxSetUp(u32 pool);
    // "Max user data size = %d bytes" to the event log.
    void FfxLogMaxUserData();

    // phys[s] for copy logical blocks K and K + 1: true when `logical` is one of them.
    bool CopyTranslate(u32 logical, u32* phys) const;
    // phys[s] = `block`, or its replacement on each socket that lists it; BB_NO_BLOCK for the
    // sockets not laid out and for a block at or past the device end.
    void PoolTranslate(u32 block, u32* phys) const;

    // The header values of the scheme's profile on this device.
    FfxHeader FfxHeaderValues() const;
    // The walks of socket s: replacement words, entries in m_entry_list, the copies.
    FfxSocketWalk FfxWalk(int s);
    // Both pages of socket s from m_entry_list.
    bool FfxBuildPages(int s, const FfxHeader& h);

private:
    u32 RemapEntry(u32 bad);
    void Parity(u32& value, int width, int mode, int bit);
};

}  // namespace bbm
