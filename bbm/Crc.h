// Cyclic redundancy checks over bytes, for the check fields of generated table pages.
// Pure functions: byte-at-a-time over tables computed once, at compile time; the result is
// a number, written into a page by the caller in the byte order its format states.
#pragma once
#include "Types.h"

namespace bbm {

// The reflected CRC-16 of polynomial 0x1021 (processed as 0x8408, least significant bit
// first), continued from `crc` over `len` bytes: crc = T[(crc ^ byte) & 0xFF] ^ (crc >> 8)
// per byte. Started at 0xFFFF with no final XOR it is the published CRC-16/MCRF4XX (0x6F91
// over the ASCII digits "123456789"). A null buffer leaves crc as it is.
u16 MTH_crc16_blk_update(u16 crc, const u8* data, u32 len);
// CRC-16/MCRF4XX of `len` bytes: MTH_crc16_blk_update from 0xFFFF.
inline u16 Crc16Mcrf4xx(const u8* data, u32 len) { return MTH_crc16_blk_update(0xFFFF, data, len); }

// The shift-in CRC-32 of polynomial 0x04C11DB7, most significant bit first: the register
// starts as NOT the first four bytes read big-endian; each further byte b gives
// r = T[r >> 24] ^ ((r << 8) | b); the result is NOT r. No bytes are appended (0x74527081
// over "123456789"). Fewer than four bytes are loaded as a shorter number; null or no bytes
// give 0.
u32 Crc32ShiftIn(const u8* data, u32 len);

}  // namespace bbm
