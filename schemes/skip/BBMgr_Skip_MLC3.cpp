#include "BBMgr_Skip_MLC3.h"

#include <cstring>

#include "SchemeErrors.h"
#include "ose.h"
#include "plat.h"

namespace {
const char* const kFile = "..\\BBMgr_Skip_MLC3.cpp";
// The host's operation code while it programs.
const u32 kOpProgram = 3;
}  // namespace

const bbm::PlainSkipFormat kSkipMlc3 = {kFile};

BB_SCHEME_REGISTRY_ROW("Skip bad blocks MLC3", 0x8b, kFile, BBMgr_Skip_MLC3::Construct)

BadBlockMgr* BBMgr_Skip_MLC3::Construct(BB_SCHEME_PARAMS* params) {
    return BBSchemeConstruct<BBMgr_Skip_MLC3>(params);
}

BBMgr_Skip_MLC3::~BBMgr_Skip_MLC3() {
    plat::DebugPrintf("BBMgr_Skip_MLC3: dtor\n");
    if (m_blank_page_p) ose::heap_free(m_blank_page_p);
    m_blank_page_p = nullptr;
}

// Without the blank page no page is left out: every page is programmed as the image has it.
u8* BBMgr_Skip_MLC3::TakeBlankPage() {
    u8* p = m_page_sz_bytes ? static_cast<u8*>(ose::heap_alloc(m_page_sz_bytes)) : nullptr;
    if (!p) {
        bbm::Raise(m_flashapi_p, ERR_SETTING, {kFile, __LINE__}, bbm::kTextNoMemory);
        return nullptr;
    }
    std::memset(p, 0xFF, m_page_sz_bytes);
    return p;
}

bool BBMgr_Skip_MLC3::LeavesOut(u32 block, u32 page, const u8* data) {
    const u32* op = m_flashapi_p->CurrentOpGet();
    if (!m_blank_page_p || !op || *op != kOpProgram) return false;
    if (std::memcmp(data, m_blank_page_p, m_page_sz_bytes) != 0) return false;
    plat::DebugPrintf("Page Skip on Blk = %d, Page = %d\n", static_cast<int>(block),
                      static_cast<int>(page));
    return true;
}
