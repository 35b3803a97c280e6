// "MobileBase MB3000 Series BBM": for devices of 2048 main bytes, 64 spare bytes and 64 or more
// pages per block. The image goes onto good blocks by skipping bad ones, socket by socket, through
// a per-socket map: logical block j on the j-th good block. Every socket also gets its NR
// relocation table in page 63 of block 0, in the whole-page form (RelocationTable.h): each listed
// bad block, in ascending order, paired with the highest block not yet given out that is not
// listed as bad, all 16-bit little-endian (on a 16-bit bus too), then the 6-byte sector ECC of the
// page in the 8-bit word order.
//
// A socket with more pairs than the page holds (127) is failed before any pair is written and the
// scheme's error follows once every socket is handled. An image block whose skip place reaches the
// blocks the table hands out is left out on that socket when its image bytes are all 0xFF, and
// fails the socket otherwise.
#pragma once
#include "PageBuffers.h"
#include "PartitionBlocks.h"
#include "PlainSkipScheme.h"
#include "RelocationTable.h"

extern const bbm::PlainSkipFormat kMb3000Format;

// The counts and the appended skip translation are PlainSkipScheme's.
class BBMgr_MB3000_MP_BT : public bbm::PlainSkipScheme<kMb3000Format> {
public:
    using PlainSkipScheme::PlainSkipScheme;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The geometry check, the buffers, block 0 into the program selection, the image size, then
    // the framework's Initialize.
    void Initialize() override;
    // phys[s] = the socket's map entry.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // Page 63 of block 0: each socket's table page; every other page the image's.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    // The framework's checks, the reserve check per socket, then the maps and tables.
    bool BadBlocksReadNotify() override;
    ~BBMgr_MB3000_MP_BT() override;

    using PlainSkipScheme::BlockNumTranslate;

    // Socket s's map and table page. False when its pairs do not fit the page (the socket is
    // failed then, and its table page is not built).
    bool MapBlocks(char socket, bbm::SocketFailures& fail);
    // The value with its two bytes exchanged.
    static u16 SwapEndian(u16 value) { return static_cast<u16>(value << 8 | value >> 8); }

    // ---- Members
    bbm::SocketBlockMap m_log2phy_p;  // per socket: N entries
    bbm::PageBuffers m_table_page_p;  // per socket: the relocation table page (heap)
    u8 m_built = 0;                   // sockets whose table page this scan built
    u32 m_placeable[BB_SOCKETS] = {};  // image blocks each socket places below its replacements
};
