#include "ControlPages.h"

#include <cstring>

#include "EccGen.h"
#include "plat.h"

namespace bbm {

const char* const kTextUnderDevelopment = "Under development.";
const char* const kTextNotDefinedSpare = "Not defined spare area.";

// ------------------------------------------------------------------ header and table

bool PutPcbHeader(ByteWriter& w, const char* signature, u16 nAge, u32 nAltPCB, ByteOrder order) {
    if (!signature || !w.Fits(0, PCB_HEADER_BYTES)) return false;
    w.Copy(0, signature, 8);
    w.PutUnit(8, 2, order, nAge);
    w.PutUnit(10, 2, order, nAltPCB & 0xFFFFu);
    w.Fill(12, 8, 0x00);
    return true;
}

ListPageFormat PcbTableFormat(const u8* header4, ByteOrder order) {
    ListPageFormat f;
    f.header = header4;
    f.header_len = 4;
    f.entry = {4, 2, order};
    f.pair_width = 2;
    f.pair_order = order;
    f.cap = PCB_TABLE_ENTRIES;
    return f;
}

ReplacementEntries PcbTableEntries(const BadBlockMgr& m, int s, PcbTableArea area,
                                   u32 unlocked_start, u32 rba_start) {
    if (area == PCB_TABLE_LOCKED) return ReplacementEntries(m, s, 0, unlocked_start, rba_start);
    return ReplacementEntries(m, s, unlocked_start, rba_start, rba_start);
}

// ------------------------------------------------------------------ geometries

ControlGeometry ControlGeometryOf(u32 page_words, u32 bus_width) {
    switch (page_words) {
        case 512:
            if (bus_width == 8) return CONTROL_512_X8;
            if (bus_width == 16) return CONTROL_512_X16;
            return CONTROL_UNDEFINED;
        case 1024: return CONTROL_1024;
        case 2048: return CONTROL_2048;
        case 256: return CONTROL_256;
    }
    return CONTROL_UNDEFINED;
}

void RaiseControlGeometry(FlashProgAPI* api, ControlGeometry g, u32 page_words,
                          const ErrorSite& site) {
    if (g == CONTROL_256) {
        Raise(api, ERR_UNSUPPORTED_LAYOUT, site, kTextUnderDevelopment);
    } else if (g == CONTROL_UNDEFINED) {
        plat::DebugPrintf("m_page_size = %d\n", static_cast<int>(page_words));
        Raise(api, ERR_UNSUPPORTED_LAYOUT, site, kTextNotDefinedSpare);
    }
}

// ------------------------------------------------------------------ spare bytes

// The marker group after a three-byte address (spare bytes 0 to 2), its ECC at bytes 6 to 8.
const ControlSpare kSpareMarkersRbaStart = {
    {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    16, {SpareEcc::FROM_SPARE, 6, false}, false, SPARE_ADDRESS_RBA_START, 0};
const ControlSpare kSpareMarkersDeviceLast = {
    {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    16, {SpareEcc::FROM_SPARE, 6, false}, false, SPARE_ADDRESS_DEVICE_LAST, 0};
const ControlSpare kSpareMarkersRbaPage2 = {
    {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    16, {SpareEcc::FROM_SPARE, 6, false}, false, SPARE_ADDRESS_RBA_START, 2};
const ControlSpare kSpareMarkers = {
    {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    13, {SpareEcc::FROM_SPARE, 3, false}, false, SPARE_ADDRESS_NONE, 0};
const ControlSpare kSpareLargePage = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}, 8,
                                      kNoSpareEcc, false, SPARE_ADDRESS_NONE, 0};
const ControlSpare kSpareLargePageFe4 = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}, 8,
                                         kNoSpareEcc, false, SPARE_ADDRESS_NONE, 0};
const ControlSpare kSpareLargePageEcc4 = {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF}, 8,
                                          {SpareEcc::FROM_SPARE, 8, true}, true,
                                          SPARE_ADDRESS_NONE, 0};
const ControlSpare kSpareWide16 = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE},
    22, kNoSpareEcc, false, SPARE_ADDRESS_NONE, 0};
const ControlSpare kSpareWide16Fe4 = {
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
     0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE},
    21, kNoSpareEcc, false, SPARE_ADDRESS_NONE, 0};

u32 ControlSpareAddress(const ControlSpare& sp, const BadBlockMgr& m, u32 rba_start) {
    u32 block = 0;
    switch (sp.address) {
        case SPARE_ADDRESS_NONE: return 0;
        case SPARE_ADDRESS_RBA_START: block = rba_start; break;
        case SPARE_ADDRESS_DEVICE_LAST: block = m.m_dev_blocks ? m.m_dev_blocks - 1 : 0; break;
    }
    return block * m.m_pages_per_block + sp.address_page;
}

void PutControlSpare(ByteWriter& page, u32 main_bytes, const ControlSpare& sp, u32 address) {
    if (!page.data() || main_bytes > page.size()) return;
    const u32 spare = page.size() - main_bytes;
    const u32 len = sp.len < sizeof sp.bytes ? sp.len : static_cast<u32>(sizeof sp.bytes);
    for (u32 i = 0; i < len && i < spare; ++i) page.Put8(main_bytes + i, sp.bytes[i]);
    if (sp.address != SPARE_ADDRESS_NONE)
        for (u32 i = 0; i < 3 && i < spare; ++i)
            page.Put8(main_bytes + i, static_cast<u8>(address >> (8 * i)));
    if (sp.ecc.anchor == SpareEcc::NONE || !PutSpareEcc(page, main_bytes, sp.ecc)) return;
    // The four-byte code's last byte, the total parity, where it lies inside the spare area.
    if (sp.parity && sp.ecc.anchor == SpareEcc::FROM_SPARE && sp.ecc.offset + 3 < spare) {
        u8 code[4];
        GetECC(page.data(), code);
        page.Put8(main_bytes + sp.ecc.offset + 3, code[3]);
    }
}

// ------------------------------------------------------------------ 16-bit swap

const PairSwapRule kPairSwapWhenOptionOff = {SWAP_PAGE, SWAP_NONE};

SwapArea ApplyPairSwap(BadBlockMgr& m, u8* page, u32 page_bytes, const PairSwapRule& rule) {
    if (m.m_dev_word_size != 2 || !page) return SWAP_NONE;
    if (rule.option_off == SWAP_NONE && rule.option_on == SWAP_NONE) return SWAP_NONE;
    const SwapArea area = m.m_flashapi_p->OptionGet(OPT_HW_BYTE_SWAP) ? rule.option_on : rule.option_off;
    const u32 main = m.m_mainarea_sz_bytes < page_bytes ? m.m_mainarea_sz_bytes : page_bytes;
    u32 from = 0, len = 0;
    switch (area) {
        case SWAP_NONE: return SWAP_NONE;
        case SWAP_PAGE: len = page_bytes; break;
        case SWAP_MAIN: len = main; break;
        case SWAP_SPARE: from = main; len = page_bytes - main; break;
    }
    len &= ~1u;
    if (len) m.BBMgr_SwapEndian(page + from, len, page + from, 16);
    return area;
}

// ------------------------------------------------------------------ the set

bool BuildControlPages(BadBlockMgr& m, const ControlSetFormat& f, const ControlPageValues& v,
                       int s, PageBuffers& set, ControlPageWriter* writer) {
    const u32 bytes = m.m_page_sz_bytes;
    if (!f.kinds || f.count > ControlSetFormat::MAX_KINDS || set.Count() < 4u * f.count ||
        set.Bytes() < bytes || s < 0 || s >= BB_SOCKETS)
        return false;
    const u32 main = m.m_mainarea_sz_bytes;
    for (u32 k = 0; k < f.count; ++k) {
        const ControlPageSpec& spec = f.kinds[k];
        u8* page = set.Buffer(4 * k + static_cast<u32>(s));
        ByteWriter w(page, bytes);
        w.Fill(0, bytes, 0xFF);
        ByteWriter mainArea(page, main);
        switch (spec.form) {
            case CONTROL_PAGE_ERASED: break;
            case CONTROL_PAGE_HEADER: {
                const u32 alt = spec.alt_below_rba_end
                                    ? v.rba_start + v.rba_blocks - spec.alt_below_rba_end
                                    : (v.blocks ? v.blocks->At(spec.alt_block, s) : 0);
                PutPcbHeader(mainArea, spec.signature, 1, alt, f.order);
                break;
            }
            case CONTROL_PAGE_TABLE: {
                const ListPageFormat table = PcbTableFormat(spec.table_header, f.order);
                const u32 fit = main / PCB_TABLE_SECTOR_BYTES;
                const u32 sectors = f.table_sectors < fit ? f.table_sectors : fit;
                if (sectors)
                    RenderSectorTables(mainArea, table,
                                       PcbTableEntries(m, s, spec.area, v.unlocked_start, v.rba_start),
                                       PCB_TABLE_SECTOR_BYTES, sectors);
                break;
            }
            case CONTROL_PAGE_SCHEME:
                if (writer) writer->WritePage(k, s, mainArea);
                break;
        }
        if (v.geometry < CONTROL_GEOMETRIES && spec.spare[v.geometry]) {
            const ControlSpare& sp = *spec.spare[v.geometry];
            PutControlSpare(w, main, sp, ControlSpareAddress(sp, m, v.rba_start));
        }
        const SwapArea swapped = ApplyPairSwap(m, page, bytes, f.swap);
        if (writer) writer->PageBuilt(k, s, swapped);
    }
    return true;
}

}  // namespace bbm
