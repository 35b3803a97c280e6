// The control pages of the ST XSR layout and how its control blocks serve them.
//
// Every control page is a 528-byte page, 512 main bytes and 16 spare bytes, whatever the
// device's page; each socket has a set of eight, built after every power-up scan from the
// socket's block map (logical block -> physical block), the RBA start S and the partitions:
//
//   buffer  kind  content
//   0       0     PCB header "ULOCKPCH", nAge 1, nAltPCB map[S + 3]
//   1       2     PCB header "LOCKPCHD", nAge 1, nAltPCB map[S + 5]
//   2       7     PCB header "LOCKPCHD", nAge 2, nAltPCB map[S + 4] (each LPCB names the other)
//   3       1     XSR partition table page, word 1 of each entry a flag: 2 for entry 0, 1 after
//   4       5     XSR partition table page, word 1 the partition's Attribute
//   5       3     replacement table FE FC 01 00: listed b with Start[1] <= b, unlocked <= b < S
//   6       4     replacement table FE FC 01 00: listed b with Start[1] <= b < unlocked
//   7       6     replacement table FE FC 02 00: the entries of buffer 6
//
// The partition pages carry n entries (at most 14) {ID, flag or Attribute, Start, Length},
// entry 0's last word the start of partition 1; the tables {b, map[b] - S}, 16 bits each,
// little-endian, in list order. The kind k chooses the spare bytes (StXsrSpare), and on a
// 16-bit device with the host's OPT_HW_BYTE_SWAP 0 every 16-bit word of the 528 bytes is
// exchanged afterwards.
//
// Spare bytes of a control page, by the device's geometry:
//   512-word pages, 8-bit   the 512-byte control spare bytes of kind k: kind 0 the RBA's first
//                           page address, kind 2 the device's last block's, kind 3 page 2 of
//                           the RBA, each then the marker group; kinds 4 to 7 the marker group
//                           from spare byte 0; kind 1 none
//   512-word pages, 16-bit  0xFF, 0xFE at spare byte 5
//   1024 or 2048 words      FF FF FF FF FF FE FF FF, then GetSAMECC (by the device's word size)
//                           of the 512 main bytes at spare bytes 8 to 10, the rest 0xFF
//   256 words               error 552 "Under development."
//   any other               the debug line "m_page_size = %d\n", then 552 "Not defined spare area."
//
// The BMS blank page: 528 bytes of 0xFF with FE FC 01 00 (kinds 100 and 300) or FE FC 02 00
// (kind 200) in front, the large-page spare bytes over its main bytes, the 16-bit swap.
//
// Served pages (StXsrServeTable): control block k's page p is composed, for each socket, of
// two control pages A and B: on a main area of 2n sectors of 512 bytes, sectors 0 .. n - 1 and
// their 16-byte spare groups hold A, the others B (512-byte pages: A alone, served as it is).
#pragma once
#include "BadBlockMgr.h"
#include "ByteWriter.h"
#include "ControlPages.h"
#include "PageBuffers.h"
#include "SchemeErrors.h"
#include "Types.h"
#include "XsrPartitionPage.h"

namespace bbm {

const u32 XSR_CTRL_PAGE_BYTES = 528;
const u32 XSR_CTRL_MAIN_BYTES = 512;
const u32 XSR_CTRL_SPARE_BYTES = 16;
enum { XSR_CTRL_BUFFERS = 8 };
// Entries of the partition pages, and the listed bad blocks a socket's tables hold (a socket
// with more is failed before its pages are built).
const u32 XSR_CTRL_MAX_PARTITIONS = 14;
const u32 XSR_CTRL_MAX_LISTED = 127;

// Buffer b of the set holds page kind kXsrCtrlKindOf[b].
extern const u8 kXsrCtrlKindOf[XSR_CTRL_BUFFERS];

// The two partition tables the pages are written from, from the settings of partitions 0 to
// n - 1 (n at most XSR_CTRL_MAX_PARTITIONS): entry i = {ID, 2 for i = 0 and 1 after (flags) or
// the Attribute (attributes), Start, Length}, entry 0's last word second_start.
void BuildStXsrPartitionTables(const u32* id, const u32* attribute, const u32* start,
                               const u32* length, u32 second_start, u32 n,
                               XsrPartitionEntry* flags, XsrPartitionEntry* attributes);

// What socket s's pages print.
struct StXsrPageValues {
    u32 rba_start;                       // S
    u32 second_start;                    // Start of partition 1
    u32 unlocked_start;                  // m_UnlockedAreaStartBlk
    const u32* map;                      // the socket's map, map_entries entries
    u32 map_entries;
    const XsrPartitionEntry* flags;      // partitions entries each
    const XsrPartitionEntry* attributes;
    u32 partitions;
};

// The spare bytes of a control page of kind k (the 528 bytes at page), by the geometry of m;
// a geometry without control spare bytes raises its error 552 at `site`.
void PutStXsrSpare(BadBlockMgr& m, u8* page, u32 k, u32 rba_start, const ErrorSite& site);
// The large-page spare bytes over the 512 main bytes at page, into the 16 bytes at spare.
void PutStXsrLargeSpare(const BadBlockMgr& m, const u8* page, u8* spare);

// Socket s's eight control pages into pages[0..7] (528 bytes each): each filled with 0xFF,
// its main area by its kind, the spare bytes, then the 16-bit swap. False, with nothing
// written, without a page or without the map, or with more partitions than the page holds.
bool BuildStXsrControlPages(BadBlockMgr& m, const StXsrPageValues& v, int s, u8* const* pages,
                            const ErrorSite& site);

// The BMS blank page of `kind` into the 528 bytes at page.
void BuildBmsBlankPage(BadBlockMgr& m, u8* page, int kind);

// ---- Serving

enum StXsrPart : u8 {
    XSR_PART_BUFFER,  // the socket's buffer `value`
    XSR_PART_BLANK,   // 0xFF
    XSR_PART_BMS      // the BMS blank page of kind `value`
};
struct StXsrHalf {
    StXsrPart part;
    u16 value;
};
struct StXsrServeRow {
    u32 k;           // control block: logical block - U
    u32 first_page;  // inclusive
    u32 last_page;   // inclusive; PAGE_LAST: the block's last page
    StXsrHalf a, b;  // both blank: the blank page for all sockets
};
struct StXsrServeTable {
    const StXsrServeRow* rows;
    u32 count;
};

// The rows of 512-word pages on an 8-bit bus, 512-word pages on a 16-bit bus, and 2048-byte
// main areas; null for other geometries. A page no row names is blank.
extern const StXsrServeTable kStXsrServe512x8;
extern const StXsrServeTable kStXsrServe512x16;
extern const StXsrServeTable kStXsrServeLarge;
const StXsrServeTable* StXsrServeTableOf(const BadBlockMgr& m);

// The page composed of the control pages a and b (528 bytes each) into dst (page_bytes long,
// main_bytes of them main area): false, writing nothing, unless the main area is 512, 1024 or
// 2048 bytes with a spare group of 16 bytes per sector.
bool ComposeStXsrPage(u8* dst, u32 page_bytes, u32 main_bytes, const u8* a, const u8* b);

// What the rows serve from.
struct StXsrServeSources {
    const PageBuffers* set;      // buffer 4b + s: socket s's buffer b (528 bytes)
    u8 built;                    // sockets whose set is built (bit s)
    const u8* blank;             // a page of 0xFF, m_page_sz_bytes long
    u8* bms;                     // the BMS blank page, 528 bytes, built when a row needs it
    const PageBuffers* compose;  // buffer s: socket s's composed page (m_page_sz_bytes)
};

// Page `page` of control block k: the row's page for each built socket (DATA_MODE_SET; null
// for the others), or the blank page for all sockets (DATA_MODE_GANG) where no row names the
// page or both halves are blank. Without a table: null pointers. Returns 0 when served.
int ServeStXsrPage(BadBlockMgr& m, const StXsrServeTable* t, u32 k, u32 page,
                   const StXsrServeSources& src, DATA_MODE_E& mode, u8** bufs);

}  // namespace bbm
