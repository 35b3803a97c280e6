#include "BBMgr_GBBM.h"

#include <cstdio>

#include "SchemeErrors.h"
#include "plat.h"

namespace {

const char* const kFile = "..\\BBMgr_GBBM.cpp";

// The least page the map and partition info pages and their spare bytes need.
const u32 kMainBytes = 512;
const u32 kSpareBytes = 16;
// Entries a map page holds in its first 512 bytes.
const u32 kMapEntries = 127;

}  // namespace

namespace gbbm {

const bbm::ControlSpare kSpare = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}, 11,
    {bbm::SpareEcc::FROM_SPARE, 6, false}, false, bbm::SPARE_ADDRESS_NONE, 0};

const bbm::ControlPageSpec kMapKinds[2] = {
    {bbm::CONTROL_PAGE_SCHEME, nullptr, 0, 0, {}, bbm::PCB_TABLE_UNLOCKED, {&kSpare, &kSpare, &kSpare, &kSpare}},
    {bbm::CONTROL_PAGE_SCHEME, nullptr, 0, 0, {}, bbm::PCB_TABLE_LOCKED, {&kSpare, &kSpare, &kSpare, &kSpare}},
};

const char* const kOsSettings[] = {BBMgr_GBBM::m_OS_startblk_str, BBMgr_GBBM::m_OS_numblks_str, nullptr};

bbm::GbbmFormat Format(const char* file, const bbm::PageServeTable& pages, u32 map_entries,
                       bool read_unlocked_setting) {
    bbm::GbbmFormat f = {
        file,
        5,
        // Specials 0 and 1 on the two lowest good blocks from the RBA start, the next good one
        // passed over; 2, 3 and 4 on the three highest good blocks, ascending.
        {0, 0, 2, 1, 3},
        false,               // the special blocks are not read back
        {true, true, true},  // program, then erase, per special block; one commit
        nullptr,
        map_entries,
        {kMapKinds, 2, bbm::ORDER_LE, 1, {bbm::SWAP_NONE, bbm::SWAP_NONE}},
        {&pages, nullptr, nullptr, nullptr},
    };
    f.unlocked_sum = kOsSettings;
    f.read_unlocked_setting = read_unlocked_setting;
    f.shared_pages = 1;      // the partition info page
    f.any_geometry = true;   // the same pages on every page size and bus width
    return f;
}

}  // namespace gbbm

const bbm::GbbmFormat kGbbmFormat = gbbm::Format(kFile, gbbm::SpecialPages<0, 0>::table, kMapEntries, false);

BB_SCHEME_REGISTRY_ROW("Samsung GBBM style", 0x3, kFile, BBMgr_GBBM::Construct)

BadBlockMgr* BBMgr_GBBM::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_GBBM>(params);
}

BBMgr_GBBM::BBMgr_GBBM(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                       u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                       u32 die_avail_start, u32 die_image_start, u32 die_avail_end,
                       u32 die_image_end, u32 max_avail_bytes, u32 bb_mark_offset)
    : BBMgr_GBBM(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size, spare_size,
                 flashapi_p, data_width, die_avail_start, die_image_start, die_avail_end,
                 die_image_end, max_avail_bytes, bb_mark_offset, kGbbmFormat) {}

BBMgr_GBBM::BBMgr_GBBM(u32 dev_blocks, u32 image_blocks, u32 pages_per_block, u32 max_bad_blocks,
                       u32 page_size, u32 spare_size, FlashProgAPI* flashapi_p, u8 data_width,
                       u32 die_avail_start, u32 die_image_start, u32 die_avail_end,
                       u32 die_image_end, u32 max_avail_bytes, u32 bb_mark_offset,
                       const bbm::GbbmFormat& format)
    : BadBlockMgr(dev_blocks, image_blocks, pages_per_block, max_bad_blocks, page_size, spare_size,
                  flashapi_p, data_width, die_avail_start, die_image_start, die_avail_end,
                  die_image_end, max_avail_bytes, bb_mark_offset),
      GbbmCore(data_width),
      m_format(format) {
    m_page_writer = this;
    m_more_settings = this;
}

// The buffers go back to the heap with the members.
BBMgr_GBBM::~BBMgr_GBBM() { plat::DebugPrintf("BBMgr_GBBM: dtor\n"); }

void BBMgr_GBBM::Initialize() {
    InitializeLayout(*this, m_format);
    SelectControlBlocks(*this, m_format);
}

void BBMgr_GBBM::BlockNumTranslate(u32 logical, u32* phys) {
    TranslateBlock(*this, m_format, logical, phys);
}

u32 BBMgr_GBBM::NumBlocksProgGet() { return ProgCount(m_format); }

u32 BBMgr_GBBM::NumBlocksReadGet() { return ReadCount(m_format); }

// The page and its spare area, but the main area alone for a user block when the spare area
// is not programmed.
u32 BBMgr_GBBM::NumWordsProgPerPageGet(u32 block, u32 page) {
    if (m_spare_area_type == 0 && block < m_usUBABlkAmount) return m_page_size;
    return m_page_size + m_spare_size;
}

u32 BBMgr_GBBM::NumWordsReadPerPageGet(u32 block, u32 page) {
    return m_page_size + (m_spare_area_type == 1 ? m_spare_size : 0);
}

int BBMgr_GBBM::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                            ImagePageInfo& info) {
    if (m_refusal.Refused() || block < m_usUBABlkAmount)
        return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    return ServeControlPage(*this, m_format, block, page, mode, bufs, info);
}

// A socket whose failure by the framework's checks the host refused gets no block; the other
// sockets are laid out from this scan all the same, so that none keeps an earlier scan's
// replacements.
bool BBMgr_GBBM::BadBlocksReadNotify() {
    if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
    const bool refused = BadBlockMgr::BadBlocksReadNotify();
    const bool mine = BMPBufferGenerate();
    return refused || mine;
}

void BBMgr_GBBM::NewImageDataNotify() {}

// The sockets that were placed get their pages also when the host refused another socket's
// failure.
bool BBMgr_GBBM::BMPBufferGenerate() {
    const bool refused = CalculateReplacementBlks();
    const bool mine = GenerateControlPages(*this, m_format);
    return refused || mine;
}

bool BBMgr_GBBM::CalculateReplacementBlks() { return PlaceControlBlocks(*this, m_format); }

void BBMgr_GBBM::ReadSettings(BadBlockMgr&, bbm::SchemeRefusal& refusal, const bbm::ErrorSite& site) {
    if (m_mainarea_sz_bytes < kMainBytes || m_spare_sz_bytes < kSpareBytes) {
        char why[96];
        std::snprintf(why, sizeof why, "GBBM pages need %u + %u bytes, device has %u + %u",
                      static_cast<unsigned>(kMainBytes), static_cast<unsigned>(kSpareBytes),
                      static_cast<unsigned>(m_mainarea_sz_bytes), static_cast<unsigned>(m_spare_sz_bytes));
        refusal.RefuseRaise(m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, site, why);
        return;
    }
    PartInfoBlkGenerate();
}

bbm::ByteWriter BBMgr_GBBM::PartInfoPage() {
    bbm::ByteWriter w = m_shared_buf_p.Writer(0);
    w.Fill(0, w.size(), 0xFF);
    return w;
}

void BBMgr_GBBM::ReadOsSettings(u32* start, u32* blocks) {
    const bbm::ErrorSite site = {m_format.file, __LINE__};
    bbm::ReadSetting(*this, m_OS_startblk_str, start, bbm::SETTING_REQUIRED, m_refusal, site);
    bbm::ReadSetting(*this, m_OS_numblks_str, blocks, bbm::SETTING_REQUIRED, m_refusal, site);
}

void BBMgr_GBBM::PutUnlockedRecord(bbm::ByteWriter& page, u32 version) const {
    page.PutLE32(36, m_UnlockedAreaStartBlk);
    page.PutLE32(40, m_dev_blocks - m_usRBABlkAmount - m_UnlockedAreaStartBlk);
    page.PutLE32(44, 1);
    page.PutLE32(48, version);
    bbm::PutControlSpare(page, m_mainarea_sz_bytes, gbbm::kSpare, 0);
}

void BBMgr_GBBM::PartInfoBlkGenerate() {
    const bbm::ErrorSite site = {kFile, __LINE__};
    const char* const names[] = {m_partinfo_sig_a_str, m_partinfo_sig_b_str, m_partinfo_ver_str,
                                 m_vers_part0_str, m_vers_part1_str};
    enum { SIG_A, SIG_B, VERSION, VERSION_0, VERSION_1 };
    u32 v[5] = {};
    u32 os_start = 0, os_blocks = 0;
    for (int i = 0; i < 3; ++i)
        bbm::ReadSetting(*this, names[i], &v[i], bbm::SETTING_REQUIRED, m_refusal, site);
    ReadOsSettings(&os_start, &os_blocks);
    for (int i = 3; i < 5; ++i)
        bbm::ReadSetting(*this, names[i], &v[i], bbm::SETTING_REQUIRED, m_refusal, site);

    bbm::ByteWriter page = PartInfoPage();
    page.PutBE32(0, v[SIG_A]);
    page.PutBE32(4, v[SIG_B]);
    page.PutLE32(8, v[VERSION]);
    page.PutLE32(12, m_UnlockedAreaStartBlk);
    page.PutLE32(16, 2);
    page.PutLE32(20, os_start);
    page.PutLE32(24, os_blocks);
    page.PutLE32(28, 0);
    page.PutLE32(32, v[VERSION_0]);
    PutUnlockedRecord(page, v[VERSION_1]);
}

void BBMgr_GBBM::WritePage(u32 k, int s, bbm::ByteWriter& main) {
    // UBMP: the unlocked area and the RBA; LBMP: the locked area.
    const bbm::ReplacementEntries entries =
        k == gbbm::UBMP ? bbm::ReplacementEntries(*this, s, m_UnlockedAreaStartBlk)
                        : bbm::ReplacementEntries(*this, s, 0, m_UnlockedAreaStartBlk);
    bbm::RenderListPage(main, bbm::GbbmMapPageFormat(kMapEntries), entries);
}
