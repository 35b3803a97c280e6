// The six control blocks of the GBBM 2.2 layouts (the GBBM 2.2 PIA scheme and its relatives, the
// GBBM 2.2 scheme for the SMD image format) and the pages they serve on 512-word pages, which
// are the same in each of them:
//
//   U      reserved 1, U + 1 reserved 2      blank, one page for all sockets
//   U + 2  first UPCB                        8-bit: pages 0, 1 the "ULOCKPCH" header, 2, 3
//                                            blank, 4 to the last the unlocked area's table;
//                                            16-bit: page 0 the header, 1 blank, 2, 3 the
//                                            table, each doubled, 4 to the last blank for all
//   U + 3  second UPCB, U + 5 second LPCB    blank
//   U + 4  first LPCB                        8-bit: pages 0, 1 the "LOCKPCHD" header, 2, 3 the
//                                            partition table page, 4 to the last the locked
//                                            area's table; 16-bit: page 0 the header, 1 the
//                                            partition table, 2, 3 the table, each doubled,
//                                            4 to the last blank for all
//
// Page kinds 0 to 4 of a socket's set are the first UPCB's header, the partition table page,
// the LPCB header, the unlocked and the locked area's tables.
#pragma once
#include "PageServe.h"
#include "Types.h"

namespace bbm {

enum Gbbm22Block : u8 {
    GBBM22_RESERVED1,
    GBBM22_RESERVED2,
    GBBM22_FIRST_UPCB,
    GBBM22_SECOND_UPCB,
    GBBM22_FIRST_LPCB,
    GBBM22_SECOND_LPCB
};

enum Gbbm22Kind : u8 {
    GBBM22_UPCB_HEADER,
    GBBM22_PARTITION_TABLE,
    GBBM22_LPCB_HEADER,
    GBBM22_UNLOCKED_TABLE,
    GBBM22_LOCKED_TABLE
};

// 8-bit bus, 512-byte pages; 16-bit bus, 512-word pages (the 512-byte pages doubled).
extern const PageServeTable kGbbm22Pages512x8;
extern const PageServeTable kGbbm22Pages512x16;
// 2048-byte main areas: the compositions (header, table, header paired with the partition
// table); the first LPCB's first page pairs its header with the partition table.
extern const PageServeTable kGbbm22PagesLarge;

}  // namespace bbm
