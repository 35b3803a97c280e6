// "N partition skip": seven fixed partitions, logical block numbers equal to physical ones.
// Inside each partition a logical block goes to the good blocks counted from the partition's
// first block and never past its last; block N - 1 lies outside every partition. Logical block
// L carries image block L + 1: the first image block is never written.
//
//   partition  blocks
//   1          0 - 15
//   2          16 - 63
//   3          64 - 111
//   4          112 - 159
//   5          160 - 1695
//   6          1696 - 1727
//   7          1728 - N - 2
//
// The placement is computed after every power-up scan into a per-socket block map. A logical
// block its partition has no good block for on a socket gets no block there; a socket on which
// such a block holds image data fails. No destructor line of its own.
#pragma once
#include "BadBlockMgr.h"
#include "PartitionBlocks.h"
#include "SchemeRefusal.h"

class BBMgr_Npartition_Skip : public BadBlockMgr {
public:
    enum : u32 { PARTITIONS = 7, LAST_START = 1728 };

    // The constructor of BadBlockMgr; the partition starts and the maps.
    BBMgr_Npartition_Skip(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                          u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                          u32 die_avail_start, u32 die_image_start, u32 die_avail_end,
                          u32 die_image_end, u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize; a device whose last partition holds no block, or no memory
    // for the maps, refuses the scheme.
    void Initialize() override;
    // Entry `logical` of each socket's map. A socket whose map has no entry for it (no map
    // built) gets the line "bad block %d in padding sector is called%d" (DUT number, logical
    // block), error 553 and no block; a block its partition had no room for gets no block.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // m_dev_blocks - 1; none once refused.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // The page of image block logical + 1 in the host's window, for all sockets.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // Where Read stores it: the same image block.
    void PageDataGetRead(u32 block, u32 page, u8*& dst, ImagePageInfo& info) override;
    // logical + 1.
    u32 ImageBlockCarried(u32 logical) override;
    // The framework's checks, block 0 bad, more listed bad blocks than allowed, then the maps;
    // once refused, every active socket fails.
    bool BadBlocksReadNotify() override;

    // Every socket's map; each active socket on which a partition leaves a selected block with
    // image data without a block fails. True when the host refused a failure.
    bool MapBlocks();

    u32 m_part_bound[PARTITIONS];     // first block of each partition
    bbm::SocketBlockMap m_block_map;  // per socket, m_dev_blocks entries
    bbm::SchemeRefusal m_refusal;

private:
    // Highest block of partition n.
    u32 PartitionLast(u32 n) const;
    // Page `page` of the image block logical block `block` carries, in the host's window;
    // null after error 40.
    u8* ImagePage(u32 block, u32 page, const ImagePageInfo& info);
};
