#include "LinearBbtPage.h"

#include <cstdint>

#include "ReedSolomon.h"
#include "plat.h"

namespace bbm {

namespace {

const u32 kParitySymbols = 8;
const u32 kSymbolBits = 9;
// log g_0 .. log g_7 of g(x) = (x - alpha^1)(x - alpha^2)...(x - alpha^8).
const u16 kGenLog[kParitySymbols] = {36, 427, 227, 130, 112, 121, 209, 400};
const RsCode kTableCode = {&kGaloisField<9, 0x211>, kParitySymbols, kGenLog};

// Bytes the parity covers: the table and the signature with the version.
const u32 kMessageBytes = LINBBT_PARITY;

const u8 kSignature8[4] = {0x42, 0x62, 0x74, 0x30};   // "Bbt0"
const u8 kSignature16[4] = {0x62, 0x42, 0x30, 0x74};  // the same, each 16-bit word swapped
const u8 kVersion = 0x01;

}  // namespace

bool LinearBbtTable(ByteWriter& page, u32 word_size, const GoodBlockWalk& list) {
    if (!page.Fits(0, LINBBT_PAGE_BYTES)) return false;
    page.Fill(0, page.size(), 0xFF);
    if (word_size == 1) {
        page.Copy(LINBBT_SIGNATURE, kSignature8, 4);
        page.Put8(LINBBT_SIGNATURE + 4, kVersion);
    } else if (word_size == 2) {
        page.Copy(LINBBT_SIGNATURE, kSignature16, 4);
        page.Put8(LINBBT_SIGNATURE + 5, kVersion);
    } else {
        plat::DebugPrintf("Not Supportted !!! \n");
    }
    // Two bits a block, in the table's bytes only.
    ByteWriter table(page.data(), LINBBT_MAIN_BYTES);
    bool all = true;
    for (u32 i = 0; i < list.Listed(); ++i) {
        const u32 b = list.At(i);
        if (b >= LINBBT_MAX_BLOCKS) {
            all = false;
            continue;
        }
        const u32 shift = 2 * (b % 4);
        table.Put8(b / 4, static_cast<u8>(table.data()[b / 4] & ~(3u << shift)));
    }
    return all && page.ok() && table.ok();
}

bool LinearBbtParity(ByteWriter& page, u32* symbols) {
    if (!symbols || !page.Fits(0, LINBBT_PAGE_BYTES)) return false;
    const u8* bytes = page.data();

    // The message: the inverted bytes as a little-endian bit stream, 9 bits a symbol.
    std::uint32_t acc = 0;
    u32 held = 0;
    u32 k = 0;
    for (u32 i = 0; i < kMessageBytes; ++i) {
        acc |= static_cast<std::uint32_t>(static_cast<u8>(~bytes[i])) << held;
        held += 8;
        while (held >= kSymbolBits) {
            symbols[k++] = acc & ((1u << kSymbolBits) - 1);
            acc >>= kSymbolBits;
            held -= kSymbolBits;
        }
    }
    if (held != 0) symbols[k++] = acc;  // the last symbol's bits left over
    RsEncoder enc(kTableCode);
    for (u32 j = 0; j < k; ++j) enc.Feed(symbols[j]);

    // x^7 first, 9 bits each, least significant bit first.
    u8 parity[LINBBT_PARITY_BYTES] = {};
    u32 bit = 0;
    for (u32 c = kParitySymbols; c-- > 0;) {
        const u32 v = enc.Remainder(c);
        for (u32 b = 0; b < kSymbolBits; ++b, ++bit)
            if (v & (1u << b)) parity[bit / 8] = static_cast<u8>(parity[bit / 8] | (1u << (bit % 8)));
    }
    for (u8& p : parity) p = static_cast<u8>(~p);
    return page.Copy(LINBBT_PARITY, parity, LINBBT_PARITY_BYTES);
}

void LinearBbtTrace(const u8* page, int socket_number) {
    plat::DebugPrintf("\n ECC for Socket# %d: ", socket_number);
    for (u32 i = 0; page && i < LINBBT_PARITY_BYTES; ++i)
        plat::DebugPrintf("%02X ", page[LINBBT_PARITY + i]);
    plat::DebugPrintf("\n");
}

}  // namespace bbm
