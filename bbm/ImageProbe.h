// Looking at the host's image before it is programmed: whether logical blocks the layout
// cannot place on a socket hold image data. A block that is left out of the job loses
// nothing when its image bytes are all 0xFF (the erased value) or when the host did not
// select it for programming; any other such block means the socket has no room for the
// image.
#pragma once
#include "BadBlockMgr.h"
#include "FlashProgAPI.h"
#include "SocketFailures.h"
#include "Types.h"

namespace bbm {

// The host's image size in bytes: the text of FlashProgAPI::SysInfoGet(18) read as an
// unsigned decimal number up to its first other character (0 when it starts with none or
// there is no text; a value beyond 32 bits saturates).
u32 HostImageSize(FlashProgAPI* api);

// True when the image bytes [offset, offset + length) are all 0xFF, read through
// FlashProgAPI::ImageRead. Bytes the host does not hold (past the end of its image buffer)
// are not image data and count as erased.
bool ImageBytesBlank(FlashProgAPI* api, u32 offset, u32 length);

// True when the image bytes of logical block `block` (blockBytes per logical block, logical
// block L at byte L x blockBytes) are all 0xFF.
bool ImageBlockBlank(FlashProgAPI* api, u32 block, u32 blockBytes);

// True when the host selected logical block `block` for programming and its image bytes are
// not all 0xFF. A layout whose logical block L carries image block L + imageShift names the
// shift: the selection is that of `block`, the bytes those of image block block + imageShift.
bool ImageBlockInUse(FlashProgAPI* api, u32 block, u32 blockBytes, u32 imageShift = 0);

// The highest logical block of [first, end) in use (ImageBlockInUse). False when there is
// none.
bool LastImageBlockInUse(FlashProgAPI* api, u32 first, u32 end, u32 blockBytes, u32* out,
                         u32 imageShift = 0);

// The lowest logical block of [first, end) in use (ImageBlockInUse). False when there is
// none.
bool FirstImageBlockInUse(FlashProgAPI* api, u32 first, u32 end, u32 blockBytes, u32* out);

// A range of logical blocks [first, end) of which socket s places only the first
// placeable[s] (first .. first + placeable[s] - 1); the others get no block there. The mask
// of the sockets of `sockets` that lose image data that way: those that do not place the
// highest block of the range in use (LastImageBlockInUse; *inUse = that block when the mask
// is not 0). 0 when every socket places the whole range or nothing past what they place is
// in use.
u8 SocketsLosingImage(FlashProgAPI* api, u32 first, u32 end, const u32* placeable, u8 sockets,
                      u32 blockBytes, u32* inUse, u32 imageShift = 0);

// A whole-device skip: logical blocks 0 .. fixed - 1 stay on their own blocks, and each
// logical block L >= fixed goes to the (L - fixed + ahead + 1)-th unlisted block counted from
// block `from` (ahead: blocks the walk holds before the image's first). A skip with no reserve
// of its own places fewer logical blocks on a socket the more bad blocks it has.
struct SkipPlacement {
    u32 from;
    u32 fixed;
    u32 ahead;
};

// Logical blocks of [0, count) that the skip places on socket s: fixed + (unlisted blocks of
// [from, m_dev_blocks) - ahead), at most count.
u32 SkipPlaceable(const BadBlockMgr& m, int s, const SkipPlacement& p, u32 count);

// The sockets of `sockets` that cannot place an image block in use of [0, count) under the
// skip (SocketsLosingImage over SkipPlaceable) fail, at power-up, before anything is written,
// with the framework's "To many bad blocks on Skt%d, need:%d blocks": the host socket number
// and the blocks the image needs there (the place the highest block in use would take + 1,
// counting every listed block from `from`). Returns the mask of the sockets failed.
u8 FailSocketsWithoutRoom(BadBlockMgr& m, const SkipPlacement& p, u32 count, u8 sockets,
                          SocketFailures& fail);

// Logical blocks [first, end) that a layout places on no socket (a walk still reaches them,
// and every socket leaves them out). When one of them is in use (ImageBlockInUse), the image
// cannot be placed whole: every socket the host has active fails, at power-up, with the
// framework's "To many bad blocks on Skt%d, need:%d blocks" (host socket number; the blocks
// the image needs: the highest such block in use + 1). True when the host refused one of
// those failures.
bool FailImageBeyondLayout(BadBlockMgr& m, u32 first, u32 end, SocketFailures& fail);

}  // namespace bbm
