// The bad-block table a scheme reads back from its own table pages at power-up, in place of
// the factory-mark scan (the table style): the algorithm reads the pages the scheme names, one
// copy after the other, and hands each page to the scheme, which checks it and adds its
// bad-block bitmap here; the read-back stops at the first copy that does not check. The table
// counts only when the last copy was read clean: otherwise the algorithm keeps its own scan.
//
// The table is in the algorithm's format: one byte per block, bit s set = bad in socket s.
#pragma once
#include "Types.h"

namespace bbm {

class TableReadBack {
public:
    // A new read-back into `table` (`blocks` bytes, cleared): no copy read yet.
    void Begin(u8* table, u32 blocks);
    // Socket s's bitmap (bit k of byte j = block 8j + k bad) ORed into the table; bits of blocks
    // past the device are ignored.
    void AddBitmap(int s, const u8* bitmap, u32 bytes);
    // Copy i checked and added.
    void CopyRead(int i) { last_ = i; }
    int LastRead() const { return last_; }
    // The table into `out` (`blocks` bytes) when copy `copies` - 1, the last, was read clean.
    bool Deliver(u8* out, int copies) const;

private:
    u8* table_ = nullptr;
    u32 blocks_ = 0;
    int last_ = -1;
};

// Socket s's page as the host handed it: the page bytes (`bytes` of them) in the device's
// logical byte order from the words read, one per bus cycle. An 8-bit device's byte is the low
// byte of each word; a 16-bit device's word w gives the bytes w & 0xFF, then w >> 8 (the page
// as the scheme built it before the exchange of the bytes of each 16-bit unit).
void ReadWordsToBytes(const u16* words, u8* page, u32 bytes, u32 word_size);

// Read words copied byte for byte into `page` (`bytes` of them, in host order) rearranged in
// place so that each word's high byte comes first, whatever the host's byte order. The exchange
// of the bytes of each 16-bit unit then gives the device's byte image: the low byte, then the
// high byte of each word.
void WordsHighByteFirst(u8* page, u32 bytes);

}  // namespace bbm
