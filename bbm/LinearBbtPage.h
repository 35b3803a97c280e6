// The linear bad-block table page: one device's factory bad blocks in one page of 512 + 16
// bytes, two bits a block, with a signature and version in the spare area and a Reed-Solomon
// parity over GF(2^9) protecting table and signature.
//
//   bytes 0..511    block b in byte b / 4, bits 2 (b mod 4) and 2 (b mod 4) + 1: 11 good,
//                   00 bad (masks FC, F3, CF, 3F); bytes of blocks that do not exist stay FF;
//                   the table holds blocks 0 .. 2047
//   bytes 512..515  "Bbt0" (42 62 74 30); on a 16-bit bus the bytes of each 16-bit word
//                   swapped (62 42 30 74)
//   bytes 516..518  version 01 at 516 (16-bit bus: at 517), the others FF
//   bytes 519..527  the parity, inverted
//
// The parity: bytes 0..518, each inverted, as one little-endian bit stream (bit j of byte i is
// stream bit 8i + j) cut into 462 symbols of 9 bits, bit 9k the least significant of symbol k
// (the last symbol has 3 bits); symbol 0 is the message's highest-degree coefficient. The code
// is GF(2^9) of x^9 + x^4 + 1, alpha = x, with the generator (x - alpha^1)...(x - alpha^8),
// 8 parity symbols. The remainder's coefficients of x^7 down to x^0 go, 9 bits each, least
// significant bit first, into a 72-bit little-endian stream whose 9 bytes, inverted, are
// bytes 519..527. An all-FF region therefore encodes to nine FF parity bytes.
#pragma once
#include "ByteWriter.h"
#include "GoodBlockWalk.h"
#include "Types.h"

namespace bbm {

enum {
    LINBBT_MAIN_BYTES = 512,    // main-area bytes of the page the format is written for
    LINBBT_SPARE_BYTES = 16,    // spare-area bytes
    LINBBT_PAGE_BYTES = 528,    // the whole page
    LINBBT_MAX_BLOCKS = 2048,   // blocks the table holds
    LINBBT_SIGNATURE = 512,     // offset of the signature
    LINBBT_PARITY = 519,        // offset of the parity
    LINBBT_PARITY_BYTES = 9,
    LINBBT_SYMBOLS = 462        // message symbols of the parity (its work array's entries)
};

// The page without its parity, in a buffer of at least LINBBT_PAGE_BYTES: every byte FF, the
// signature and version of the bus width (word_size 1 or 2; any other width leaves them out,
// with the debug line "Not Supportted !!! \n"), then the two bits of each listed block cleared.
// A listed block beyond the table (2048 or more) is not written. False when the buffer is too
// small or a block did not fit.
bool LinearBbtTable(ByteWriter& page, u32 word_size, const GoodBlockWalk& list);

// The parity of bytes 0..518, stored inverted at 519..527; `symbols` is the work array of
// LINBBT_SYMBOLS entries. False, writing nothing, for a buffer smaller than LINBBT_PAGE_BYTES
// or no work array.
bool LinearBbtParity(ByteWriter& page, u32* symbols);

// The debug trace of a socket's page: "\n ECC for Socket# %d: " with the host socket number,
// "%02X " for each of the nine stored parity bytes, a line break.
void LinearBbtTrace(const u8* page, int socket_number);

}  // namespace bbm
