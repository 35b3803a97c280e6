#include "TableReadBack.h"

#include <cstring>

namespace bbm {

void TableReadBack::Begin(u8* table, u32 blocks) {
    table_ = table;
    blocks_ = table ? blocks : 0;
    last_ = -1;
    if (table_) std::memset(table_, 0, blocks_);
}

void TableReadBack::AddBitmap(int s, const u8* bitmap, u32 bytes) {
    if (!table_ || !bitmap || s < 0 || s >= 8) return;
    const u8 bit = static_cast<u8>(1u << s);
    for (u32 j = 0; j < bytes && 8 * j < blocks_; ++j)
        for (u32 k = 0; k < 8 && 8 * j + k < blocks_; ++k)
            if (bitmap[j] & (1u << k)) table_[8 * j + k] = static_cast<u8>(table_[8 * j + k] | bit);
}

bool TableReadBack::Deliver(u8* out, int copies) const {
    if (!out || !table_ || copies <= 0 || last_ != copies - 1) return false;
    std::memcpy(out, table_, blocks_);
    return true;
}

void ReadWordsToBytes(const u16* words, u8* page, u32 bytes, u32 word_size) {
    if (!words || !page) return;
    if (word_size == 2) {
        for (u32 i = 0; i + 1 < bytes; i += 2) {
            page[i] = static_cast<u8>(words[i / 2] & 0xFF);
            page[i + 1] = static_cast<u8>(words[i / 2] >> 8);
        }
        return;
    }
    for (u32 i = 0; i < bytes; ++i) page[i] = static_cast<u8>(words[i] & 0xFF);
}

void WordsHighByteFirst(u8* page, u32 bytes) {
    if (!page) return;
    for (u32 i = 0; i + 1 < bytes; i += 2) {
        u16 w;
        std::memcpy(&w, page + i, sizeof w);
        page[i] = static_cast<u8>(w >> 8);
        page[i + 1] = static_cast<u8>(w & 0xFF);
    }
}

}  // namespace bbm
