/*
 * Finds out before programming whether the host's image has data in logical blocks that a
 * bad-block layout cannot place, and fails the sockets concerned. Byte reads feed a per-block
 * blank test; joined with the host's block selection, it gives the in-use test that the range
 * searches repeat. The socket checks then compare the highest block in use with what each socket
 * can place.
 */
#include "ImageProbe.h"

#include <cstdint>

#include "BadBlockMgr.h"
#include "GoodBlockWalk.h"
#include "LM_Phapi.h"
#include "SchemeErrors.h"

namespace bbm {

u32 HostImageSize(FlashProgAPI* api) {
    u32 image = 0;
    const char* text = api ? api->SysInfoGet(SYSINFO_IMAGE_SIZE) : nullptr;
    if (!text) return 0;
    // Each step is worked out in 64 bits and clamped, so 4294967296 gives 0xFFFFFFFF and further
    // digits keep it there.
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
        const std::uint64_t v = static_cast<std::uint64_t>(image) * 10u + static_cast<u32>(*p - '0');
        image = v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<u32>(v);
    }
    return image;
}

// Reads at most 512 bytes at a time, so 1300 bytes take reads of 512, 512 and 276. The 64-bit
// position keeps a range that ends at 4 GiB from wrapping to 0.
bool ImageBytesBlank(FlashProgAPI* api, u32 offset, u32 length) {
    if (!api) return true;
    u8 chunk[512];
    std::uint64_t pos = offset;
    const std::uint64_t end = static_cast<std::uint64_t>(offset) + length;
    while (pos < end) {
        const u32 want = static_cast<u32>(end - pos < sizeof chunk ? end - pos : sizeof chunk);
        u8* dest = chunk;
        const u32 got = api->ImageRead(static_cast<u32>(pos), &dest, want);
        const u32 n = got < want ? got : want;
        for (u32 i = 0; i < n; ++i)
            if (chunk[i] != 0xFF) return false;
        // Nothing more is held past a short read.
        if (n < want) return true;
        pos += n;
    }
    return true;
}

bool ImageBlockBlank(FlashProgAPI* api, u32 block, u32 blockBytes) {
    const std::uint64_t offset = static_cast<std::uint64_t>(block) * blockBytes;
    // Image byte offsets are 32-bit: a block that starts past them holds no image data.
    if (offset > 0xFFFFFFFFu) return true;
    // Clips a block that straddles the 32-bit limit: block 3 of 0x50000000 bytes starts at
    // 0xF0000000, so 0x10000000 bytes are looked at.
    const std::uint64_t room = 0x100000000ull - offset;
    const u32 length = static_cast<u32>(blockBytes < room ? blockBytes : room);
    return ImageBytesBlank(api, static_cast<u32>(offset), length);
}

bool ImageBlockInUse(FlashProgAPI* api, u32 block, u32 blockBytes, u32 imageShift) {
    if (!api || !api->BlockSelectGet(BLOCK_SELECT_PROG, block)) return false;
    const std::uint64_t image = static_cast<std::uint64_t>(block) + imageShift;
    // An image block past the 32-bit block numbers holds no image data.
    if (image > 0xFFFFFFFFu) return false;
    return !ImageBlockBlank(api, static_cast<u32>(image), blockBytes);
}

bool LastImageBlockInUse(FlashProgAPI* api, u32 first, u32 end, u32 blockBytes, u32* out,
                         u32 imageShift) {
    // l stays one above the block tested, so the unsigned countdown also ends when first is 0.
    for (u32 l = end; l > first; --l) {
        if (ImageBlockInUse(api, l - 1, blockBytes, imageShift)) {
            *out = l - 1;
            return true;
        }
    }
    return false;
}

bool FirstImageBlockInUse(FlashProgAPI* api, u32 first, u32 end, u32 blockBytes, u32* out) {
    for (u32 l = first; l < end; ++l) {
        if (ImageBlockInUse(api, l, blockBytes)) {
            *out = l;
            return true;
        }
    }
    return false;
}

u8 SocketsLosingImage(FlashProgAPI* api, u32 first, u32 end, const u32* placeable, u8 sockets,
                      u32 blockBytes, u32* inUse, u32 imageShift) {
    if (end <= first) return 0;
    const u32 span = end - first;
    // Only what lies past the fewest blocks any of the sockets places needs a look.
    u32 lowest = span;
    for (int s = 0; s < BB_SOCKETS; ++s)
        if ((sockets & (1u << s)) && placeable[s] < lowest) lowest = placeable[s];
    u32 last = 0;
    if (lowest >= span || !LastImageBlockInUse(api, first + lowest, end, blockBytes, &last, imageShift))
        return 0;
    u8 losing = 0;
    // One comparison is enough because a socket places a prefix of the range. With first 0, end
    // 100 and sockets placing 98 and 100, only blocks 99 and 98 are probed; if 98 is the highest
    // in use, just the first socket loses.
    for (int s = 0; s < BB_SOCKETS; ++s)
        if ((sockets & (1u << s)) && last - first >= placeable[s])
            losing = static_cast<u8>(losing | (1u << s));
    if (losing && inUse) *inUse = last;
    return losing;
}

// With 1024 blocks, from 1, three listed past it, fixed 1 and ahead 2, 1020 blocks are good and 1
// + 1018 = 1019 can be placed.
u32 SkipPlaceable(const BadBlockMgr& m, int s, const SkipPlacement& p, u32 count) {
    const u32 good = GoodBlockWalk::Of(m, s).GoodIn(p.from, m.m_dev_blocks);
    const std::uint64_t room =
        static_cast<std::uint64_t>(p.fixed) + (good > p.ahead ? good - p.ahead : 0);
    return room < count ? static_cast<u32>(room) : count;
}

u8 FailSocketsWithoutRoom(BadBlockMgr& m, const SkipPlacement& p, u32 count, u8 sockets,
                          SocketFailures& fail) {
    u32 placeable[BB_SOCKETS];
    for (int s = 0; s < BB_SOCKETS; ++s) placeable[s] = SkipPlaceable(m, s, p, count);
    u32 inUse = 0;
    const u8 losing = SocketsLosingImage(m.m_flashapi_p, 0, count, placeable, sockets,
                                         m.m_page_sz_bytes * m.m_pages_per_block, &inUse);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (!(losing & (1u << s))) continue;
        const u32 bad = m.m_dev_blocks > p.from
                            ? GoodBlockWalk::Of(m, s).CountIn(p.from, m.m_dev_blocks - 1)
                            : 0;
        // The place of block inUse: from + (inUse - fixed + ahead) + the bad blocks passed.
        const std::uint64_t need = static_cast<std::uint64_t>(p.from) + inUse - p.fixed + p.ahead +
                                   bad + 1;
        // A losing socket still places its fixed blocks, so inUse is not below fixed and need does
        // not wrap. With from 1, fixed 1, ahead 0, three bad blocks and inUse 1021, need is 1025.
        fail.Failf(s, kTextTooManyNeed, static_cast<int>(SktNum(s)), static_cast<int>(need));
    }
    return losing;
}

bool FailImageBeyondLayout(BadBlockMgr& m, u32 first, u32 end, SocketFailures& fail) {
    u32 inUse = 0;
    const u32 blockBytes = m.m_page_sz_bytes * m.m_pages_per_block;
    if (end <= first || !LastImageBlockInUse(m.m_flashapi_p, first, end, blockBytes, &inUse))
        return false;
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    bool refused = false;
    // Failf stands left of the || so that it runs for every active socket; the other way round,
    // one refusal would skip the rest.
    for (int s = 0; s < BB_SOCKETS; ++s)
        if (active & (1u << s))
            refused = fail.Failf(s, kTextTooManyNeed, static_cast<int>(SktNum(s)),
                                 static_cast<int>(inUse + 1)) ||
                      refused;
    return refused;
}

}  // namespace bbm
