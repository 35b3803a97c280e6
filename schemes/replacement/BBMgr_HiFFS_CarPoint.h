// "HiFFS System For CarPoint", for 2048 + 64-byte pages: the last 329 blocks of the device
// (from S = N - 329) are a pool. Below block 456 the image is placed by the skip rule from
// block 0; from 456 on, logical block L goes to block L and a listed one is replaced, on that
// socket, by a pool block handed out from the device top downward. The two lowest good pool
// blocks are the map blocks (logical U and U + 1, U = image blocks - 329): pages 0 to 2 of
// each hold the socket's pool map of 329 entries (free, map block, bad pool block, or the user
// block the pool block carries), with a magic number, a word sum and a 3-byte ECC per sector.
//
//   map page p (p = 0, 1, 2), main area:
//     0        0E C7 B3 5D
//     4, 8     p, 32-bit little-endian, twice
//     12 + 4j  pool map entry 120p + j, 32-bit little-endian (120, 120 and 89 entries)
//     then     16 bytes 0x00, then the word sum, 32-bit little-endian: the sum of the main
//              area's first 2044 bytes read as 32-bit words high byte first, taken while the
//              sum's own bytes are 0xFF
//     rest     0xFF
//   spare area: 0xFF, the EccGen_S code of main bytes 512k .. 512k + 511 at bytes 16k + 8 to
//   16k + 10 (k = 0 .. 3)
//   pages 3 and up of the map blocks: 0xFF
//
// One numbering serves the map blocks everywhere (the walk, the pages, translation and the
// host's selection): logical U and U + 1. Only listed blocks from 456 up to below S take a pool
// block, so every map entry names the block translation uses. A block the skip rule would move
// to 456 or above, where the user block of that number lies, is left out on its socket when
// its image bytes are blank; otherwise the socket has no room for the image and fails.
#pragma once
#include "BadBlockMgr.h"
#include "PageBuffers.h"
#include "PartitionBlocks.h"
#include "SchemeRefusal.h"
#include "UbaRbaLayout.h"

class BBMgr_HiFFS_CarPoint : public BadBlockMgr, public bbm::UbaRbaLayout {
public:
    using BadBlockMgr::BadBlockMgr;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The limit 329, the framework's Initialize, the geometry (2048 + 64-byte pages), the
    // buffers, the layout checks, U, the map blocks into the program selection (one commit)
    // and the user data size. A device or image it cannot serve refuses the scheme.
    void Initialize() override;
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // U + 2 (the map blocks included); none once refused.
    u32 NumBlocksProgGet() override;
    // U; none once refused.
    u32 NumBlocksReadGet() override;
    u32 NumWordsProgPerPageGet(u32 block, u32 page) override;
    u32 NumWordsReadPerPageGet(u32 block, u32 page) override;
    // Image pages below U; the map blocks' pages per socket.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The framework's checks, then the pool maps and pages (BMPBufferGenerate); once refused,
    // every active socket fails.
    bool BadBlocksReadNotify() override;
    void NewImageDataNotify() override;
    ~BBMgr_HiFFS_CarPoint() override;

    // Appended: per socket the map blocks, the replacements, the pool map and its three pages;
    // true when the host refused a socket failure.
    virtual bool BMPBufferGenerate();

    // ---- Members (after the layout's m_usRBAStartNo = S, m_usRBABlkAmount = 329,
    // m_usUBAStartNo = 0, m_usUBABlkAmount = U)
    u32 m_page_buf_size = 0;           // m_dev_word_size x (m_page_size + m_spare_size)
    u32 m_map_entries = 0;             // 329
    bbm::SocketBlockMap m_pool_map_p;  // per socket, entry x describes block S + x
    bbm::PageBuffers m_blank_page_p;   // one page of 0xFF
    bbm::PageBuffers m_map_page_p;     // map page p of socket s: buffer 4p + s
    u32 m_top_blk = 0;                 // N - 1
    u32 m_map_blk[BB_SOCKETS] = {};    // per socket, the first map block
    u32 m_map_blk2[BB_SOCKETS] = {};   // per socket, the second map block
    bbm::SchemeRefusal m_refusal;
    u8 m_map_built = 0;   // sockets whose map pages are built
    u8 m_no_block = 0xF;  // sockets that get no block (none laid out)

private:
    // Socket s's layout and map; false when its pages are not to be built.
    bool PlaceSocket(int s, bbm::SocketFailures& fail);
    // Map page p of socket s into its buffer.
    void BuildMapPage(int s, u32 p);
    // Where the skip rule below 456 places its blocks: [0, SkipEnd()).
    u32 SkipEnd() const;
};
