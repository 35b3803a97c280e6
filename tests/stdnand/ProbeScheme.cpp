/*
 * Acts as a bad-block scheme whose answers are set from outside and whose calls can be checked
 * afterwards. Everything goes through the global g_probe: most overrides add their name to its
 * calls list, then pass on to BBMgr_Skip or answer from its fields. In the table-style scan,
 * BB_TableAnalyzeResult keeps a copy of the page and BB_GetBadBlockInfo works from that copy, so
 * it has to run second. All instances share this state, and it lasts until Reset().
 */
#include "ProbeScheme.h"

#include <cstdio>

namespace sntest {

ProbeConfig g_probe;

namespace {
// ("ReportBadBlock", 2, 7) gives "ReportBadBlock(0x2,7)"; text beyond 63 characters is cut off.
std::string Fmt(const char* name, unsigned a, unsigned b) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s(0x%X,%u)", name, a, b);
    return buf;
}
}  // namespace

ProbeScheme::~ProbeScheme() {}

void ProbeScheme::BlockNumTranslate(u32 logical, u32* phys) {
    // The base fills in the skip result first; a remap entry {5, 2} then replaces phys[2] for
    // logical block 5 alone.
    BBMgr_Skip::BlockNumTranslate(logical, phys);
    for (unsigned s = 0; s < 4; ++s) {
        const auto it = g_probe.remap.find(std::make_pair(logical, s));
        if (it != g_probe.remap.end()) phys[s] = it->second;
    }
}

int ProbeScheme::ReportBadBlock(u16 socketMask, u32 block) {
    g_probe.calls.push_back(Fmt("ReportBadBlock", socketMask, block));
    return BBMgr_Skip::ReportBadBlock(socketMask, block);
}
int ProbeScheme::ReportBackBadBlock(u8* table) {
    g_probe.calls.push_back("ReportBackBadBlock");
    return 0;
}
void ProbeScheme::NewDevicesNotify() {
    g_probe.calls.push_back("NewDevicesNotify");
    BBMgr_Skip::NewDevicesNotify();
}
bool ProbeScheme::BadBlocksReadNotify() {
    g_probe.calls.push_back("BadBlocksReadNotify");
    return BBMgr_Skip::BadBlocksReadNotify();
}
void ProbeScheme::PostBadBlockInfo() {
    g_probe.calls.push_back("PostBadBlockInfo");
    BBMgr_Skip::PostBadBlockInfo();
}
int ProbeScheme::GetBlocksToMarkBad(int* counts, u32** lists, u8* pageBuf, int* pageCount) {
    g_probe.calls.push_back("GetBlocksToMarkBad");
    // Returns before the outputs are written, so the caller's counts and lists keep their old
    // values.
    if (g_probe.mark_result == 2) return 2;
    for (int s = 0; s < 4; ++s) {
        // The lists point straight into the g_probe vectors, which must not change while the
        // caller uses them.
        counts[s] = static_cast<int>(g_probe.mark_lists[s].size());
        lists[s] = g_probe.mark_lists[s].empty() ? nullptr : g_probe.mark_lists[s].data();
    }
    *pageCount = g_probe.mark_pages;
    return g_probe.mark_result;
}
void ProbeScheme::CleanUpGetBlocksToMarkBad(int* counts, u32** lists) {
    g_probe.calls.push_back("CleanUpGetBlocksToMarkBad");
    // Nothing is freed, because the vectors own the blocks.
    for (int s = 0; s < 4; ++s) {
        counts[s] = 0;
        lists[s] = nullptr;
    }
}
int ProbeScheme::BB_InitialHandleBBMark() {
    g_probe.calls.push_back("BB_InitialHandleBBMark");
    return 1;
}
bool ProbeScheme::BB_TableQueryPage(int i, int& block, int& page) {
    g_probe.calls.push_back(Fmt("BB_TableQueryPage", static_cast<unsigned>(i), 0));
    block = g_probe.table_block;
    page = g_probe.table_page;
    return true;
}
bool ProbeScheme::BB_TableAnalyzeResult(int i, u16** bufs) {
    g_probe.calls.push_back(Fmt("BB_TableAnalyzeResult", static_cast<unsigned>(i), 0));
    for (int s = 0; s < 4; ++s) g_probe.table_read[s].assign(bufs[s], bufs[s] + m_full_page_size);
    return true;
}
int ProbeScheme::BB_MarkQueryPage(int i, int block, int& page, u16* data, u16* mask) {
    page = g_probe.check_page;
    return 0;
}

bool ProbeScheme::BB_GetBadBlockInfo(u8* table) {
    g_probe.calls.push_back("BB_GetBadBlockInfo");
    if (!g_probe.fill_table) return false;
    // Bits are ORed into the table: word 3 with low byte 0x00 on sockets 0 and 2 adds 0x05 to
    // table[3]. Without a captured page no bit is set.
    for (int s = 0; s < 4; ++s)
        for (u32 w = 0; w < g_probe.table_words && w < g_probe.table_read[s].size(); ++w)
            if ((g_probe.table_read[s][w] & 0xFF) == 0x00) table[w] |= static_cast<u8>(1u << s);
    return true;
}

}  // namespace sntest

BB_SCHEME_REGISTRY_ROW("Test probe", sntest::PROBE_SCHEME_ID, "..\\ProbeScheme.cpp",
                       (BBSchemeConstruct<sntest::ProbeScheme>))
