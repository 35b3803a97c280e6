// "Skip BBM": four fixed areas of a device of more than 8194 blocks, each placed on the good
// blocks from its own first block through a per-socket block map built after every power-up
// scan. The areas have no spare blocks: a bad block inside one pushes its last logical blocks
// past its end, which fails the socket.
//
//   area      logical blocks   message when the placement passes the area's end
//   1         0 - 15           "Device Block in block map exceeds device APP start."
//   2 (APP)   16 - 143         "Device Block in block map exceeds device Data start."
//   3 (Data)  144 - 8167       "Device Block in block map exceeds device Loader start."
//   4 (Loader) 8168 - 8193     "Device Block in block map exceeds device Invalid start."
//
// Logical block 8194 (the table block) goes to the socket's first good block from 8194 on;
// its page 0 is the socket's bad-block table (little-endian fields on every bus width):
//
//   offset  0    1    2 - 3   4 ..                         up to 127   128 (or after the entries)
//   value   CD   00   count   the listed blocks, in order  FF          AA 00, then FF to the end
//
// The job walks min(image, device - limit of bad blocks) logical blocks; those from 8195 on
// have no block on any socket.
#pragma once
#include "PageBuffers.h"
#include "PartitionBlocks.h"
#include "TableSkip.h"

extern const bbm::TableSkipFormat kSkipBBM;

class BBMgr_Skip_BBM : public bbm::TableSkip<kSkipBBM> {
public:
    enum : u32 {
        AREAS = 4,
        TABLE_BLOCK = 8194  // the areas end below it
    };

    using TableSkip::TableSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The area ends, the framework's Initialize, a table page and a map per socket (once per
    // object). Refused: a device of 8194 blocks or fewer (552), no memory for a table page
    // (553 "Allocation of invlid block table Failed.") or a map (553), an image larger than
    // the device (553).
    void Initialize() override;
    // phys[s] = socket s's map entry; no block where it has none.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // Error 40 for a block outside the walk, a page outside the image, the block or the
    // window; block 8194 page 0: each socket's table page (null for a socket without a table
    // of this scan); any other page the image's.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The framework's checks, the check of the listed count (never met after the framework's
    // cut; kept as the format has it), then the maps and table pages of every socket whose
    // failure the host did not refuse, and the check of image data the layout does not place.
    // True when the host refused a failure.
    bool BadBlocksReadNotify() override;
    ~BBMgr_Skip_BBM() override;

    // The maps and table pages of this scan (every socket but those of m_no_map): an area
    // pushed past its end, no good block for the table, and a table that does not fit the
    // main area each fail the socket ("too many bad block, %d bad block in socket %d \n"), the
    // logical blocks past an area's end get no block; then error 553 with the message of
    // each area that some socket overflowed, once. True when the host refused a failure.
    bool MapBlocks();

    // Ends (exclusive) of areas 1 to 4: 16, 144, 8168, 8194.
    u32 m_area_end[AREAS] = {};
    bbm::SocketBlockMap m_block_map;  // per socket, m_dev_blocks entries
    bbm::PageBuffers m_table_page;    // one whole page per socket

private:
    u8 m_no_map = 0;       // sockets whose failure the host refused at this scan
    u8 m_table_ready = 0;  // sockets whose table page this scan built
};
