// "Skip PalmOne": the plain skip rule of the whole device; a device with three or more bad
// blocks among blocks 0 to 3 fails; page 15 of logical block 0 is replaced, per socket, by a
// framed list of the device's bad blocks with a CRC-32 of the main area in the spare area:
//   0         CE FA AD BA (head tag)        4   n, least significant byte first
//   8 + 4j    listed bad block j, LSB first 8 + 4n  AF DE FE CA (tail tag)
//   the rest of the main area 0xFF; spare bytes 0-3 (1-4 with 2048-byte pages) the CRC-32,
//   least significant byte first; the other spare bytes 0xFF.
// A list whose tail tag would leave the main area fails the socket at power-up.
#pragma once
#include "PageBuffers.h"
#include "TableSkip.h"

extern const bbm::TableSkipFormat kSkipPalmOne;

class BBMgr_Skip_PalmOne : public bbm::TableSkip<kSkipPalmOne> {
public:
    using TableSkip::TableSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The tags; per socket the count 0 and its buffers (once per object), the page and the
    // list filled with 0xFF; the factory-mark offset; then the framework's Initialize.
    void Initialize() override;
    // The framework's checks, then MapBlocks.
    bool BadBlocksReadNotify() override;
    // Logical block 0 page 15: socket s's page, built afresh; any other page: the image's.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    ~BBMgr_Skip_PalmOne() override;

    // Stores each socket's listed bad blocks (their high and low bytes, and the list of
    // 32-bit entries), fails a socket at its third bad block below block 4 and a socket whose
    // list does not fit its page. True when the host refused the failure of a list that does
    // not fit.
    bool MapBlocks();

    u32 m_HeadTag = 0;
    u32 m_TailTag = 0;
    bbm::PageBuffers m_BBHigh;  // per socket, m_dev_blocks bytes: bits 15-8 of each entry
    bbm::PageBuffers m_BBLow;   // per socket, m_dev_blocks bytes: bits 7-0 of each entry
    bbm::PageBuffers m_BBList;  // per socket, 2 x m_dev_blocks bytes: 32-bit entries, LE
    bbm::PageBuffers m_Page;    // per socket, one whole page: block 0 page 15
    u32 m_ListCount[BB_SOCKETS] = {};
};
