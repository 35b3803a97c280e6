// The XSR partition table page, which tells the target's flash translation layer how the device
// is divided into partitions, and the partition list the GBBM2 PIA family builds it from.
//
// The page (the main area of a generated page; every number 32 bits in the scheme's byte order,
// little-endian but for the DWORD-swap form, which writes them most significant byte first):
//
//   0          "XSRPARTI", 8 ASCII characters, first character first, no terminator
//   8          the version word (0x00011000; 0x00011100 in the GBBM2_1 form)
//   12         n, the number of entries
//   16 + 16i   entry i: ID, Attribute, first block, number of blocks
//   16 + 16n   0xFF to the end of the main area
//
// At most 31 entries: the content then ends at byte 511, inside the first 512 bytes that the
// composed 2048-byte pages copy.
//
// The partition list (XsrPartitionInfo) comes from the host's settings "Partition N ID",
// "Partition N Attribute", "Partition N Start" and "Partition N Length", N = 1 to 31, read by
// InitializePartInfo at Initialize up to the first one missing. Partition 1 and every later
// partition with a non-zero Start are counted, never more than were read. At every scan the
// entry table is built from them: Start and Length as they are when "Partition Table Format
// start size" is 0, otherwise as bytes divided by the main-area bytes of a block.
#pragma once
#include "BadBlockMgr.h"
#include "ByteWriter.h"
#include "PageBuffers.h"
#include "SchemeErrors.h"
#include "SchemeRefusal.h"
#include "Types.h"

namespace bbm {

const u32 XSR_MAX_PARTITIONS = 31;
const u32 XSR_HEADER_BYTES = 16;
const u32 XSR_ENTRY_BYTES = 16;
// The entry table: 31 entries of four 32-bit words.
const u32 XSR_TABLE_BYTES = XSR_MAX_PARTITIONS * XSR_ENTRY_BYTES;

// The version words.
const u32 XSR_VERSION = 0x00011000u;
const u32 XSR_VERSION_GBBM2_1 = 0x00011100u;

// "XSRPARTI"
extern const char* const kXsrSignature;
// "Partition Table Format start size"
extern const char* const kXsrStartSizeSetting;

struct XsrPartitionEntry {
    u32 id;
    u32 attribute;
    u32 first_block;
    u32 blocks;
};

// Writes the page into `main` (the page's main area): the signature, `version`, n and the n
// entries in `order`, then 0xFF to the end of `main`. False, writing nothing, when the entries
// do not fit `main` or `entries` is null with n non-zero.
bool PutXsrPartitionPage(ByteWriter& main, u32 version, const XsrPartitionEntry* entries, u32 n,
                         ByteOrder order);

// The partition members of the schemes that write the page, with their reading and the table.
class XsrPartitionInfo {
public:
    // ---- Members: partition N at index N - 1. The arrays are cleared at construction (the
    // aligned pool hands out memory as it finds it), so a value never read is 0.
    u32 m_ID[XSR_MAX_PARTITIONS] = {};
    u32 m_Attribute[XSR_MAX_PARTITIONS] = {};
    u32 m_Start[XSR_MAX_PARTITIONS] = {};
    u32 m_Length[XSR_MAX_PARTITIONS] = {};
    u8 m_partition_num = 0;     // entries of the table and of the page
    PageBuffers m_part_table_p; // the entry table: 496 bytes of the heap, native 32-bit words

    // The partition list, first in the scheme's Initialize. The four settings of partition 1, 2,
    // ... in the order ID, Attribute, Start, Length, up to the first missing one, which raises
    // error 553 "Missing parameter: %s" at `site` and ends the list (whether the host's
    // ErrorRaise returns or throws; the scheme is not refused). When the list ended early, the
    // event-log lines "Partition info number is %d \n" with r, the partitions read completely,
    // and, when r > 0, "Last partition info = %d, ID = %4X, Attribute = %4X, Start = %4X,
    // m_Length = %4X, \n" with r and partition r's values. m_partition_num = 1 plus one for each
    // of the r partitions with a non-zero Start, but at most r; then the debug line
    // "m_partition_num = %d\n".
    void InitializePartInfo(BadBlockMgr& m, SchemeRefusal& refusal, const ErrorSite& site);

    // The partition list of the schemes that read its length from a setting (`count_setting`,
    // "NumOfPartEntry"), first in the scheme's Initialize: the count, then the four settings of
    // partitions 1 to the count in the order ID, Attribute, Start, Length, each read as
    // BadBlockMgr::SFValueGetPrivate reads it. A missing setting raises error 553 "Missing
    // parameter: %s" and refuses the scheme; a count above 31 raises 553 "Invalid setting for
    // "<count_setting>"" and refuses it; m_partition_num is then 0 (its preset) and nothing
    // more is read. Refused before the raise, and a host that ends the raise by a throw out of
    // FlashProgAPI::ErrorRaise ends the reading the same way, so that the scheme's Initialize
    // goes on to size the framework's lists (the refused scheme fails every socket).
    void InitializePartCount(BadBlockMgr& m, const char* count_setting, SchemeRefusal& refusal,
                             const ErrorSite& site);

    // The entry table from the heap, once per object (filled with 0xFF). False without memory.
    bool TakePartTable();

    // The table build, at every scan: entry i (i below m_partition_num) = ID, Attribute, and
    // Start and Length, divided by m_pages_per_block x m_page_size x m_dev_word_size when
    // "Partition Table Format start size" (read once per entry through
    // BadBlockMgr::SFValueGetPrivate, preset 0: a missing one raises its error 553 at `site`)
    // is non-zero. Without `start_size`, Start and Length as they are and no setting read.
    // Nothing without the table.
    void BuildPartTable(BadBlockMgr& m, const ErrorSite& site, bool start_size = true);

    // Entry i of the table (words 0xFFFFFFFF past the table's 31 entries or without it).
    XsrPartitionEntry PartEntry(u32 i) const;

    // The page of the table's m_partition_num entries into `main`.
    bool PutPartitionPage(ByteWriter& main, u32 version, ByteOrder order) const;
};

}  // namespace bbm
