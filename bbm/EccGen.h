// Spare-area ECC generators shared by the bad-block schemes.
//
// Each generator computes the parity bytes of one data block; none of them checks or
// corrects data. All of them work on bytes in memory order, so that every platform gives
// the same bytes whatever its native byte order.
//
// Terms, for a block of N bytes d[0..N-1] (N = 512, or 256 for the 256-byte code and each
// stream of the 6-byte code): parity(x) is the XOR of the 8 bits of x. LPk0 is the XOR of
// parity(d[i]) over the i whose index bit k is 0, LPk1 the same over the i whose index bit k
// is 1. With the column sum c = d[0] ^ ... ^ d[N-1]: CP0 = parity of c's bits 0,2,4,6; CP1
// bits 1,3,5,7; CP2 bits 0,1,4,5; CP3 bits 2,3,6,7; CP4 bits 0,1,2,3; CP5 bits 4,5,6,7.
//
// A null pointer argument is never dereferenced: the call then writes nothing (the caller
// that obtained the null buffer reports it).
#pragma once
#include <cstdint>

// Result of EccGen3 and make_ecc_512. Not reentrant: copy the three bytes before the next
// call (the module runs on one thread).
extern unsigned char ecc_gen[3];

// 3-byte Hamming code of the 512 bytes at data, into ecc_gen[0..2], bit 7 first:
//   ecc_gen[0] = LP31 LP30 LP21 LP20 LP11 LP10 LP01 LP00
//   ecc_gen[1] = LP71 LP70 LP61 LP60 LP51 LP50 LP41 LP40
//   ecc_gen[2] = CP5  CP4  CP3  CP2  CP1  CP0  LP81 LP80
// With invert true every bit is complemented (an erased or all-zero block then gives
// FF FF FF; with invert false 00 00 00).
void EccGen3(const unsigned char* data, bool invert);

// The bytes of EccGen3(data, true), written to out[0..2]; ecc_gen is left untouched.
void EccGen_S(const unsigned char* data, unsigned char* out);

// The 4-byte spare code of the GBBM 2.2 control pages, of the 512 bytes at data, to
// out[0..3]: out[0..2] the bytes of EccGen_S (the inverted line and column parities), out[3]
// the total parity T of the block (the XOR of all its bits) as 0xF0 when T is 0 and 0xA0 when
// T is 1 (bits 7 and 5 one, bits 6 and 4 NOT T, bits 3..0 zero). 512 bytes of 0x00 or of 0xFF
// give FF FF FF F0; byte 0 = 0x01 alone gives AA AA AA A0. ecc_gen is left untouched.
void GetECC(const unsigned char* data, unsigned char* out);

// The spare area of a 2048-byte main area in four 512-byte sectors: the spare_bytes bytes
// at spare become 0xFF, then EccGen_S of sector i (data + 512i) goes to spare[16i + 2],
// spare[16i + 3] and spare[16i + 4], i = 0..3; a sector whose three bytes would not lie
// inside the spare area gets none. Returns -1, writing nothing, when data or spare is null;
// 0 otherwise.
int EccGen_S_Spare2048(const unsigned char* data, unsigned char* spare, unsigned spare_bytes);
// The same with the code at byte `offset` of each 16-byte group (EccGen_S_Spare2048: 2).
int EccGen_S_SpareGroups(const unsigned char* data, unsigned char* spare, unsigned spare_bytes,
                         unsigned offset);

// The 3-byte code of the XSR control pages over the 512 bytes at data, into out[0..2]: the same
// line and column parities as EccGen3, packed by bit address. With P(k, v) the parity of the
// data bits whose address a = 8 x byte index + bit number has bit k equal to v (k 0..2 the bit
// number, k 3..11 the byte index), each byte holds four pairs P(k, 1) P(k, 0) from bit 7 down,
// every bit inverted:
//   word_size 1 (8-bit device): out[0] k = 8, 7, 6, 5; out[1] k = 0, 11, 10, 9; out[2] k = 4, 3, 2, 1
//   word_size 2 (16-bit device): every k one higher (12 read as 0): out[0] k = 9, 8, 7, 6;
//                                out[1] k = 1, 0, 11, 10; out[2] k = 5, 4, 3, 2
// 512 bytes of 0x00 or of 0xFF give FF FF FF; bit 0 of byte 0 alone gives AA AA AA in both
// forms, bit 0 of byte 1 AA AA 9A (word size 1) and AA AA A6 (word size 2). Another word size,
// or a null pointer, writes nothing.
void GetSAMECC(const unsigned char* data, unsigned char* out, unsigned word_size);

// The non-inverted EccGen3 layout of the 512 bytes at data read as little-endian 32-bit
// words: computed as if byte i of the block were byte i ^ 3. Result in ecc_gen[0..2].
void make_ecc_512(const unsigned char* data);

// 3-byte parity code of `length` bytes (at most 255), not inverted, as its ECC word: a
// 32-bit value whose big-endian bytes are 0x00, the column byte, the high line byte and the
// low line byte:
//   column byte    = 0    0    CP5  CP4  CP3  CP2  CP1  CP0
//   high line byte = 0    0    LP61 LP60 LP51 LP50 LP41 LP40
//   low line byte  = LP31 LP30 LP21 LP20 LP11 LP10 LP01 LP00
// The line parities cover index bits 0..6 (bit 7 of an index never counts); for 4 bytes or
// fewer only those of bits 0 and 1 are formed and the others are 0. A null pointer gives 0
// (the code of no bytes).
std::uint32_t tools_calculate_ecc(const unsigned char* data, unsigned char length);

// Splits 512 bytes (256 16-bit words, byte 2i the low byte of word i, whatever the
// platform's byte order) into two 256-byte streams: a[i] takes bits 1,3,...,15 of word i
// as its bits 0..7, b[i] bits 0,2,...,14. The byte form is the one to call on a byte
// buffer; the word-pointer form reads the same memory as bytes.
void stream_split(const unsigned char* bytes, unsigned char* a, unsigned char* b);
void stream_split(const unsigned short* words, unsigned char* a, unsigned char* b);

// The 256-byte Hamming code's core: the line and column parities of 256 bytes d[0..255] (the
// indexes' bits 0..7 are the line parities' k = 0..7), packed as the code's users pack them:
//   x = LP71 LP70 LP61 LP60 LP51 LP50 LP41 LP40   (bit 7 first)
//   y = LP31 LP30 LP21 LP20 LP11 LP10 LP01 LP00
//   c = 0 P CP5 CP4 CP3 CP2 CP1 CP0, P the parity of the whole block
// In the other common terms: with r3 the XOR of the indexes of the odd-parity bytes and r2 its
// complement when P is set (r3 otherwise), x interleaves bits 7..4 of r3 and r2 (r3's bit on
// the higher place of each pair) and y bits 3..0. Each code built on it orders and inverts
// these bytes its own way. A null pointer gives 0, 0, 0.
struct Hamming256 {
    unsigned char x;
    unsigned char y;
    unsigned char c;
};
Hamming256 hamming_256(const unsigned char* data);

// The 4-byte parity code of 256 bytes on the same core: a bit's number is 8k + t (byte k, bit
// t, t = 0 the least significant), Pset bit i (i = 0..10) the parity of the bits whose number
// has bit i set, Pclear bit i that of the bits whose number has it clear (bits 0..2 are the
// column parities, bits 3..10 the line parities of bits 0..7 of k). out[0..1] = Pset, out[2..3]
// = Pclear, little-endian, bits 11..15 zero; nothing inverted. 256 bytes of 0x00 or of 0xFF
// give 00 00 00 00; byte 0 = 0x01 alone gives 00 00 FF 07. A null pointer writes nothing.
void hamming_256_set_clear(const unsigned char* data, unsigned char* out);

// The inverted packing of the block manage table's spare area: out[0] = NOT x, out[1] =
// NOT y, out[2] = ((NOT c) << 2 | 3) & 0xFF. 256 bytes of 0x00 or of 0xFF give FF FF FF; byte 0
// = 0x01 alone gives AA AA AB. A null out writes nothing.
void hamming_256_inverted(const Hamming256& h, unsigned char* out);

// 16-byte spare image holding the non-inverted 256-byte code of each of two streams:
// out[0..7] = FF, out[14..15] = FF; out[8..13] hold the parities, stream a's on bits
// 7,5,3,1 and stream b's on bits 6,4,2,0 (pair order bit 7/6 first):
//   out[8]  = LP40 LP30 LP20 LP10     out[11] = CP1  LP70 LP60 LP50
//   out[9]  = LP00 CP4  CP2  CP0      out[12] = 0    0    LP71 LP61
//   out[10] = LP11 LP01 CP5  CP3      out[13] = LP51 LP41 LP31 LP21
void yaffs_ECCCalculate(const unsigned char* a, const unsigned char* b, unsigned char* out);

// stream_split of the 512 bytes (256 words) into two local streams, then
// yaffs_ECCCalculate into out[0..15]. The byte form is the one to call on a byte buffer.
void EccGen_IMI6B(const unsigned char* bytes, unsigned char* out);
void EccGen_IMI6B(const unsigned short* words, unsigned char* out);

// The 6-byte code of the 512 bytes at data into ecc[0..5]. The sector is 256 16-bit words:
// word_size 1 reads word w as data[2w] + 256 x data[2w + 1], word_size 2 as 256 x data[2w] +
// data[2w + 1]. The even stream E takes word bits 0, 2, ..., 14, the odd stream O bits 1, 3,
// ..., 15 (stream_split); each stream gets the 256-byte core's parities (hamming_256). The 48
// output bits from bit 0 of ecc[0] up: bit 2q is parity q of E, bit 2q + 1 parity q of O, for
// q = 0..21 in the order CP0 CP2 CP4 LP00 LP10 .. LP70 CP1 CP3 CP5 LP01 LP11 .. LP71; bits 44
// to 47 are 0, nothing is inverted:
//   ecc[0] = CP0 CP2 CP4 LP00      ecc[3] = CP3 CP5 LP01 LP11      (pairs from bit 0 up)
//   ecc[1] = LP10 LP20 LP30 LP40   ecc[4] = LP21 LP31 LP41 LP51
//   ecc[2] = LP50 LP60 LP70 CP1    ecc[5] = LP61 LP71 0 0
// 512 bytes of 0x00 or of 0xFF give 00 00 00 00 00 00; byte 0 = 0x01 alone gives 55 55 15 00 00
// 00 with word size 1 and 45 55 15 04 00 00 with word size 2. A word size other than 1 and 2,
// or a null pointer, writes nothing.
void ECC_Monahans_6BYTE(const unsigned char* data, unsigned char* ecc, unsigned char word_size);

// Bit-address parity of the `bytes` bytes at data: every data bit is numbered by its address
// a = 8 x byte index + bit number (bit 0 the least significant bit of its byte); with m the
// number of bits of the highest address (12 for 512 bytes, 11 for 256, 6 for 8), bit k of
// p0 (k = 0..m-1) is the XOR of the data bits whose address has bit k = 0, and bit k of p1
// the XOR of those whose address has bit k = 1; bits m and above are 0. Every data bit lies
// in exactly one of bit k of p0 and bit k of p1, so bit 0 of p0 ^ p1 is the parity of the
// whole block. Nothing is inverted or packed here: each code built on it does that its own
// way. A null pointer or an empty block gives 0 and 0.
struct BitAddressParity {
    unsigned p0;
    unsigned p1;
};
BitAddressParity bit_address_parity(const unsigned char* data, unsigned bytes);

// The 4-byte code of 512 bytes: the 12-bit bit-address parity, not inverted, as two
// little-endian 16-bit words: ecc[0] = p0 bits 0..7, ecc[1] = p0 bits 8..15, ecc[2] = p1
// bits 0..7, ecc[3] = p1 bits 8..15 (bits 12..15 of both are 0). 512 bytes of 0x00 and of
// 0xFF both give 00 00 00 00; a single set bit at address a gives p0 = ~a & 0xFFF, p1 = a.
void GetECCVal(const unsigned char* data, unsigned char* ecc);

// The 3-byte code of 256 bytes: the 11-bit bit-address parity, inverted, as the 24-bit value
// W = (~p0 & 0x7FF) << 12 | (~p1 & 0x7FF) (bits 23 and 11 are 0), most significant byte
// first: ecc[0] = W bits 23..16, ecc[1] = bits 15..8, ecc[2] = bits 7..0. 256 zero bytes
// give 7F F7 FF.
void make_ecc_256_ECC2(unsigned char* ecc, const unsigned char* data);

// The 2-byte code of 8 bytes: the 6-bit bit-address parity, inverted, with Q the parity of
// all 64 bits: ecc[0] = (~Q & 1) << 6 | (~p0 & 0x3F), ecc[1] = 0x40 | (~p1 & 0x3F); bit 7
// of both is 0. 8 zero bytes give 7F 7F.
void make_ecc_8_ECC2(unsigned char* ecc, const unsigned char* data);

// ---- Sector codes of the boot headers and boot blocks written at the top of the device.
//
// Each is a Hamming-type code of the same kind as EccGen3, formed in the same single parity
// pass: for a block read in units (bytes or 16-bit words), the line parities LPk0 / LPk1 (the
// XOR of the units whose index has bit k = 0 / = 1) and the column parities CPj0 / CPj1 (the
// XOR of the bits whose place within its unit has bit j = 0 / = 1). Each code is a number W
// whose bit 2k is LPk0 and bit 2k + 1 LPk1 from bit 0 up, the column parities above them,
// every bit inverted, so that an erased block (all 0xFF) and an all-zero block give all ones,
// as an erased spare area holds. out receives W least significant byte first. A null pointer
// writes nothing.

// 512 bytes: W (24 bits) = NOT (LP00 .. LP81 in bits 0..17, CP0 .. CP5 in bits 18..23), the
// column parities in EccGen3's order (CP0 = CP00, CP1 = CP01, CP2 = CP10, ...): the bytes of
// EccGen3(data, true), out[0..2].
void make_ecc_512byte(const unsigned char* data, unsigned char* out);

// 512 bytes read as 256 little-endian 16-bit words (word i = data[2i] | data[2i + 1] << 8):
// W (24 bits) = NOT (the word-index line parities LP00 .. LP71 in bits 0..15, the column
// parities over the 16 bit places CP00, CP01, CP10, ..., CP31 in bits 16..23), out[0..2].
// CP30 / CP31 are the parities of the low and of the high bytes.
void make_ecc_256word(const unsigned char* data, unsigned char* out);

// `length` bytes (1 to 8; another length writes nothing): W (16 bits) = NOT (LP00 .. LP21 in
// bits 0..5, CP0 .. CP5 in bits 8..13), bits 6, 7, 14 and 15 one; out[0..1].
void make_ecc_3byte(const unsigned char* data, unsigned length, unsigned char* out);

// ---- The block map format's table-page codes.
//
// Both are bit-address Hamming codes: with P_k the XOR of the data bits whose address has bit
// k set and Q_k the XOR of those whose address has bit k clear.

// 512 bytes read as 128 big-endian 32-bit words (byte 4w is the most significant byte of
// word w), bit address A = 32 x w + p, p = 0 the word's least significant bit (12 bits).
// Before inversion: ecc[0] = Q3 P3 Q4 P4 Q5 P5 Q6 P6 from bit 0 up, ecc[1] = Q7 P7 .. Q10
// P10, ecc[2] = Q11 P11 Q0 P0 Q1 P1 Q2 P2, ecc[3] = 0 0 0 0 Q11 P11 Q11 P11; then ecc[0..2]
// are inverted and bits 4..7 of ecc[3] (its bits 0..3 stay 0). A zero page gives FF FF FF F0.
// The words are taken byte by byte, so every host gives the same bytes.
void Make4BYTEECC(const unsigned char* data, unsigned char* ecc);

// 4 bytes, bit address a = 8 x byte index + bit number (5 bits). Before inversion: ecc[0] = Q1
// P1 Q2 P2 Q3 P3 Q4 P4 from bit 0 up, ecc[1] = Q0 in bit 6 and P0 in bit 7; both bytes are
// inverted, then bits 0 and 1 of ecc[1] cleared. 00 00 00 00 gives FF FC.
void Make2BYTEECC(const unsigned char* data, unsigned char* ecc);

// The 16 spare bytes of a table page whose 512 main bytes are at `page`: FF FF FF FF, then
// Make4BYTEECC of the main bytes, FF FF FF F0, Make2BYTEECC of spare bytes 4..7, FF FC.
void CalculateSpareData(const unsigned char* page, unsigned char* spare);

// ---- The 16-bit code of a 528-byte page fragment of the modem header pages.
//
// Over `len` bytes (a multiple of 4): x = XOR of all bytes, P = XOR of the indices (0 to len - 1)
// of the bytes with an odd number of one bits; with x0..x7 the bits of x (x0 least
// significant) e0 = x0^x1^x5^x6^x7, e1 = x1^x3^x4^x7, e2 = x0^x1^x2^x4^x6, e3 = x0^x2^x3^x5.
// Result e0 | e1 << 1 | e2 << 2 | e3 << 3 | P << 4. All-zero and all-0xFF data give 0; a single
// 0x01 at byte 0 gives 0x000D, at byte 1 0x001D; a single 0x80 at byte 0 gives 0x0003. A null
// pointer gives 0.
unsigned mphalnand_ECCCalculate(const unsigned char* data, unsigned long len);

// ---- The 3-byte code of the patched file-header pages.
//
// A Hamming-type code over `len` bytes (a multiple of 4, at most 256) read as little-endian
// 32-bit words w_i = d[4i] | d[4i + 1] << 8 | d[4i + 2] << 16 | d[4i + 3] << 24: the line
// parities LPk0 / LPk1 (the XOR of the parities of the words whose index has bit k = 0 / = 1,
// k = 0..5) and the column parities CPj0 / CPj1 (the XOR over all words of the bits whose
// position 0..31 has bit j = 0 / = 1, j = 0..4). Laid out in a 24-bit W from bit 0 up:
//   bits  0- 1  LP00 LP01          bits  2- 5  CP00 CP01 CP10 CP11
//   bits  6-15  LP10 LP11 .. LP51  bits 16-17  0
//   bits 18-23  CP20 CP21 CP30 CP31 CP40 CP41
// and out[0..2] = the complement of W, least significant byte first. The layout keeps the bits
// an 8-byte input can set (LP00, LP01 and the ten column parities) in out[0] bits 0-5 and
// out[2] bits 2-7, the bits the spare packing of the header pages keeps of that code, and
// leaves out[2] bits 0-1 (always 1) to the bits the packing of a half page drops. All-zero
// input gives FF FF FF; a single set bit of word i at position p clears exactly LPk(bit k of i)
// for k = 0..5 and CPj(bit j of p) for j = 0..4. Another length, or a null pointer, writes
// nothing.
void GenerateEcc(const unsigned char* data, unsigned len, unsigned char* out);
