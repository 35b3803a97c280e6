// The TI boot layout: a boot area from block 0 (area 0) and two boot images, each placed per
// socket on the good blocks of its own block range, followed by a FlashFX file-system area
// written block for block up to the FlashFX block map's copies (FfxBlockMap.h).
//
// Logical blocks, with the five settings s1, s2, fs (start blocks) and c1, c2 (code sizes):
//
//   0 .. s1-1            area 0      on the good blocks of [0, s1)
//   s1 .. s1+c1-1        image 1     on the good blocks of [s1, s2)
//   s1+c1 .. s2-1        padding 1   never programmed (out of the program selection, map entry 0)
//   s2 .. s2+c2-1        image 2     on the good blocks of [s2, fs)
//   s2+c2 .. fs-1        padding 2   never programmed
//   fs .. K-1            file system block for block; a listed block goes to its pool block
//   K, K+1               the two block-map copies
//
// An area's t-th logical block goes to the t-th good block from the area's first block. No
// walk passes its area: a walk that would reach the next area's first block gets no block
// there, and the socket fails with the padding line of its image (area 0 counts as image 1,
// whose padding check counts area 0's bad blocks too). The padding checks count the listed
// blocks of [0, s2] against padding 1 and those of (s2, fs] against padding 2, so a bad block
// on s2 counts against image 1 although image 2 starts there: the walk's bound then catches an
// image 2 that its checks let through.
//
// TiBootAreas holds the layout's members and states each step once; TiPartitionScheme is the
// scheme on it and the FlashFX block map, for the TI schemes that differ only in their
// defaults, their pool and their block-map format.
#pragma once
#include "BadBlockMgr.h"
#include "FfxBlockMap.h"
#include "GoodBlockWalk.h"
#include "PartitionBlocks.h"
#include "SchemeErrors.h"
#include "SchemeRefusal.h"
#include "SocketFailures.h"
#include "Types.h"

namespace bbm {

// The five settings, in the order the schemes read them.
enum TiSetting { TI_IMG1_START, TI_IMG2_START, TI_FS_START, TI_IMG1_CODE, TI_IMG2_CODE, TI_SETTINGS };

// "TI Parition: 1st Image Start Block", "TI Partition: 2nd Image Start Block", "TI Partition:
// FS Image Start Block", "TI Partition: 1st Image Code Size (blocks)", "TI Partition: 2nd
// Image Code Size (blocks)".
extern const char* const kTiSettingNames[TI_SETTINGS];

// "BB: max allowed": the host's setting of the framework's bad-block limit.
extern const char* const kTextBBMaxSetting;
// "Image 1 followed by 2 then File System"
extern const char* const kTextTiOrder;
// "There are too many bad blocks in Image %d on the device need:%d blocks of padding on
// DUT%d \n" for image 1 and image 2: the padding, the host socket number (SktNum)
extern const char* const kTextTiImage1Padding;
extern const char* const kTextTiImage2Padding;

// A setting's value when the host does not have it, by TiSetting.
struct TiDefaults {
    u32 value[TI_SETTINGS];
};

class TiBootAreas {
public:
    // ---- Members, as the layouts name them
    SocketBlockMap m_blk_map_p;  // per socket, logical -> physical for the blocks below fs
    u32 m_img1_pad_blks = 0;     // s2 - s1 - c1
    u32 m_img2_pad_blks = 0;     // fs - s2 - c2
    u32 m_img1_start_blk = 0;
    u32 m_img2_start_blk = 0;
    u32 m_fs_start_blk = 0;
    u32 m_img1_code_blks = 0;
    u32 m_img2_code_blks = 0;
    const char* m_param_name_p[TI_SETTINGS] = {kTiSettingNames[0], kTiSettingNames[1],
                                               kTiSettingNames[2], kTiSettingNames[3],
                                               kTiSettingNames[4]};

    // The defaults, then each setting the host has (FlashProgAPI::ParamValueGet), in order.
    void ReadSettings(FlashProgAPI* api, const TiDefaults& defaults);
    // Unless s1 < s2 < fs: error 553 kTextTiOrder. Then s1 + c1 <= s2 and s2 + c2 <= fs, each
    // failing one raising 553 "Invalid setting for "<code size>"". Any failure refuses the
    // scheme; otherwise the paddings are set. True when the settings stand.
    bool CheckSettings(FlashProgAPI* api, SchemeRefusal& refusal, const ErrorSite& site);
    // The file system below the first copy: fs < K, else 553 "Invalid setting for "TI
    // Partition: FS Image Start Block"" and the scheme refused.
    bool CheckFsBelowCopies(FlashProgAPI* api, u32 copies, SchemeRefusal& refusal,
                            const ErrorSite& site);
    // The four maps of `entries` entries from host memory; none: 553 "memory not available"
    // and the scheme refused.
    bool AllocateMaps(FlashProgAPI* api, u32 entries, SchemeRefusal& refusal,
                      const ErrorSite& site);
    // Both paddings out of the program selection (the caller commits the run).
    void DeselectPaddings(FlashProgAPI* api) const;

    // Logical blocks of the two paddings.
    bool IsPadding(u32 logical) const;

    // "1st ptn, start at blk #%d, total #%d blks\n", "2nd ptn, start at blk #%d, total #%d
    // blks\n" and "FFX ptn, start at blk #%d\n" to the event log.
    void LogAreas(FlashProgAPI* api) const;

    // The padding checks of every socket not in `skip`: the listed blocks of [0, s2] above
    // padding 1 fail it with kTextTiImage1Padding, else those of (s2, fs] above padding 2 with
    // kTextTiImage2Padding. Returns the sockets failed.
    u8 CheckPaddings(const BadBlockMgr& m, u8 skip, SocketFailures& fail) const;
    // Per socket: every entry BB_NO_BLOCK; for a socket not in `skip`, the three walks and the
    // paddings' entries 0. A walk that leaves its area leaves the rest of that area without a
    // block and fails the socket with its image's padding line, unless it is in `failed`
    // already. Returns the sockets whose walks left their areas.
    u8 MapBlocks(const BadBlockMgr& m, u8 skip, u8 failed, SocketFailures& fail);
    // phys[s] for a logical block below fs: its map entry; no block for a padding block, for a
    // socket in `no_block` and where the walk found no room.
    void Translate(const BadBlockMgr& m, u32 logical, u8 no_block, u32* phys) const;
};

// The t-th block of logical blocks first .. first + count - 1 of socket s onto the t-th good
// block from `from`, below `end`: true when every block has one; the blocks that do not keep
// their entries as they are.
bool TiPlaceArea(const GoodBlockWalk& walk, SocketBlockMap& map, int s, u32 first, u32 count,
                 u32 from, u32 end);

// What tells the TI schemes apart.
struct TiLayout {
    TiDefaults defaults;
    // True: the pool is 24 blocks per whole 1024 device blocks, set as the bad-block limit
    // before BadBlockMgr::Initialize; false: the framework's limit.
    bool pool_per_1024;
    // True: the FlashFX area starts at fs (boot-area bad blocks take no pool block); false:
    // at block 0 (every listed block below the pool start takes one).
    bool ffx_area_from_fs;
    // True: the areas' settings go to the event log once read ("1st ptn, start at blk #%d,
    // total #%d blks\n", "2nd ptn, ...", "FFX ptn, start at blk #%d\n").
    bool log_areas;
    // True: after the framework's checks, a socket listing more than m_max_bad_blocks blocks
    // fails with "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n" before the
    // padding checks (which then pass it over).
    bool too_many_line;
};

class TiPartitionScheme : public FfxBlockMap {
public:
    using FfxBlockMap::FfxBlockMap;

    // The pool, BadBlockMgr::Initialize, the settings and their checks, the maps, the
    // paddings out of the selection, the block map's buffers and set-up (the copies into the
    // selection, one commit), then the file system below the copies. Every check that fails
    // refuses the scheme.
    void Initialize() override;
    // Below fs: the socket's map; the copies; the file system block for block with its pool
    // replacements.
    void BlockNumTranslate(u32 logical, u32* phys) override;
    // The framework's checks, the padding checks, the maps, then BMPBufferGenerate (through
    // the table). A socket whose failure the host refused gets no block at all; the others are
    // laid out all the same. Once refused, every active socket fails.
    bool BadBlocksReadNotify() override;

    TiBootAreas m_ti;

protected:
    virtual const TiLayout& TiLayoutGet() const = 0;
};

}  // namespace bbm
