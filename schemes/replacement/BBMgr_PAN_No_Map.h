// "PAN No Map style": only a managed area at the start of the device is used, its size A and
// the size R of its reserve (its top R blocks) taken from a table by page size and block size.
// Blocks 0 .. A - R - 1 take the image block for block; a listed one is replaced, on that
// socket only, by a good reserve block counted down from A - 1. Blocks A - R .. N - 1 leave
// the host's program selection. Nothing is written to the device: the replacement lives in
// translation only.
//
// A device that no table row fits has no managed area, and one smaller than its managed area
// no room for the reserve: the scheme refuses either (no map, nothing walked, every active
// socket failed after the scan).
#pragma once
#include "BadBlockMgr.h"
#include "PartitionBlocks.h"
#include "SchemeRefusal.h"

class BBMgrPAN_No_Map : public BadBlockMgr {
public:
    // The framework's arguments, then A and R from the table and the four maps; error 40
    // "Device with these parameters is not found in table" when no row fits.
    BBMgrPAN_No_Map(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                    u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                    u32 die_avail_start, u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                    u32 max_avail_bytes, u32 bb_mark_offset);
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize, then A - R .. N - 1 out of the program selection (no
    // commit follows).
    void Initialize() override;
    // phys[s] = socket s's map entry.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // min(image blocks, A - R); none once refused.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // The framework's checks, then every socket's map (built whatever they found).
    bool BadBlocksReadNotify() override;
    ~BBMgrPAN_No_Map() override;

    // ---- Members
    u32 m_managed_blocks = 0;   // A
    u32 m_reserved_blocks = 0;  // R
    bbm::SocketBlockMap m_log2phy_p;
    bbm::SchemeRefusal m_refusal;
};
