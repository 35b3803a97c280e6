#include "PageServe.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "EccGen.h"

namespace bbm {

namespace {

// Bytes the ECC covers, from the page's start.
const u32 kEccCovered = 512;
const u32 kEccBytes = 3;

// Offset of the ECC field in the page; false when it does not lie after the covered bytes and
// inside the page.
bool EccOffset(const SpareEcc& e, u32 page_bytes, u32 main_bytes, u32* at) {
    std::uint64_t off = 0;
    switch (e.anchor) {
        case SpareEcc::NONE: return false;
        case SpareEcc::FROM_SPARE: off = static_cast<std::uint64_t>(main_bytes) + e.offset; break;
        case SpareEcc::FROM_END:
            if (e.offset > page_bytes) return false;
            off = page_bytes - e.offset;
            break;
    }
    if (page_bytes < kEccCovered || off < kEccCovered || off + kEccBytes > page_bytes) return false;
    *at = static_cast<u32>(off);
    return true;
}

u32 LastPage(u32 page, u32 pages_per_block) {
    return page == PAGE_LAST ? (pages_per_block ? pages_per_block - 1 : 0) : page;
}

// Buffer i of set `set`, when it holds a whole page.
u8* SetBuffer(const PageServeSources& src, u8 set, u32 i, u32 page_bytes) {
    if (set >= PageServeSources::MAX_SETS || !src.sets[set]) return nullptr;
    const PageBuffers& b = *src.sets[set];
    return b.Bytes() >= page_bytes ? b.Buffer(i) : nullptr;
}

void Nothing(DATA_MODE_E& mode, u8** bufs) {
    mode = DATA_MODE_GANG;
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = nullptr;
}

void Each(DATA_MODE_E& mode, u8** bufs, DATA_MODE_E as, u8* p) {
    mode = as;
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = p;
}

}  // namespace

bool SpareEccFits(const SpareEcc& e, u32 page_bytes, u32 main_bytes) {
    u32 at = 0;
    return e.anchor == SpareEcc::NONE || EccOffset(e, page_bytes, main_bytes, &at);
}

bool PutSpareEcc(ByteWriter& page, u32 main_bytes, const SpareEcc& e) {
    u32 at = 0;
    if (!page.data() || !EccOffset(e, page.size(), main_bytes, &at)) return false;
    EccGen3(page.data(), e.invert);
    return page.Copy(at, ecc_gen, kEccBytes);
}

const PageServeRow* FindPageRow(const PageServeTable& t, u32 index, u32 page, u32 pages_per_block) {
    if (page >= pages_per_block) return nullptr;
    for (u32 i = 0; i < t.count; ++i) {
        const PageServeRow& r = t.rows[i];
        if (r.block == index && page >= LastPage(r.first_page, pages_per_block) &&
            page <= LastPage(r.last_page, pages_per_block))
            return &r;
    }
    return nullptr;
}

int ServePage(BadBlockMgr& m, const PageServeTable& t, u32 index, u32 logical, u32 page,
              const PageServeSources& src, DATA_MODE_E& mode, u8** bufs, ImagePageInfo& info,
              const ErrorSite& site) {
    Nothing(mode, bufs);
    const PageServeRow* r = FindPageRow(t, index, page, m.m_pages_per_block);
    if (!r) {
        Raise(m.m_flashapi_p, ERR_BB_MAPPING, site, nullptr);
        return 1;
    }
    const u32 bytes = m.m_page_sz_bytes;
    switch (r->source) {
        case PAGE_SOCKET:
            mode = DATA_MODE_SET;
            for (int s = 0; s < BB_SOCKETS; ++s)
                if (src.built & (1u << s))
                    bufs[s] = SetBuffer(src, r->set, 4u * r->buffer + static_cast<u32>(s), bytes);
            return 0;
        case PAGE_SHARED: Each(mode, bufs, DATA_MODE_GANG, SetBuffer(src, r->set, r->buffer, bytes)); return 0;
        case PAGE_BLANK: Each(mode, bufs, DATA_MODE_GANG, const_cast<u8*>(src.blank)); return 0;
        case PAGE_BLANK_EACH: Each(mode, bufs, DATA_MODE_SET, const_cast<u8*>(src.blank)); return 0;
        case PAGE_NULL: return 0;
        case PAGE_IMAGE: return m.BadBlockMgr::PageDataGet(logical, page, mode, bufs, info);
        case PAGE_IMAGE_PATCHED: {
            const u8* image = m.ImagePagePtr(logical, page, info);
            if (!image) return 1;
            mode = DATA_MODE_SET;
            for (int s = 0; s < BB_SOCKETS; ++s) {
                if (!(src.built & (1u << s))) continue;
                u8* b = SetBuffer(src, r->set, 4u * r->buffer + static_cast<u32>(s), bytes);
                if (!b) continue;
                ByteWriter w(b, bytes);
                w.Copy(0, image, bytes);
                if (r->ecc.anchor != SpareEcc::NONE) PutSpareEcc(w, m.m_mainarea_sz_bytes, r->ecc);
                if (src.patch) src.patch->Patch(logical, page, s, w);
                bufs[s] = b;
            }
            return 0;
        }
    }
    return 1;
}

bool PageServeFits(const PageServeTable& t, const BadBlockMgr& m, char* why, u32 size) {
    for (u32 i = 0; i < t.count; ++i) {
        const PageServeRow& r = t.rows[i];
        const u32 first = r.first_page == PAGE_LAST ? 0 : r.first_page;
        if (m.m_pages_per_block == 0 || first >= m.m_pages_per_block) {
            if (why && size)
                std::snprintf(why, size, "Generated page %u needs %u pages per block, device has %u",
                              static_cast<unsigned>(first), static_cast<unsigned>(first + 1),
                              static_cast<unsigned>(m.m_pages_per_block));
            return false;
        }
        if (!SpareEccFits(r.ecc, m.m_page_sz_bytes, m.m_mainarea_sz_bytes)) {
            if (why && size)
                std::snprintf(why, size, "Spare ECC of 512 bytes does not fit a page of %u bytes",
                              static_cast<unsigned>(m.m_page_sz_bytes));
            return false;
        }
    }
    return true;
}

}  // namespace bbm
