#include "PocketMorySpare.h"

#include <cstdint>
#include <cstring>

#include "ByteWriter.h"

namespace bbm {

namespace {

const std::uint64_t kGenerator = 0x3CF650C4FC8BFDull;  // degree 53
const unsigned kDegree = 53;
const u32 kSectorBytes = 512;

// The remainder of t(x) x x^53 mod g(x), shifted left by 3 (the left-aligned 56-bit form).
constexpr std::uint64_t MultOf(unsigned t) {
    std::uint64_t v = static_cast<std::uint64_t>(t) << kDegree;
    for (int bit = kDegree + 7; bit >= static_cast<int>(kDegree); --bit)
        if (v & (std::uint64_t{1} << bit)) v ^= kGenerator << (bit - kDegree);
    return v << 3;
}

struct MultTable {
    std::uint64_t v[256];
    constexpr MultTable() : v() {
        for (unsigned t = 0; t < 256; ++t) v[t] = MultOf(t);
    }
};
constexpr MultTable kMult;

// Where a main size puts its codes and W.
struct SpareLayout {
    u32 main_bytes;
    u32 sectors;
    u32 first_code;  // spare offset of sector 0's code
    u32 w_code;      // spare offset of W's code; W covers spare bytes 4 .. w_code - 1
};
const SpareLayout kLayouts[] = {{2048, 4, 16, 48}, {4096, 8, 24, 88}};

const u32 kKindOffset = 8;
const u32 kWFrom = 4;

}  // namespace

void BchEncMult(u8 t, u8* out) {
    if (!out) return;
    const std::uint64_t v = kMult.v[t];
    for (u32 i = 0; i < BCH_CODE_BYTES; ++i) out[i] = static_cast<u8>(v >> (48 - 8 * i));
}

void BchEncReg(u32 length, const u8* data, u8* out) {
    if (!data || !out) return;
    u8 r[BCH_CODE_BYTES] = {};
    for (u32 n = 0; n < length; ++n) {
        u8 o[BCH_CODE_BYTES];
        BchEncMult(static_cast<u8>(r[0] ^ data[n]), o);
        for (u32 i = 0; i < 5; ++i) r[i] = static_cast<u8>(r[i + 1] ^ o[i]);
        r[5] = static_cast<u8>((r[6] & 0xF8) ^ o[5]);
        r[6] = o[6];
    }
    std::memcpy(out, r, BCH_CODE_BYTES);
}

bool PocketMorySpareData(const u8* main, u32 main_bytes, u8* spare, u32 spare_bytes, u32 kind) {
    ByteWriter w(spare, spare_bytes);
    const u8 head[4] = {0xFF, 0x00, 0xFF, 0xFF};
    w.Copy(0, head, sizeof head);
    const SpareLayout* l = nullptr;
    for (const SpareLayout& c : kLayouts)
        if (c.main_bytes == main_bytes) l = &c;
    if (!l) return w.ok();
    // The whole layout: W's code and its copy end 16 bytes after W's code begins.
    if (!main || !w.Fits(0, l->w_code + 16)) return false;

    u8 block[kSectorBytes];
    std::memset(block, 0xFF, sizeof block);
    block[kKindOffset - kWFrom] = kind == 1 ? 0x00 : 0xFF;
    for (u32 i = 0; i < l->sectors; ++i) {
        u8* code = block + (l->first_code - kWFrom) + 8 * i;
        BchEncReg(kSectorBytes, main + kSectorBytes * i, code);
        code[BCH_CODE_BYTES] = 0x00;
    }
    w.Copy(kWFrom, block, l->w_code - kWFrom);
    u8 code[8];
    BchEncReg(kSectorBytes, block, code);
    code[BCH_CODE_BYTES] = 0x00;
    w.Copy(l->w_code, code, sizeof code);
    w.Copy(l->w_code + 8, code, sizeof code);
    return w.ok();
}

}  // namespace bbm
