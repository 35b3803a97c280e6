// "Pantech Bad Block Management": the image in three fixed areas of the device, a boot and
// DMSS area from block 0, a first data area from block 1280 and a second from block 3200.
// Logical block numbers equal image block numbers. Inside each area the used logical blocks
// go to the good blocks from the area start, never past the area's end; the unused logical
// blocks of the first two areas are unmapped, and they and the unused top of the second data
// area (up to block 3839) stay out of the host's program and erase selection.
//
// Three host settings give, in bytes, where the used part of each area ends, counted from
// block 0 of the device (value / 0x4200 + 1 blocks, 0x4200 bytes being one block of 32 pages
// of 528 bytes). An end outside its own area would unmap another area's blocks and refuses
// the scheme, as a missing setting does.
//
// The placement is computed after every power-up scan into a per-socket block map; a socket
// whose bad blocks push an area past its end fails.
#pragma once
#include "BadBlockMgr.h"
#include "PartitionBlocks.h"
#include "PlainSkipScheme.h"

class BBMgr_Pantech_Skip : public bbm::SkipCountsScheme {
public:
    // The areas: their first blocks and the end of the second data area; the device blocks
    // the layout needs; bytes per block of the settings.
    enum : u32 {
        AREA1_START = 1280,
        AREA2_START = 3200,
        AREA3_END = 3840,
        SETTING_BLOCK_BYTES = 0x4200
    };

    using SkipCountsScheme::SkipCountsScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The settings and their checks, the maps (once per object), the unused blocks out of
    // both selections, then the framework's Initialize.
    void Initialize() override;
    // Entry `logical` of each socket's map; an unused block raises error 553 for every socket
    // and gets no block; a block its area had no room for on a socket gets no block there.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // The framework's page of the block, after checks of the block and page of its own.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The framework's checks, then more listed bad blocks than allowed, then the maps; once
    // refused, every active socket fails.
    bool BadBlocksReadNotify() override;
    ~BBMgr_Pantech_Skip() override;

    // Every socket's map; each active socket whose bad blocks push an area past its end fails,
    // followed by one error 553. True when the host refused a failure.
    bool MapBlocks();

    static const char* m_sBootDMSSSize;
    static const char* m_sData1Size;
    static const char* m_sData2Size;

    u32 m_area1_start = 0;
    u32 m_area2_start = 0;
    u32 m_area3_end = 0;
    u32 m_boot_end = 0;               // first unused logical block of the boot and DMSS area
    u32 m_data1_end = 0;              // of the first data area
    u32 m_data2_end = 0;              // of the second data area (selection only)
    bbm::SocketBlockMap m_block_map;  // per socket, m_dev_blocks entries
};
