#include "GbbmImageLpcb.h"

#include <cstdint>
#include <cstdio>

namespace bbm {

const char* const kSettingLpcbLocation = "LPCB location in image file";
const char* const kImageLpcbUnusedSettings[] = {"OS: Start block", "OS: Number of blocks", nullptr};

namespace {

// Control blocks: 0 UPCB#1, 1 UPCB#2, 2 LPCB.
enum : u8 { UPCB1, UPCB2, LPCB };
// Page kinds of a socket's set.
enum : u8 { UPCB_HEADER, PARTITION_TABLE, LPCB_HEADER, UNLOCKED_TABLE, LOCKED_TABLE };

const u32 kLast = PAGE_LAST;

const PageServeRow k512Rows[] = {
    {UPCB1, 0, 1, PAGE_SOCKET, 0, UPCB_HEADER, kNoSpareEcc},
    {UPCB1, 2, 3, PAGE_BLANK_EACH, 0, 0, kNoSpareEcc},
    {UPCB1, 4, kLast, PAGE_SOCKET, 0, UNLOCKED_TABLE, kNoSpareEcc},
    {UPCB2, 0, kLast, PAGE_BLANK_EACH, 0, 0, kNoSpareEcc},
    {LPCB, 0, 1, PAGE_SOCKET, 0, LPCB_HEADER, kNoSpareEcc},
    {LPCB, 2, 3, PAGE_IMAGE, 0, 0, kNoSpareEcc},
    {LPCB, 4, kLast, PAGE_SOCKET, 0, LOCKED_TABLE, kNoSpareEcc},
};

// Page 0 of each block on its image page (UPCB#2's then patched with UPCB#1's block; the
// LPCB's, for locations 1 and 2, served by the scheme from the image's last block).
const PageServeRow kLargeRows[] = {
    {UPCB1, 0, 0, PAGE_COMPOSED, 0, UPCB_HEADER, kNoSpareEcc, 0, &kComposeImageHeader},
    {UPCB1, 1, 1, PAGE_COMPOSED, 0, UNLOCKED_TABLE, kNoSpareEcc, 0, &kComposeTable},
    {UPCB1, 2, kLast, PAGE_BLANK, 0, 0, kNoSpareEcc},
    {UPCB2, 0, 0, PAGE_COMPOSED, 0, UPCB_HEADER, kNoSpareEcc, 0, &kComposeImageHeader},
    {UPCB2, 1, 1, PAGE_COMPOSED, 0, UNLOCKED_TABLE, kNoSpareEcc, 0, &kComposeTable},
    {UPCB2, 2, kLast, PAGE_BLANK, 0, 0, kNoSpareEcc},
    {LPCB, 0, 0, PAGE_COMPOSED, 0, LPCB_HEADER, kNoSpareEcc, 0, &kComposeImageHeader},
    {LPCB, 1, 1, PAGE_COMPOSED, 0, LOCKED_TABLE, kNoSpareEcc, 0, &kComposeTable},
    {LPCB, 2, kLast, PAGE_BLANK, 0, 0, kNoSpareEcc},
};

void Nothing(DATA_MODE_E& mode, u8** bufs) {
    mode = DATA_MODE_GANG;
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = nullptr;
}

// The page's offset in the image; false (error 40 without text) for a page outside it.
bool ImageOffset(BadBlockMgr& m, u32 block, u32 page, std::uint64_t* offset, const ErrorSite& site) {
    const std::uint64_t bytes = m.m_page_sz_bytes;
    const std::uint64_t off = (static_cast<std::uint64_t>(block) * m.m_pages_per_block + page) * bytes;
    const std::uint64_t image = static_cast<std::uint64_t>(m.m_image_blocks) * m.m_pages_per_block * bytes;
    if (bytes == 0 || page >= m.m_pages_per_block || off >= image) {
        Raise(m.m_flashapi_p, ERR_BB_MAPPING, site, nullptr);
        return false;
    }
    *offset = off;
    return true;
}

}  // namespace

const PageServeTable kImageLpcb512Pages = {k512Rows, sizeof k512Rows / sizeof k512Rows[0]};
const PageServeTable kImageLpcbLargePages = {kLargeRows, sizeof kLargeRows / sizeof kLargeRows[0]};

u32 ReadLpcbLocation(BadBlockMgr& m, SchemeRefusal& refusal, const ErrorSite& site) {
    u32 v = LPCB_NEXT_BLOCK;
    if (!ReadSetting(m, kSettingLpcbLocation, &v, SETTING_REQUIRED, refusal, site)) return LPCB_NEXT_BLOCK;
    FlashProgAPI* api = m.m_flashapi_p;
    switch (v) {
        case LPCB_NEXT_BLOCK: api->EventLogWrite("m_LPCB_Location=0, Next block after UPCB#2"); return v;
        case LPCB_IMAGE_LAST: api->EventLogWrite("m_LPCB_Location=1, Last block of device image"); return v;
        case LPCB_IMAGE_LAST_KEEP:
            api->EventLogWrite("m_LPCB_Location=2, Last block of device image (DLL handle)");
            return v;
        default: {
            char line[64];
            std::snprintf(line, sizeof line, "Error: m_LPCB_Location = %d is larger than 2", static_cast<int>(v));
            api->EventLogWrite(line);
            return LPCB_NEXT_BLOCK;
        }
    }
}

u8* ImageWindowPage(BadBlockMgr& m, u32 block, u32 page, const ImagePageInfo& info,
                    const ErrorSite& site) {
    std::uint64_t offset = 0;
    if (!ImageOffset(m, block, page, &offset, site)) return nullptr;
    u8* p = m.ImagePageInWindow(block, page, info);
    if (!p) Raise(m.m_flashapi_p, ERR_BB_MAPPING, site, nullptr);
    return p;
}

int ImagePageExtra(BadBlockMgr& m, const PageBuffers& fetch, u32 block, u32 page,
                   DATA_MODE_E& mode, u8** bufs, const ImagePageInfo& info, const ErrorSite& site) {
    Nothing(mode, bufs);
    std::uint64_t offset = 0;
    if (!ImageOffset(m, block, page, &offset, site)) return 1;
    const u32 bytes = m.m_page_sz_bytes;
    u8* p = m.ImagePageInWindow(block, page, info);
    if (!p) {
        // Outside the window: the host copies the page into the scheme's own buffer; a page it
        // does not deliver whole is not served.
        u8* buf = fetch.Bytes() >= bytes ? fetch.Buffer(0) : nullptr;
        u8* dest = buf;
        if (!buf || offset > 0xFFFFFFFFu ||
            m.m_flashapi_p->ImageRead(static_cast<u32>(offset), &dest, bytes) < bytes) {
            Raise(m.m_flashapi_p, ERR_BB_MAPPING, site, nullptr);
            return 1;
        }
        p = buf;
    }
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = p;
    return 0;
}

int ServeLpcbOnImageLast(BadBlockMgr& m, const GbbmCore& c, const PageBuffers& fetch,
                         DATA_MODE_E& mode, u8** bufs, const ImagePageInfo& info,
                         const ErrorSite& site) {
    u8* image[BB_SOCKETS];
    DATA_MODE_E image_mode = DATA_MODE_GANG;
    Nothing(mode, bufs);
    if (ImagePageExtra(m, fetch, m.m_dev_blocks - 1, 0, image_mode, image, info, site)) return 1;
    const u32 bytes = m.m_page_sz_bytes;
    mode = DATA_MODE_SET;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (!(c.m_pages_built & (1u << s))) continue;
        u8* dst = c.m_page_buf_p.Bytes() >= bytes ? c.m_page_buf_p.Buffer(static_cast<u32>(s)) : nullptr;
        const u8* header = c.m_pcb_buf_p.Bytes() >= bytes
                               ? c.m_pcb_buf_p.Buffer(4u * LPCB_HEADER + static_cast<u32>(s))
                               : nullptr;
        if (ComposePage(dst, bytes, m.m_mainarea_sz_bytes, kComposeImageHeader, header, nullptr, image[0]))
            bufs[s] = dst;
    }
    return 0;
}

void PutUpcb1Field(ByteWriter& w, u32 upcb1, bool exchanged) {
    const u8 lo = static_cast<u8>(upcb1), hi = static_cast<u8>(upcb1 >> 8);
    for (u32 sector = 0; sector < 2; ++sector) {
        w.Put8(sector * 512 + 10, exchanged ? hi : lo);
        w.Put8(sector * 512 + 11, exchanged ? lo : hi);
    }
}

}  // namespace bbm
