/*
 * Answers requests for generated pages from a table of rows. ServePage first clears the pointers,
 * finds the first row covering the block and page, and then either hands out a stored buffer or
 * builds the page in a per-socket buffer. Built pages go through bounded writers, and the optional
 * scheme patch runs last, on the finished bytes. PageServeFits applies the same geometry checks
 * ahead of time, so a table can be refused before any page is asked for. ECC results pass through
 * the shared ecc_gen, so each one is copied out right after EccGen3 runs.
 */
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
    // Held in 64 bits so that main_bytes plus a large offset cannot wrap around to a small value
    // that would pass the range check.
    std::uint64_t off = 0;
    switch (e.anchor) {
        case SpareEcc::NONE: return false;
        case SpareEcc::FROM_SPARE: off = static_cast<std::uint64_t>(main_bytes) + e.offset; break;
        case SpareEcc::FROM_END:
            // Without this check the unsigned subtraction below would wrap for an offset larger
            // than the page.
            if (e.offset > page_bytes) return false;
            off = page_bytes - e.offset;
            break;
    }
    // On a 2112-byte page, FROM_END with offset 3 gives 2109, and 2109 + 3 = 2112 just fits;
    // offset 2 gives 2110 and is refused. A field starting below byte 512 is refused too, since
    // storing it would change the bytes it covers.
    if (page_bytes < kEccCovered || off < kEccCovered || off + kEccBytes > page_bytes) return false;
    *at = static_cast<u32>(off);
    return true;
}

// Resolves the PAGE_LAST marker: with 64 pages per block it becomes 63, and other numbers pass
// through unchanged. Zero pages per block gives 0 instead of wrapping.
u32 LastPage(u32 page, u32 pages_per_block) {
    return page == PAGE_LAST ? (pages_per_block ? pages_per_block - 1 : 0) : page;
}

// Buffer i of set `set`, when it holds a whole page.
u8* SetBuffer(const PageServeSources& src, u8 set, u32 i, u32 page_bytes) {
    // The set number comes from row data, so it is checked before it indexes the array. A missing
    // set, a short buffer and a buffer index past the set all end as null, which callers treat as
    // nothing to serve.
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

// Buffer 4 x kind + s of the row's set.
u8* SocketBuffer(const PageServeSources& src, u8 set, u8 kind, int s, u32 page_bytes) {
    // Each kind takes four consecutive buffers, one per socket: kind 1 on socket 2 is buffer 4 x 1
    // + 2 = 6.
    return SetBuffer(src, set, 4u * kind + static_cast<u32>(s), page_bytes);
}

// Socket s's composition buffer.
u8* ComposeBuffer(const PageServeSources& src, int s, u32 page_bytes) {
    if (!src.compose || src.compose->Bytes() < page_bytes) return nullptr;
    return src.compose->Buffer(static_cast<u32>(s));
}

// Tells whether the second buffer is needed at all, so a composition that never uses it can be
// built with a null one.
bool NamesSecond(const PageComposition& c) {
    for (int i = 0; i < 4; ++i)
        if (c.sectors[i] == PART_SECOND || c.groups[i] == PART_SECOND) return true;
    return false;
}

const u32 kSector = 512;
const u32 kGroup = 16;

bool ComposeFits(u32 page_bytes, u32 main_bytes) {
    // The smallest page accepted is 2048 + 64 = 2112 bytes; a larger spare area is fine, and its
    // bytes after the groups keep the base.
    return main_bytes == COMPOSED_MAIN_BYTES && page_bytes >= COMPOSED_MAIN_BYTES + COMPOSED_GROUP_BYTES;
}

// The sectors a composition copies lie inside the main area.
bool SectorsFit(const PageComposition& c, u32 main_bytes) {
    // Sector 3 ends at (3 + 1) x 512 = 2048 and fits a 2048-byte main area; sector 4 would end at
    // 2560 and is refused.
    return (c.first_sector + 1u) * kSector <= main_bytes && (c.second_sector + 1u) * kSector <= main_bytes;
}

}  // namespace

// The fields these four compositions omit take their defaults: sector 0 of each buffer and no
// group ECC.
const PageComposition kComposeHeader = {
    false, {PART_FIRST, PART_FIRST, PART_BASE, PART_BASE}, {PART_FIRST, PART_FIRST, PART_BASE, PART_BASE}};
const PageComposition kComposeTable = {
    false, {PART_FIRST, PART_FIRST, PART_FIRST_HEAD, PART_FIRST_HEAD},
    {PART_FIRST, PART_FIRST, PART_FIRST, PART_FIRST}};
const PageComposition kComposePair = {
    false, {PART_FIRST, PART_FIRST, PART_SECOND, PART_SECOND},
    {PART_FIRST, PART_FIRST, PART_SECOND, PART_SECOND}};
const PageComposition kComposeImageHeader = {
    true, {PART_FIRST, PART_FIRST, PART_BASE, PART_BASE}, {PART_FIRST, PART_FIRST, PART_BASE, PART_BASE}};

bool ComposePage(u8* dst, u32 page_bytes, u32 main_bytes, const PageComposition& c,
                 const u8* first, const u8* second, const u8* image) {
    // Every refusal comes before the first write, so a false from here leaves dst as it was. The
    // ECC must end inside its 16-byte group, which makes 13 the highest ecc_offset accepted.
    if (!dst || !first || !ComposeFits(page_bytes, main_bytes) || !SectorsFit(c, main_bytes) ||
        (c.on_image && !image) || (NamesSecond(c) && !second) ||
        (c.group_ecc && c.ecc_offset + kEccBytes > kGroup))
        return false;
    const u8* first_sector = first + c.first_sector * kSector;
    const u8* second_sector = second ? second + c.second_sector * kSector : nullptr;
    ByteWriter w(dst, page_bytes);
    // The base covers the whole page first; the loop then overwrites only the parts a buffer
    // supplies, and PART_BASE needs no work.
    if (c.on_image)
        w.Copy(0, image, page_bytes);
    else
        w.Fill(0, page_bytes, 0xFF);
    // Sector i and group i are handled together: for i = 2 the sector starts at 1024 and the group
    // at 2048 + 32 = 2080.
    for (u32 i = 0; i < 4; ++i) {
        const u32 sector = i * kSector;
        switch (c.sectors[i]) {
            case PART_BASE: break;
            case PART_FIRST: w.Copy(sector, first_sector, kSector); break;
            case PART_SECOND: w.Copy(sector, second_sector, kSector); break;
            // The head comes from the start of the first buffer even when first_sector names
            // another sector, because the table's header lies there.
            case PART_FIRST_HEAD: w.Copy(sector, first, 4); break;
        }
        const u32 group = main_bytes + i * kGroup;
        switch (c.groups[i]) {
            case PART_FIRST: w.Copy(group, first + main_bytes, kGroup); break;
            case PART_SECOND: w.Copy(group, second + main_bytes, kGroup); break;
            case PART_BASE:
            case PART_FIRST_HEAD: break;
        }
        // This must follow both copies above: the ECC is computed over the sector as composed in
        // dst, and its three bytes replace those just copied into the group.
        if (c.group_ecc && (c.groups[i] == PART_FIRST || c.groups[i] == PART_SECOND)) {
            EccGen3(dst + sector, c.ecc_invert);
            w.Copy(group + c.ecc_offset, ecc_gen, kEccBytes);
        }
    }
    return w.ok();
}

bool DoublePage(u8* dst, const u8* src, u32 page_bytes, u32 main_bytes) {
    // Null buffers are refused here, so callers can pass on whatever the buffer lookup returned.
    if (!dst || !src || main_bytes != DOUBLED_MAIN_BYTES || page_bytes < main_bytes) return false;
    ByteWriter w(dst, page_bytes);
    // The whole-page copy must come first; done second, it would overwrite the doubled half with
    // the source's own bytes 512 to 1023.
    w.Copy(0, src, page_bytes);
    w.Copy(kSector, src, kSector);
    return w.ok();
}

bool SpareEccFits(const SpareEcc& e, u32 page_bytes, u32 main_bytes) {
    u32 at = 0;
    return e.anchor == SpareEcc::NONE || EccOffset(e, page_bytes, main_bytes, &at);
}

bool PutSpareEcc(ByteWriter& page, u32 main_bytes, const SpareEcc& e) {
    u32 at = 0;
    // EccOffset also makes sure that the page has the 512 bytes EccGen3 is about to read.
    if (!page.data() || !EccOffset(e, page.size(), main_bytes, &at)) return false;
    EccGen3(page.data(), e.invert);
    return page.Copy(at, ecc_gen, kEccBytes);
}

// Rows are tried in table order and the first match wins, so a special page must stand before a
// wider range that includes it. A page past the block's end matches nothing, not even a PAGE_LAST
// row.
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

namespace {

// PAGE_IMAGE_NEXT: the image page after (logical, page), from the window or fetched.
int ServeNextImagePage(BadBlockMgr& m, u32 logical, u32 page, const PageServeSources& src,
                       DATA_MODE_E& mode, u8** bufs, const ImagePageInfo& info,
                       const ErrorSite& site) {
    // With 64 pages per block, page 10 leads to page 11 of the same block, and page 63 to page 0
    // of the next.
    u32 block = logical, next = page + 1;
    if (next >= m.m_pages_per_block) {
        ++block;
        next = 0;
    }
    const u32 bytes = m.m_page_sz_bytes;
    if (u8* in = m.ImagePageInWindow(block, next, info)) {
        Each(mode, bufs, DATA_MODE_GANG, in);
        return 0;
    }
    // Pages lie back to back in the image, spare area included: block 2, page 3 with 64 pages of
    // 2112 bytes starts at 131 x 2112 = 276672. The arithmetic is 64-bit so that an offset too
    // large for ImageRead's 32-bit parameter is noticed rather than wrapped.
    const std::uint64_t offset =
        (static_cast<std::uint64_t>(block) * m.m_pages_per_block + next) * bytes;
    u8* buf = src.fetch && src.fetch->Bytes() >= bytes ? src.fetch->Buffer(0) : nullptr;
    if (!buf || offset > 0xFFFFFFFFu) {
        Raise(m.m_flashapi_p, ERR_BB_MAPPING, site, nullptr);
        return 1;
    }
    u8* dest = buf;
    const u32 got = m.m_flashapi_p->ImageRead(static_cast<u32>(offset), &dest, bytes);
    // The fetch buffer is reused between requests, so a short read would otherwise leave bytes of
    // an earlier page in its tail.
    if (got < bytes) std::memset(buf + got, 0xFF, bytes - got);
    Each(mode, bufs, DATA_MODE_GANG, buf);
    return 0;
}

}  // namespace

int ServePage(BadBlockMgr& m, const PageServeTable& t, u32 index, u32 logical, u32 page,
              const PageServeSources& src, DATA_MODE_E& mode, u8** bufs, ImagePageInfo& info,
              const ErrorSite& site) {
    // Clearing first means that the error returns and skipped sockets below leave null pointers
    // without further work.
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
            // Only sockets whose bit is set in built get a buffer: a mask of 5 serves sockets 0
            // and 2 and leaves 1 and 3 null.
            for (int s = 0; s < BB_SOCKETS; ++s)
                if (src.built & (1u << s))
                    bufs[s] = SetBuffer(src, r->set, 4u * r->buffer + static_cast<u32>(s), bytes);
            return 0;
        // The row's buffer number is used directly here, not multiplied by four, since one buffer
        // serves all sockets.
        case PAGE_SHARED: Each(mode, bufs, DATA_MODE_GANG, SetBuffer(src, r->set, r->buffer, bytes)); return 0;
        case PAGE_BLANK: Each(mode, bufs, DATA_MODE_GANG, const_cast<u8*>(src.blank)); return 0;
        case PAGE_BLANK_EACH: Each(mode, bufs, DATA_MODE_SET, const_cast<u8*>(src.blank)); return 0;
        case PAGE_NULL: return 0;
        // The qualified name bypasses virtual dispatch; a scheme that calls ServePage from its own
        // PageDataGet would otherwise be entered again.
        case PAGE_IMAGE: return m.BadBlockMgr::PageDataGet(logical, page, mode, bufs, info);
        case PAGE_IMAGE_PATCHED: {
            const u8* image = m.ImagePagePtr(logical, page, info);
            if (!image) return 1;
            mode = DATA_MODE_SET;
            for (int s = 0; s < BB_SOCKETS; ++s) {
                if (!(src.built & (1u << s))) continue;
                u8* b = SetBuffer(src, r->set, 4u * r->buffer + static_cast<u32>(s), bytes);
                // A missing buffer costs only this socket its page; the others are still served
                // and the result stays 0.
                if (!b) continue;
                ByteWriter w(b, bytes);
                w.Copy(0, image, bytes);
                // The ECC goes in after the image copy, which would overwrite it, and before the
                // patch. It therefore covers the bytes as they were before the patch, and a patch
                // that changes bytes 0 to 511 has to store a matching ECC itself.
                if (r->ecc.anchor != SpareEcc::NONE) PutSpareEcc(w, m.m_mainarea_sz_bytes, r->ecc);
                if (src.patch) src.patch->Patch(logical, page, s, w);
                bufs[s] = b;
            }
            return 0;
        }
        case PAGE_COMPOSED: {
            if (!r->compose) return 1;
            const u8* image = nullptr;
            // The image is fetched once, before the socket loop, and only for compositions that
            // start from it.
            if (r->compose->on_image && !(image = m.ImagePagePtr(logical, page, info))) return 1;
            mode = DATA_MODE_SET;
            for (int s = 0; s < BB_SOCKETS; ++s) {
                if (!(src.built & (1u << s))) continue;
                u8* dst = ComposeBuffer(src, s, bytes);
                const u8* second = NamesSecond(*r->compose)
                                       ? SocketBuffer(src, r->set, r->second, s, bytes)
                                       : nullptr;
                // ComposePage does the null checks for destination, first and second buffer, so a
                // socket lacking one is skipped here with its pointer still null.
                if (!ComposePage(dst, bytes, m.m_mainarea_sz_bytes, *r->compose,
                                 SocketBuffer(src, r->set, r->buffer, s, bytes), second, image))
                    continue;
                ByteWriter w(dst, bytes);
                if (src.patch) src.patch->Patch(logical, page, s, w);
                bufs[s] = dst;
            }
            return 0;
        }
        case PAGE_DOUBLED:
            mode = DATA_MODE_SET;
            for (int s = 0; s < BB_SOCKETS; ++s) {
                if (!(src.built & (1u << s))) continue;
                u8* dst = ComposeBuffer(src, s, bytes);
                if (DoublePage(dst, SocketBuffer(src, r->set, r->buffer, s, bytes), bytes,
                               m.m_mainarea_sz_bytes))
                    bufs[s] = dst;
            }
            return 0;
        case PAGE_COPIED:
            mode = DATA_MODE_SET;
            for (int s = 0; s < BB_SOCKETS; ++s) {
                if (!(src.built & (1u << s))) continue;
                u8* dst = ComposeBuffer(src, s, bytes);
                const u8* from = SocketBuffer(src, r->set, r->buffer, s, bytes);
                if (!dst || !from) continue;
                ByteWriter w(dst, bytes);
                // The patch works on this copy and the stored buffer stays unchanged, so repeated
                // requests for a page do not pile up patches.
                w.Copy(0, from, bytes);
                if (src.patch) src.patch->Patch(logical, page, s, w);
                bufs[s] = dst;
            }
            return 0;
        case PAGE_SOCKET_PAGES: {
            // A row starting at page 2 asked for page 5 gives k = 3, so the buffer must hold 4
            // whole pages. A PAGE_LAST row covers a single page, hence k = 0.
            const u32 k = page - (r->first_page == PAGE_LAST ? page : r->first_page);
            const std::uint64_t need = (static_cast<std::uint64_t>(k) + 1) * bytes;
            mode = DATA_MODE_SET;
            for (int s = 0; s < BB_SOCKETS; ++s) {
                u8* b = src.built & (1u << s)
                            ? SetBuffer(src, r->set, 4u * r->buffer + static_cast<u32>(s), bytes)
                            : nullptr;
                // SetBuffer only checked for one page, so the full length is compared here. A
                // non-null b also proves that the set exists, which the dereference relies on, and
                // need fitting the 32-bit length keeps k x bytes from wrapping.
                if (b && need <= src.sets[r->set]->Bytes()) bufs[s] = b + k * bytes;
            }
            return 0;
        }
        case PAGE_IMAGE_NEXT: return ServeNextImagePage(m, logical, page, src, mode, bufs, info, site);
        // The built mask is not consulted here, so every socket with a composition buffer gets a
        // blank page; PAGE_BLANK_PATCHED does respect the mask.
        case PAGE_BLANK_OWN:
            mode = DATA_MODE_SET;
            for (int s = 0; s < BB_SOCKETS; ++s) {
                u8* dst = ComposeBuffer(src, s, bytes);
                if (!dst) continue;
                ByteWriter(dst, bytes).Fill(0, bytes, 0xFF);
                bufs[s] = dst;
            }
            return 0;
        case PAGE_BLANK_PATCHED:
            mode = DATA_MODE_SET;
            for (int s = 0; s < BB_SOCKETS; ++s) {
                u8* dst = ComposeBuffer(src, s, bytes);
                if (!(src.built & (1u << s)) || !dst) continue;
                ByteWriter w(dst, bytes);
                w.Fill(0, bytes, 0xFF);
                if (src.patch) src.patch->Patch(logical, page, s, w);
                bufs[s] = dst;
            }
            return 0;
    }
    // Reached only when the row's source is none of the enumerators; the pointers are still null
    // from the start.
    return 1;
}

namespace {
// The order matters: kOneCopyPages uses the first two rows alone, so copy 0 must stay in front. In
// the third row buffer is 1, so page 0 of copy 1 on socket 2 comes from buffer 4 x 1 + 2 = 6.
const PageServeRow kTwoCopyRows[] = {
    {0, 0, 0, PAGE_SOCKET, 0, 0, kNoSpareEcc},
    {0, 1, PAGE_LAST, PAGE_BLANK, 0, 0, kNoSpareEcc},
    {1, 0, 0, PAGE_SOCKET, 0, 1, kNoSpareEcc},
    {1, 1, PAGE_LAST, PAGE_BLANK, 0, 0, kNoSpareEcc},
};
}  // namespace

const char* const kTextCopyAssert = "assert failed: bmp_copy<2 && bmp_copy>=0";

// The counts are written by hand and must follow the row array when it changes.
const PageServeTable kTwoCopyPages = {kTwoCopyRows, 4};
// The first two rows of the two copies: copy 0 alone.
const PageServeTable kOneCopyPages = {kTwoCopyRows, 2};

int ServeTwoCopies(BadBlockMgr& m, u32 copy, u32 logical, u32 page, const PageServeSources& src,
                   DATA_MODE_E& mode, u8** bufs, ImagePageInfo& info, const ErrorSite& site) {
    // ServePage is not reached on this path, so the pointers are cleared here. The copy number is
    // unsigned, so a negative value converted to it also lands in this branch.
    if (copy >= 2) {
        Nothing(mode, bufs);
        Raise(m.m_flashapi_p, ERR_INTERNAL, site, kTextCopyAssert);
        return 1;
    }
    return ServePage(m, kTwoCopyPages, copy, logical, page, src, mode, bufs, info, site);
}

bool PageServeFits(const PageServeTable& t, const BadBlockMgr& m, char* why, u32 size) {
    for (u32 i = 0; i < t.count; ++i) {
        const PageServeRow& r = t.rows[i];
        // PAGE_LAST exists in any block with at least one page, so it is checked as page 0. The
        // row's last_page is not checked: a range running past the block simply covers fewer
        // pages.
        const u32 first = r.first_page == PAGE_LAST ? 0 : r.first_page;
        if (m.m_pages_per_block == 0 || first >= m.m_pages_per_block) {
            if (why && size)
                std::snprintf(why, size, "Generated page %u needs %u pages per block, device has %u",
                              static_cast<unsigned>(first), static_cast<unsigned>(first + 1),
                              static_cast<unsigned>(m.m_pages_per_block));
            return false;
        }
        // Checked for every row whatever its source; rows with kNoSpareEcc pass.
        if (!SpareEccFits(r.ecc, m.m_page_sz_bytes, m.m_mainarea_sz_bytes)) {
            if (why && size)
                std::snprintf(why, size, "Spare ECC of 512 bytes does not fit a page of %u bytes",
                              static_cast<unsigned>(m.m_page_sz_bytes));
            return false;
        }
        // The null test on compose must stay first, because SectorsFit dereferences it.
        if (r.source == PAGE_COMPOSED &&
            (!r.compose || !ComposeFits(m.m_page_sz_bytes, m.m_mainarea_sz_bytes) ||
             !SectorsFit(*r.compose, m.m_mainarea_sz_bytes))) {
            if (why && size)
                std::snprintf(why, size,
                              "Composed control page needs a 2048-byte main area, device has %u",
                              static_cast<unsigned>(m.m_mainarea_sz_bytes));
            return false;
        }
        if (r.source == PAGE_DOUBLED && m.m_mainarea_sz_bytes != DOUBLED_MAIN_BYTES) {
            if (why && size)
                std::snprintf(why, size,
                              "Doubled control page needs a 1024-byte main area, device has %u",
                              static_cast<unsigned>(m.m_mainarea_sz_bytes));
            return false;
        }
    }
    return true;
}

}  // namespace bbm
