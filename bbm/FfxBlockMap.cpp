/*
 * Lays out a FlashFX block map for each socket and serves the two map pages to the programming
 * job. The set-up methods size the buffers, place the pool and fix its floor. After each bad-block
 * scan, BMPBufferGenerate runs FfxWalk, which picks the copy blocks, stores the replacements and
 * fills the entry list, and then FfxBuildPages, which turns that list into two finished pages.
 * Translation and page serving later read what the scan left behind: the copy start blocks, the
 * replacement words, and the m_no_block and m_map_built socket masks. A refusal recorded in
 * m_refusal during set-up brings the block counts to zero and stops the layout.
 */
#include "FfxBlockMap.h"

#include <cstdint>
#include <cstdio>

#include "BlockSelection.h"
#include "LM_Phapi.h"
#include "ReserveArea.h"

namespace bbm {

const FfxProfile kFfxPro111 = {FFX_LAYOUT_OLDER, FFX_V32_DEVICE_LESS_POOL,
                               FFX_V16_BLOCK_SIZE_CODE, FFX_PAGE_WORD_BY_MAIN, FFX_R16_NONE,
                               FFX_REMAP_OR_BIT31};
const FfxProfile kFfxFixed512 = {FFX_LAYOUT_OLDER, FFX_V32_DEVICE_LESS_POOL, FFX_V16_PAGE_WORDS,
                                 FFX_PAGE_WORD_512, FFX_R16_NONE, FFX_REMAP_OR_BIT31};
const FfxProfile kFfxPro30 = {FFX_LAYOUT_NEWER, FFX_V32_DEVICE_LESS_POOL,
                              FFX_V16_BLOCK_SIZE_CODE, FFX_PAGE_WORD_BY_MAIN, FFX_R16_POOL,
                              FFX_REMAP_OR_BIT31};
// Of the four profiles here, this one alone depends on m_ffx_base, both for its header values and
// for its remap entries. The base starts at 0, so a scheme using it with another base must set
// that before the first scan.
const FfxProfile kFfxFileSystemArea = {FFX_LAYOUT_NEWER, FFX_V32_AREA_LESS_RESERVE,
                                       FFX_V16_PAGE_WORDS, FFX_PAGE_WORD_BY_MAIN,
                                       FFX_R16_AREA_RESERVE, FFX_REMAP_RELATIVE_PARITY};

namespace {

const u8 kSignature[8] = {0xDB, 0xC0, 0x95, 0x77, 0x7A, 0x5C, 0xF7, 0x2C};
const u32 kHeaderBytes = 32;
const u32 kOlderEntries = 120;
const u32 kOlderLayoutBytes = kHeaderBytes + 4 * kOlderEntries;  // 512

const char* const kTextMapSmall = "Map table is too small for %d blocks on DUT%d \n";

}  // namespace

// The result is the exponent of the block size: 131072 bytes is 1 << 17 and gives 17. A size that
// matches no power in the range comes back whole and may need more than 16 bits.
u32 FfxBlockSizeCode(u32 block_bytes) {
    for (u32 code = 15; code <= 21; ++code)
        if (block_bytes == (1u << code)) return code;
    return block_bytes;
}

u32 FfxEntryCount(FfxLayout layout, u32 main_bytes) {
    // The older table has a fixed length, so a main area under 512 bytes cannot hold it at all and
    // yields no entries rather than fewer.
    if (layout == FFX_LAYOUT_OLDER) return main_bytes >= kOlderLayoutBytes ? kOlderEntries : 0;
    // The comparison keeps the unsigned subtraction from wrapping on a tiny main area. 2048 bytes
    // give (2048 - 32) / 4 = 504 entries.
    return main_bytes > kHeaderBytes ? (main_bytes - kHeaderBytes) / 4 : 0;
}

bool FfxListedLimit(FfxLayout layout, u32 main_bytes, u32* limit) {
    if (layout == FFX_LAYOUT_OLDER) {
        *limit = 114;
        return true;
    }
    // Each limit is the entry count less the two entries the copies use: 504 - 2 = 502 for 2048
    // bytes. For other sizes *limit is left untouched, so callers must look at the return value
    // first.
    switch (main_bytes) {
        case 512: *limit = 118; return true;
        case 2048: *limit = 502; return true;
        case 4096: *limit = 1014; return true;
    }
    return false;
}

// ------------------------------------------------------------------ parity

void FfxBlockMap::Parity(u32& value, int width, int mode, int bit) {
    // The range check comes before the shift below, which would be undefined for a negative bit or
    // one of 32 and above.
    if (bit < 0 || bit >= width) {
        const FfxFormat& f = FfxFormatGet();
        bbm::Raise(m_flashapi_p, ERR_SETTING, {f.file, __LINE__}, "parity bit location invalid");
        return;
    }
    const u32 mask = 1u << bit;
    // In the set-only form a parity bit that arrives as one stays one, whatever the count says,
    // because nothing below clears it.
    if (FfxFormatGet().parity == FFX_PARITY_CLEAR_FIRST) value &= ~mask;
    u32 ones = 0;
    // Each turn removes the lowest one bit, so the loop runs once per one. The parity bit itself
    // is left out of the count. In mode 1, 0x3 has two ones and gets the bit; 0x7 has three and
    // does not.
    for (u32 v = value & ~mask; v; v &= v - 1) ++ones;
    const bool set = mode == 1 ? ones % 2 == 0 : ones % 2 == 1;
    if (set) value |= mask;
}

void FfxBlockMap::InsertParityBit(u32& value, int mode, int bit) { Parity(value, 32, mode, bit); }

void FfxBlockMap::InsertParityBit(u16& value, int mode, int bit) {
    // The value is widened so that both overloads share Parity; the width of 16 limits the bit to
    // 0 .. 15, and the result always fits back.
    u32 v = value;
    Parity(v, 16, mode, bit);
    value = static_cast<u16>(v);
}

// ------------------------------------------------------------------ set-up

bool FfxBlockMap::FfxBuffers() {
    const FfxFormat& f = FfxFormatGet();
    m_page_buf_size = (m_page_size + m_spare_size) * m_dev_word_size;
    // Until a scan has laid a socket out, no page counts as built and no socket has a block, so
    // translation answers BB_NO_BLOCK.
    m_map_built = 0;
    m_no_block = 0xF;
    const u32 entries = FfxEntryCount(f.profile->layout, m_mainarea_sz_bytes);
    char why[96];
    // Two entries are the least a map needs, one for each copy.
    if (entries < 2) {
        std::snprintf(why, sizeof why, "FlashFX block map does not fit a main area of %u bytes",
                      static_cast<unsigned>(m_mainarea_sz_bytes));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {f.file, __LINE__}, why);
        return false;
    }
    if (!PageServeFits(kTwoCopyPages, *this, why, sizeof why)) {
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, {f.file, __LINE__}, why);
        return false;
    }
    // Once per object: the eight page buffers, the blank page and the entry list (unless the
    // scheme takes that for each build).
    if ((!m_bmp_buf_p.Ready() && !m_bmp_buf_p.AllocateFromHeap(m_page_buf_size, 8)) ||
        (!m_blank_page_p.Ready() && !m_blank_page_p.AllocateFromHeap(m_page_buf_size, 1)) ||
        (!FfxEntryListPerBuild() && !m_entry_list.Ready() &&
         !m_entry_list.AllocateFromHeap(4 * entries, 1))) {
        // A failure releases all three buffers, including any that were ready from an earlier
        // call, so a partial set is never left.
        m_bmp_buf_p.Release();
        m_blank_page_p.Release();
        m_entry_list.Release();
        m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {f.file, __LINE__}, kTextNoMemory);
        return false;
    }
    // Buffer i belongs to socket i % 4 and copy i / 4, so buffer 6 (socket 2, copy 1) is filled
    // with 0x55. FfxBuildPages uses the same formula and must stay in step with this one.
    if (f.fill == FFX_FILL_PATTERN)
        for (u32 i = 0; i < 8; ++i) m_bmp_buf_p.Fill(i, static_cast<u8>(0x50 + 2 * (i % 4) + i / 4));
    return true;
}

bool FfxBlockMap::FfxSetUp(u32 pool) {
    const FfxFormat& f = FfxFormatGet();
    const ErrorSite site = {f.file, __LINE__};
    m_usRBAStartNo = m_dev_blocks - pool;
    m_usRBABlkAmount = pool;
    m_usUBAStartNo = 0;
    // The layout's four checks, each raised in turn (an image area the pool does not fit in
    // has no K: it is refused below).
    if (m_image_blocks >= pool) RunChecks(*this, kRbaChecks, 0, m_refusal, site);
    char why[112];
    if (pool < 2) {
        std::snprintf(why, sizeof why,
                      "FlashFX pool of %u blocks is below 2 blocks (device of %u blocks)",
                      static_cast<unsigned>(pool), static_cast<unsigned>(m_dev_blocks));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, site, why);
    } else if (m_image_blocks < pool) {
        std::snprintf(why, sizeof why,
                      "Image area of %u blocks is smaller than the FlashFX pool of %u blocks",
                      static_cast<unsigned>(m_image_blocks), static_cast<unsigned>(pool));
        m_refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, site, why);
    }
    // Catches the refusals above as well as those of the layout checks. Leaving here keeps the
    // pool floor and the host's program selection unchanged for a refused scheme.
    if (m_refusal.Refused()) return false;

    // Nothing of the pool goes to a block the image also takes: the floor is the pool start,
    // or the block above the last user block where the shift puts that block on the pool.
    m_pool_floor = m_usRBAStartNo;
    // With no user blocks, the index K - 1 would wrap, and the floor simply stays at the pool
    // start.
    if (m_usUBABlkAmount > 0) {
        // The sum is made in 64 bits so that a large shift cannot wrap to a low block. With the
        // pool at 1000 and the last user block landing on 1001, the floor becomes 1002.
        const std::uint64_t last = static_cast<std::uint64_t>(UserBlock(m_usUBABlkAmount - 1)) + f.user_shift;
        if (last >= m_pool_floor) m_pool_floor = static_cast<u32>(last + 1);
    }
    BlockSelectEdit edit(m_flashapi_p);
    edit.Set(BLOCK_SELECT_PROG, m_usUBABlkAmount, true);
    edit.Set(BLOCK_SELECT_PROG, m_usUBABlkAmount + 1, true);
    edit.Commit();
    return true;
}

void FfxBlockMap::FfxLogMaxUserData() {
    char line[64];
    std::snprintf(line, sizeof line, "Max user data size = %d bytes",
                  static_cast<int>(MaxUserDataSize(*this)));
    m_flashapi_p->EventLogWrite(line);
}

// ------------------------------------------------------------------ serving the copies

u32 FfxBlockMap::NumBlocksProgGet() { return m_refusal.Refused() ? 0 : m_usUBABlkAmount + 2; }

u32 FfxBlockMap::NumBlocksReadGet() { return m_refusal.Refused() ? 0 : m_usUBABlkAmount; }

u32 FfxBlockMap::NumWordsProgPerPageGet(u32 block, u32 page) {
    // Map pages are built with their spare bytes, so the copies are programmed with the spare area
    // even when the image carries none.
    if (block >= m_usUBABlkAmount || m_spare_area_type != 0) return m_page_size + m_spare_size;
    return m_page_size;
}

u32 FfxBlockMap::NumWordsReadPerPageGet(u32 block, u32 page) {
    return m_page_size + (m_spare_area_type != 0 ? m_spare_size : 0);
}

bool FfxBlockMap::CopyTranslate(u32 logical, u32* phys) const {
    // Subtracting K, once logical is known to reach it, avoids the overflow that K + 2 could have.
    if (logical < m_usUBABlkAmount || logical - m_usUBABlkAmount >= 2) return false;
    const u32 c = logical - m_usUBABlkAmount;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u32 b = m_bmp_start_blk[s];
        // The bound is tested as D - c, so b + c is never formed for a block that would leave the
        // device. With D = 1024 and b = 1023, copy 0 gets 1023 and copy 1 gets none. The method
        // still returns true, since the logical block is a copy even where a socket has no place
        // for it.
        phys[s] = (m_no_block & (1u << s)) || b >= m_dev_blocks - c ? BB_NO_BLOCK : b + c;
    }
    return true;
}

void FfxBlockMap::PoolTranslate(u32 block, u32* phys) const {
    for (int s = 0; s < BB_SOCKETS; ++s) {
        u32 b = block;
        if (!(m_no_block & (1u << s)) && b < m_dev_blocks) GoodBlockWalk::Of(*this, s).Replacement(b, &b);
        // The range is tested again after the lookup because b may now be a replacement. A listed
        // block that got none, such as one below the area base, holds BB_NO_BLOCK and ends as
        // that.
        phys[s] = (m_no_block & (1u << s)) || b >= m_dev_blocks ? BB_NO_BLOCK : b;
    }
}

void FfxBlockMap::BlockNumTranslate(u32 logical, u32* phys) {
    if (CopyTranslate(logical, phys)) return;
    if (logical < m_usUBABlkAmount && !m_refusal.Refused()) {
        const std::uint64_t b = static_cast<std::uint64_t>(UserBlock(logical)) + FfxFormatGet().user_shift;
        // The 64-bit sum is clamped before narrowing, so an oversized shift gives no block instead
        // of a wrong low one.
        PoolTranslate(b >= BB_NO_BLOCK ? BB_NO_BLOCK : static_cast<u32>(b), phys);
        return;
    }
    // Every socket gets a defined value before the error is raised, so the caller never reads an
    // unset block number.
    for (int s = 0; s < BB_SOCKETS; ++s) phys[s] = BB_NO_BLOCK;
    bbm::Raise(m_flashapi_p, ERR_BB_MAPPING, {FfxFormatGet().file, __LINE__}, nullptr);
}

int FfxBlockMap::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                             ImagePageInfo& info) {
    if (m_refusal.Refused() || block < m_usUBABlkAmount)
        return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    const PageServeSources src = {{&m_bmp_buf_p}, m_blank_page_p.Buffer(0), m_map_built, nullptr};
    return ServeTwoCopies(*this, block - m_usUBABlkAmount, block, page, src, mode, bufs, info,
                          {FfxFormatGet().file, __LINE__});
}

// ------------------------------------------------------------------ the map

bool FfxBlockMap::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    // A socket whose failure by the framework's checks the host refused gets no block; the
    // other sockets are laid out all the same, so that none keeps an earlier scan's map.
    const bool refused = BadBlockMgr::BadBlocksReadNotify();
    // The call stands in its own statement: written inside the || below, it would be skipped
    // whenever the first result is true.
    const bool mine = BMPBufferGenerate();
    return refused || mine;
}

FfxHeader FfxBlockMap::FfxHeaderValues() const {
    const FfxProfile& p = *FfxFormatGet().profile;
    const u32 area = m_dev_blocks - m_ffx_base;  // N
    // The 64-bit product prevents overflow, and the division rounds down: 1024 blocks reserve 24,
    // 1000 blocks reserve 23.
    const u32 reserve = static_cast<u32>((3ull * area) / 128);  // R
    FfxHeader h = {};
    h.v32 = p.v32 == FFX_V32_DEVICE_LESS_POOL  ? m_dev_blocks - m_usRBABlkAmount
            : p.v32 == FFX_V32_AREA_LESS_POOL ? area - m_usRBABlkAmount
                                              : area - reserve;
    h.v16_wide = p.v16 == FFX_V16_BLOCK_SIZE_CODE;
    // The code is taken from the block size in bytes, the other form from its size in device words
    // cut to 16 bits: 512 x 32 stays 16384, while 2048 x 64 = 131072 becomes 0.
    h.v16 = h.v16_wide ? FfxBlockSizeCode(m_page_size * m_pages_per_block * m_dev_word_size)
                       : ((m_page_size * m_pages_per_block) & 0xFFFFu);
    h.page_word = p.page_word == FFX_PAGE_WORD_512 || m_mainarea_sz_bytes <= 512 ? 512 : 2048;
    h.has_r16 = p.r16 != FFX_R16_NONE;
    // Without an R16 field this still receives the area reserve, but FfxBuildPages reads it only
    // under has_r16.
    h.r16 = static_cast<u16>(p.r16 == FFX_R16_POOL ? m_usRBABlkAmount : reserve);
    return h;
}

// For block 5 the plain form gives 0x80000005. The parity form with base 2 starts from 3, whose
// two ones call for the bit, giving 0x80000003; with base 4 it starts from 1 and stays 1. FfxWalk
// passes no block below the base, so the subtraction cannot wrap.
u32 FfxBlockMap::RemapEntry(u32 bad) {
    const FfxRemap remap = FfxFormatGet().profile->remap;
    if (remap == FFX_REMAP_OR_BIT31) return bad | 0x80000000u;
    if (remap == FFX_REMAP_RELATIVE_OR_BIT31) return (bad - m_ffx_base) | 0x80000000u;
    u32 v = bad - m_ffx_base;
    InsertParityBit(v, 1, 31);
    return v;
}

// Works in 64-bit signed numbers, so that stepping down from a low top block goes negative instead
// of wrapping. Throughout, the entry of block b has index last - b.
FfxSocketWalk FfxBlockMap::FfxWalk(int s) {
    FfxSocketWalk r = {BB_NO_BLOCK, false, false};
    BAD_BLK_ENTRY* list = m_bad_blk_list_p[s];
    const GoodBlockWalk walk = GoodBlockWalk::Of(*this, s);
    const u32 n = walk.Listed();
    // Replacements of an earlier scan are wiped first; a listed block the sweep does not reach
    // must not keep one.
    for (u32 j = 0; j < n; ++j) list[j].replacement = BB_NO_BLOCK;
    ByteWriter e = m_entry_list.Writer(0);
    // All ones is the free entry, so only blocks with another state need writing afterwards.
    e.Fill(0, e.size(), 0xFF);
    const std::int64_t ne = e.size() / 4;
    // An entry past the table is dropped and noted, and the walk goes on, so the copies and
    // replacements are still found and the caller reports the failure.
    auto put = [&](std::int64_t i, u32 v) {
        if (i >= 0 && i < ne)
            e.PutLE32(static_cast<u32>(4 * i), v);
        else
            r.overrun = true;
    };
    const std::int64_t last = m_lastDeviceBlock;
    const std::int64_t floor = m_pool_floor;

    // The top walk: T falls past each listed top block, by two where the block below the top
    // one is listed.
    std::int64_t top = last, k = 0;
    // Runs from the highest listed block down and keeps k equal to last - top. With last = 1023
    // and blocks 1021 and 1023 listed, 1023 costs entry 0, then 1021 costs entries 1 and 2
    // together with the good block 1022. The top is then 1020, and the copies take 1019 and 1020
    // with entries 4 and 3.
    for (u32 j = n; j > 0; --j) {
        const std::int64_t b = walk.At(j - 1);
        if (b == top) {
            put(k, kFfxBadEntry);
            k += 1;
            top -= 1;
        } else if (b == top - 1) {
            put(k, kFfxBadEntry);
            put(k + 1, kFfxBadEntry);
            k += 2;
            top -= 2;
        } else {
            break;
        }
    }
    put(k, kFfxCopyEntry);
    put(k + 1, kFfxCopyEntry);
    // Leaves copy0 at BB_NO_BLOCK and every replacement unset, which the caller turns into a
    // failed socket.
    if (top - 1 < floor) {
        r.ran_out = true;
        return r;
    }
    r.copy0 = static_cast<u32>(top - 1);

    // The pool sweep: the good blocks downward from the block below the copies, one per listed
    // block of [B, pool start], never below the floor; entries by position.
    const std::int64_t below = top - 2;
    // Starts on copy 0, above the first candidate, so that if nothing is replaced the loop over
    // passed blocks at the end finds none to mark.
    std::int64_t lowest = top - 1;
    u32 taken = 0;
    for (u32 l = 0; l < n && walk.At(l) <= m_usRBAStartNo; ++l) {
        const u32 b = walk.At(l);
        if (b < m_ffx_base) continue;
        u32 to = BB_NO_BLOCK;
        // The number already taken selects the next good block. With the copies on 1019 and 1020
        // and blocks 5, 9 and 1017 listed, 5 goes to 1018 and 9 to 1016; 1017 is passed over and
        // gets its bad entry in the last loop.
        if (below < floor || !walk.Backward(static_cast<u32>(below), taken, m_pool_floor, &to)) {
            r.ran_out = true;
            break;
        }
        ++taken;
        list[l].replacement = to;
        lowest = to;
        if (b < m_usRBAStartNo) put(last - to, RemapEntry(b));
    }
    // The listed blocks the sweep passed.
    for (u32 x = walk.LowerBound(static_cast<u32>(lowest)); x < n && walk.At(x) <= below; ++x)
        put(last - walk.At(x), kFfxBadEntry);
    return r;
}

bool FfxBlockMap::FfxBuildPages(int s, const FfxHeader& h) {
    const FfxFormat& f = FfxFormatGet();
    const bool newer = f.profile->layout == FFX_LAYOUT_NEWER;
    u32 v32 = h.v32;
    InsertParityBit(v32, 1, 31);
    u16 v16 = 0;
    if (h.v16_wide) {
        // Parity is set on the full 32-bit value before it is cut to 16 bits, so ones above bit 15
        // count too. Code 17 (0x11) has two ones and is stored as 0x8011.
        u32 wide = h.v16;
        InsertParityBit(wide, 1, 15);
        v16 = static_cast<u16>(wide);
    } else {
        v16 = static_cast<u16>(h.v16);
        InsertParityBit(v16, 1, 15);
    }
    u16 r16 = h.r16;
    if (h.has_r16) InsertParityBit(r16, 1, 15);
    const bool size_as_bytes = !newer && f.spare_at == FFX_SPARE_SIZE_AFTER_512;
    const u32 spare = size_as_bytes ? m_spare_size : m_spare_size * m_dev_word_size;
    const u32 spare_at = newer || f.spare_at == FFX_SPARE_AFTER_MAIN ? m_mainarea_sz_bytes : kOlderLayoutBytes;

    bool ok = true;
    for (u32 c = 0; c < 2; ++c) {
        const u32 i = 4 * c + static_cast<u32>(s);
        ByteWriter w = m_bmp_buf_p.Writer(i);
        // The whole buffer is refilled on each build, so bytes no field covers never carry over
        // from an earlier scan.
        w.Fill(0, w.size(), f.fill == FFX_FILL_PATTERN ? static_cast<u8>(0x50 + 2 * s + c) : 0xFF);
        w.Copy(0, kSignature, sizeof kSignature);
        w.PutLE32(8, v32);
        w.PutLE16(12, v16);
        w.PutLE16(14, c == 0 ? 0x0000 : 0xFFFF);
        w.PutLE32(16, v32);
        w.PutLE16(20, v16);
        w.PutLE16(22, h.page_word);
        w.Fill(24, 8, 0xFF);
        // Overwrites the middle four of the eight 0xFF bytes just written, so this must come after
        // that fill.
        if (h.has_r16) {
            w.PutLE16(26, r16);
            w.PutLE16(28, r16);
        }
        w.Copy(kHeaderBytes, m_entry_list.Buffer(0), m_entry_list.Bytes());
        w.Fill(spare_at, spare, 0xFF);
        // The newer layout on a 16-bit device: every 16-bit word of the main area exchanged,
        // whatever the host's byte-swap option.
        if (newer && m_dev_word_size != 1) BBMgr_SwapEndian(w.data(), m_mainarea_sz_bytes, w.data(), 16);
        FfxPageFinish(s, c, w);
        // One write that did not fit in either copy makes the result false, and the socket is then
        // not marked as built.
        ok = ok && w.ok();
    }
    return ok;
}

bool FfxBlockMap::BMPBufferGenerate() {
    SocketFailures fail(m_flashapi_p);
    const FfxHeader h = FfxHeaderValues();
    const FfxLayout layout = FfxFormatGet().profile->layout;
    u32 limit = 0;
    const bool limited = FfxListedLimit(layout, m_mainarea_sz_bytes, &limit);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u8 bit = static_cast<u8>(1u << s);
        // The socket's old result is withdrawn before anything can skip it, so a socket left out
        // of this scan does not keep serving an earlier map.
        m_no_block = static_cast<u8>(m_no_block | bit);
        m_map_built = static_cast<u8>(m_map_built & ~bit);
        m_bmp_start_blk[s] = BB_NO_BLOCK;
        if ((m_bad_blk_refused & bit) || !m_entry_list.Ready()) continue;

        const u32 n = GoodBlockWalk::Of(*this, s).Listed();
        // The walk fills the one entry list that all sockets share, so this socket's pages must be
        // built before the next socket is walked.
        const FfxSocketWalk w = FfxWalk(s);
        m_bmp_start_blk[s] = w.copy0;
        // The socket counts as laid out even if the walk ran out of pool; its copy block is then
        // BB_NO_BLOCK, and the check below fails it.
        m_no_block = static_cast<u8>(m_no_block & ~bit);
        const int dut = static_cast<int>(DutNum(s));
        // Two pool blocks are set aside for the copies, so a pool of 24 has room for 22 listed
        // blocks. The signed type keeps the subtraction from wrapping.
        const std::int64_t room = static_cast<std::int64_t>(m_usRBABlkAmount) - 2;
        if (n > m_max_bad_blocks || static_cast<std::int64_t>(n) > room || w.ran_out)
            fail.Failf(s, kTextReserveTooSmall, static_cast<int>(n), dut);
        // Tested apart from the reserve check, so one socket can report both failures.
        if ((limited && n > limit) || w.overrun) fail.Failf(s, kTextMapSmall, static_cast<int>(n), dut);
        // The pages are built in every case.
        if (FfxBuildPages(s, h)) m_map_built = static_cast<u8>(m_map_built | bit);
    }
    return fail.AnyRefused();
}

}  // namespace bbm
