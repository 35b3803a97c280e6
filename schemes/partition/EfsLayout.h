// The boot/code and file-system layout of the EFS schemes, which each hold one EfsLayout.
//
// The image is a boot/code partition (image blocks 0 to m_BootCodeSize - 1), a gap that is
// not programmed (up to m_ImageFSStart - 1) and a file-system partition (from
// m_ImageFSStart). Per socket the boot/code blocks go onto the good blocks counted from block
// 0 and the file-system blocks onto the good blocks counted from m_DeviceFSStart; the bad
// blocks allowed below the device file-system start are limited by the room left there,
// m_PaddingBlks = m_DeviceFSStart - m_BootCodeSize.
//
// A walk never hands out a block beyond its area: the boot/code walks stay below
// m_DeviceFSStart, the file-system walk below the device end. The logical blocks they cannot
// place get no block (MAP_NO_ROOM, never a stand-in); a socket on which one of those holds
// image data fails at power-up ("Not enough blocks in partition %d on DUT%d \n", the
// boot/code partition numbered 0, the file-system partition 1), the others are left out.
//
// The schemes derive from EfsScheme, which holds the layout; they state their file and lines
// as an EfsFormat and their power-up checks as a list of EfsCheck, and their MapBlocks put
// the walks together.
#pragma once
#include "BBBlocks.h"
#include "BBMgr_Qualcomm.h"
#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "PartitionBlocks.h"

namespace bbm {

// Where a scheme raises the errors of its layout.
struct EfsFormat {
    const char* file;
    u16 fs_order_line;   // "Device FS start is less than the Image FS start."
    u16 boot_size_line;  // a boot/code size above the device file-system start
    u16 memory_line;     // no memory for a map
};

// One power-up check of a socket; the first failing one of a scheme's list writes its line.
enum EfsCheck {
    EFS_FS_START_BAD,    // m_DeviceFSStart is listed bad
    EFS_PADDING,         // more listed bad blocks at or below m_DeviceFSStart than m_PaddingBlks
    EFS_RESERVED_ARRAY,  // more listed bad blocks than m_PaddingBlks, anywhere
    EFS_FIRST_AREA       // more than 5 listed bad blocks among blocks 0 to 64
};

struct EfsChecks {
    const EfsCheck* checks;
    u32 count;
};

// The family's lines.
const char* const kTextEfsOrder = "Device FS start is less than the Image FS start.";
const char* const kTextEfsStartBad = "Device FS Start block is bad on DUT %d.";
const char* const kTextEfsPadding =
    "There are too many bad blocks before the FS start on the device need:%d blocks of "
    "padding on DUT%d \n";
const char* const kTextEfsReserved = "Reserved block array too small, need:%d blocks on DUT%d \n";

class EfsLayout {
public:
    // ---- Members, with their defaults
    u32 m_ImageFSStart = 1023;   // image block where the file-system partition begins
    u32 m_DeviceFSStart = 1023;  // device block where it is placed
    u32 m_PaddingBlks = 123;     // bad blocks allowed below the device file-system start
    u32 m_BootCodeSize = 900;    // image blocks of the boot/code partition
    const char* m_spec_func_dev_FS_start = "EFS: Device Start block";
    const char* m_spec_func_img_FS_start = "EFS: Image Start block";
    const char* m_spec_func_boot_size = "EFS: Boot/Code Partition Size";
    SocketBlockMap m_dwBlockMap;  // per socket, m_dev_blocks entries
    SchemeRefusal m_refusal;

    // After BadBlockMgr::Initialize: the three settings (a missing one keeps its value), the
    // checks of the layout, the padding, the maps (once per object), and the gap out of the
    // program selection, ascending, without a commit. A failing check refuses the scheme
    // and stops. True when the layout stands.
    bool Initialize(BadBlockMgr& m, const EfsFormat& f) {
        FlashProgAPI* api = m.m_flashapi_p;
        Read(api, m_spec_func_dev_FS_start, &m_DeviceFSStart);
        Read(api, m_spec_func_img_FS_start, &m_ImageFSStart);
        Read(api, m_spec_func_boot_size, &m_BootCodeSize);
        if (m_ImageFSStart > m_DeviceFSStart)
            m_refusal.RefuseRaise(api, ERR_SETTING, {f.file, f.fs_order_line}, kTextEfsOrder);
        // A boot/code partition reaching past the device file-system start leaves no padding:
        // the two walks would meet.
        if (m_BootCodeSize > m_DeviceFSStart) {
            char text[PART_NAME_MAX + 40];
            m_refusal.RefuseRaise(api, ERR_SETTING, {f.file, f.boot_size_line},
                                  InvalidSettingText(text, sizeof text, m_spec_func_boot_size));
        }
        if (m_refusal.Refused()) return false;
        m_PaddingBlks = m_DeviceFSStart - m_BootCodeSize;
        if (!m_dwBlockMap.Allocate(api, m.m_dev_blocks)) {
            m_refusal.RefuseRaise(api, ERR_SETTING, {f.file, f.memory_line}, kTextNoMemory);
            return false;
        }
        const u32 gapEnd = m_ImageFSStart < m.m_dev_blocks ? m_ImageFSStart : m.m_dev_blocks;
        if (gapEnd > m_BootCodeSize)
            BlockSelectEdit(api).SetRange(BLOCK_SELECT_PROG, m_BootCodeSize,
                                          gapEnd - m_BootCodeSize, false);
        return true;
    }

    // BBMgr_Skip's count, min(m_image_blocks, m_dev_blocks - m_max_bad_blocks); none once
    // refused.
    u32 NumBlocks(const BadBlockMgr& m) const {
        return m_refusal.Refused() ? 0 : SkipReserveCount(m);
    }

    // phys[s] = entry `logical` of socket s's map. A gap entry takes the entry of image block
    // m_ImageFSStart - 1 instead (itself a gap entry, unless the gap walk placed it); a block
    // a walk had no room for gets none.
    void Translate(BadBlockMgr& m, u32 logical, u32* phys, const char* file) const {
        m_dwBlockMap.Translate(m, logical, phys, UNMAPPED_FALLBACK, {file, 0}, CHECK_NO_SOCKET,
                               m_ImageFSStart - 1);
    }

    // The first part of the power-up notification: once refused, every active socket fails;
    // the framework's checks; then per socket the first failing check of `checks` writes its
    // line and reports the socket. False when no map is to be built for this scan (the maps
    // are cleared then), with *refused = the notification's result; true when the maps are
    // to be built.
    bool PowerUpChecks(BadBlockMgr& m, const EfsChecks& checks, bool* refused) {
        *refused = false;
        FlashProgAPI* api = m.m_flashapi_p;
        if (m_refusal.Refused()) {
            *refused = m_refusal.FailSockets(api);
            return false;
        }
        bool ok = !m.BadBlockMgr::BadBlocksReadNotify();
        SocketFailures fail(api);
        for (int s = 0; ok && s < BB_SOCKETS; ++s) {
            const GoodBlockWalk list = GoodBlockWalk::Of(m, s);
            for (u32 c = 0; c < checks.count; ++c)
                if (CheckFails(list, s, checks.checks[c], fail)) break;
        }
        if (ok && !fail.AnyRefused()) return true;
        // No map for this scan: nothing of an earlier one stays placed.
        m_dwBlockMap.ClearAll();
        *refused = true;
        return false;
    }

    // Entries first .. end - 1 of socket s: the good blocks counted from block `from`; the
    // entries whose block would lie at or beyond `bound` or the device end have no room
    // (MAP_NO_ROOM).
    void Walk(const BadBlockMgr& m, const GoodBlockWalk& list, int s, u32 first, u32 end,
              u32 from, u32 bound) {
        if (end > m_dwBlockMap.Entries()) end = m_dwBlockMap.Entries();
        if (bound > m.m_dev_blocks) bound = m.m_dev_blocks;
        bool room = true;
        for (u32 k = first; k < end; ++k) {
            u32 b = MAP_NO_ROOM;
            // Once a walk has passed its bound, every later entry lies beyond it too.
            if (room) room = list.Forward(from, k - first, bound, &b);
            m_dwBlockMap.Set(s, k, room ? b : MAP_NO_ROOM);
        }
    }
    // Image block where the file-system walk begins after boot/code walks that end before
    // image block bootEnd (the end of the gap).
    u32 FsFirst(u32 bootEnd) const { return bootEnd > m_ImageFSStart ? bootEnd : m_ImageFSStart; }
    // The file-system walk of socket s: image blocks from FsFirst(bootEnd) below the
    // scheme's count on the good blocks from m_DeviceFSStart, none past the device end.
    void FsWalk(BadBlockMgr& m, const GoodBlockWalk& list, int s, u32 bootEnd) {
        Walk(m, list, s, FsFirst(bootEnd), m.NumBlocksProgGet(), m_DeviceFSStart, m.m_dev_blocks);
    }
    // The map of the reference layout: the boot walk from block 0, the gap, the file-system
    // walk.
    void MapBlocks(BadBlockMgr& m) {
        for (int s = 0; s < BB_SOCKETS; ++s) {
            m_dwBlockMap.Clear(s);
            const GoodBlockWalk list = GoodBlockWalk::Of(m, s);
            Walk(m, list, s, 0, m_BootCodeSize, 0, m_DeviceFSStart);
            FsWalk(m, list, s, m_BootCodeSize);
        }
    }

    // After the maps: each active socket with image data on a selected logical block that
    // its map left without a block fails, the boot/code partition (image blocks below
    // bootEnd) as partition 0, the file-system partition as 1. True when the host refused
    // one of them.
    bool FailLostData(BadBlockMgr& m, u32 bootEnd) {
        SocketFailures fail(m.m_flashapi_p);
        const u32 count = m.NumBlocksProgGet();
        const u32 blockBytes = m.m_page_sz_bytes * m.m_pages_per_block;
        const u32 ranges[2][2] = {{0, bootEnd < count ? bootEnd : count},
                                  {FsFirst(bootEnd), count}};
        u8 active = static_cast<u8>(LM_Phapi::ActiveDUTMaskGet() & 0xF);
        for (int n = 0; n < 2; ++n) {
            // The walks fill each partition from its start.
            u32 placed[BB_SOCKETS];
            for (int s = 0; s < BB_SOCKETS; ++s)
                placed[s] = m_dwBlockMap.Placed(s, ranges[n][0], ranges[n][1], m.m_dev_blocks);
            const u8 lost = SocketsLosingImage(m.m_flashapi_p, ranges[n][0], ranges[n][1], placed,
                                               active, blockBytes, nullptr);
            for (int s = 0; s < BB_SOCKETS; ++s)
                if (lost & (1u << s))
                    fail.Failf(s, kTextPartitionNoRoom, n, static_cast<int>(SktNum(s)));
            active = static_cast<u8>(active & ~lost);
        }
        return fail.AnyRefused();
    }

    // The whole notification of a scheme whose map needs no check of its own: the checks,
    // the scheme's MapBlocks, then the sockets that lose image data.
    template <class Scheme>
    bool PowerUp(Scheme& m, const EfsChecks& checks, u32 bootEnd) {
        bool refused = false;
        if (!PowerUpChecks(m, checks, &refused)) return refused;
        m.MapBlocks();
        return FailLostData(m, bootEnd);
    }

    // The padding line for socket s.
    bool FailPadding(SocketFailures& fail, int s) const {
        return fail.Failf(s, kTextEfsPadding, static_cast<int>(m_PaddingBlks),
                          static_cast<int>(SktNum(s)));
    }

private:
    static void Read(FlashProgAPI* api, const char* name, u32* value) {
        u32 v = 0;
        if (api->ParamValueGet(name, &v)) *value = v;
    }

    // True when the check fails for socket s (its line written and the socket reported).
    bool CheckFails(const GoodBlockWalk& list, int s, EfsCheck check, SocketFailures& fail) const {
        const int skt = static_cast<int>(SktNum(s));
        switch (check) {
            case EFS_FS_START_BAD:
                if (!list.IsListed(m_DeviceFSStart)) return false;
                fail.Failf(s, kTextEfsStartBad, skt);
                return true;
            case EFS_PADDING:
                if (list.CountIn(0, m_DeviceFSStart) <= m_PaddingBlks) return false;
                FailPadding(fail, s);
                return true;
            case EFS_RESERVED_ARRAY:
                if (list.Listed() <= m_PaddingBlks) return false;
                fail.Failf(s, kTextEfsReserved, static_cast<int>(list.Listed()), skt);
                return true;
            case EFS_FIRST_AREA:
                if (list.CountIn(0, 64) <= 5) return false;
                FailPadding(fail, s);
                return true;
        }
        return false;
    }
};

// What every EFS scheme shares, its layout a member: the framework's Initialize followed by
// the layout's, the translation and the count. The constructors are those of BBMgr_Qualcomm
// (the 14 arguments, passed up unchanged); the class adds no destructor line of its own, so
// that the destructor chain is the scheme's line, then BBMgr_Qualcomm's.
template <const EfsFormat& F>
class EfsScheme : public BBMgr_Qualcomm {
public:
    using BBMgr_Qualcomm::BBMgr_Qualcomm;

    // The framework's Initialize, then the settings, their checks, the maps and the gap out
    // of the program selection.
    void Initialize() override {
        BadBlockMgr::Initialize();
        m_efs.Initialize(*this, F);
    }
    // The socket's map entry; a gap block without one takes the entry of the block before
    // the image's file-system start.
    void BlockNumTranslate(u32 logical, u32* phys) override {
        m_efs.Translate(*this, logical, phys, F.file);
    }
    // min(m_image_blocks, m_dev_blocks - m_max_bad_blocks); none once refused.
    u32 NumBlocksProgGet() override { return m_efs.NumBlocks(*this); }

    EfsLayout m_efs;
};

}  // namespace bbm
