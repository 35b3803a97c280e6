// A test scheme (unique ID 0xA5B5, registered in this test executable only): the skip rule
// of BBMgr_Skip, plus what a test configures: pages delivered in set mode with per-socket
// buffers (a null buffer leaves a socket out of the page), blocks to mark at power-up, the
// request to fill bad blocks with zeros, blocks to pre-program, and logical blocks sent to
// a physical block of the test's choosing on one socket.
#pragma once
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "BBMgr_Skip.h"

namespace opstest {

const u32 OPS_SCHEME_ID = 0xA5B5;

struct OpsSchemeConfig {
    // Pages (logical block, page) delivered in set mode: socket s gets SetPageByte(s, block,
    // page, i) at byte i, except the sockets of null_mask, which get no buffer.
    std::set<std::pair<u32, u32>> set_pages;
    u8 null_mask = 0;

    // GetBlocksToMarkBad: result, physical blocks per socket index, page count, and the
    // byte written into the scheme's page (offset, value).
    int mark_result = 2;
    std::vector<u32> mark_lists[4];
    int mark_pages = 0;
    u32 mark_byte_offset = 517;
    u8 mark_byte_value = 0x00;

    bool fill_zeros = false;

    // Pre-programmed blocks: the logical block per index (-1: no block).
    std::vector<s32> preprog;

    // BBMDisturbBlankCheck: true = the blank check asks page 0 of each block which sockets
    // take part (the set pages above answer it).
    bool disturb_blank = false;

    // A special mark record (ends with 15).
    std::vector<u16> record;

    // Read: pages of these logical blocks are stored at the window's last byte minus 10 (a
    // destination that runs out of the window).
    std::set<u32> read_outside;

    // BlockNumTranslate: logical block L of socket s goes onto remap[{L, s}] instead of its
    // skip block (any block, bad ones and BB_NO_BLOCK included).
    std::map<std::pair<u32, unsigned>, u32> remap;

    // NewImageDataNotify calls.
    unsigned image_notifies = 0;

    void Reset() { *this = OpsSchemeConfig(); }
};

extern OpsSchemeConfig g_ops;

// The byte of a set-mode page that socket s receives.
u8 SetPageByte(unsigned s, u32 block, u32 page, u32 i);

class OpsScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params);
    ~OpsScheme() override;

    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32* phys) override;
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override;
    int GetBlocksToMarkBad(int* counts, u32** lists, u8* pageBuf, int* pageCount) override;
    void CleanUpGetBlocksToMarkBad(int* counts, u32** lists) override;
    bool FillBadBlocksWithZeros() override { return g_ops.fill_zeros; }
    int GetNumBlocksPreProg() override { return static_cast<int>(g_ops.preprog.size()); }
    s32 GetPreProgBlock(u32 index, u32* phys) override;
    bool BBMDisturbBlankCheck() override { return g_ops.disturb_blank; }
    bool HasSpecialBBmark() override { return !g_ops.record.empty(); }
    u16* GetSpecialBBmark() override { return g_ops.record.data(); }
    void PageDataGetRead(u32 block, u32 page, u8*& dst, ImagePageInfo& info) override;
    void NewImageDataNotify() override { ++g_ops.image_notifies; }

private:
    std::vector<u8> set_bufs_[4];
    std::vector<u32> lists_[4];
};

}  // namespace opstest
