// The Voicemate2 management-block schemes, BBMgr_Voicemate2 and BBMgr_Voicemate2_1: the whole
// device in a fixed layout of areas, each placing its logical blocks on the good blocks counted
// from its own start and never past its own end; per socket, small regions of one to four
// consecutive good blocks for the logical blocks that must stay together; and per socket a
// one-page management block that lists the byte addresses of the areas and regions and the
// socket's bad blocks, delivered as page 0 of logical blocks 0 and 65.
//
// The two classes differ only in their layout, which each states as data (a Voicemate2Format,
// answered by Format()): the rows of its translation, its dynamic regions, the entries of its
// management page and its table blocks with their work-buffer slots. The static regions at the
// top of the device, 398 blocks each, are laid out alike in both (the tables below). The
// mechanism is here once, in Voicemate2Scheme:
//
//   Initialize           the management pages, the class's settings (how many static regions),
//                        the layout checks, the work buffer checked to hold the class's slots
//                        and the image's table blocks read into it, logical block 65 into the
//                        program selection, then the framework's Initialize
//   BlockNumTranslate    the row of the logical block, placed per socket
//   NewDevicesNotify     each page back to 0xFF with its signature and constant entries; each
//                        socket's copies of the table blocks back to the image's
//   BadBlocksReadNotify  per socket: the regions, the management page and the checks that the
//                        socket's bad blocks leave room for the image; then the addresses of
//                        each socket's table-block copies moved to its blocks
//   PageDataGet          page 0 of logical blocks 0 and 65: each socket's management page;
//                        every page of a table block: each socket's copy
//
// Where a socket's bad blocks leave a logical block no good block inside its area (an area's
// excess blocks, a range the layout gives no block of its own, a region that does not fit its
// area), the block gets no block on that socket. That loses nothing while its image data is
// all 0xFF or the host did not select it; otherwise the socket fails at power-up. A block is
// never placed on a listed bad block, past its area's end or on a block of another logical
// block.
//
// Block numbers on the management page are byte addresses: block b is b x M x ppb (M main-area
// bytes per page, ppb pages per block), big-endian.
#pragma once
#include <cstdint>
#include <cstdio>

#include "BBBlocks.h"
#include "BBMgr_Skip.h"
#include "EccGen.h"
#include "LM_Phapi.h"

namespace bbm {

// ------------------------------------------------------------------ how a layout is stated

// A block number of a layout: a fixed block, or counted from the device end N, from the first
// block D of the static regions, or (in the tables of one static region) from its first block R.
enum Vm2Origin : u8 { VM2_AT, VM2_FROM_N, VM2_FROM_D, VM2_FROM_R };
struct Vm2Block {
    Vm2Origin origin;
    s32 offset;
};
constexpr Vm2Block Vm2At(u32 b) { return {VM2_AT, static_cast<s32>(b)}; }
constexpr Vm2Block Vm2FromN(s32 d) { return {VM2_FROM_N, d}; }
constexpr Vm2Block Vm2FromD(s32 d) { return {VM2_FROM_D, d}; }
constexpr Vm2Block Vm2FromR(s32 d) { return {VM2_FROM_R, d}; }

// How the logical blocks of a row are placed.
enum Vm2Place : u8 {
    VM2_SKIP,     // the k-th logical block of the row on the k-th good block of the area
    VM2_REGIONS,  // regions of one size one after the other, block by block
    VM2_NONE,     // no block: a range the layout has no block for
    VM2_STATIC    // the static regions, each laid out by kVm2StaticRows (a format's rows only)
};

// One row of a layout: logical blocks first .. last.
struct Vm2Row {
    Vm2Block first, last;
    Vm2Place place;
    // VM2_REGIONS: the row's first region. VM2_SKIP: -1 when the area starts at `start`,
    // otherwise the region whose block after it starts the area.
    int region;
    Vm2Block start;  // VM2_SKIP: first block of the area
    Vm2Block end;    // VM2_SKIP: last block of the area
};
constexpr Vm2Row Vm2Skip(Vm2Block first, Vm2Block last, Vm2Block start, Vm2Block end) {
    return {first, last, VM2_SKIP, -1, start, end};
}
constexpr Vm2Row Vm2SkipAfter(Vm2Block first, Vm2Block last, int region, Vm2Block end) {
    return {first, last, VM2_SKIP, region, Vm2At(0), end};
}
constexpr Vm2Row Vm2Regions(Vm2Block first, Vm2Block last, int region) {
    return {first, last, VM2_REGIONS, region, Vm2At(0), Vm2At(0)};
}
constexpr Vm2Row Vm2None(Vm2Block first, Vm2Block last) {
    return {first, last, VM2_NONE, -1, Vm2At(0), Vm2At(0)};
}
constexpr Vm2Row Vm2Static(Vm2Block first, Vm2Block last) {
    return {first, last, VM2_STATIC, -1, Vm2At(0), Vm2At(0)};
}

// Table blocks: image blocks that hold big-endian 32-bit byte addresses of other blocks
// (address blocks), each with a companion block that holds, at the same offsets, the ECC word
// of each address. Each socket gets its own copy of both, with every address moved to where
// the socket placed the block it points into and the moved address's ECC word in the copy of
// the companion; words of 0xFFFFFFFF are no address.
//
// The copies live in the host's work buffer, in slots of one image block each (P x ppb bytes,
// pages whole, as the image holds a block). A group of n table blocks takes 5n slots from its
// first: slot + j holds block j as read from the image, slot + n(s + 1) + j socket index s's
// copy of it.
struct Vm2Pair {
    u8 address;    // the group's block j holding addresses
    u8 companion;  // the group's block j holding their ECC words
};
enum Vm2Move : u8 {
    VM2_MOVE_NAMED,  // each address by as far as the block it names moved on the socket
    VM2_MOVE_TARGET  // every address by as far as the group's target block moved
};
struct Vm2Group {
    u32 slot;
    Vm2Block blocks[6];
    u8 block_count;
    Vm2Pair pairs[3];
    u8 pair_count;
    Vm2Move move;
    Vm2Block target;  // VM2_MOVE_TARGET: the logical block the addresses point into
};
constexpr u32 kVm2SlotsPerBlock = 1 + 4;  // the image's block and one copy per socket

// What an entry of the management page holds (a block, written as its byte address).
enum Vm2Value : u8 {
    VM2_BLOCK,     // the block
    VM2_REGION,    // a region's first block + add
    VM2_GOOD,      // the first good block at or after the block
    VM2_GOOD_NEXT  // the first good block after that one
};
struct Vm2Entry {
    u16 entry;
    Vm2Value value;
    Vm2Block block;
    int region;
    u32 add;
};
constexpr Vm2Entry Vm2BlockEntry(u16 e, Vm2Block b) { return {e, VM2_BLOCK, b, -1, 0}; }
constexpr Vm2Entry Vm2GoodEntry(u16 e, Vm2Block b) { return {e, VM2_GOOD, b, -1, 0}; }
constexpr Vm2Entry Vm2GoodNextEntry(u16 e, Vm2Block b) { return {e, VM2_GOOD_NEXT, b, -1, 0}; }
constexpr Vm2Entry Vm2RegionEntry(u16 e, int region, u32 add) {
    return {e, VM2_REGION, Vm2At(0), region, add};
}

// A class's layout.
struct Voicemate2Format {
    const char* file;  // the scheme's errors
    // The translation, logical blocks 0 to N - 1 in order; one VM2_STATIC row.
    const Vm2Row* rows;
    u32 row_count;
    // The management-page entries of the fixed part (those of the static regions follow
    // kVm2StaticEntries).
    const Vm2Entry* entries;
    u32 entry_count;
    // The dynamic regions (regions 0, 1, ...): their sizes, searched one after the other from
    // block dyn_from, all inside blocks dyn_from .. dyn_last.
    const u32* dyn_sizes;
    u32 dyn_count;
    u32 dyn_from;
    u32 dyn_last;
    // The fixed areas below the static regions end before this block: N must hold it, the
    // static regions and the tail.
    u32 low_end;
    // Blocks after the last static region (D = N - tail - 398 x the static regions).
    u32 tail;
    // The table blocks outside the static regions (those of static region k follow
    // kVm2StaticGroup from slot static_slot + 30k).
    const Vm2Group* groups;
    u32 group_count;
    u32 static_slot;
};

// A format from its tables.
template <std::size_t Rows, std::size_t Entries, std::size_t Regions, std::size_t Groups>
constexpr Voicemate2Format Vm2FormatOf(const char* file, const Vm2Row (&rows)[Rows],
                                       const Vm2Entry (&entries)[Entries],
                                       const u32 (&dyn_sizes)[Regions], u32 dyn_from, u32 dyn_last,
                                       u32 low_end, u32 tail, const Vm2Group (&groups)[Groups],
                                       u32 static_slot) {
    return {file,     rows,     Rows,    entries, Entries, dyn_sizes, Regions,
            dyn_from, dyn_last, low_end, tail,    groups,  Groups,    static_slot};
}

// ------------------------------------------------------------------ the static regions

// Static region k, from R = D + 398k: pairs A and B of consecutive good blocks, A searched from
// R and B after A, both inside R .. R + 67; then the blocks after pair B up to R + 67; then the
// area R + 68 .. R + 397. Its regions follow the dynamic ones: 2k (A) and 2k + 1 (B) after them.
constexpr u32 kVm2StaticBlocks = 398;
constexpr u32 kVm2StaticPairs = 2;
constexpr u32 kVm2PairSize = 2;
constexpr s32 kVm2PairsLast = 67;
inline constexpr Vm2Row kVm2StaticRows[] = {
    Vm2Regions(Vm2FromR(0), Vm2FromR(1), 0),
    Vm2Regions(Vm2FromR(2), Vm2FromR(3), 1),
    Vm2SkipAfter(Vm2FromR(4), Vm2FromR(kVm2PairsLast), 1, Vm2FromR(kVm2PairsLast)),
    Vm2Skip(Vm2FromR(68), Vm2FromR(397), Vm2FromR(68), Vm2FromR(397)),
};
// Its entries 100 + 6k + 0 .. 5.
inline constexpr Vm2Entry kVm2StaticEntries[] = {
    Vm2RegionEntry(0, 0, 0),           Vm2RegionEntry(1, 1, 0),
    Vm2BlockEntry(2, Vm2FromR(68)),    Vm2GoodEntry(3, Vm2FromR(68)),
    Vm2GoodNextEntry(4, Vm2FromR(68)), Vm2BlockEntry(5, Vm2FromR(398)),
};

// Its table blocks: addresses in R, R + 1 and R + 68, their ECC words in R + 2, R + 3 and
// R + 69; each address moved by as far as the block it names moved.
inline constexpr Vm2Group kVm2StaticGroup = {
    0,       {Vm2FromR(0), Vm2FromR(1), Vm2FromR(2), Vm2FromR(3), Vm2FromR(68), Vm2FromR(69)},
    6,       {{0, 2}, {1, 3}, {4, 5}},
    3,       VM2_MOVE_NAMED,
    Vm2At(0)};
constexpr u32 kVm2StaticSlots = 6 * kVm2SlotsPerBlock;

// Socket failures when the bad blocks leave a socket no room: a region or an image block that
// does not fit, and a bad-block list longer than the management page holds.
inline constexpr const char* kTextVm2TooManyBad =
    "too many bad block, %d bad block in socket %d \n";
inline constexpr const char* kTextVm2ListTooLong =
    "Reserved block array too small, need:%d blocks on DUT%d \n";

// ------------------------------------------------------------------ the mechanism

class Voicemate2Scheme : public BBMgr_Skip {
public:
    static constexpr u32 DYN_REGIONS = 10;    // dynamic regions at most
    static constexpr u32 STATIC_REGIONS = 6;  // static regions at most
    static constexpr u32 MAX_ROWS = 16 + 4 * STATIC_REGIONS;
    static constexpr u32 MAX_REGIONS = DYN_REGIONS + kVm2StaticPairs * STATIC_REGIONS;
    static constexpr u32 MAX_ENTRIES = 32 + 6 * STATIC_REGIONS;
    // The management page.
    static constexpr u32 kMgmtBlock = 65;  // logical block whose page 0 it is, besides block 0
    static constexpr const char* kSignature = "Voicemate2";
    static constexpr u32 kSignatureBytes = 10;
    static constexpr u32 kHalfBytes = 128;  // each half ends in the ECC word of its bytes
    static constexpr u32 kEccWord[2] = {124, 252};
    static constexpr u32 kBadEntryFirst = 200;  // entry of the socket's first listed bad block
    static constexpr u32 kBadEntriesMax = 200;

    Voicemate2Scheme(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                     u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                     u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                     u32 max_avail_bytes, u32 bb_mark_offset)
        : BBMgr_Skip(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size,
                     spare_size, flashapi_p, data_width, die_avail_start, die_image_start,
                     die_avail_end, die_image_end, max_avail_bytes, bb_mark_offset),
          m_main_bytes(m_page_size * m_dev_word_size),
          m_spare_bytes(m_spare_size * m_dev_word_size),
          m_page_bytes(m_main_bytes + m_spare_bytes) {
        ClearRegions();
    }

    // The management pages (taken once per object), the class's settings, the layout checks,
    // the work buffer and the image's table blocks read into it; then logical block 65 always
    // programmed, and the framework's Initialize. A page the host gives no memory for, a bad
    // setting, a device the layout does not fit or a work buffer too small for the class's
    // slots refuses the scheme.
    void Initialize() override {
        FlashProgAPI* api = m_flashapi_p;
        m_ready = false;
        if (!m_mgmt_page.Ready() && !m_mgmt_page.Allocate(api, m_page_bytes))
            m_refusal.RefuseRaise(api, ERR_SETTING, {Format().file, __LINE__}, kTextNoMemory);
        u32 statics = 0;
        if (StaticRegionsGet(&statics)) {
            CheckLayoutFits(statics);
            CheckWorkBuffer(statics);
        }
        if (!m_refusal.Refused()) {
            BuildLayout(statics);
            ReadImageCopies();
            SelectBlocks(api, BLOCK_SELECT_PROG, kMgmtBlock, 1, true);
            m_ready = true;
        }
        BadBlockMgr::Initialize();
    }

    using BBMgr_Skip::BlockNumTranslate;
    // Per socket, the block the logical block's row places it on; no block where the socket's
    // layout has none (also before the first power-up and on a socket without a layout).
    void BlockNumTranslate(u32 logical, u32* phys) override {
        const Row* row = RowOf(logical);
        for (int s = 0; s < BB_SOCKETS; ++s)
            phys[s] = row && (m_layout_ok & (1u << s)) ? Place(s, *row, logical) : BB_NO_BLOCK;
    }
    // The whole device; none once refused.
    u32 NumBlocksProgGet() override { return m_ready ? m_dev_blocks : 0; }
    u32 NumBlocksReadGet() override { return NumBlocksProgGet(); }

    // Page 0 of logical blocks 0 and 65: each socket's management page, for the sockets whose
    // page is complete (none for the others); any page of a table block: each socket's copy,
    // for the sockets with a layout; every other page from the image.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override {
        if (page == 0 && (block == 0 || block == kMgmtBlock)) {
            m_mgmt_page.DeliverPerSocket(mode, bufs, m_page_ok);
            return 0;
        }
        u32 j = 0;
        const Group* g = m_ready && page < m_pages_per_block ? GroupOf(block, &j) : nullptr;
        if (g) {
            mode = DATA_MODE_SET;
            for (int s = 0; s < BB_SOCKETS; ++s) {
                u8* copy = m_layout_ok & (1u << s) ? Slot(CopySlot(*g, j, s)) : nullptr;
                bufs[s] = copy ? copy + page * m_page_bytes : nullptr;
            }
            return 0;
        }
        return BBMgr_Skip::PageDataGet(block, page, mode, bufs, info);
    }

    // The framework's lists cleared; each page back to 0xFF with its signature and constant
    // entries; each socket's copies of the table blocks back to the image's; no socket has a
    // layout until the power-up's bad blocks are in.
    void NewDevicesNotify() override {
        BBMgr_Skip::NewDevicesNotify();
        m_layout_ok = 0;
        m_page_ok = 0;
        for (int s = 0; s < BB_SOCKETS; ++s) ResetPage(s);
        if (m_ready) RefreshCopies();
    }

    // The framework's checks, then per socket its regions and management page, and the
    // addresses of its table-block copies moved; a socket whose bad blocks leave a region, an
    // image block in use or its bad-block list no room fails.
    // A socket whose framework failure the host refused gets no layout (no blocks, no page);
    // the others are served as usual. True when the host refused a failure.
    bool BadBlocksReadNotify() override {
        m_layout_ok = 0;
        m_page_ok = 0;
        if (!m_ready) return m_refusal.FailSockets(m_flashapi_p);
        const bool refused = BBMgr_Skip::BadBlocksReadNotify();

        SocketFailures fail(m_flashapi_p);
        const u8 active = static_cast<u8>(LM_Phapi::ActiveDUTMaskGet() & 0xF);
        for (int s = 0; s < BB_SOCKETS; ++s) {
            const u8 bit = static_cast<u8>(1u << s);
            if (m_bad_blk_refused & bit) continue;
            const int listed = static_cast<int>(GoodBlockWalk::Of(*this, s).Listed());
            u32 values[MAX_ENTRIES];
            const bool fits = PlaceRegions(s) && EntryValues(s, values);
            const bool listFits = static_cast<u32>(listed) <= BadEntries();
            if (fits) m_layout_ok = static_cast<u8>(m_layout_ok | bit);
            if (fits && listFits && BuildPage(s, values))
                m_page_ok = static_cast<u8>(m_page_ok | bit);
            if (!(active & bit)) continue;
            const int skt = static_cast<int>(SktNum(s));
            if (!fits)
                fail.Failf(s, kTextVm2TooManyBad, listed, skt);
            else if (!listFits)
                fail.Failf(s, kTextVm2ListTooLong, listed, skt);
        }
        MoveAddresses();
        const u8 losing = SocketsLosingImageData(active & m_layout_ok & ~fail.Reported());
        for (int s = 0; s < BB_SOCKETS; ++s)
            if (losing & (1u << s))
                fail.Failf(s, kTextVm2TooManyBad,
                           static_cast<int>(GoodBlockWalk::Of(*this, s).Listed()),
                           static_cast<int>(SktNum(s)));
        return refused || fail.AnyRefused();
    }

    // ---- The management page

    // Entry `entry` of socket s's page: the byte address of `block`, big-endian.
    void Store_Address_Into_Managment_Block(int socket, u32 entry, u32 block) {
        m_mgmt_page.Writer(static_cast<u32>(socket))
            .PutBE32(EntryOffset(entry), block * m_main_bytes * m_pages_per_block);
    }
    // The ECC word of half 0 (bytes 124 to 127) or of the other half (252 to 255).
    void Store_ECC_Into_Managment_Block(int socket, u32 half, u32 ecc) {
        m_mgmt_page.Writer(static_cast<u32>(socket)).PutBE32(kEccWord[half ? 1 : 0], ecc);
    }
    // Byte offset of an entry: 10 + 4a below 100, 128 + 4(a - 100) below 200, 256 + 4(a - 200)
    // for the bad blocks.
    static u32 EntryOffset(u32 a) {
        if (a < 100) return kSignatureBytes + 4 * a;
        if (a < kBadEntryFirst) return kHalfBytes + 4 * (a - 100);
        return 2 * kHalfBytes + 4 * (a - kBadEntryFirst);
    }
    // Bad-block entries the page holds after byte 256.
    u32 BadEntries() const {
        const u32 room = m_page_bytes > 2 * kHalfBytes ? (m_page_bytes - 2 * kHalfBytes) / 4 : 0;
        return room < kBadEntriesMax ? room : kBadEntriesMax;
    }

    // ---- Searches over socket s's listed bad blocks (BB_NO_BLOCK: none)

    // The first good block at or after `block`, below the device end.
    u32 Search_Valid_Block(int socket, u32 block) const {
        u32 out = BB_NO_BLOCK;
        GoodBlockWalk::Of(*this, socket).Forward(block, 0, m_dev_blocks, &out);
        return out;
    }
    // The first block of the first run of `count` good blocks at or after `block` that ends
    // below `end`.
    u32 Assign_Dynamic_Region(int socket, u32 block, u32 count, u32 end) const {
        u32 out = BB_NO_BLOCK;
        GoodBlockWalk::Of(*this, socket).FirstRun(block, count, end, &out);
        return out;
    }

    // First block of region r (dynamic regions first, then the static pairs) on socket s.
    u32 RegionFirst(int s, u32 r) const {
        if (r < DynCount()) return m_dyn_start[s][r];
        r -= DynCount();
        return r < kVm2StaticPairs * STATIC_REGIONS ? m_static_start[s][r] : BB_NO_BLOCK;
    }

    // ---- Members
    PageBuffers m_mgmt_page;                   // one per socket index, P bytes
    u32 m_dyn_start[BB_SOCKETS][DYN_REGIONS];  // per socket, region starts
    u32 m_static_start[BB_SOCKETS][kVm2StaticPairs * STATIC_REGIONS];  // pairs A, B per region
    u8* m_work = nullptr;  // the host's work buffer, SCRATCH_BUF_SIZE bytes
    u32 m_main_bytes;      // M
    u32 m_spare_bytes;
    u32 m_page_bytes;  // P
    SchemeRefusal m_refusal;

protected:
    // The class's layout.
    virtual const Voicemate2Format& Format() const = 0;
    // The number of static regions, from the class's settings; false (the scheme refused) when
    // a setting is missing or out of range.
    virtual bool StaticRegionsGet(u32* count) = 0;

private:
    // The layout resolved for this device.
    struct Row {
        u32 first, last;
        Vm2Place place;
        int region;  // as Vm2Row, over all regions
        u32 start, end;
        u32 size;  // VM2_REGIONS: blocks per region
    };
    struct Region {
        u32 size;
        u32 from;  // searched from this block, or after the previous region
        bool after_previous;
        u32 last;  // the region ends at or before this block
    };
    struct Entry {
        u32 entry;
        Vm2Value value;
        u32 block;
        int region;
        u32 add;
    };
    // A group of table blocks (Vm2Group) resolved for this device.
    struct Group {
        u32 slot;
        u32 block[6];
        u32 blocks;
        Vm2Pair pair[3];
        u32 pairs;
        Vm2Move move;
        u32 target;
    };
    static constexpr u32 MAX_GROUPS = 4 + STATIC_REGIONS;

    // The class's dynamic regions (never more than the members hold).
    u32 DynCount() const {
        return Format().dyn_count < DYN_REGIONS ? Format().dyn_count : DYN_REGIONS;
    }

    u32 Resolve(const Vm2Block& b, u32 r) const {
        switch (b.origin) {
            case VM2_FROM_N:
                return m_dev_blocks + static_cast<u32>(b.offset);
            case VM2_FROM_D:
                return m_static_first + static_cast<u32>(b.offset);
            case VM2_FROM_R:
                return r + static_cast<u32>(b.offset);
            default:
                return static_cast<u32>(b.offset);
        }
    }

    // The layout checks (each raises 552 with what does not fit).
    void CheckLayoutFits(u32 statics) {
        char text[96];
        const std::uint64_t need = static_cast<std::uint64_t>(Format().low_end) + Format().tail +
                                   std::uint64_t(kVm2StaticBlocks) * statics;
        if (m_dev_blocks < need) {
            std::snprintf(text, sizeof text, "Voicemate2 layout needs %u blocks, device has %u",
                          static_cast<unsigned>(need), static_cast<unsigned>(m_dev_blocks));
            m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {Format().file, __LINE__},
                                  text);
        }
        if (m_page_bytes < 2 * kHalfBytes) {
            std::snprintf(
                text, sizeof text, "Voicemate2 management page needs %u bytes, page has %u",
                static_cast<unsigned>(2 * kHalfBytes), static_cast<unsigned>(m_page_bytes));
            m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {Format().file, __LINE__},
                                  text);
        }
        // Block N's byte address is the largest the page holds.
        if (static_cast<std::uint64_t>(m_dev_blocks) * m_main_bytes * m_pages_per_block >
            0xFFFFFFFFull) {
            std::snprintf(text, sizeof text,
                          "Voicemate2 byte addresses of %u blocks exceed 32 bits",
                          static_cast<unsigned>(m_dev_blocks));
            m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {Format().file, __LINE__},
                                  text);
        }
    }

    // ---- The table blocks in the work buffer

    // Bytes of one image block, pages whole: one slot.
    u32 SlotBytes() const { return m_page_bytes * m_pages_per_block; }
    // The slots of the class's table (100 for BBMgr_Voicemate2, 20 + 30 x the languages for
    // BBMgr_Voicemate2_1): up to the end of its last group.
    u32 SlotsNeeded(u32 statics) const {
        u32 end = statics ? Format().static_slot + kVm2StaticSlots * statics : 0;
        for (u32 i = 0; i < Format().group_count; ++i) {
            const Vm2Group& g = Format().groups[i];
            const u32 groupEnd = g.slot + kVm2SlotsPerBlock * g.block_count;
            if (groupEnd > end) end = groupEnd;
        }
        return end;
    }
    // The host's work buffer, which must hold the class's slots; the API tells no size, so the
    // table is checked against the size the module relies on (SCRATCH_BUF_SIZE).
    void CheckWorkBuffer(u32 statics) {
        m_work = nullptr;
        m_flashapi_p->ScratchBufGet(&m_work);
        if (!m_work) {
            m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {Format().file, __LINE__},
                                  kTextNoMemory);
            return;
        }
        const u32 slotBytes = SlotBytes();
        const u32 holds = slotBytes ? static_cast<u32>(SCRATCH_BUF_SIZE) / slotBytes : 0;
        const u32 needs = SlotsNeeded(statics);
        if (needs <= holds) return;
        char text[96];
        std::snprintf(text, sizeof text,
                      "Voicemate2 work buffer holds %u blocks of %u bytes, needs %u",
                      static_cast<unsigned>(holds), static_cast<unsigned>(slotBytes),
                      static_cast<unsigned>(needs));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {Format().file, __LINE__}, text);
    }
    // Slot i of the work buffer (null beyond the class's table).
    u8* Slot(u32 i) const {
        return m_work && i < m_slots ? m_work + static_cast<std::size_t>(i) * SlotBytes() : nullptr;
    }
    ByteWriter SlotWriter(u32 i) const { return ByteWriter(Slot(i), SlotBytes()); }
    // Socket index s's copy of the group's block j.
    static u32 CopySlot(const Group& g, u32 j, int s) {
        return g.slot + g.blocks * static_cast<u32>(s + 1) + j;
    }
    // The group holding logical block `block` as its block *j; null when it is no table block.
    const Group* GroupOf(u32 block, u32* j) const {
        for (u32 i = 0; i < m_groups; ++i)
            for (u32 k = 0; k < m_group[i].blocks; ++k)
                if (m_group[i].block[k] == block) {
                    *j = k;
                    return &m_group[i];
                }
        return nullptr;
    }
    // The image's table blocks into their slots, in slot order. Bytes the host does not hold
    // (past the end of its image) are taken as erased, not as what the buffer held before.
    void ReadImageCopies() {
        const u32 slotBytes = SlotBytes();
        for (u32 i = 0; i < m_groups; ++i)
            for (u32 j = 0; j < m_group[i].blocks; ++j) {
                u8* slot = Slot(m_group[i].slot + j);
                if (!slot) continue;
                const std::uint64_t at = std::uint64_t(m_group[i].block[j]) * slotBytes;
                u8* dest = slot;
                u32 got = at <= 0xFFFFFFFFull
                              ? m_flashapi_p->ImageRead(static_cast<u32>(at), &dest, slotBytes)
                              : 0;
                if (got > slotBytes) got = slotBytes;
                SlotWriter(m_group[i].slot + j).Fill(got, slotBytes - got, 0xFF);
            }
    }
    // Every socket's copies back to the image's blocks.
    void RefreshCopies() {
        for (u32 i = 0; i < m_groups; ++i)
            for (u32 j = 0; j < m_group[i].blocks; ++j)
                for (int s = 0; s < BB_SOCKETS; ++s)
                    SlotWriter(CopySlot(m_group[i], j, s))
                        .Copy(0, Slot(m_group[i].slot + j), SlotBytes());
    }
    // Every 4-byte word of each address block as the image has it (main and spare bytes of
    // all pages, big-endian), 0xFFFFFFFF excepted, moved on each socket with a layout by as
    // far as its block moved there: the block the word names (through this scheme's
    // translation; a word naming no block of the device has none and stays) or the group's
    // target. The moved word goes into the socket's copy at the same offset, its ECC word into
    // the socket's copy of the companion at that offset; a socket whose block did not move keeps
    // the image's words.
    void MoveAddresses() {
        const u32 slotBytes = SlotBytes();
        const u32 span = m_main_bytes * m_pages_per_block;  // byte addresses of one block
        for (u32 i = 0; i < m_groups; ++i) {
            const Group& g = m_group[i];
            u32 target[BB_SOCKETS];
            if (g.move == VM2_MOVE_TARGET) BlockNumTranslate(g.target, target);
            for (u32 p = 0; p < g.pairs; ++p) {
                const ByteReader image(Slot(g.slot + g.pair[p].address), slotBytes);
                ByteWriter copy[BB_SOCKETS], ecc[BB_SOCKETS];
                for (int s = 0; s < BB_SOCKETS; ++s) {
                    copy[s] = SlotWriter(CopySlot(g, g.pair[p].address, s));
                    ecc[s] = SlotWriter(CopySlot(g, g.pair[p].companion, s));
                }
                for (u32 off = 0; off + 4 <= slotBytes; off += 4) {
                    u32 v = 0;
                    if (!image.GetBE32(off, &v) || v == 0xFFFFFFFFu) continue;
                    u32 named = g.target, phys[BB_SOCKETS];
                    const u32* to = target;
                    if (g.move == VM2_MOVE_NAMED) {
                        named = span ? v / span : m_dev_blocks;
                        if (named >= m_dev_blocks) continue;
                        BlockNumTranslate(named, phys);
                        to = phys;
                    }
                    for (int s = 0; s < BB_SOCKETS; ++s) {
                        if (!(m_layout_ok & (1u << s)) || to[s] == BB_NO_BLOCK || to[s] == named)
                            continue;
                        const u32 moved = v + (to[s] - named) * span;  // 32-bit arithmetic
                        u8 word[4];
                        StoreBE32(word, moved);
                        copy[s].PutBE32(off, moved);
                        ecc[s].PutBE32(off, tools_calculate_ecc(word, 4));
                    }
                }
            }
        }
    }
    void AddGroup(const Vm2Group& spec, u32 r, u32 slot) {
        if (m_groups >= MAX_GROUPS) return;
        Group& g = m_group[m_groups++];
        g.slot = slot;
        g.blocks = spec.block_count;
        for (u32 j = 0; j < g.blocks; ++j) g.block[j] = Resolve(spec.blocks[j], r);
        g.pairs = spec.pair_count;
        for (u32 p = 0; p < g.pairs; ++p) g.pair[p] = spec.pairs[p];
        g.move = spec.move;
        g.target = Resolve(spec.target, r);
        // Kept in slot order, the order the image's blocks are read in.
        for (u32 i = m_groups - 1; i > 0 && m_group[i].slot < m_group[i - 1].slot; --i) {
            const Group t = m_group[i];
            m_group[i] = m_group[i - 1];
            m_group[i - 1] = t;
        }
    }

    void BuildLayout(u32 statics) {
        m_static_count = statics < STATIC_REGIONS ? statics : STATIC_REGIONS;
        m_static_first = m_dev_blocks - Format().tail - kVm2StaticBlocks * m_static_count;
        m_rows = m_regions = m_entries = 0;
        const u32 dyn = DynCount();
        for (u32 i = 0; i < dyn; ++i)
            AddRegion(Format().dyn_sizes[i], Format().dyn_from, i != 0, Format().dyn_last);
        for (u32 k = 0; k < m_static_count; ++k) {
            const u32 r = StaticRegionFirst(k);
            for (u32 j = 0; j < kVm2StaticPairs; ++j)
                AddRegion(kVm2PairSize, r, j != 0, r + kVm2PairsLast);
        }
        for (u32 i = 0; i < Format().row_count; ++i) {
            if (Format().rows[i].place != VM2_STATIC) {
                AddRow(Format().rows[i], 0, 0);
                continue;
            }
            for (u32 k = 0; k < m_static_count; ++k)
                for (const Vm2Row& row : kVm2StaticRows)
                    AddRow(row, StaticRegionFirst(k), static_cast<int>(dyn + kVm2StaticPairs * k));
        }
        for (u32 i = 0; i < Format().entry_count; ++i) AddEntry(Format().entries[i], 0, 0, 0);
        for (u32 k = 0; k < m_static_count; ++k)
            for (const Vm2Entry& e : kVm2StaticEntries)
                AddEntry(e, StaticRegionFirst(k), 100 + 6 * k,
                         static_cast<int>(dyn + kVm2StaticPairs * k));
        m_groups = 0;
        for (u32 i = 0; i < Format().group_count; ++i)
            AddGroup(Format().groups[i], 0, Format().groups[i].slot);
        for (u32 k = 0; k < m_static_count; ++k)
            AddGroup(kVm2StaticGroup, StaticRegionFirst(k),
                     Format().static_slot + kVm2StaticSlots * k);
        m_slots = SlotsNeeded(m_static_count);
        OrderRows();
    }
    u32 StaticRegionFirst(u32 k) const { return m_static_first + kVm2StaticBlocks * k; }
    void AddRegion(u32 size, u32 from, bool afterPrevious, u32 last) {
        if (m_regions < MAX_REGIONS)
            m_region[m_regions++] = Region{size, from, afterPrevious, last};
    }
    void AddRow(const Vm2Row& spec, u32 r, int regionBase) {
        Row row{Resolve(spec.first, r), Resolve(spec.last, r), spec.place, -1,
                Resolve(spec.start, r), Resolve(spec.end, r),  1};
        if (row.last < row.first || m_rows >= MAX_ROWS) return;  // an empty row
        if (spec.region >= 0) {
            row.region = regionBase + spec.region;
            if (static_cast<u32>(row.region) < m_regions) row.size = m_region[row.region].size;
        }
        m_row[m_rows++] = row;
    }
    void AddEntry(const Vm2Entry& spec, u32 r, u32 entryBase, int regionBase) {
        if (m_entries >= MAX_ENTRIES) return;
        m_entry[m_entries++] = Entry{entryBase + spec.entry, spec.value, Resolve(spec.block, r),
                                     spec.region >= 0 ? regionBase + spec.region : -1, spec.add};
    }

    // The first row holding the logical block. When no two rows share a block (the layouts
    // as they stand), a search over the rows in block order finds it in a few steps wherever
    // the block lies; otherwise the rows are tried in their order.
    const Row* RowOf(u32 logical) const {
        if (m_rows_disjoint) {
            u32 lo = 0, hi = m_rows;
            while (lo < hi) {
                const u32 mid = (lo + hi) / 2;
                const Row& r = m_row[m_row_order[mid]];
                if (logical < r.first)
                    hi = mid;
                else if (logical > r.last)
                    lo = mid + 1;
                else
                    return &r;
            }
            return nullptr;
        }
        for (u32 i = 0; i < m_rows; ++i)
            if (logical >= m_row[i].first && logical <= m_row[i].last) return &m_row[i];
        return nullptr;
    }
    // The rows in block order, and whether any two share a block.
    void OrderRows() {
        for (u32 i = 0; i < m_rows; ++i) {
            u32 j = i;
            for (; j > 0 && m_row[m_row_order[j - 1]].first > m_row[i].first; --j)
                m_row_order[j] = m_row_order[j - 1];
            m_row_order[j] = static_cast<u8>(i);
        }
        m_rows_disjoint = true;
        for (u32 i = 1; i < m_rows; ++i)
            if (m_row[m_row_order[i]].first <= m_row[m_row_order[i - 1]].last)
                m_rows_disjoint = false;
    }

    void ClearRegions() {
        for (int s = 0; s < BB_SOCKETS; ++s) {
            for (u32& b : m_dyn_start[s]) b = BB_NO_BLOCK;
            for (u32& b : m_static_start[s]) b = BB_NO_BLOCK;
        }
    }
    void SetRegionFirst(int s, u32 r, u32 block) {
        if (r < DynCount())
            m_dyn_start[s][r] = block;
        else if (r - DynCount() < kVm2StaticPairs * STATIC_REGIONS)
            m_static_start[s][r - DynCount()] = block;
    }
    // Every region of socket s, each inside its area; false when one does not fit (it and the
    // regions searched after it have no block then).
    bool PlaceRegions(int s) {
        bool fits = true;
        u32 next = BB_NO_BLOCK;  // the block after the previous region
        for (u32 r = 0; r < m_regions; ++r) {
            const Region& g = m_region[r];
            const u32 from = g.after_previous ? next : g.from;
            const u32 first = from == BB_NO_BLOCK
                                  ? BB_NO_BLOCK
                                  : Assign_Dynamic_Region(s, from, g.size, g.last + 1);
            SetRegionFirst(s, r, first);
            if (first == BB_NO_BLOCK) fits = false;
            next = first == BB_NO_BLOCK ? BB_NO_BLOCK : first + g.size;
        }
        return fits;
    }

    // The first block of a skip row's area on socket s.
    u32 AreaStart(int s, const Row& r) const {
        if (r.region < 0) return r.start;
        const u32 first = RegionFirst(s, static_cast<u32>(r.region));
        return first == BB_NO_BLOCK ? BB_NO_BLOCK : first + m_region[r.region].size;
    }
    u32 Place(int s, const Row& r, u32 logical) const {
        const u32 k = logical - r.first;
        if (r.place == VM2_SKIP) {
            const u32 start = AreaStart(s, r);
            u32 out = BB_NO_BLOCK;
            if (start != BB_NO_BLOCK)
                GoodBlockWalk::Of(*this, s).Forward(start, k, r.end + 1, &out);
            return out;
        }
        if (r.place == VM2_REGIONS) {
            const u32 first = RegionFirst(s, static_cast<u32>(r.region) + k / r.size);
            return first == BB_NO_BLOCK ? BB_NO_BLOCK : first + k % r.size;
        }
        return BB_NO_BLOCK;
    }
    // How many of a row's logical blocks, from its first, socket s places.
    u32 Placeable(int s, const Row& r) const {
        const u32 length = r.last - r.first + 1;
        if (r.place == VM2_REGIONS) return length;
        if (r.place != VM2_SKIP) return 0;
        const u32 start = AreaStart(s, r);
        if (start == BB_NO_BLOCK) return 0;
        const u32 good = GoodBlockWalk::Of(*this, s).GoodIn(start, r.end + 1);
        return good < length ? good : length;
    }
    // The sockets of `sockets` that would lose image data on logical blocks they cannot place.
    u8 SocketsLosingImageData(u8 sockets) {
        u8 losing = 0;
        const u32 blockBytes = m_page_bytes * m_pages_per_block;
        for (u32 i = 0; i < m_rows && (sockets & ~losing); ++i) {
            const Row& r = m_row[i];
            u32 placeable[BB_SOCKETS];
            for (int s = 0; s < BB_SOCKETS; ++s) placeable[s] = Placeable(s, r);
            u32 inUse = 0;
            losing |= SocketsLosingImage(m_flashapi_p, r.first, r.last + 1, placeable,
                                         static_cast<u8>(sockets & ~losing), blockBytes, &inUse);
        }
        return losing;
    }

    // Entry values of socket s, in the order of m_entry; false when a block an entry names
    // does not exist on the socket.
    bool EntryValues(int s, u32* values) const {
        for (u32 i = 0; i < m_entries; ++i) {
            const Entry& e = m_entry[i];
            u32 v = e.block;
            if (e.value == VM2_REGION) {
                v = RegionFirst(s, static_cast<u32>(e.region));
                if (v != BB_NO_BLOCK) v += e.add;
            } else if (e.value == VM2_GOOD || e.value == VM2_GOOD_NEXT) {
                v = Search_Valid_Block(s, e.block);
                if (e.value == VM2_GOOD_NEXT && v != BB_NO_BLOCK) v = Search_Valid_Block(s, v + 1);
            }
            if (v == BB_NO_BLOCK) return false;
            values[i] = v;
        }
        return true;
    }

    // Socket s's page back to 0xFF with the signature and the constant entries.
    void ResetPage(int s) {
        const u32 i = static_cast<u32>(s);
        if (!m_mgmt_page.Buffer(i)) return;
        m_mgmt_page.Fill(i, 0xFF);
        m_mgmt_page.Writer(i).Copy(0, kSignature, kSignatureBytes);
        for (u32 n = 0; n < m_entries; ++n)
            if (m_entry[n].value == VM2_BLOCK && m_entry[n].entry < 100)
                Store_Address_Into_Managment_Block(s, m_entry[n].entry, m_entry[n].block);
    }
    // Socket s's whole page: the entries of the first half and its ECC word, those of the
    // second half and its ECC word (each computed while its word still holds 0xFF), then the
    // listed bad blocks (which the caller has checked the page holds).
    bool BuildPage(int s, const u32* values) {
        u8* page = m_mgmt_page.Buffer(static_cast<u32>(s));
        if (!page || m_page_bytes < 2 * kHalfBytes) return false;
        ResetPage(s);
        for (u32 half = 0; half < 2; ++half) {
            for (u32 n = 0; n < m_entries; ++n)
                if (m_entry[n].entry / 100 == half)
                    Store_Address_Into_Managment_Block(s, m_entry[n].entry, values[n]);
            Store_ECC_Into_Managment_Block(
                s, half, tools_calculate_ecc(page + half * kHalfBytes, kHalfBytes));
        }
        const GoodBlockWalk walk = GoodBlockWalk::Of(*this, s);
        for (u32 i = 0; i < walk.Listed() && i < BadEntries(); ++i)
            Store_Address_Into_Managment_Block(s, kBadEntryFirst + i, walk.At(i));
        return true;
    }

    bool m_ready = false;  // Initialize completed without a refusal
    u8 m_layout_ok = 0;    // sockets whose regions were all placed at this power-up
    u8 m_page_ok = 0;      // sockets whose management page is complete
    u32 m_static_first = 0;
    u32 m_static_count = 0;
    Row m_row[MAX_ROWS] = {};
    u32 m_rows = 0;
    u8 m_row_order[MAX_ROWS] = {};
    bool m_rows_disjoint = false;
    Region m_region[MAX_REGIONS] = {};
    u32 m_regions = 0;
    Entry m_entry[MAX_ENTRIES] = {};
    u32 m_entries = 0;
    Group m_group[MAX_GROUPS] = {};
    u32 m_groups = 0;
    u32 m_slots = 0;  // slots of the class's table in the work buffer
};

}  // namespace bbm

// "Voicemate2" (0x33): dynamic pairs and a triple above block 65, three static regions below
// the last 330 blocks.
class BBMgr_Voicemate2 : public bbm::Voicemate2Scheme {
public:
    using Voicemate2Scheme::Voicemate2Scheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Voicemate2() override;

protected:
    const bbm::Voicemate2Format& Format() const override;
    // Three.
    bool StaticRegionsGet(u32* count) override;
};

// "Voicemate2" (0x41): a single block, pairs and two quads above block 65, and one static
// region per language at the top of the device.
class BBMgr_Voicemate2_1 : public bbm::Voicemate2Scheme {
public:
    using Voicemate2Scheme::Voicemate2Scheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~BBMgr_Voicemate2_1() override;

    // Static regions, from the setting "Voicemate2 - language cnt" (4 or 5).
    u32 m_lang_cnt = 0;

protected:
    const bbm::Voicemate2Format& Format() const override;
    // The setting; missing or not 4 or 5 refuses the scheme.
    bool StaticRegionsGet(u32* count) override;
};
