#include "Crc.h"

namespace bbm {

namespace {

struct Table16 {
    u16 v[256];
};
struct Table32 {
    u32 v[256];
};

// Entry i: the byte i shifted out eight times, least significant bit first.
constexpr Table16 MakeReflected16(u16 poly) {
    Table16 t{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned r = i;
        for (int k = 0; k < 8; ++k) r = (r & 1u) ? (r >> 1) ^ poly : r >> 1;
        t.v[i] = static_cast<u16>(r);
    }
    return t;
}

// Entry i: i << 24 shifted out eight times, most significant bit first.
constexpr Table32 MakeMsbFirst32(u32 poly) {
    Table32 t{};
    for (unsigned i = 0; i < 256; ++i) {
        u32 r = static_cast<u32>(i) << 24;
        for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ poly : r << 1;
        t.v[i] = r;
    }
    return t;
}

constexpr Table16 kCrc16Reflected = MakeReflected16(0x8408);
constexpr Table32 kCrc32Msb = MakeMsbFirst32(0x04C11DB7u);

}  // namespace

u16 MTH_crc16_blk_update(u16 crc, const u8* data, u32 len) {
    if (!data) return crc;
    for (u32 i = 0; i < len; ++i)
        crc = static_cast<u16>(kCrc16Reflected.v[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8));
    return crc;
}

u32 Crc32ShiftIn(const u8* data, u32 len) {
    if (!data || len == 0) return 0;
    const u32 head = len < 4 ? len : 4;
    u32 r = 0;
    for (u32 i = 0; i < head; ++i) r = (r << 8) | data[i];
    r = ~r;
    for (u32 i = head; i < len; ++i) r = kCrc32Msb.v[r >> 24] ^ ((r << 8) | data[i]);
    return ~r;
}

}  // namespace bbm
