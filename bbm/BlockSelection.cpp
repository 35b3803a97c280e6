#include "BlockSelection.h"

namespace bbm {

void BlockSelectEdit::Set(BLOCK_SELECT_E kind, u32 block, bool selected) {
    if (!api_) return;
    api_->BlockSelectSet(kind, block, selected);
    ++changes_;
}

void BlockSelectEdit::SetRange(BLOCK_SELECT_E kind, u32 first, u32 count, bool selected,
                               bool descending) {
    if (count == 0) return;
    // Blocks above the top of the numbers do not exist: the range is cut there.
    const u32 room = 0xFFFFFFFFu - first;
    const u32 n = count - 1 > room ? room + 1 : count;
    for (u32 i = 0; i < n; ++i) Set(kind, descending ? first + (n - 1 - i) : first + i, selected);
}

void BlockSelectEdit::Commit() {
    if (api_) api_->BlockSelectCommit();
}

void SelectBlocks(FlashProgAPI* api, BLOCK_SELECT_E kind, u32 first, u32 count, bool selected) {
    BlockSelectEdit edit(api);
    edit.SetRange(kind, first, count, selected);
    edit.Commit();
}

}  // namespace bbm
