// The scheme registry: the table of query functions that the scheme source files register
// at start-up, the listing on the debug port, the selection of a scheme by the unique ID
// that a host setting holds, and the placement of scheme objects in the aligned pool.
#include <cstdio>
#include <cstring>

#include "BBInternal.h"
#include "BadBlockMgr.h"
#include "LM_Phapi.h"
#include "plat.h"

// Constant-initialised: registrations from the scheme files' static initialisers may run
// before any other initialisation of this file.
BB_QUERY_FN BadBlockMgr::BBQ_Ptrs[BB_REGISTRY_SLOTS] = {};
s32 BadBlockMgr::iNumBBQEntries = 0;

namespace {

// Prints a text on the debug port in slices the port's formatter takes whole.
void DebugPuts(const char* text) {
    const std::size_t kSlice = 512;
    std::size_t n = std::strlen(text);
    for (std::size_t i = 0; i < n; i += kSlice) {
        int len = static_cast<int>(n - i < kSlice ? n - i : kSlice);
        plat::DebugPrintf("%.*s", len, text + i);
    }
}

bool QueryId(BB_QUERY_FN q, u32* id) {
    void* v = nullptr;
    if (!q || !q(BB_UNIQUE_ID, &v)) return false;
    *id = BBQueryIdValue(v);
    return true;
}

}  // namespace

// ------------------------------------------------------------------ pool placement

void* BadBlockMgr::operator new(std::size_t size, ALIGNED_BUF_E) noexcept {
    return LM_Phapi::AlignedBufGet(static_cast<u32>(size));
}

void BadBlockMgr::operator delete(void* p, ALIGNED_BUF_E) noexcept {
    if (p) LM_Phapi::AlignedBufFree(p);
}

void BadBlockMgr::operator delete(void* p) noexcept {
    if (p) LM_Phapi::AlignedBufFree(p);
}

void BadBlockMgr::DeleteObj() {
    this->~BadBlockMgr();
    LM_Phapi::AlignedBufFree(this);
}

// ------------------------------------------------------------------ registration

int BadBlockMgr::AddBBScheme(BB_QUERY_FN query) {
    if (iNumBBQEntries < BB_REGISTRY_SLOTS) {
        BBQ_Ptrs[iNumBBQEntries] = query;
        return ++iNumBBQEntries;
    }
    plat::DebugPrintf("BadBlockMgr::AddBBScheme Over range while iNumBBQEntries = #%d\n",
                      static_cast<int>(iNumBBQEntries));
    return -1;
}

int BadBlockMgr::GetAllBBSchemes() {
    const std::size_t kBufLen = 2048;
    const std::size_t kPrintAt = 1024;
    char buf[kBufLen];
    std::snprintf(buf, kBufLen, "Registered Bad Blocking schemes are:\n");
    for (s32 i = 0; i < iNumBBQEntries; ++i) {
        BB_QUERY_FN q = BBQ_Ptrs[i];
        if (!q) {
            ExcErrorMsg(ERR_INTERNAL, 177, kBBFrameworkFile, "assert failed: fpQuery!=NULL");
            continue;
        }
        void* name = nullptr;
        void* id = nullptr;
        void* file = nullptr;
        void* ctr = nullptr;
        bool ok = q(BB_SCHEME_NAME, &name);
        ok = q(BB_UNIQUE_ID, &id) && ok;
        ok = q(BB_FILE_NAME, &file) && ok;
        ok = q(BB_SCHEME_CTR, &ctr) && ok;
        char line[256];
        if (ok)
            std::snprintf(line, sizeof line, "    %-30s\tID=0x%2X  FileName=%-20s\n",
                          name ? static_cast<const char*>(name) : "", BBQueryIdValue(id),
                          file ? static_cast<const char*>(file) : "");
        else
            std::snprintf(line, sizeof line, "Error querying BadBlocking Scheme\n");
        std::size_t used = std::strlen(buf);
        std::snprintf(buf + used, kBufLen - used, "%s", line);
        if (std::strlen(buf) >= kPrintAt) {
            DebugPuts(buf);
            buf[0] = '\0';
        }
    }
    if (buf[0] != '\0') DebugPuts(buf);
    return iNumBBQEntries;
}

int BadBlockMgr::BBSchemeCount() { return iNumBBQEntries; }

bool BadBlockMgr::BBSchemeRowGet(int index, BB_SCHEME_ROW* row) {
    if (!row || index < 0 || index >= iNumBBQEntries) return false;
    BB_QUERY_FN q = BBQ_Ptrs[index];
    void* name = nullptr;
    void* file = nullptr;
    u32 id = 0;
    if (!q || !q(BB_SCHEME_NAME, &name) || !QueryId(q, &id) || !q(BB_FILE_NAME, &file))
        return false;
    row->id = id;
    row->name = static_cast<const char*>(name);
    row->file = static_cast<const char*>(file);
    return true;
}

// ------------------------------------------------------------------ selection

bool BadBlockMgr::GetBBSchemeCallBack(int id, BB_QUERY_FN* out) {
    *out = nullptr;
    for (s32 i = 0; i < iNumBBQEntries; ++i) {
        u32 rowId = 0;
        if (QueryId(BBQ_Ptrs[i], &rowId) && rowId == static_cast<u32>(id)) {
            *out = BBQ_Ptrs[i];
            return true;
        }
    }
    return false;
}

bool BadBlockMgr::BBSchemeGetName(BB_QUERY_FN query, const char** name) {
    *name = nullptr;
    void* v = nullptr;
    if (!query || !query(BB_SCHEME_NAME, &v) || !v) return false;
    *name = static_cast<const char*>(v);
    return true;
}

bool BadBlockMgr::BBSchemeContruct(BB_QUERY_FN query, BB_SCHEME_PARAMS* params,
                                   BadBlockMgr** out) {
    void* v = nullptr;
    if (!query || !query(BB_SCHEME_CTR, &v) || !v) return false;
    *out = reinterpret_cast<BB_SCHEME_CTR_FN>(v)(params);
    return true;
}

BadBlockMgr* BadBlockMgr::Construct(BB_SCHEME_PARAMS* params, const char* paramName) {
    if (!params || !params->flashapi_p) {
        ExcErrorMsg(ERR_SETTING, __LINE__, kBBFrameworkFile, ErrMsgConBBScheme);
        return nullptr;
    }
    FlashProgAPI* api = params->flashapi_p;

    const std::size_t kNameLen = 100;
    char name[kNameLen];
    std::snprintf(name, kNameLen, "%s", m_spec_func_BB_type);
    if (paramName) std::snprintf(name, kNameLen, "%s", paramName);

    u32 id = 0;
    if (!api->ParamValueGet(name, &id)) {
        char msg[kNameLen + 32];
        std::snprintf(msg, sizeof msg, "Missing parameter: %s", name);
        api->ErrorRaise(ERR_SETTING, 392, kBBFrameworkFile, msg);
        return nullptr;
    }

    BB_QUERY_FN query = nullptr;
    for (s32 i = 0; i < iNumBBQEntries && !query; ++i) {
        u32 rowId = 0;
        if (QueryId(BBQ_Ptrs[i], &rowId) && rowId == id) query = BBQ_Ptrs[i];
    }
    if (!query) {
        char text[kNameLen + 16];
        std::snprintf(text, sizeof text, "Unsupported %s", name);
        char msg[kNameLen + 32];
        std::snprintf(msg, sizeof msg, "%s ID=0x%2X", text, id);
        api->ErrorRaise(ERR_SETTING, 401, kBBFrameworkFile, msg);
        return nullptr;
    }

    void* display = nullptr;
    if (!query(BB_SCHEME_NAME, &display) || !display) {
        api->ErrorRaise(ERR_SETTING, 406, kBBFrameworkFile, ErrMsgQueryBBScheme);
        return nullptr;
    }
    char line[160];
    std::snprintf(line, sizeof line, "Bad blocking scheme = %s",
                  static_cast<const char*>(display));
    api->EventLogWrite(line);

    void* ctr = nullptr;
    if (!query(BB_SCHEME_CTR, &ctr) || !ctr) {
        api->ErrorRaise(ERR_SETTING, 414, kBBFrameworkFile, ErrMsgConBBScheme);
        return nullptr;
    }
    return reinterpret_cast<BB_SCHEME_CTR_FN>(ctr)(params);
}
