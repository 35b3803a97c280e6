// The building blocks schemes are made of, in one include:
//   GoodBlockWalk.h     walks over a socket's listed bad blocks, the per-socket skip
//   SocketFailures.h    failing sockets (event-log line, MisCompare, the host's answer)
//   BlockSelection.h    the host's program and erase selection
//   PageBuffers.h       generated-page buffers from host memory, the module heap or slices of
//                       the host work buffer
//   ByteWriter.h        bounded writers with explicit byte order
//   ListPage.h          the table-page writer: lists, counts, trailers, check fields as data
//   Crc.h               the CRC-16 and CRC-32 of table pages
//   ReedSolomon.h       the one Reed-Solomon encoder: a field GF(2^m) and a generator as data
//   RsSectorCode.h      the Reed-Solomon sector code over GF(2^10) of the OKNFS formats
//   LinearBbtPage.h     the linear bad-block table page: 2-bit table, signature, GF(2^9) parity
//   OknfsBlock.h        the OKNFS formats: the sector with its ECC, the identifier-framed lists,
//                       the system block's content and page image
//   TableSkip.h         the skip schemes that write table pages: skip, counts, refusal
//   SpecialMarkRecord.h the special mark record for the power-up scan
//   SchemeRefusal.h     a scheme that refuses its device or settings
//   PocketMorySpare.h   the PocketMory spare area and its BCH code (53 bits over GF(2^13))
//   ImageProbe.h        the host's image size; whether image blocks a layout cannot place hold data;
//                       the sockets a whole-device skip has no room on, failed at power-up
//   SchemeErrors.h      error sites and shared texts
//   PlainSkipScheme.h   the skeleton of a scheme on the plain skip rule (counts, notification,
//                       the appended translation, refusal)
//   PageFilter.h        pages a scheme leaves out of the framework's page source; the rule of
//                       the blank pages left out while programming
//   ZoneTable.h         zoned layouts: zones with data, padding and budgets, their skip
//   ZonedSkip.h         the common part of the zoned skip schemes
//   BlockMapSkip.h      the skip schemes that write per-socket block maps as map pages: the
//                       map translation, the notification with the map table's blocks, the
//                       maps' memory (the map-page form of the writer is in ListPage.h)
//   ReserveArea.h       a bounded reserve of blocks with an upward and a downward front, and the
//                       replacement of listed bad blocks from it
//   UbaRbaLayout.h      the UBA and RBA of the replacement and control-block schemes: settings,
//                       check series, user blocks, placement of generated blocks, translation,
//                       their job selection
//   PageServe.h         the pages of generated blocks as a table of sources; the spare ECC's
//                       place; pages composed of 512-byte control pages (any sector of a
//                       table image, an ECC per spare group); two copies of one generated page
//                       place; pages composed of 512-byte control pages, or copied fresh into a
//                       socket's own buffer; two copies of one generated page
//   BootHeader.h        the boot page patched per socket at the top of the device: its
//                       fields, records, sector codes and the layout's geometry check
//   ControlPages.h      the control-block pages: PCB header and replacement table pages, the
//                       control spare bytes by geometry (the four-byte spare ECC among them), the
//                       16-bit swap, a socket's page set
//   GbbmScheme.h        the GBBM2-family control-block schemes: settings, checks, control
//                       blocks, replacements, translation, page generation and serving
//   Gbbm22Pages.h       the six control blocks of the GBBM 2.2 layouts and their pages on
//                       512-word pages
//   XsrPartitionPage.h  the XSR partition table page: the partition list from the host's
//                       settings, the entry table, the page writer by version and byte order
//   XsrGbbmScheme.h     the GBBM2-family schemes that carry the XSR partition table page
//   StXsrPages.h        the ST XSR layout's 528-byte control pages: headers, partition pages,
//                       tables, the BMS blank page, spare bytes by geometry, the served rows
//   GbbmImageLpcb.h     the GBBM2 schemes whose image carries the control blocks: the LPCB's
//                       place in the image, pages on image pages, pages fetched outside the window
//   FfxBlockMap.h       the FlashFX block map: pool and copies at the device top, the walks, the
//                       block-map page in both layouts with its header profiles, serving the copies
//   TiPartition.h       the TI boot layout: five settings, area 0 and two boot images on the
//                       good blocks of their own ranges with their paddings and checks, the
//                       per-socket maps, and the scheme on them and the FlashFX block map
//   FsMapScheme.h       the file-system map schemes: a reserve at the top replacing the user
//                       area's bad blocks, the FS map table of replacement pairs laid over page 0
//                       (and page 1) of block 0, the translation, counts and notification
//   FsMapDumpScheme.h   those with a dump area: logical block 0 at block 0, the rest of the
//                       image from the host's "Dump Area Start Block" on
//   FsMapListScheme.h   those whose table lists every bad block: the reserve anywhere, the
//                       table laid over page 0 of the first block(s) at the format's byte
//   TableReadBack.h     the bad-block table read back from a scheme's own table pages at
//                       power-up (the table style): bitmaps added per copy, the table given only
//                       when the last copy read clean; read words as page bytes
//   RelocationTable.h   the NR relocation table page in its three forms, its 6-byte sector ECC's
//                       place, the rows that serve it from block 0, the image-page patch
//   LogicalZones.h      zones of 1024 blocks carrying 1000 logical blocks each: homes,
//                       counts, translation and budget on zone-table rows, their skeleton
#pragma once
#include "BlockMapSkip.h"
#include "BlockSelection.h"
#include "BootHeader.h"
#include "ByteWriter.h"
#include "ControlPages.h"
#include "Crc.h"
#include "FfxBlockMap.h"
#include "FsMapDumpScheme.h"
#include "FsMapListScheme.h"
#include "FsMapScheme.h"
#include "Gbbm22Pages.h"
#include "GbbmImageLpcb.h"
#include "GbbmScheme.h"
#include "GoodBlockWalk.h"
#include "ImageProbe.h"
#include "LinearBbtPage.h"
#include "ListPage.h"
#include "LogicalZones.h"
#include "OknfsBlock.h"
#include "PageBuffers.h"
#include "PageFilter.h"
#include "PageServe.h"
#include "PlainSkipScheme.h"
#include "PocketMorySpare.h"
#include "ReedSolomon.h"
#include "RelocationTable.h"
#include "ReserveArea.h"
#include "RsSectorCode.h"
#include "SchemeErrors.h"
#include "SchemeRefusal.h"
#include "SocketFailures.h"
#include "SpecialMarkRecord.h"
#include "StXsrPages.h"
#include "TableSkip.h"
#include "TiPartition.h"
#include "TableReadBack.h"
#include "UbaRbaLayout.h"
#include "XsrGbbmScheme.h"
#include "XsrPartitionPage.h"
#include "ZoneTable.h"
#include "ZonedSkip.h"
