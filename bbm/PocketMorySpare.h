// The spare area of the PocketMory generated pages and its BCH code.
//
// The code: the 53-bit remainder of M(x) x x^53 divided by
//   g(x) = 0x3CF650C4FC8BFD (bit n = coefficient of x^n, degree 53)
// over GF(2), M(x) holding the data bits first byte first, the most significant bit of each
// byte first. g(x) is (x + 1) times four irreducible polynomials of degree 13: a BCH code over
// GF(2^13) that corrects four bit errors, with a parity factor. The remainder is stored
// left-aligned in 7 bytes: the coefficient of x^52 is bit 7 of byte 0, that of x^0 bit 3 of
// byte 6, bits 0 to 2 of byte 6 are 0.
//
// The spare layout (offsets into the spare area; bytes not listed keep what the caller put
// there, 0xFF):
//   every main size   0..3  FF 00 FF FF
//   2048-byte main    8     the kind byte: FF for kind 0 (unit-state page), 00 for kind 1
//                           (context page), FF for any other kind
//                     16 + 8i  code of main bytes 512i .. 512i + 511 (i = 0..3), then 00
//                     48    code of W, then 00; 56..63 a copy of 48..55
//   4096-byte main    8     the kind byte
//                     24 + 8i  code of sector i (i = 0..7), then 00
//                     88    code of W, then 00; 96..103 a copy of 88..95
// W is 512 bytes of 0xFF whose first bytes are spare bytes 4 .. 47 (4 .. 87 for a 4096-byte
// main area): the kind byte and the sector codes are protected by a code of their own.
#pragma once
#include "Types.h"

namespace bbm {

// Bytes of one code.
enum { BCH_CODE_BYTES = 7 };

// The remainder of t(x) x x^53 mod g(x) for one byte t, aligned as a code (a 256-entry table
// built once at compile time).
void BchEncMult(u8 t, u8* out);

// The code of `length` bytes at data into out[0..6], by the byte-serial division: a 7-byte
// register r0..r6 starts at 0; for each byte d, o = BchEncMult(r0 ^ d), then r0..r4 = r1..r5
// ^ o0..o4, r5 = (r6 & 0xF8) ^ o5, r6 = o6. A null data or out writes nothing.
void BchEncReg(u32 length, const u8* data, u8* out);

// The spare area of a generated page of main_bytes main bytes at `main`, into the spare_bytes
// bytes at `spare`, by the layout above. Nothing is written outside the spare area: a spare
// area too short for its layout (64 bytes for a 2048-byte main area, 104 for 4096) gets only
// bytes 0 to 3 and the call answers false. Any other main size gets bytes 0 to 3 only (true).
bool PocketMorySpareData(const u8* main, u32 main_bytes, u8* spare, u32 spare_bytes, u32 kind);

}  // namespace bbm
