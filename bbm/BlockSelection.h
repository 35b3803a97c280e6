// Editing the host's block selection: schemes take blocks out of (or put them back into) the
// host's program or erase selection with FlashProgAPI::BlockSelectSet, one call per block, and
// end the run with one FlashProgAPI::BlockSelectCommit.
#pragma once
#include "FlashProgAPI.h"
#include "Types.h"

namespace bbm {

class BlockSelectEdit {
public:
    explicit BlockSelectEdit(FlashProgAPI* api) : api_(api), changes_(0) {}

    // One block in (selected true) or out.
    void Set(BLOCK_SELECT_E kind, u32 block, bool selected);
    // Blocks first .. first + count - 1, ascending (or descending), one call each; a range
    // that would pass the top of the block numbers ends there.
    void SetRange(BLOCK_SELECT_E kind, u32 first, u32 count, bool selected,
                  bool descending = false);
    // One BlockSelectCommit, whether or not anything changed since the last.
    void Commit();

    // BlockSelectSet calls made so far.
    u32 Changes() const { return changes_; }

private:
    FlashProgAPI* api_;
    u32 changes_;
};

// A range in or out of one kind's selection, then one commit.
void SelectBlocks(FlashProgAPI* api, BLOCK_SELECT_E kind, u32 first, u32 count, bool selected);

}  // namespace bbm
