// The Reed-Solomon sector code over GF(2^10) of the OKNFS formats: 6 parity symbols over a
// sector of data bytes, packed into 8 ECC bytes.
//
//   field      GF(2^10), primitive polynomial x^10 + x^3 + 1 (0x409), generator alpha = x
//   code       systematic, g(x) = (x + alpha^0)(x + alpha^1)...(x + alpha^5)
//              = x^6 + g5 x^5 + ... + g0, with log g5..g0 = 966, 303, 603, 308, 976, 15
//   symbols    each data byte in order, its bits reversed over 10 bits (byte bit 0 is symbol
//              bit 9, byte bit 7 symbol bit 2, symbol bits 1 and 0 are 0)
//   encoder    six 10-bit registers R0..R5 from 0; per symbol s: f = s XOR R0, then
//              R0 = R1 ^ g5 f, R1 = R2 ^ g4 f, ..., R4 = R5 ^ g1 f, R5 = g0 f; R0 ends as
//              the highest-degree coefficient of the remainder
//   packing    4 zero bits, then R0..R5 each bit 0 first (bits 0..9): 64 bits stored most
//              significant first
//
// The arithmetic is the library's one encoder (ReedSolomon.h); the symbols and the packing are
// this format's. The code is a pure function of the bytes, the same on every byte order.
#pragma once
#include "Types.h"

namespace bbm {

enum {
    RS_SECTOR_DATA = 520,  // data bytes of an OKNFS sector
    RS_ECC_BYTES = 8,      // ECC bytes of a sector
    RS_MAX_DATA = 1017     // data symbols the code can cover (1023 less the 6 parity symbols)
};

// The 8 ECC bytes of `len` data bytes (RS_SECTOR_DATA for a sector; at most RS_MAX_DATA) into
// ecc. False, writing nothing, for a null pointer or a longer input.
bool RsSectorEcc(const u8* data, u32 len, u8* ecc);

}  // namespace bbm
