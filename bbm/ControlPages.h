// The pages of the partition control blocks (PCB) that the GBBM2, GBBM 2.2 and XSR schemes keep
// in their reserved block area (RBA), stated once as data and rendered by one builder:
//
//   PCB header page          0 the signature, 8 ASCII characters without a terminator ("ULOCKPCH",
//                            "LOCKPCHD"); 8 nAge, 16 bits; 10 nAltPCB, the low 16 bits of a
//                            block number (the control block the page names); 12 eight bytes
//                            0x00; the rest of the page as the buffer holds it (0xFF)
//   PCB replacement table    0 four header bytes (FE FC flag 00 in the base form); 4 + 4j entry
//                            j: the listed bad block and its replacement less the RBA start, the
//                            low 16 bits of each; 0xFF after the last entry, no count. The
//                            entries are the socket's listed bad blocks of one area, in list
//                            order: the locked area (below the unlocked area's start, the blocks
//                            below the UBA included) or the unlocked area (from its start up to
//                            the RBA start); bad blocks of the RBA are in no table. A 512-byte
//                            sector holds 127 entries; a table of several sectors gives each
//                            sector its own header and the next 127 entries.
//   control spare bytes      by page geometry and page kind (ControlSpare): fixed bytes, an
//                            optional 24-bit page address, an optional EccGen3 of the page's
//                            first 512 bytes with an optional fourth, total-parity byte
//   16-bit swap              on a 16-bit device, by the host's OPT_HW_BYTE_SWAP (asked once per
//                            generated page), the two bytes of every 16-bit word of the page, of
//                            its main area or of its spare area exchanged (PairSwapRule)
//
// A scheme states its set of page kinds (ControlSetFormat: per kind a header, a table, a page of
// its own or a page left 0xFF, with the spare bytes per geometry), and BuildControlPages builds
// one socket's set into the scheme's page buffers (kind k of socket s in buffer 4k + s). The
// pages that are served from them, and how they are composed into larger pages, are rows of the
// page-serving table (PageServe.h).
#pragma once
#include "BadBlockMgr.h"
#include "ByteWriter.h"
#include "ListPage.h"
#include "PageBuffers.h"
#include "PageServe.h"
#include "SchemeErrors.h"
#include "Types.h"
#include "UbaRbaLayout.h"

namespace bbm {

// ---- PCB header page

const u32 PCB_HEADER_BYTES = 20;

// Writes the header fields (bytes 0 to 19) in `order`; the rest of the page is left as it is.
// False, writing nothing, when the page is shorter than the fields or the signature is null.
bool PutPcbHeader(ByteWriter& w, const char* signature, u16 nAge, u32 nAltPCB, ByteOrder order);

// ---- PCB replacement table page

// Entries a 512-byte sector of a table holds (bytes 4 to 511).
const u32 PCB_TABLE_ENTRIES = 127;
const u32 PCB_TABLE_SECTOR_BYTES = 512;

// Which listed bad blocks a table takes.
enum PcbTableArea : u8 {
    PCB_TABLE_LOCKED,   // b below the unlocked area's start
    PCB_TABLE_UNLOCKED  // unlocked start <= b < RBA start
};

// The table of one sector for the list-page writer: the four header bytes, {block,
// replacement - base} pairs of 16 bits in `order` from byte 4, at most 127, no count; the
// caller fills the page with 0xFF first.
ListPageFormat PcbTableFormat(const u8* header4, ByteOrder order);

// Socket s's entries of a table: its listed bad blocks of the area, each with its replacement
// less the RBA start.
ReplacementEntries PcbTableEntries(const BadBlockMgr& m, int s, PcbTableArea area,
                                   u32 unlocked_start, u32 rba_start);

// ---- Geometries of the control pages

enum ControlGeometry : u8 {
    CONTROL_512_X8,   // 512-word pages on an 8-bit bus: 512 + 16 bytes
    CONTROL_512_X16,  // 512-word pages on a 16-bit bus: 1024 + 32 bytes
    CONTROL_1024,     // 1024-word pages, either bus
    CONTROL_2048,     // 2048-word pages, either bus
    CONTROL_GEOMETRIES,
    // Geometries the control pages are not defined for:
    CONTROL_256 = CONTROL_GEOMETRIES,  // error 552 "Under development."
    CONTROL_UNDEFINED                  // the debug line "m_page_size = %d\n", then error 552
                                       // "Not defined spare area."
};

// "Under development." and "Not defined spare area."
extern const char* const kTextUnderDevelopment;
extern const char* const kTextNotDefinedSpare;

// The geometry of pages of `page_words` main-area words on a bus of `bus_width` bits (a
// 512-word page on a bus of neither 8 nor 16 bits is not defined).
ControlGeometry ControlGeometryOf(u32 page_words, u32 bus_width);
// For a geometry without control pages, its error 552 at `site` (and, for the undefined ones,
// first the debug line with `page_words`); nothing for the four defined geometries.
void RaiseControlGeometry(FlashProgAPI* api, ControlGeometry g, u32 page_words,
                          const ErrorSite& site);

// ---- Control spare bytes

// Where a control spare's page address comes from: none, the RBA's first block or the device's
// last block, plus a page.
enum SpareAddressFrom : u8 { SPARE_ADDRESS_NONE, SPARE_ADDRESS_RBA_START, SPARE_ADDRESS_DEVICE_LAST };

// The spare bytes of one generated page, from the start of its spare area, in this order:
// `bytes` (the rest of the spare area stays 0xFF), the page address (block x pages per block +
// page, 24-bit little-endian) in spare bytes 0 to 2, the EccGen3 of the page's bytes 0 to 511
// where `ecc` says (FROM_SPARE), and with `parity` a fourth byte after the three ECC bytes,
// the last byte of GetECC (EccGen.h):
// 0xF0 when bytes 0 to 511 hold an even number of one bits, 0xA0 when odd. Bytes that would lie
// past the device's spare area are not written.
struct ControlSpare {
    u8 bytes[24];
    u8 len;
    SpareEcc ecc;
    bool parity;
    SpareAddressFrom address;
    u32 address_page;
};

// The 512-byte control spare bytes: the 13-byte marker group FE FF FF E0 E1 E2 00 00 FF FF FF
// FF FF (E0 to E2 EccGen3 of bytes 0 to 511, not inverted) after a page address (spare bytes 0
// to 2) of the RBA's first page, of the device's last block's first page, or of page 2 of the
// RBA's first block; or the group from spare byte 0 without an address (bytes 13 to 15 0xFF).
extern const ControlSpare kSpareMarkersRbaStart;
extern const ControlSpare kSpareMarkersDeviceLast;
extern const ControlSpare kSpareMarkersRbaPage2;
extern const ControlSpare kSpareMarkers;
// The large-page bytes: FF FF FF FF FF FE FF FF (0xFE at spare byte 5), or with 0xFE at byte 4;
// and the form with the four-byte ECC at spare bytes 8 to 11 (EccGen3 inverted, then the
// total-parity byte).
extern const ControlSpare kSpareLargePage;
extern const ControlSpare kSpareLargePageFe4;
extern const ControlSpare kSpareLargePageEcc4;
// The 16-bit patterns of 512-word pages: 0xFE at spare bytes 5 and 21, or at 4 and 20.
extern const ControlSpare kSpareWide16;
extern const ControlSpare kSpareWide16Fe4;

// The page address a spare names (0 for none).
u32 ControlSpareAddress(const ControlSpare& sp, const BadBlockMgr& m, u32 rba_start);
// Writes the spare bytes into the writer's page, whose main area is `main_bytes` long.
void PutControlSpare(ByteWriter& page, u32 main_bytes, const ControlSpare& sp, u32 address);

// ---- 16-bit swap

enum SwapArea : u8 { SWAP_NONE, SWAP_PAGE, SWAP_MAIN, SWAP_SPARE };

// What is swapped on a 16-bit device with the host's OPT_HW_BYTE_SWAP 0 and non-zero.
struct PairSwapRule {
    SwapArea option_off;
    SwapArea option_on;
};
// The rule of the base form: the whole page when the option is 0, nothing otherwise.
extern const PairSwapRule kPairSwapWhenOptionOff;

// On a 16-bit device (m_dev_word_size 2): asks FlashProgAPI::OptionGet(OPT_HW_BYTE_SWAP) once
// and exchanges the two bytes of every 16-bit word of the area the rule names, in place,
// through BadBlockMgr::BBMgr_SwapEndian. Nothing on an 8-bit device, or under a rule that swaps
// nothing either way (the option is not asked then).
// Returns the area swapped.
SwapArea ApplyPairSwap(BadBlockMgr& m, u8* page, u32 page_bytes, const PairSwapRule& rule);

// ---- The page set of a scheme

// What page kind k of a set holds.
enum ControlPageForm : u8 {
    CONTROL_PAGE_ERASED,  // nothing: the page stays 0xFF (its spare bytes are still written)
    CONTROL_PAGE_HEADER,  // a PCB header page
    CONTROL_PAGE_TABLE,   // a PCB replacement table page
    CONTROL_PAGE_SCHEME   // a page the scheme writes itself (ControlPageWriter)
};

struct ControlPageSpec {
    ControlPageForm form;
    // Header: the signature and the block nAltPCB names: the socket's control block
    // `alt_block` (in the order of the generated logical blocks), or, when `alt_below_rba_end`
    // is non-zero, RBA start + RBA blocks - alt_below_rba_end on every socket.
    const char* signature;
    u8 alt_block;
    u8 alt_below_rba_end;
    // Table: its header bytes and area.
    u8 table_header[4];
    PcbTableArea area;
    // The spare bytes per geometry (null: the spare area stays 0xFF).
    const ControlSpare* spare[CONTROL_GEOMETRIES];
};

// The kinds of a scheme's set, with what they share.
struct ControlSetFormat {
    enum { MAX_KINDS = PageBuffers::MAX_BUFFERS / BB_SOCKETS };
    const ControlPageSpec* kinds;
    u8 count;
    ByteOrder order;     // of nAge, nAltPCB and the table entries
    u8 table_sectors;    // sectors of each table (1: one table in the first 512 bytes)
    PairSwapRule swap;
};

// The pages a scheme writes itself (CONTROL_PAGE_SCHEME): the main area of kind k of socket s,
// filled with 0xFF before the call; the spare bytes and the swap follow.
class ControlPageWriter {
public:
    virtual void WritePage(u32 k, int s, ByteWriter& main) = 0;
    // Kind k of socket s is finished: its spare bytes written and `swapped` exchanged.
    virtual void PageBuilt(u32 k, int s, SwapArea swapped) {}

protected:
    ~ControlPageWriter() = default;
};

// The values the pages print.
struct ControlPageValues {
    u32 rba_start;
    u32 rba_blocks;
    u32 unlocked_start;
    const SpecialBlocks* blocks;  // the control blocks of each socket
    ControlGeometry geometry;
};

// Builds every kind of socket s into buffers 4k + s of `set` (each m_page_sz_bytes long at
// least): filled with 0xFF, then the main area by the kind's form, the spare bytes of the
// geometry, then the 16-bit swap. False, with nothing built, when the set does not hold the
// kinds; a table the page cannot hold is left 0xFF (the caller has failed the socket before).
bool BuildControlPages(BadBlockMgr& m, const ControlSetFormat& f, const ControlPageValues& v,
                       int s, PageBuffers& set, ControlPageWriter* writer);

}  // namespace bbm
