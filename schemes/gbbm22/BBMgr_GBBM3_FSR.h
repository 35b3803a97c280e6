// "GBBM3 For FSR": the FSR layout of a device of one or two dies, each die split into an SLC
// area (its lower blocks) and an MLC area (its upper blocks). Each die keeps a reserved pool of
// four control blocks and R replacement blocks (R = "Num Of ReservedBlks in Die"):
//
//   two-part pool (SLC and MLC reserve both non-zero): the pool straddles the SLC/MLC boundary;
//     its SLC part (SLC reserve + 3 blocks) holds control blocks 0, 1, 2 on its lowest good
//     blocks and replaces bad SLC user blocks upwards; its MLC part (MLC reserve + 1 blocks)
//     holds control block 3 on its highest good block and replaces bad MLC user blocks
//     downwards;
//   one-part pool (either reserve 0): the top MLC reserve + 4 blocks of the die, control block
//     3 on its highest good block, 0, 1, 2 on its lowest; nothing is replaced from it.
//
// The pool bitmap (one bit per pool block, most significant bit first, set = bad or given out)
// is a device format: the control blocks and replacements come out of it, and the reserves are
// rebalanced over it for the flash software (one good block per started 200 user blocks).
//
// The image is a whole-device image. Per socket a 32-bit block map sends logical block L of a
// die (from the first mapped partition's start S) to L, or past the pool to L + R + 4, a listed
// bad block to its replacement; the die's top R + 4 logical positions are the four control
// blocks and, above them, control block 2 again (out of the program selection).
//
// Control blocks 0 and 1 receive the control pages: the "LPCH"/"UPCH" header page of the die's
// pool, the lock-tight and ordinary BMS pages (the die's bad blocks with their replacements) and
// the pool bitmap, composed into 2048-word pages of a 16-bit device; 2 and 3 are only erased.
//
// The pages exist only for 2048-word pages on a 16-bit bus: any other geometry is refused in
// Initialize, and so is a set-up whose layout would not hold (a bad die count, more partitions
// than the tables hold, a pool outside its die or reaching into the user blocks, no mapped
// partition). A socket whose bad user blocks find no replacement fails at power-up.
#pragma once
#include "BadBlockMgr.h"
#include "ListPage.h"
#include "PageBuffers.h"
#include "PageServe.h"
#include "PartitionBlocks.h"
#include "SchemeRefusal.h"

struct GBBM3_POOL_INFO {
    u32 mlc_start;   // the die's first MLC block (moved by the rebalancing)
    u32 pool_start;  // first pool block
    u32 pool_end;    // last pool block (inclusive)
    u32 slc_rsv;     // SLC reserve of the die, rebalanced
    u32 mlc_rsv;     // MLC reserve of the die, rebalanced
    u32 slc_bad;     // bad blocks counted below mlc_start
    u32 mlc_bad;     // bad blocks counted at or above mlc_start
};

class BBMgr_GBBM3_FSR : public BadBlockMgr, private bbm::PagePatch {
public:
    enum {
        MAX_DIES = 2,
        MAX_PARTS = 50,
        MAX_LT_PARTS = 16,
        CTRL_PAGE_BYTES = 528,  // a control page: 512 main bytes, 16 spare bytes
        POOL_BITMAP_BYTES = 512,
        POOL_MAX_BLOCKS = POOL_BITMAP_BYTES * 8,
        BMS_ENTRIES = 127
    };

    BBMgr_GBBM3_FSR(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                    u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                    u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                    u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The geometry, the settings with their checks, the framework's Initialize, the buffers and
    // maps, the image size, the job selection; a refusal stops it.
    void Initialize() override;
    // phys[s] = entry `logical` of socket s's map (BB_NO_BLOCK where the socket has no block).
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // B x dies; 0 once refused.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
    // The control blocks' pages; every other block's from the image.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The framework's checks, the pools and replacements, the BMS pages, the maps.
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override {}
    // values[8s + d] = the die-relative last SLC block after the rebalancing, for the dies
    // below count (at most two); returns 1.
    int GetPIValue(u32* values, u32 count) override;
    ~BBMgr_GBBM3_FSR() override;
    // Both BMS pages of every socket and die, then the swap of the pool bitmaps; false.
    virtual bool BMSBufferGenerate();
    // Per socket and die: the pool, the control blocks, the replacements, the rebalancing; the
    // sockets without room fail. True when the host refused a failure.
    virtual bool CalculateReplacementBlks();

    // The settings (partitions, lock-tight partitions, SLC and MLC layout) with their checks.
    // False when one refused the scheme.
    bool InitializePartInfo();
    // The first clear block of [lo, hi] in the pool bitmap of (socket, die), upwards when dir
    // is 1, downwards otherwise; its bit set; 0xFFFF when none is clear. The range is cut to
    // the pool.
    u16 GetValidBlk(u32 lo, u32 hi, unsigned dir, u32 die, u32 socket);
    // True when block lies in one of the die's lock-tight partitions.
    bool IsLockTight(u32 block, u32 die) const;
    // Every socket's map from the pools, replacements and control blocks.
    void BlockMappingGenerate();
    // The "UPCH" (c = 1) or "LPCH" header page of (socket, die) in m_pcb_page_p.
    void PCBBufferGenerate(u32 socket, u32 die, int c);
    // FF FF A5 A5 FF FF at spare.
    static void SetSpareAreaValuesLargeDW(u8* page, u8* spare);

    // ---- Members
    u32 m_num_dies = 1;
    u8 m_pcb_one = 0;
    u32 m_last_slc_pbn = 0;
    u32 m_blocks_per_die = 0;
    u32 m_mlc_rsv_blocks = 0;
    u32 m_slc_rsv_blocks = 0;
    u32 m_rsv_blocks = 0;
    u32 m_num_lt_parts = 0;
    u16 m_ctrl_blk3[BB_SOCKETS][MAX_DIES] = {};
    u16 m_ctrl_blk0[BB_SOCKETS][MAX_DIES] = {};
    u16 m_ctrl_blk1[BB_SOCKETS][MAX_DIES] = {};
    u16 m_ctrl_blk2[BB_SOCKETS][MAX_DIES] = {};
    u32 m_page_buf_size = 0;
    // Buffer d x 4 + s of each set: socket s, die d.
    bbm::PageBuffers m_pool_bitmap_p;
    bbm::SocketBlockMap m_block_map_p;
    bbm::PageBuffers m_pcb_page_p;  // one buffer
    bbm::PageBuffers m_bms_page_p;
    bbm::PageBuffers m_bms_lt_page_p;
    bbm::PageBuffers m_page_buf_p;  // buffer s: socket s's served page
    u32 m_part_attr[MAX_PARTS] = {};
    u32 m_part_start_vun[MAX_PARTS] = {};
    u32 m_part_num_units[MAX_PARTS] = {};
    u32 m_part_image_size[MAX_PARTS] = {};
    u32 m_slc_blocks = 0;
    u32 m_lt_first_vun[MAX_LT_PARTS] = {};
    u32 m_lt_num_units[MAX_LT_PARTS] = {};
    u32 m_num_parts = 0;
    GBBM3_POOL_INFO m_pool[BB_SOCKETS][MAX_DIES] = {};

    bbm::SchemeRefusal m_refusal;
    // Die-relative start of the first mapped partition (S).
    u32 m_map_start = 0;
    // Sockets whose failure the host refused at the last scan: they get no block.
    u8 m_no_block = 0;
    // Pool bitmaps (bit d x 4 + s) held in the exchanged byte order.
    u8 m_bitmap_swapped = 0;

    // The pool bitmap, BMS pages of (socket, die): buffer d x 4 + s of their sets.
    u8* PoolBitmap(u32 s, u32 d) const { return m_pool_bitmap_p.Buffer(d * 4 + s); }
    u8* BmsPage(u32 s, u32 d, bool lock_tight) const {
        return (lock_tight ? m_bms_lt_page_p : m_bms_page_p).Buffer(d * 4 + s);
    }
    // Die-relative block p receives a logical block of the image (the user blocks from S on).
    bool IsUserBlock(u32 p) const;

private:
    u32 Base(u32 d) const { return d * m_blocks_per_die; }
    u32 Top(u32 d) const { return Base(d) + m_blocks_per_die; }
    // The die whose control-block positions hold logical block L; false when none.
    bool ControlDie(u32 logical, u32* die) const;
    bool CheckGeometry();
    bool CheckLayout();
    bool AllocateBuffers();
    void SelectJobBlocks();
    // Socket s's pools of every die; true when the socket has no room (a user block without
    // replacement, a control block without a block).
    bool BuildPools(int s);
    void Rebalance(int s, u32 d);
    bool BitClear(int s, u32 d, u32 block) const;
    void BuildBmsPage(u32 s, u32 d, bool lock_tight);
    // The served control pages: the header, BMS page and bitmap over the page composed for s.
    void Patch(u32 logical, u32 page, int s, bbm::ByteWriter& w) override;
};
