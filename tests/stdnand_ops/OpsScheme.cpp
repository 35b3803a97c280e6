/*
 * Adds test-controlled behaviour to the skip scheme: each override reads g_ops when it is called,
 * so a test can change the settings between operations. Where nothing is configured, translation
 * and page data come from BBMgr_Skip. Buffers and lists handed to the caller belong to the scheme
 * object.
 */
#include "OpsScheme.h"

#include <cstring>

#include "plat.h"

namespace opstest {

OpsSchemeConfig g_ops;

namespace {
const char* const kFile = "ops_test_scheme";
}

BB_SCHEME_REGISTRY_ROW("Ops Test", OPS_SCHEME_ID, kFile, OpsScheme::Construct)

BadBlockMgr* OpsScheme::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<OpsScheme>(params);
}

OpsScheme::~OpsScheme() { plat::DebugPrintf("OpsScheme: dtor\n"); }

// Differs per socket, so swapped sockets show up: socket 1, block 2, page 3, byte 4 gives 0x22 ^
// 27 = 0x39.
u8 SetPageByte(unsigned s, u32 block, u32 page, u32 i) {
    return static_cast<u8>((0x11 * (s + 1)) ^ (block * 7 + page * 3 + i));
}

void OpsScheme::BlockNumTranslate(u32 logical, u32* phys) {
    // The skip rule fills all sockets first; a remap entry then replaces only its own socket's
    // block.
    BBMgr_Skip::BlockNumTranslate(logical, phys);
    for (unsigned s = 0; s < 4; ++s) {
        const auto it = g_ops.remap.find(std::make_pair(logical, s));
        if (it != g_ops.remap.end()) phys[s] = it->second;
    }
}

int OpsScheme::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                           ImagePageInfo& info) {
    if (!g_ops.set_pages.count(std::make_pair(block, page)))
        return BBMgr_Skip::PageDataGet(block, page, mode, bufs, info);
    mode = DATA_MODE_SET;
    for (unsigned s = 0; s < 4; ++s) {
        set_bufs_[s].resize(m_page_sz_bytes);
        for (u32 i = 0; i < m_page_sz_bytes; ++i) set_bufs_[s][i] = SetPageByte(s, block, page, i);
        // The pointers stay good until the next set-mode page, which rewrites the same buffers.
        bufs[s] = (g_ops.null_mask & (1u << s)) ? nullptr : set_bufs_[s].data();
    }
    return 0;
}

int OpsScheme::GetBlocksToMarkBad(int* counts, u32** lists, u8* pageBuf, int* pageCount) {
    // Result 2 returns before any output is written.
    if (g_ops.mark_result == 2) return 2;
    for (unsigned s = 0; s < 4; ++s) {
        // The caller gets pointers into this copy, not into g_ops; CleanUpGetBlocksToMarkBad
        // empties it.
        lists_[s] = g_ops.mark_lists[s];
        counts[s] = static_cast<int>(lists_[s].size());
        lists[s] = lists_[s].empty() ? nullptr : lists_[s].data();
    }
    if (pageBuf && g_ops.mark_byte_offset < m_page_sz_bytes)
        pageBuf[g_ops.mark_byte_offset] = g_ops.mark_byte_value;
    *pageCount = g_ops.mark_pages;
    return g_ops.mark_result;
}

void OpsScheme::CleanUpGetBlocksToMarkBad(int* counts, u32** lists) {
    for (unsigned s = 0; s < 4; ++s) {
        lists_[s].clear();
        if (counts) counts[s] = 0;
        if (lists) lists[s] = nullptr;
    }
}

void OpsScheme::PageDataGetRead(u32 block, u32 page, u8*& dst, ImagePageInfo& info) {
    BBMgr_Skip::PageDataGetRead(block, page, dst, info);
    if (g_ops.read_outside.count(block) && info.data_last_p) dst = info.data_last_p - 10;
}

// Both an index past the end and a configured -1 leave phys untouched. Other blocks go through the
// override above, so remaps apply here too.
s32 OpsScheme::GetPreProgBlock(u32 index, u32* phys) {
    if (index >= g_ops.preprog.size()) return -1;
    const s32 j = g_ops.preprog[index];
    if (j >= 0) BlockNumTranslate(static_cast<u32>(j), phys);
    return j;
}

}  // namespace opstest
