// "EPROG Skip": the plain skip rule of the whole device; page 0 of logical block 0 is replaced,
// per socket, by a table a boot program reads: one byte per good block, the good blocks of 1 to
// 255 in ascending order, 0xFF after them (spare area included). Every other page, and the
// read-back of page 0, is the image's.
#pragma once
#include "ListPage.h"
#include "PageBuffers.h"
#include "TableSkip.h"

extern const bbm::TableSkipFormat kEprogSkip;

class BBMgr_EPROG_Skip : public bbm::TableSkip<kEprogSkip> {
public:
    using TableSkip::TableSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // A table page per socket (once per object), filled with 0xFF; then the framework's
    // Initialize.
    void Initialize() override;
    // The framework's checks, then the four tables (built in any case); the framework's
    // result.
    bool BadBlocksReadNotify() override;
    // Logical block 0 page 0: socket s's table page; any other page: the image's.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    ~BBMgr_EPROG_Skip() override;

    // The tables from the sockets' bad-block lists.
    void TablesBuild();

    bbm::PageBuffers m_table;  // one whole page per socket
};
