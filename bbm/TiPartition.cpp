#include "TiPartition.h"

#include <cstdint>
#include <cstdio>

#include "BlockSelection.h"
#include "LM_Phapi.h"

namespace bbm {

const char* const kTiSettingNames[TI_SETTINGS] = {
    "TI Parition: 1st Image Start Block",
    "TI Partition: 2nd Image Start Block",
    "TI Partition: FS Image Start Block",
    "TI Partition: 1st Image Code Size (blocks)",
    "TI Partition: 2nd Image Code Size (blocks)",
};

const char* const kTextBBMaxSetting = "BB: max allowed";
const char* const kTextTiOrder = "Image 1 followed by 2 then File System";
const char* const kTextTiImage1Padding =
    "There are too many bad blocks in Image 1 on the device need:%d blocks of padding on DUT%d \n";
const char* const kTextTiImage2Padding =
    "There are too many bad blocks in Image 2 on the device need:%d blocks of padding on DUT%d \n";
const char* const kTextTiTooMany = "Found too many bad blocks: %d, on DUT%d, max allowed is %d \n";

namespace {

void RefuseSetting(FlashProgAPI* api, SchemeRefusal& refusal, const ErrorSite& site,
                   const char* name) {
    char text[96];
    refusal.RefuseRaise(api, ERR_SETTING, site, InvalidSettingText(text, sizeof text, name));
}

}  // namespace

// ------------------------------------------------------------------ settings

void TiBootAreas::ReadSettings(FlashProgAPI* api, const TiDefaults& defaults) {
    u32* const members[TI_SETTINGS] = {&m_img1_start_blk, &m_img2_start_blk, &m_fs_start_blk,
                                       &m_img1_code_blks, &m_img2_code_blks};
    for (int i = 0; i < TI_SETTINGS; ++i) {
        *members[i] = defaults.value[i];
        if (api) (void)api->ParamValueGet(m_param_name_p[i], members[i]);
    }
}

void TiBootAreas::LogAreas(FlashProgAPI* api) const {
    if (!api) return;
    char line[64];
    std::snprintf(line, sizeof line, "1st ptn, start at blk #%d, total #%d blks\n",
                  static_cast<int>(m_img1_start_blk), static_cast<int>(m_img1_code_blks));
    api->EventLogWrite(line);
    std::snprintf(line, sizeof line, "2nd ptn, start at blk #%d, total #%d blks\n",
                  static_cast<int>(m_img2_start_blk), static_cast<int>(m_img2_code_blks));
    api->EventLogWrite(line);
    std::snprintf(line, sizeof line, "FFX ptn, start at blk #%d\n", static_cast<int>(m_fs_start_blk));
    api->EventLogWrite(line);
}

bool TiBootAreas::CheckSettings(FlashProgAPI* api, SchemeRefusal& refusal, const ErrorSite& site) {
    if (!(m_img1_start_blk < m_img2_start_blk && m_img2_start_blk < m_fs_start_blk)) {
        refusal.RefuseRaise(api, ERR_SETTING, site, kTextTiOrder);
        return false;
    }
    // An image larger than its gap would make its padding wrap and the images overlap.
    bool ok = true;
    if (static_cast<std::uint64_t>(m_img1_start_blk) + m_img1_code_blks > m_img2_start_blk) {
        RefuseSetting(api, refusal, site, m_param_name_p[TI_IMG1_CODE]);
        ok = false;
    }
    if (static_cast<std::uint64_t>(m_img2_start_blk) + m_img2_code_blks > m_fs_start_blk) {
        RefuseSetting(api, refusal, site, m_param_name_p[TI_IMG2_CODE]);
        ok = false;
    }
    if (!ok) return false;
    m_img1_pad_blks = m_img2_start_blk - m_img1_start_blk - m_img1_code_blks;
    m_img2_pad_blks = m_fs_start_blk - m_img2_start_blk - m_img2_code_blks;
    return true;
}

bool TiBootAreas::CheckFsBelowCopies(FlashProgAPI* api, u32 copies, SchemeRefusal& refusal,
                                     const ErrorSite& site) {
    if (m_fs_start_blk < copies) return true;
    RefuseSetting(api, refusal, site, m_param_name_p[TI_FS_START]);
    return false;
}

bool TiBootAreas::AllocateMaps(FlashProgAPI* api, u32 entries, SchemeRefusal& refusal,
                               const ErrorSite& site) {
    if (m_blk_map_p.Allocate(api, entries)) return true;
    // No map is used while one is missing: give back the others as well.
    m_blk_map_p.Release();
    refusal.RefuseRaise(api, ERR_SETTING, site, kTextNoMemory);
    return false;
}

void TiBootAreas::DeselectPaddings(FlashProgAPI* api) const {
    BlockSelectEdit edit(api);
    edit.SetRange(BLOCK_SELECT_PROG, m_img1_start_blk + m_img1_code_blks, m_img1_pad_blks, false);
    edit.SetRange(BLOCK_SELECT_PROG, m_img2_start_blk + m_img2_code_blks, m_img2_pad_blks, false);
}

bool TiBootAreas::IsPadding(u32 logical) const {
    const u32 pad1 = m_img1_start_blk + m_img1_code_blks;
    const u32 pad2 = m_img2_start_blk + m_img2_code_blks;
    return (logical >= pad1 && logical < m_img2_start_blk) ||
           (logical >= pad2 && logical < m_fs_start_blk);
}

// ------------------------------------------------------------------ per socket

u8 TiBootAreas::CheckPaddings(const BadBlockMgr& m, u8 skip, SocketFailures& fail) const {
    u8 failed = 0;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u8 bit = static_cast<u8>(1u << s);
        if (skip & bit) continue;
        const GoodBlockWalk walk = GoodBlockWalk::Of(m, s);
        const u32 k1 = walk.CountIn(0, m_img2_start_blk);
        const u32 k2 = walk.CountIn(m_img2_start_blk + 1, m_fs_start_blk);
        const int skt = static_cast<int>(SktNum(s));
        if (k1 > m_img1_pad_blks)
            fail.Failf(s, kTextTiImage1Padding, static_cast<int>(m_img1_pad_blks), skt);
        else if (k2 > m_img2_pad_blks)
            fail.Failf(s, kTextTiImage2Padding, static_cast<int>(m_img2_pad_blks), skt);
        else
            continue;
        failed = static_cast<u8>(failed | bit);
    }
    return failed;
}

bool TiPlaceArea(const GoodBlockWalk& walk, SocketBlockMap& map, int s, u32 first, u32 count,
                 u32 from, u32 end) {
    for (u32 t = 0; t < count; ++t) {
        u32 phys = BB_NO_BLOCK;
        if (!walk.Forward(from, t, end, &phys)) return false;
        map.Set(s, first + t, phys);
    }
    return true;
}

u8 TiBootAreas::MapBlocks(const BadBlockMgr& m, u8 skip, u8 failed, SocketFailures& fail) {
    u8 overflow = 0;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u8 bit = static_cast<u8>(1u << s);
        m_blk_map_p.Clear(s);
        if ((skip & bit) || !m_blk_map_p[s]) continue;
        const GoodBlockWalk walk = GoodBlockWalk::Of(m, s);
        const u32 s1 = m_img1_start_blk, s2 = m_img2_start_blk, fs = m_fs_start_blk;
        const bool area0 = TiPlaceArea(walk, m_blk_map_p, s, 0, s1, 0, s1);
        const bool image1 = TiPlaceArea(walk, m_blk_map_p, s, s1, m_img1_code_blks, s1, s2);
        const bool image2 = TiPlaceArea(walk, m_blk_map_p, s, s2, m_img2_code_blks, s2, fs);
        for (u32 l = s1 + m_img1_code_blks; l < s2; ++l) m_blk_map_p.Set(s, l, 0);
        for (u32 l = s2 + m_img2_code_blks; l < fs; ++l) m_blk_map_p.Set(s, l, 0);
        if (area0 && image1 && image2) continue;
        overflow = static_cast<u8>(overflow | bit);
        if (failed & bit) continue;
        const int skt = static_cast<int>(SktNum(s));
        if (!area0 || !image1)
            fail.Failf(s, kTextTiImage1Padding, static_cast<int>(m_img1_pad_blks), skt);
        else
            fail.Failf(s, kTextTiImage2Padding, static_cast<int>(m_img2_pad_blks), skt);
    }
    return overflow;
}

void TiBootAreas::Translate(const BadBlockMgr& m, u32 logical, u8 no_block, u32* phys) const {
    const bool padding = IsPadding(logical);
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u32 b = m_blk_map_p.Get(s, logical);
        phys[s] = padding || (no_block & (1u << s)) || b >= m.m_dev_blocks ? BB_NO_BLOCK : b;
    }
}

// ------------------------------------------------------------------ the scheme

void TiPartitionScheme::Initialize() {
    const TiLayout& t = TiLayoutGet();
    const ErrorSite site = {FfxFormatGet().file, __LINE__};
    if (t.pool_per_1024) m_max_bad_blocks = (m_dev_blocks / 1024) * 24;
    BadBlockMgr::Initialize();
    m_ti.ReadSettings(m_flashapi_p, t.defaults);
    if (t.log_areas) m_ti.LogAreas(m_flashapi_p);
    if (!m_ti.CheckSettings(m_flashapi_p, m_refusal, site)) return;
    if (!m_ti.AllocateMaps(m_flashapi_p, m_dev_blocks, m_refusal, site)) return;
    m_ti.DeselectPaddings(m_flashapi_p);
    for (int s = 0; s < BB_SOCKETS; ++s) m_bad_blk_listed[s] = 0;
    m_ffx_base = t.ffx_area_from_fs ? m_ti.m_fs_start_blk : 0;
    // A pool of the framework's limit below two blocks has no room for the copies: the limit's
    // setting is at fault.
    if (!t.pool_per_1024 && m_max_bad_blocks < 2) {
        RefuseSetting(m_flashapi_p, m_refusal, site, kTextBBMaxSetting);
        return;
    }
    if (!FfxBuffers() || !FfxSetUp(m_max_bad_blocks)) return;
    m_ti.CheckFsBelowCopies(m_flashapi_p, m_usUBABlkAmount, m_refusal, site);
}

void TiPartitionScheme::BlockNumTranslate(u32 logical, u32* phys) {
    if (!m_refusal.Refused() && logical < m_ti.m_fs_start_blk) {
        m_ti.Translate(*this, logical, m_no_block, phys);
        return;
    }
    FfxBlockMap::BlockNumTranslate(logical, phys);
}

bool TiPartitionScheme::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    const bool framework = BadBlockMgr::BadBlocksReadNotify();
    SocketFailures fail(m_flashapi_p);
    u8 failed = 0;
    if (TiLayoutGet().too_many_line)
        for (int s = 0; s < BB_SOCKETS; ++s) {
            // The framework's check before this one fails a socket that lists more blocks than
            // the limit and cuts its list to the limit, so this line, kept as the layout states
            // it, cannot fire after that check.
            const u32 n = m_bad_blk_listed[s];
            if ((m_bad_blk_refused & (1u << s)) || n <= m_max_bad_blocks) continue;
            fail.Failf(s, kTextTiTooMany, static_cast<int>(n), static_cast<int>(SktNum(s)),
                       static_cast<int>(m_max_bad_blocks));
            failed = static_cast<u8>(failed | (1u << s));
        }
    failed = static_cast<u8>(failed | m_ti.CheckPaddings(*this, static_cast<u8>(m_bad_blk_refused | failed), fail));
    m_ti.MapBlocks(*this, static_cast<u8>(m_bad_blk_refused | fail.RefusedMask()), failed, fail);
    // A socket whose failure the host refused is left out of the layout: the block map skips
    // it and every translation gives it no block.
    m_bad_blk_refused = static_cast<u8>(m_bad_blk_refused | fail.RefusedMask());
    for (int s = 0; s < BB_SOCKETS; ++s)
        if (m_bad_blk_refused & (1u << s)) m_ti.m_blk_map_p.Clear(s);
    const bool map = BMPBufferGenerate();
    return framework || fail.AnyRefused() || map;
}

}  // namespace bbm
