#include "RsSectorCode.h"

#include <cstdint>

namespace bbm {

namespace {

const u32 kFieldOrder = 1023;  // non-zero elements of GF(2^10)
const u32 kPoly = 0x409;       // x^10 + x^3 + 1
const u32 kParity = 6;
// Logarithms of the generator's coefficients g5, g4, ..., g0.
const u16 kGenLog[kParity] = {966, 303, 603, 308, 976, 15};

struct FieldTables {
    u16 pow[2 * kFieldOrder];  // alpha^i, stored twice: an index up to 2045 needs no reduction
    u16 log[kFieldOrder + 1];  // log of each value 1..1023 (log[0] unused)
};

constexpr FieldTables BuildTables() {
    FieldTables t{};
    u32 v = 1;
    for (u32 i = 0; i < kFieldOrder; ++i) {
        t.pow[i] = static_cast<u16>(v);
        t.pow[i + kFieldOrder] = static_cast<u16>(v);
        t.log[v] = static_cast<u16>(i);
        v <<= 1;
        if (v & 0x400) v ^= kPoly;
    }
    return t;
}

constexpr FieldTables kField = BuildTables();

// Byte b as a 10-bit symbol: bit k of b becomes bit 9 - k.
u32 Symbol(u8 b) {
    u32 s = 0;
    for (u32 k = 0; k < 8; ++k)
        if (b & (1u << k)) s |= 1u << (9 - k);
    return s;
}

}  // namespace

bool RsSectorEcc(const u8* data, u32 len, u8* ecc) {
    if (!data || !ecc || len > RS_MAX_DATA) return false;
    u32 r[kParity] = {};
    for (u32 i = 0; i < len; ++i) {
        const u32 f = Symbol(data[i]) ^ r[0];
        for (u32 k = 0; k + 1 < kParity; ++k) r[k] = r[k + 1];
        r[kParity - 1] = 0;
        if (f == 0) continue;
        const u32 lf = kField.log[f];
        for (u32 k = 0; k < kParity; ++k) r[k] ^= kField.pow[lf + kGenLog[k]];
    }
    // 4 zero bits, then each register's bits 0..9.
    std::uint64_t bits = 0;
    for (u32 k = 0; k < kParity; ++k)
        for (u32 b = 0; b < 10; ++b) bits = (bits << 1) | ((r[k] >> b) & 1u);
    for (u32 k = 0; k < RS_ECC_BYTES; ++k)
        ecc[k] = static_cast<u8>(bits >> (8 * (RS_ECC_BYTES - 1 - k)));
    return true;
}

}  // namespace bbm
