// The OKNFS formats: the 528-byte sector with its Reed-Solomon ECC, the bad-block lists framed
// by an OKNFS identifier, and the OKNFS system block built from them.
//
// Sector (528 bytes) written from a 520-byte input: bytes 0 to 519 are the input in groups of
// four, each group in reverse order (input bytes 4k .. 4k + 3 become 4k + 3 .. 4k, so that a
// little-endian 32-bit field of the input lies in the sector most significant byte first);
// bytes 520 to 527 are the ECC (RsSectorCode.h) of bytes 0 to 519 as written.
//
// List (`room` bytes): the 8-byte identifier at 0, the count at 8 and the entries from 12 as
// 32-bit values in the list's byte order, the identifier again in the last 8 bytes; the bytes
// between the last entry and the closing identifier keep the fill (0xFF). Such a list holds
// (room - 20) / 4 entries: 507 in a system block's 2 KB partition table, 123 in one sector.
//
// System block: a content buffer of 8 pages of 2048 bytes and a page image of 8 pages of 2112
// bytes, each page of the image four sectors. The content (offsets in bytes, LE32 = 32 bits
// least significant byte first, every other byte 0xFF):
//   0x0000  "OKNFS_SYS_FAT_100S" and a 0x00 byte
//   0x0200  LE32 3, 13, 11 at 0x200, 0x204, 0x208 (0x20C not written)
//   0x0210  LE32 0x00010001, 16, 6128
//   0x02B4  LE32 0x00010001, 6144, 10240
//   0x0358  LE32 0x00010001, 0x4000, 0x4000
//   0x0A00 + 0x800 p  the list of partition p (0, 1, 2) with the identifier "OKNFS1S0",
//           entries LE32 (bad block x 16) in the order the blocks were recorded
//   0x3E00  "OKNFS_SYS_FAT_100S" and a 0x00 byte
// Sector k (0..3) of image page i takes content page i bytes 512k .. 512k + 511 and 8 bytes of
// 0xFF as its input, except in pages 0 and 1: sector 0's input bytes 512 to 515 are content
// page bytes 2000 to 2003, and in sector 3 those bytes (its input bytes 464 to 467) are 0xFF.
#pragma once
#include "ByteWriter.h"
#include "ListPage.h"
#include "Types.h"

namespace bbm {

enum {
    OKNFS_SECTOR_BYTES = 528,
    OKNFS_SECTOR_INPUT = 520,
    OKNFS_SECTOR_DATA = 512,        // input bytes a sector takes from its page
    OKNFS_ID_BYTES = 8,
    OKNFS_PAGES = 8,                // pages of a system block
    OKNFS_CONTENT_PAGE = 2048,
    OKNFS_IMAGE_PAGE = 2112,        // 4 sectors
    OKNFS_CONTENT_BYTES = 0x4000,
    OKNFS_IMAGE_BYTES = 0x4200,
    OKNFS_PARTITIONS = 3,
    OKNFS_TABLE_BYTES = 0x800,      // a partition table
    OKNFS_TABLE_ENTRIES = 507       // entries a partition table holds
};

// "OKNFS_SYS_FAT_100S": the system block's version string.
extern const char kOknfsSysVer[];
// "OKNFS1S0": the identifier of the system block's partition tables.
extern const char kOknfsNfsId[];

// One sector from its 520-byte input. The input may be the sector's own first 520 bytes.
void OknfsSectorWrite(const u8* input, u8* sector);

// The list layout of `room` bytes with the 8-byte identifier `id` and entries in `order`; the
// page is not filled (the list is rendered into a page filled before).
ListPageFormat OknfsListFormat(const u8* id, ByteOrder order, u32 room);

// The system block's content: every byte 0xFF, the fixed fields, and the three partition
// tables empty (count 0). False, writing nothing, when the writer holds less than the content.
bool OknfsContentInit(ByteWriter& content);
// Partition p's table with the entries of `e` (values as stored: bad block x 16) and its
// count. False, writing nothing, when p is not a partition, the content is short, or the
// table cannot hold every entry (more than OKNFS_TABLE_ENTRIES).
bool OknfsTableWrite(ByteWriter& content, u32 p, const ListEntries& e);
// The page image from the content (OKNFS_CONTENT_BYTES bytes into OKNFS_IMAGE_BYTES): every
// sector of the eight pages with its ECC. False, writing nothing, when a buffer is null or
// short.
bool OknfsImageBuild(const u8* content, u32 content_bytes, u8* image, u32 image_bytes);

}  // namespace bbm
