#include "BootHeader.h"

#include <cstdint>
#include <cstdio>

#include "EccGen.h"

namespace bbm {

namespace {
// The spare bytes of a sector ahead of its codes, and where the codes go.
const u32 kSpareCodedBytes = 6;
const u32 kDataCodeAt = 518;
const u32 kSpareCodeAt = 521;
}  // namespace

bool BootLayoutFits(const BadBlockMgr& m, u32 blocks, SchemeRefusal& refusal,
                    const ErrorSite& site) {
    bool fits = true;
    char text[112];
    if (m.m_mainarea_sz_bytes != kBootMainBytes || m.m_spare_sz_bytes != kBootSpareBytes) {
        std::snprintf(text, sizeof text,
                      "Boot page layout needs pages of %u + %u bytes, device has %u + %u",
                      static_cast<unsigned>(kBootMainBytes), static_cast<unsigned>(kBootSpareBytes),
                      static_cast<unsigned>(m.m_mainarea_sz_bytes),
                      static_cast<unsigned>(m.m_spare_sz_bytes));
        refusal.RefuseRaise(m.m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, site, text);
        fits = false;
    }
    if (blocks < kBootBlocks) {
        std::snprintf(text, sizeof text, "Boot page layout needs %u image blocks, image has %u",
                      static_cast<unsigned>(kBootBlocks), static_cast<unsigned>(blocks));
        refusal.RefuseRaise(m.m_flashapi_p, ERR_UNSUPPORTED_LAYOUT, site, text);
        fits = false;
    }
    return fits;
}

bool WriteSectorEcc(ByteWriter& w, const SectorEccFormat& f) {
    if (!w.data() || !f.data_code ||
        static_cast<std::uint64_t>(f.sectors) * kBootSectorBytes > w.size())
        return false;
    for (u32 k = 0; k < f.sectors; ++k) {
        const u32 at = k * kBootSectorBytes;
        unsigned char code[3];
        f.data_code(w.data() + at, code);
        w.Copy(at + kDataCodeAt, code, 3);
        if (!f.spare_code) continue;
        make_ecc_3byte(w.data() + at + kBootSectorData, kSpareCodedBytes, code);
        w.Copy(at + kSpareCodeAt, code, 2);
    }
    return true;
}

}  // namespace bbm
