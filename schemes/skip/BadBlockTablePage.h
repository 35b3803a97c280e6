// The bad-block table page of the fixed-layout skip schemes ("Skip with BB Table", "Skip BBM"),
// little-endian on every bus width:
//
//   offset  0    1    2 - 3   4 ..                             trailer_at (or after the entries)
//   value   CD   00   count   the listed blocks in list order  AA 00, 0xFF everywhere else
//
// The entries take 2 bytes each; with `slots` the table has that many places, those without an
// entry FF FF. The table stays in the main area.
#pragma once
#include "ListPage.h"
#include "Types.h"

namespace bbm {

inline constexpr u8 kBadBlockTableHead[2] = {0xCD, 0x00};
inline constexpr u8 kBadBlockTableTrailer[2] = {0xAA, 0x00};

inline ListPageFormat BadBlockTablePage(u32 trailer_at, u32 main_bytes, u32 slots = 0) {
    ListPageFormat f;
    f.fill_page = true;
    f.header = kBadBlockTableHead;
    f.header_len = sizeof kBadBlockTableHead;
    f.count = {2, 2, ORDER_LE};
    f.entry = {4, 2, ORDER_LE};
    if (slots) {
        f.cap = slots;
        f.slots = true;
        f.unused = 0xFFFF;
    }
    f.trailer = kBadBlockTableTrailer;
    f.trailer_len = sizeof kBadBlockTableTrailer;
    f.trailer_at = trailer_at;
    f.room = main_bytes;
    return f;
}

}  // namespace bbm
