#include "GbbmScheme.h"

#include <cstdint>
#include <cstdio>

#include "SocketFailures.h"
#include "plat.h"

namespace bbm {

const char* const kTextMapTableTooSmall = "Map table is too small for %d blocks on DUT%d \n";
const char* const kTextRbaTableOverflow = "RBA table overflow";

namespace {
const char* const kTextBeyondDevice = "effective block number exceeds device size";
}  // namespace

ControlGeometry GbbmCore::Geometry(const BadBlockMgr& m) const {
    return ControlGeometryOf(m.m_page_size, m_bus_width);
}

ControlGeometry GbbmCore::FormatGeometry(const BadBlockMgr& m, const GbbmFormat& f) const {
    return f.any_geometry ? CONTROL_512_X8 : Geometry(m);
}

PageServeSources GbbmCore::Sources() const {
    return {{&m_pcb_buf_p, &m_shared_buf_p}, m_blank_page_p.Buffer(0), m_pages_built, m_page_patch,
            &m_page_buf_p};
}

namespace {

// Whether a row of the format's tables builds pages in a socket's own composition buffer.
bool ComposesPages(const GbbmFormat& f) {
    for (const PageServeTable* t : f.serve)
        for (u32 i = 0; t && i < t->count; ++i)
            switch (t->rows[i].source) {
                case PAGE_COMPOSED:
                case PAGE_DOUBLED:
                case PAGE_COPIED:
                case PAGE_BLANK_OWN: return true;
                default: break;
            }
    return false;
}

}  // namespace

bool GbbmCore::TakeBuffers(BadBlockMgr& m, const GbbmFormat& f) {
    const u32 kinds = 4u * f.pages.count;
    const bool pages = m_pcb_buf_p.Ready() ||
                       (f.pages_in_work_buffer
                            ? m_pcb_buf_p.TakeFromWorkBuffer(m.m_flashapi_p, m_page_buf_size, kinds)
                            : m_pcb_buf_p.AllocateFromHeap(m_page_buf_size, kinds));
    if (pages &&
        (m_blank_page_p.Ready() || m_blank_page_p.AllocateFromHeap(m_page_buf_size, 1)) &&
        (m_page_buf_p.Ready() || !ComposesPages(f) ||
         m_page_buf_p.AllocateFromHeap(m_page_buf_size, BB_SOCKETS)) &&
        (m_shared_buf_p.Ready() || !f.shared_pages ||
         m_shared_buf_p.AllocateFromHeap(m_page_buf_size, f.shared_pages)))
        return true;
    m_pcb_buf_p.Release();
    m_blank_page_p.Release();
    m_page_buf_p.Release();
    m_shared_buf_p.Release();
    return false;
}

void GbbmCore::InitializeLayout(BadBlockMgr& m, const GbbmFormat& f) {
    FlashProgAPI* api = m.m_flashapi_p;
    const ErrorSite site = {f.file, __LINE__};
    // 1. The unlocked area's start, read first (where the format reads it); its preset stays
    // when the setting is missing. Its error, like that of the RBA size, is raised once the
    // framework's lists exist, so that a host ending Initialize in it still has every socket
    // failed after each power-up.
    char missing[128] = "";
    u32 v = m_unlocked_start;
    if (f.read_unlocked_setting && api->ParamValueGet(m_unlocked_start_str, &v)) {
        m_unlocked_start = v;
    } else if (f.read_unlocked_setting) {
        std::snprintf(missing, sizeof missing, "Missing parameter: %.100s", m_unlocked_start_str);
        m_refusal.Refuse(missing);
    }
    // 2. The limit (RBA size - n, less the blocks the placement passes over) before the lists
    // are sized from it; an RBA without room for those blocks refuses the scheme, the limit
    // then stays as constructed.
    SchemeRefusal size;
    const bool sized =
        ReadReserveSize(m, SETTING_REQUIRED, f.control_blocks + f.placement.low_pass, size);
    m.BadBlockMgr::Initialize();
    if (missing[0]) Raise(api, ERR_SETTING, site, missing);
    if (!sized) m_refusal.RefuseRaise(api, ERR_SETTING, site, size.Reason());
    m_no_block = 0xF;
    m_pages_built = 0;
    m_overflow = 0;
    m_pcb_blk.SetCount(f.control_blocks);
    m_pcb_blk.Clear();

    // 3. The buffers, once per object, where the geometry's pages fit the device.
    m_page_buf_size = (m.m_page_size + m.m_spare_size) * m.m_dev_word_size;
    const ControlGeometry g = FormatGeometry(m, f);
    char why[96];
    if (g < CONTROL_GEOMETRIES && f.serve[g] && !PageServeFits(*f.serve[g], m, why, sizeof why))
        m_refusal.RefuseRaise(api, ERR_UNSUPPORTED_LAYOUT, site, why);
    else if (!TakeBuffers(m, f))
        m_refusal.RefuseRaise(api, ERR_SETTING, site, kTextNoMemory);

    // 4. The areas with their lines, the settings required besides, the unlocked area.
    ReadRbaStart(m, SETTING_REQUIRED, m_refusal, site);
    ReadUbaStart(m, SETTING_REQUIRED, m_refusal, site);
    for (const char* const* name = f.unused_settings; name && *name; ++name) {
        u32 unused = 0;
        ReadSetting(m, *name, &unused, SETTING_REQUIRED, m_refusal, site);
    }
    m_UnlockedAreaStartBlk = m_unlocked_start;
    if (f.unlocked_sum) {
        // The sum of the format's settings, without wrapping.
        std::uint64_t sum = 0;
        const char* last = nullptr;
        for (const char* const* name = f.unlocked_sum; *name; ++name) {
            u32 part = 0;
            ReadSetting(m, *name, &part, SETTING_REQUIRED, m_refusal, site);
            sum += part;
            last = *name;
        }
        m_UnlockedAreaStartBlk = static_cast<u32>(sum);
        if (last && sum > 0xFFFFFFFFu) {
            char text[128];
            m_refusal.RefuseRaise(api, ERR_SETTING, site, InvalidSettingText(text, sizeof text, last));
        }
    }
    char line[64];
    std::snprintf(line, sizeof line, "m_UnlockedAreaStartBlk=%d", static_cast<int>(m_UnlockedAreaStartBlk));
    api->EventLogWrite(line);
    if (m_more_settings) m_more_settings->ReadSettings(m, m_refusal, site);

    // 5, 6. The checks, each raising in turn, then U.
    RunChecks(m, kGbbmChecks, m_UnlockedAreaStartBlk, m_refusal, site);
}

void GbbmCore::SelectControlBlocks(BadBlockMgr& m, const GbbmFormat& f) {
    if (m_refusal.Refused()) return;
    const u32 first = f.select_read_back ? m_usUBABlkAmount : ReadCount(f);
    SelectGeneratedBlocks(m.m_flashapi_p, first, ProgCount(f) - first, f.selection);
}

u32 GbbmCore::ProgCount(const GbbmFormat& f) const {
    return m_refusal.Refused() ? 0 : m_usUBABlkAmount + f.control_blocks;
}

u32 GbbmCore::ReadCount(const GbbmFormat& f) const {
    return m_refusal.Refused() ? 0 : m_usUBABlkAmount + (f.read_back ? f.control_blocks : 0);
}

void GbbmCore::TranslateBlock(BadBlockMgr& m, const GbbmFormat& f, u32 logical, u32* phys) {
    const ErrorSite site = {f.file, __LINE__};
    Translate(m, logical, m_pcb_blk, m_no_block, phys, site);
    // The answers are all given before the errors, so that a host ending the operation in one
    // finds no socket with a block past the device end.
    if (logical < m_usUBABlkAmount && UserBlock(logical) >= m.m_dev_blocks)
        for (int s = 0; s < BB_SOCKETS; ++s) Raise(m.m_flashapi_p, ERR_SETTING, site, kTextBeyondDevice);
}

int GbbmCore::ServeControlPage(BadBlockMgr& m, const GbbmFormat& f, u32 logical, u32 page,
                               DATA_MODE_E& mode, u8** bufs, ImagePageInfo& info) {
    mode = DATA_MODE_GANG;
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = nullptr;
    const ErrorSite site = {f.file, __LINE__};
    const u32 k = logical - m_usUBABlkAmount;
    if (logical < m_usUBABlkAmount || k >= f.control_blocks || page >= m.m_pages_per_block) {
        Raise(m.m_flashapi_p, ERR_BB_MAPPING, site, nullptr);
        return 1;
    }
    if (f.trace_block_511 && logical == 511)
        plat::DebugPrintf("block_num = 511, blk_num = %d\n", static_cast<int>(k));
    const ControlGeometry g = FormatGeometry(m, f);
    const PageServeTable* table = g < CONTROL_GEOMETRIES ? f.serve[g] : nullptr;
    if (!table) {
        if (g < CONTROL_GEOMETRIES)
            Raise(m.m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, site, kTextUnderDevelopment);
        else
            RaiseControlGeometry(m.m_flashapi_p, g, m.m_page_size, site);
        return 1;
    }
    return ServePage(m, *table, k, logical, page, Sources(), mode, bufs, info, site);
}

bool GbbmCore::PlaceControlBlocks(BadBlockMgr& m, const GbbmFormat& f) {
    SocketFailures fail(m.m_flashapi_p);
    const ReplacementRule rule = {m_UnlockedAreaStartBlk, m_usRBAStartNo, REPLACE_DOWN, REPLACE_UP,
                                  REPLACE_SELF};
    m_overflow = 0;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u8 bit = static_cast<u8>(1u << s);
        m_no_block = static_cast<u8>(m_no_block | bit);
        m_pcb_blk.SetCount(f.control_blocks);
        m_pcb_blk.ClearSocket(s);
        if (m.m_bad_blk_refused & bit) continue;
        // The control blocks (the top ones first, then the bottom ones), then the locked area's
        // bad blocks from the top of what is left, the unlocked area's from its bottom; never a
        // block outside the RBA, none twice.
        ReserveArea reserve;
        const bool placed = PlaceSpecials(m, s, f.placement, m_pcb_blk, &reserve);
        const u32 short_of = AssignReplacements(m, s, reserve, rule);
        m_no_block = static_cast<u8>(m_no_block & ~bit);
        if (placed && short_of == 0) continue;
        m_overflow = static_cast<u8>(m_overflow | bit);
        fail.Failf(s, kTextReserveTooSmall, static_cast<int>(m.m_bad_blk_listed[s]),
                   static_cast<int>(DutNum(s)));
    }
    return fail.AnyRefused();
}

bool GbbmCore::GenerateControlPages(BadBlockMgr& m, const GbbmFormat& f) {
    SocketFailures fail(m.m_flashapi_p);
    const ErrorSite site = {f.file, __LINE__};
    const ControlGeometry g = FormatGeometry(m, f);
    const ControlPageValues v = {m_usRBAStartNo, m_usRBABlkAmount, m_UnlockedAreaStartBlk, &m_pcb_blk, g};
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const u8 bit = static_cast<u8>(1u << s);
        m_pages_built = static_cast<u8>(m_pages_built & ~bit);
        if ((m_no_block | m_overflow) & bit) continue;
        const u32 n = m.m_bad_blk_listed[s];
        const u32 carried = g < CONTROL_GEOMETRIES ? f.table_entries[g] : 0;
        if (n > f.max_listed || (carried && LongestTable(m, f, s) > carried)) {
            fail.Failf(s, kTextMapTableTooSmall, static_cast<int>(n), static_cast<int>(DutNum(s)));
            continue;
        }
        if (BuildControlPages(m, f.pages, v, s, m_pcb_buf_p, m_page_writer))
            m_pages_built = static_cast<u8>(m_pages_built | bit);
    }
    if (m_overflow) Raise(m.m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, site, kTextRbaTableOverflow);
    RaiseControlGeometry(m.m_flashapi_p, g, m.m_page_size, site);
    return fail.AnyRefused();
}

void GbbmCore::TraceControlBlocks(u32 upcb, u32 lpcb) const {
    for (int s = 0; s < BB_SOCKETS; ++s)
        plat::DebugPrintf(" m_first_UPCB_blk[%d] = %d m_first_LPCB_blk[%d] = %d\n", s,
                          static_cast<int>(m_pcb_blk.At(upcb, s)), s, static_cast<int>(m_pcb_blk.At(lpcb, s)));
}

u32 GbbmCore::LongestTable(const BadBlockMgr& m, const GbbmFormat& f, int s) const {
    u32 longest = 0;
    for (u32 k = 0; f.pages.kinds && k < f.pages.count; ++k) {
        const ControlPageSpec& spec = f.pages.kinds[k];
        if (spec.form != CONTROL_PAGE_TABLE) continue;
        const u32 n = PcbTableEntries(m, s, spec.area, m_UnlockedAreaStartBlk, m_usRBAStartNo).Count();
        if (n > longest) longest = n;
    }
    return longest;
}

}  // namespace bbm
