// "make BBtable and skip": the plain skip rule of the whole device; page 31 of logical block 0
// is replaced, per socket, by a signed table of up to 40 bad blocks, rebuilt at every request
// (16-bit values least significant byte first):
//   0   "XBLKS" and a zero byte          6   the listed count (low 16 bits)
//   8   40 entries: the first 40 listed bad blocks, 00 00 where there is none
//   88  CRC-16/MCRF4XX of bytes 0 to 87  90  0xFF to the end of the page
// A read-back takes page 31 from the image.
#pragma once
#include "PageBuffers.h"
#include "TableSkip.h"

extern const bbm::TableSkipFormat kMakeBBtableSkip;

class BBMgr_makeBBtable_Skip : public bbm::TableSkip<kMakeBBtableSkip> {
public:
    using TableSkip::TableSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The device must have page 31; a table page per socket (once per object); then the
    // framework's Initialize.
    void Initialize() override;
    // Logical block 0 page 31: socket s's table, built afresh; any other page: the image's.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    ~BBMgr_makeBBtable_Skip() override;

    static const u8 m_tableSig[6];  // "XBLKS" and its terminating zero
    bbm::PageBuffers m_table;       // one whole page per socket
};
