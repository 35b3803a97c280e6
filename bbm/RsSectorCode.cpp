#include "RsSectorCode.h"

#include <cstdint>

#include "ReedSolomon.h"

namespace bbm {

namespace {

const u32 kParity = 6;
// log g_0, log g_1, ..., log g_5 of g(x) = (x + alpha^0)...(x + alpha^5).
const u16 kGenLog[kParity] = {15, 976, 308, 603, 303, 966};
const RsCode kSectorCode = {&kGaloisField<10, 0x409>, kParity, kGenLog};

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
    RsEncoder enc(kSectorCode);
    for (u32 i = 0; i < len; ++i) enc.Feed(Symbol(data[i]));
    // 4 zero bits, then the remainder from its highest coefficient down, each bits 0..9.
    std::uint64_t bits = 0;
    for (u32 k = kParity; k-- > 0;)
        for (u32 b = 0; b < 10; ++b) bits = (bits << 1) | ((enc.Remainder(k) >> b) & 1u);
    for (u32 k = 0; k < RS_ECC_BYTES; ++k)
        ecc[k] = static_cast<u8>(bits >> (8 * (RS_ECC_BYTES - 1 - k)));
    return true;
}

}  // namespace bbm
