// A test scheme (unique ID 0xA55A, registered in the test executable only): the skip scheme
// with a record of every notification the algorithm makes, and configurable answers for
// blocks to mark, a special mark record, the table-style scan and the translation of chosen
// logical blocks.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "BBMgr_Skip.h"

namespace sntest {

const u32 PROBE_SCHEME_ID = 0xA55A;

struct ProbeConfig {
    // Notifications in order ("NewDevicesNotify", "ReportBadBlock(0x2,7)", ...).
    std::vector<std::string> calls;

    // GetBlocksToMarkBad: result, the blocks per socket index, the page count.
    int mark_result = 2;
    std::vector<u32> mark_lists[4];
    int mark_pages = 0;

    // Special mark record (ends with 15).
    bool special = false;
    std::vector<u16> record;

    // Mark style and the table-style scan: the scheme reads table page `table_page` of
    // block `table_block`; BB_GetBadBlockInfo then sets table[w] bit s for every word w of
    // that page whose low byte is 0x00 on socket s (words 0 .. table_words - 1).
    int style = 0;
    int table_pages = 0;
    int table_block = 0;
    int table_page = 0;
    u32 table_words = 0;
    bool fill_table = false;
    std::vector<u16> table_read[4];  // the page as the scheme received it

    // Page-check style: `check_pages` pages per block, each page `check_page`, expected
    // erased; the verdict is the sockets that differed.
    int check_pages = 0;
    int check_page = 0;

    // BlockNumTranslate: logical block L of socket s goes onto remap[{L, s}] instead of its
    // skip block (any block, bad ones included).
    std::map<std::pair<u32, unsigned>, u32> remap;

    void Reset() { *this = ProbeConfig(); }
};

extern ProbeConfig g_probe;

class ProbeScheme : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    ~ProbeScheme() override;

    using BBMgr_Skip::BlockNumTranslate;
    void BlockNumTranslate(u32 logical, u32* phys) override;

    int ReportBadBlock(u16 socketMask, u32 block) override;
    int ReportBackBadBlock(u8* table) override;
    void NewDevicesNotify() override;
    bool BadBlocksReadNotify() override;
    void PostBadBlockInfo() override;
    int GetBlocksToMarkBad(int* counts, u32** lists, u8* pageBuf, int* pageCount) override;
    void CleanUpGetBlocksToMarkBad(int* counts, u32** lists) override;
    bool HasSpecialBBmark() override { return g_probe.special; }
    u16* GetSpecialBBmark() override { return g_probe.record.data(); }
    int BB_QueryStyle() override { return g_probe.style; }
    int BB_InitialHandleBBMark() override;
    bool BB_TableQueryPage(int i, int& block, int& page) override;
    bool BB_TableAnalyzeResult(int i, u16** bufs) override;
    int BB_TableGetNumPages() override { return g_probe.table_pages; }
    bool BB_GetBadBlockInfo(u8* table) override;
    int BB_MarkQueryPage(int i, int block, int& page, u16* data, u16* mask) override;
    int BB_MarkAnalyzePageResult(int i, int block, u16* data) override { return data[0]; }
    int BB_MarkGetNumPages(int block) override { return g_probe.check_pages; }
};

}  // namespace sntest
