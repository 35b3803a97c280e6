// The framework's default scheme operations and the services schemes build on: settings
// read at initialisation, the per-socket bad-block lists with their reports, notification
// and event-log listing, the default page source (a pointer into the host's image window),
// the image-size check, the skip rule and the table copy and swap helpers.
#include "BadBlockMgr.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "BBInternal.h"
#include "ByteWriter.h"
#include "GoodBlockWalk.h"
#include "ImageProbe.h"
#include "LM_Phapi.h"
#include "SchemeErrors.h"
#include "ose.h"
#include "plat.h"

const char* const kBBFrameworkFile = "..\\BadBlockMgr.cpp";

const char* BadBlockMgr::m_spec_func_RBA_start = "RBA area: Start block";
const char* BadBlockMgr::m_spec_func_RBA_size = "RBA area: Number of blocks";
const char* BadBlockMgr::m_spec_func_UBA_start = "UBA area: Start block";
const char* BadBlockMgr::m_spec_func_BB_type = "Bad block handling type";
const char* BadBlockMgr::m_spec_func_spare_area_type = "Spare area";
const char* BadBlockMgr::m_spec_func_needed_good_blk_start =
    "Required good block area: Start block";
const char* BadBlockMgr::m_spec_func_needed_good_blk_size =
    "Required good block area: Number of blocks";
const char* BadBlockMgr::ErrMsgQueryBBScheme = "Error querying BadBlocking Scheme";
const char* BadBlockMgr::ErrMsgConBBScheme = "Error constructing BadBlocking Scheme";

namespace {

const char* const kNoMemory = "memory not available";

// Longest piece of the bad-block listing that goes to the event log in one call.
const u32 kLogPiece = 85;

// A module-heap block that goes back to the heap when the scope ends (also when the host
// ends the operation inside ErrorRaise).
class HeapText {
public:
    explicit HeapText(std::size_t bytes) : p_(static_cast<char*>(ose::heap_alloc(bytes))) {}
    ~HeapText() {
        if (p_) ose::heap_free(p_);
    }
    HeapText(const HeapText&) = delete;
    HeapText& operator=(const HeapText&) = delete;
    char* get() const { return p_; }

private:
    char* p_;
};

// Appends formatted text at the end of the text in buf (capacity cap), never past it.
void Append(char* buf, std::size_t cap, const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;
void Append(char* buf, std::size_t cap, const char* fmt, ...) {
    std::size_t used = std::strlen(buf);
    if (used + 1 >= cap) return;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf + used, cap - used, fmt, ap);
    va_end(ap);
}

}  // namespace

// ------------------------------------------------------------------ construction

BadBlockMgr::BadBlockMgr(u32 dev_blocks, u32 image_blocks, u32 pages_per_block,
                         u32 max_bad_blocks, u32 page_size, u32 spare_size,
                         FlashProgAPI* flashapi_p, u8 data_width, u32 die_avail_start,
                         u32 die_image_start, u32 die_avail_end, u32 die_image_end,
                         u32 max_avail_bytes, u32 bb_mark_offset)
    : m_dev_blocks(dev_blocks),
      m_image_blocks(image_blocks),
      m_die_avail_start(die_avail_start),
      m_die_image_start(die_image_start),
      m_max_avail_bytes(max_avail_bytes),
      m_die_avail_end(die_avail_end),
      m_die_image_end(die_image_end),
      m_pages_per_block(pages_per_block),
      m_page_size(page_size),
      m_mainarea_size(page_size),
      m_spare_size(spare_size),
      m_full_page_size(page_size + spare_size),
      m_mainarea_sz_bytes(page_size * data_width / 8),
      m_spare_sz_bytes(spare_size * data_width / 8),
      m_pagebuf_sz_bytes((page_size + spare_size) * (data_width / 8)),
      m_page_sz_bytes((page_size + spare_size) * (data_width / 8)),
      m_dev_word_size(data_width / 8),
      m_data_width(data_width),
      m_spare_area_type(0),
      m_max_bad_blocks(max_bad_blocks),
      m_needed_good_blk_start(0),
      m_needed_good_blk_size(0),
      m_initialized(0),
      m_flashapi_p(flashapi_p),
      m_bad_blk_list_p(),
      m_bad_blk_listed(),
      m_bad_blk_found(),
      m_bb_mark_offset(bb_mark_offset),
      m_post_count(0),
      m_bad_blk_capacity(0),
      m_bad_blk_refused(0) {}

BadBlockMgr::~BadBlockMgr() {
    plat::DebugPrintf("BadBlockMgr: dtor\n");
    FreeLists();
}

void BadBlockMgr::FreeLists() {
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (m_bad_blk_list_p[s]) ose::heap_free(m_bad_blk_list_p[s]);
        m_bad_blk_list_p[s] = nullptr;
    }
    m_bad_blk_capacity = 0;
}

void BadBlockMgr::Raise(u32 code, u16 line, const char* text) {
    if (m_flashapi_p)
        m_flashapi_p->ErrorRaise(code, line, kBBFrameworkFile, text);
    else
        ExcErrorMsg(code, line, kBBFrameworkFile, text);
}

// ------------------------------------------------------------------ Initialize

void BadBlockMgr::Initialize() {
    m_flashapi_p->ParamValueGet(m_spec_func_needed_good_blk_start, &m_needed_good_blk_start);
    m_flashapi_p->ParamValueGet(m_spec_func_needed_good_blk_size, &m_needed_good_blk_size);
    // start + size beyond the device, checked without letting the sum wrap.
    if (m_needed_good_blk_start > m_dev_blocks ||
        m_needed_good_blk_size > m_dev_blocks - m_needed_good_blk_start)
        Raise(ERR_SETTING, 539, "NeededGoodBlock area exceeds device size.");

    m_spare_area_type = 1;

    u32 spare = 0;
    if (m_flashapi_p->ParamValueGet(m_spec_func_spare_area_type, &spare)) {
        static const char* const kSpareNames[] = {"unused",    "enabled",          "ecc",
                                                  "ecc linux", "update ecc field", "ecc imx31"};
        const char* name = spare < 6 ? kSpareNames[spare] : "unkonw option";
        char line[64];
        std::snprintf(line, sizeof line, "Spare Area settings = %s", name);
        m_flashapi_p->EventLogWrite(line);
        plat::DebugPrintf(
            "Please note spare area will normally programmed even set as DISABLED unless BBM "
            "has other handling\n");
    }
    plat::DebugPrintf("BadBlockMgr: _BB_DEBUG defined, parameterchecks are enabled\n");

    // The lists hold m_max_bad_blocks + 1 entries. A socket cannot report more blocks than
    // the device has, so a limit above the device size is held at the device size (which
    // also keeps the size from wrapping).
    const u32 limit = m_max_bad_blocks < m_dev_blocks ? m_max_bad_blocks : m_dev_blocks;
    if (!AllocateLists(limit + 1)) return;
    m_post_count = 0;
    m_initialized = 1;
}

bool BadBlockMgr::AllocateLists(u32 entries) {
    FreeLists();
    for (int s = 0; s < BB_SOCKETS; ++s) {
        m_bad_blk_list_p[s] =
            static_cast<BAD_BLK_ENTRY*>(ose::heap_alloc(entries * sizeof(BAD_BLK_ENTRY)));
        if (!m_bad_blk_list_p[s]) {
            FreeLists();
            m_initialized = 0;
            Raise(ERR_SETTING, __LINE__, kNoMemory);
            return false;
        }
        std::memset(m_bad_blk_list_p[s], 0, entries * sizeof(BAD_BLK_ENTRY));
        m_bad_blk_listed[s] = 0;
        m_bad_blk_found[s] = 0;
    }
    m_bad_blk_capacity = entries;
    return true;
}

// ------------------------------------------------------------------ simple defaults

u32 BadBlockMgr::NumWordsProgPerPageGet(u32 block, u32 page) {
    return m_spare_area_type ? m_page_size + m_spare_size : m_page_size;
}

u32 BadBlockMgr::NumWordsReadPerPageGet(u32 block, u32 page) {
    return NumWordsProgPerPageGet(block, page);
}

int BadBlockMgr::ReportBackBadBlock(u8* table) { return 0; }

void BadBlockMgr::NewImageDataNotify() {}

int BadBlockMgr::GetBlocksToMarkBad(int* counts, u32** lists, u8* pageBuf, int* pageCount) {
    return 2;
}

void BadBlockMgr::CleanUpGetBlocksToMarkBad(int* counts, u32** lists) {}

bool BadBlockMgr::FillBadBlocksWithZeros() { return false; }

bool BadBlockMgr::EraseBadBlockBeforeFillWithZeros() { return false; }

int BadBlockMgr::GetPIValue(u32* value, u32 index) { return 0; }

// ------------------------------------------------------------------ page source

int BadBlockMgr::PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                             ImagePageInfo& info) {
    mode = DATA_MODE_GANG;
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = nullptr;
    if (block >= NumBlocksProgGet() && block >= NumBlocksReadGet()) {
        Raise(ERR_BB_MAPPING, 974, nullptr);
        return 1;
    }
    u8* addr = ImagePagePtr(block, page, info);
    if (!addr) return 1;
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = addr;
    return 0;
}

u8* BadBlockMgr::ImagePagePtr(u32 block, u32 page, const ImagePageInfo& info) {
    u16 line = 0;
    u8* addr = FindImagePage(block, page, info, &line);
    if (!addr) Raise(ERR_BB_MAPPING, line, nullptr);
    return addr;
}

u8* BadBlockMgr::ImagePageInWindow(u32 block, u32 page, const ImagePageInfo& info) const {
    u16 line = 0;
    return FindImagePage(block, page, info, &line);
}

u8* BadBlockMgr::FindImagePage(u32 block, u32 page, const ImagePageInfo& info, u16* line) const {
    // Image offsets are computed wide: large geometries pass 4 GB.
    const std::uint64_t pageBytes = m_page_sz_bytes;
    const std::uint64_t offset =
        (static_cast<std::uint64_t>(block) * m_pages_per_block + page) * pageBytes;
    const std::uint64_t imageBytes =
        static_cast<std::uint64_t>(m_image_blocks) * m_pages_per_block * pageBytes;
    if (offset >= imageBytes || page >= m_pages_per_block) {
        *line = 974;
        return nullptr;
    }

    // The page must lie wholly inside [data_p, data_last_p].
    bool inside = info.data_p != nullptr && info.data_last_p != nullptr &&
                  info.data_last_p >= info.data_p && pageBytes != 0 &&
                  offset >= info.data_offset;
    if (inside) {
        std::uint64_t rel = offset - info.data_offset;
        std::uint64_t span = static_cast<std::uint64_t>(info.data_last_p - info.data_p);
        inside = rel <= span && pageBytes - 1 <= span - rel;
        if (inside) return info.data_p + rel;
    }
    *line = 983;
    return nullptr;
}

bool BadBlockMgr::PageOutsideWalk(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs, u16 line,
                                  const char* file) {
    if (block < NumBlocksProgGet() && page < m_pages_per_block) return false;
    mode = DATA_MODE_GANG;
    for (int s = 0; s < BB_SOCKETS; ++s) bufs[s] = nullptr;
    if (m_flashapi_p)
        m_flashapi_p->ErrorRaise(ERR_BB_MAPPING, line, file, nullptr);
    else
        ExcErrorMsg(ERR_BB_MAPPING, line, file, nullptr);
    return true;
}

void BadBlockMgr::PageDataGetRead(u32 block, u32 page, u8*& dst, ImagePageInfo& info) {
    DATA_MODE_E mode;
    u8* bufs[BB_SOCKETS];
    BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    dst = bufs[0];
}

// ------------------------------------------------------------------ bad-block lists

int BadBlockMgr::ReportBadBlock(u16 socketMask, u32 block) {
    if (!m_initialized) {
        Raise(ERR_INTERNAL, 1223, bbm::kTextNotInitialized);
        return 0;
    }
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (!(socketMask & (1u << s))) continue;
        if (m_bad_blk_listed[s] <= m_max_bad_blocks && m_bad_blk_listed[s] < m_bad_blk_capacity) {
            m_bad_blk_list_p[s][m_bad_blk_listed[s]].block = block;
            m_bad_blk_list_p[s][m_bad_blk_listed[s]].replacement = 0;
            ++m_bad_blk_listed[s];
        }
        ++m_bad_blk_found[s];
    }
    return 0;
}

void BadBlockMgr::NewDevicesNotify() {
    if (!m_initialized) {
        Raise(ERR_INTERNAL, 671, bbm::kTextNotInitialized);
        return;
    }
    for (int s = 0; s < BB_SOCKETS; ++s) {
        if (m_bad_blk_list_p[s])
            std::memset(m_bad_blk_list_p[s], 0, m_bad_blk_capacity * sizeof(BAD_BLK_ENTRY));
        m_bad_blk_listed[s] = 0;
        m_bad_blk_found[s] = 0;
    }
}

bool BadBlockMgr::SocketFail(int s, const char* text, u32 address, u16 data) {
    m_flashapi_p->EventLogWrite(text);
    return !m_flashapi_p->MisCompare(AlgorithmTypes::READ, static_cast<u8>(1u << s), address,
                                     data);
}

bool BadBlockMgr::BadBlocksReadNotify() {
    m_bad_blk_refused = 0;
    for (int s = 0; s < BB_SOCKETS; ++s) {
        const unsigned n = SocketNumChange(s + 1);
        char msg[96];
        msg[0] = '\0';
        if (m_bad_blk_listed[s] > m_max_bad_blocks) {
            std::snprintf(msg, sizeof msg, "To many bad blocks on Skt%d, need:%d blocks", n,
                          static_cast<int>(m_bad_blk_listed[s] + 1));
            m_bad_blk_listed[s] = m_max_bad_blocks;
        } else {
            const u32 start = m_needed_good_blk_start;
            const u32 size = m_needed_good_blk_size;
            for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
                u32 b = m_bad_blk_list_p[s][i].block;
                if (b == 0) {
                    std::snprintf(msg, sizeof msg, "Block 0 is bad on Skt%d", n);
                    break;
                }
                if (b >= start && b - start < size) {
                    std::snprintf(msg, sizeof msg,
                                  "Bad block in Required good block area on Skt%d", n);
                    break;
                }
            }
        }
        if (msg[0] != '\0' && SocketFail(s, msg))
            m_bad_blk_refused = static_cast<u8>(m_bad_blk_refused | (1u << s));
    }
    return m_bad_blk_refused != 0;
}

void BadBlockMgr::PostBadBlockInfo() {
    ++m_post_count;
    u32 most = 0;
    for (int s = 0; s < BB_SOCKETS; ++s)
        if (m_bad_blk_listed[s] > most) most = m_bad_blk_listed[s];
    const std::size_t bufLen = 8u * static_cast<std::size_t>(most) + 60u;
    HeapText text(bufLen);
    char* buf = text.get();
    if (!buf) {
        Raise(ERR_SETTING, __LINE__, kNoMemory);
        return;
    }
    const u16 active = LM_Phapi::ActiveDUTMaskGet();
    for (int s = 0; s < BB_SOCKETS; ++s) {
        buf[0] = '\0';
        Append(buf, bufLen, "Skt%d bad blocks= ", static_cast<int>(SocketNumChange(s + 1)));
        if (active & (1u << s)) {
            Append(buf, bufLen, "<%2d>", static_cast<int>(m_bad_blk_found[s]));
            if (m_bad_blk_found[s] > m_bad_blk_listed[s])
                Append(buf, bufLen, " found(only %2d listed)",
                       static_cast<int>(m_bad_blk_listed[s]));
        } else {
            Append(buf, bufLen, "<disabled> ");
        }
        for (u32 i = 0; i < m_bad_blk_listed[s]; ++i) {
            if (std::strlen(buf) + 6 >= bufLen) {
                Raise(ERR_INTERNAL, 728, "assert failed: strlen(msg)+6 < buf_len");
                break;
            }
            Append(buf, bufLen, " %d,", static_cast<int>(m_bad_blk_list_p[s][i].block));
        }
        if (bufLen > kLogPiece)
            MgrLogMsg(buf, static_cast<int>(bufLen));
        else
            m_flashapi_p->EventLogWrite(buf);
    }
}

void BadBlockMgr::MgrLogMsg(const char* msg, int len) {
    if (!msg) return;
    std::size_t rest = 0;
    while ((len < 0 || rest < static_cast<std::size_t>(len)) && msg[rest] != '\0') ++rest;
    const char* p = msg;
    char piece[kLogPiece + 1];
    while (rest > kLogPiece) {
        // Up to and including the last comma among the first 85 characters; a text with
        // no comma there is cut at 85 characters.
        std::size_t cut = kLogPiece;
        for (std::size_t i = kLogPiece; i > 0; --i) {
            if (p[i - 1] == ',') {
                cut = i;
                break;
            }
        }
        std::memset(piece, 0, sizeof piece);
        std::memcpy(piece, p, cut);
        m_flashapi_p->EventLogWrite(piece);
        p += cut;
        rest -= cut;
    }
    std::memset(piece, 0, sizeof piece);
    std::memcpy(piece, p, rest);
    m_flashapi_p->EventLogWrite(piece);
}

// ------------------------------------------------------------------ settings and sizes

bool BadBlockMgr::SFValueGetPrivate(const char* name, u32* value, u16 line, const char* file) {
    u32 v = 0;
    if (m_flashapi_p->ParamValueGet(name, &v)) {
        *value = v;
        return true;
    }
    char msg[128];
    std::snprintf(msg, sizeof msg, "Missing parameter: %.100s", name ? name : "");
    m_flashapi_p->ErrorRaise(ERR_SETTING, line, file, msg);
    return false;
}

u32 BadBlockMgr::UserDataSizeCheck(u32 maxBytes) {
    const u32 image = bbm::HostImageSize(m_flashapi_p);

    const char* row = nullptr;
    u32 provided = 0, most = 0;
    u16 line = 0;
    const u32 dieImage = m_die_image_end - m_die_image_start;
    const u32 dieAvail = m_die_avail_end - m_die_avail_start;
    if (m_max_avail_bytes == 0) {
        if (image > maxBytes) {
            row = "User data image size exceeds maximum available size";
            provided = image, most = maxBytes, line = 604;
        }
    } else if (image > m_max_avail_bytes) {
        row = "Whole user data image size exceeds whole maximum available size on the devic";
        provided = image, most = m_max_avail_bytes, line = 614;
    } else if (dieImage > dieAvail) {
        row = "User data image size for the Die exceeds maximum available size on the Die";
        provided = dieImage, most = dieAvail, line = 624;
    } else if (dieAvail > maxBytes) {
        row = "User data image size exceeds maximum available size on the Die for the "
              "requirement of the BadBlockScheme";
        provided = dieAvail, most = maxBytes, line = 634;
    }
    if (row) {
        char msg[192];
        std::snprintf(msg, sizeof msg, "%s (%d bytes provided, %d bytes max)", row,
                      static_cast<int>(provided), static_cast<int>(most));
        Raise(ERR_IMAGE_SIZE, line, msg);
    }
    return image;
}

// ------------------------------------------------------------------ skip rule

// The skip rule of the building blocks, from `start` to the device end; only the active
// sockets' misses are raised.
void BadBlockMgr::BlockNumTranslate_Skip(u32 logical, u32* phys, u32 start) {
    bbm::SkipAllSockets(*this, logical, start, m_dev_blocks, phys, bbm::CHECK_ACTIVE_SOCKETS,
                        {kBBFrameworkFile, 1144});
}

// ------------------------------------------------------------------ table helpers

void BadBlockMgr::BBMgr_SwapEndian(u8* src, u32 len, u8* dst, u8 width) {
    if (!dst) dst = src;
    if (!src) {
        Raise(ERR_SETTING, 1035, "wrong parameters 1\n");
        return;
    }
    if (width == 0) width = static_cast<u8>(m_dev_word_size * 8);
    if (len == 0) len = m_page_sz_bytes;
    switch (width) {
        case 8:
            if (dst != src) std::memmove(dst, src, len);
            return;
        case 16:
            if (len % 2) {
                Raise(ERR_SETTING, 1056, "wrong parameters A\n");
                return;
            }
            bbm::ReverseUnits(src, dst, len, 2);
            return;
        case 32:
            if (len % 4) {
                Raise(ERR_SETTING, 1069, "wrong parameters A\n");
                return;
            }
            bbm::ReverseUnits(src, dst, len, 4);
            return;
        default:
            Raise(ERR_SETTING, 1084, "wrong parameters 2\n");
            return;
    }
}

void BadBlockMgr::BBTable_Flexmemcpy(u8* dst, u8* src, u32 n, u8 width) {
    if (width == 0) width = static_cast<u8>(m_dev_word_size * 8);
    if (n == 0) n = m_page_size + m_spare_size;
    if (!dst || !src || (width != 8 && width != 16)) {
        Raise(ERR_SETTING, 1197, "BBTable_Flexmemcpy Error\n");
        return;
    }
    if (width == 16) {
        std::memmove(dst, src, static_cast<std::size_t>(n) * 2);
        return;
    }
    // The source holds one read word per bus cycle; an 8-bit device's byte is the low byte
    // of each word.
    for (u32 i = 0; i < n; ++i) {
        u16 w;
        std::memcpy(&w, src + 2 * static_cast<std::size_t>(i), sizeof w);
        dst[i] = static_cast<u8>(w & 0xFF);
    }
}
