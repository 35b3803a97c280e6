// "JCH 2500 Series": the image in a fixed layout of the device's first 2048 blocks, placed
// through a per-socket block map that is built again after every power-up scan:
//
//   part     logical blocks  placed on                                    bad blocks allowed
//   1        0 - 20          the same block                               none
//   2        21 - 2019       the good blocks from 21, inside 21 - 2031    12
//   reserve  2020 - 2031     no block; out of the host's program selection
//   3        2032 - 2047     the same block                               none
//   above    2048 and up     no block
//
// A job walks every logical block of the device. Those from 2048 on are left out on every
// socket, which loses nothing while the image holds no data there; a block there that the
// host selected and that holds data fails every socket at power-up.
#pragma once
#include "PartitionBlocks.h"
#include "TableSkip.h"

extern const bbm::TableSkipFormat kJchSkip;

class BBMgr_JCH_Skip : public bbm::TableSkip<kJchSkip> {
public:
    enum : u32 {
        PART1_LAST = 20,
        PART2_FIRST = 21,
        RESERVE_FIRST = 2020,  // part 2's data ends below it
        RESERVE_LAST = 2031,   // part 2's blocks end here
        PART3_FIRST = 2032,
        LAYOUT_BLOCKS = 2048,  // part 3 ends below it
        PART2_SPARES = 12
    };

    using TableSkip::TableSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize, then the maps (once per object, every entry without a
    // block). Refused: a device of fewer than 2048 blocks (552), no memory for the maps, an
    // image larger than the device.
    void Initialize() override;
    // phys[s] = socket s's map entry; no block where the map has none (the reserve, the blocks
    // from 2048 on, a socket without a map), without an error.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // m_dev_blocks; none once refused.
    u32 NumBlocksProgGet() override;
    u32 NumBlocksReadGet() override;
    // The framework's checks; per socket each listed bad block of part 1 or part 3, then more
    // than 12 in part 2 (blocks 21 to 2031), each failing the socket with the DUT number and
    // data 0; image data from logical block 2048 on; the reserve out of the program selection
    // (one commit); then the maps. True when the host refused a failure.
    bool BadBlocksReadNotify() override;
    ~BBMgr_JCH_Skip() override;

    // The maps of the layout above, for every socket but those in `noMap` (a socket whose
    // failure the host refused: nothing lands on it), whose maps are left without blocks.
    // Always 0.
    int BMPBufferGenerate(u8 noMap);

    bbm::SocketBlockMap m_block_map;  // per socket, m_dev_blocks entries
};
