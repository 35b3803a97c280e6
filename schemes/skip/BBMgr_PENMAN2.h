// "SKIP CUSTOMER TYPE2" (0x29): every logical block of the image goes to a block by the plain
// skip rule, and each socket's map of them (16-bit block numbers, least significant byte first,
// E = m_page_size / 2 to a page) replaces the leading pages of logical block 0: page p holds
// entries pE .. pE + E - 1, FF FF past the map's N = min(m_image_blocks, m_dev_blocks) entries
// and 0xFF after them (spare area included); the other pages of block 0 are the image's.
//
// A logical block the skip pushes to N or beyond is dropped on that socket: its entry is
// FF FF and it gets no block there (the other sockets keep it); a socket that drops more than
// 20 is failed. Block 0 must be good: the required-good area is block 0 alone.
#pragma once
#include "BlockMapSkip.h"

extern const bbm::TableSkipFormat kPenman2;

class BBMgr_PENMAN2 : public bbm::BlockMapSkip<BBMgr_PENMAN2, kPenman2> {
public:
    using BlockMapSkip::BlockMapSkip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);

    // The framework's Initialize; block 0 must hold the whole map; the maps and a page per
    // socket; the required-good area; the image's size.
    void Initialize() override;
    // min(m_image_blocks, m_dev_blocks); none once refused.
    u32 NumBlocksProgGet() override;
    // Logical block 0, pages holding map entries: socket s's map page; any other page: the
    // image's, null for the sockets that dropped the block.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    ~BBMgr_PENMAN2() override;

    // The maps of the sockets that get one, with their drops and the socket failures of more
    // than 20 of them.
    void MapTableGenerate();
    // Map entries to a page.
    u32 EntriesPerPage() const { return m_page_size / 2; }

    // ---- The shared notification's hooks.
    // A listed block 0 fails the socket (its map has nowhere to go).
    bool MapTableBlocksBad(int s, bbm::SocketFailures& fail);
    // Block 0 into the program job.
    void SelectJob(bbm::BlockSelectEdit& select);
};
