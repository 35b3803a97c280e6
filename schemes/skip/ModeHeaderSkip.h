// The mode header schemes: the skip rule of BBMgr_Skip with the whole image shifted past the
// blocks that the setting "device blocks offset" (d) holds back. With d = 0 one logical block
// follows the image: the header block, which lands on each socket's first good block and
// whose every page is that socket's header page: 16 bytes naming the device type, the count
// of the socket's listed bad blocks plus one, and the list, 0xFF to the end of the page
// (spare area included).
//
// The schemes differ only in data: the class name their destructor prints, the file and line
// of their errors, the header's leading bytes, count width, list start and entry encoding, and
// (MODE5) how the blocks are counted and the header block's selection. Each is a class of its
// own, made from one class template that derives from BBMgr_Skip.
//
// Notation: N = m_dev_blocks, I = m_image_blocks, m = m_max_bad_blocks, R = N - d - m (the
// offset is refused where R would wrap), K = min(I, R): the image blocks the scheme places.
// Image block L goes to the (L + d + 2)-th good block; so with exactly m bad blocks listed the
// last image block has no block on that socket. That costs nothing while the block holds no
// image data; otherwise the socket fails at power-up, before anything is programmed.
#pragma once
#include <cstdint>

#include "BBBlocks.h"
#include "BBMgr_Skip.h"
#include "LM_Phapi.h"
#include "plat.h"

namespace bbm {

// How a header entry encodes a listed bad block: the block number, or the block's first
// sector, (block x main-area words per page x pages per block) >> sector_shift. Entries are
// 16-bit little-endian.
enum ModeEntry { MODE_ENTRY_BLOCK, MODE_ENTRY_SECTOR };

struct ModeHeaderFormat {
    const char* class_name;  // "<class_name>: dtor" on destruction
    const char* file;        // the scheme's errors
    u16 page_error_line;     // error 40 of PageDataGet
    u8 lead[16];             // header bytes 0 to 15
    u32 count_bytes;         // the count n + 1 at byte 16: one byte, or two (little-endian)
    u32 list_start;          // byte of the first entry; zeros between the count and it
    ModeEntry entry;
    u32 sector_shift;        // MODE_ENTRY_SECTOR
    // MODE5: an image smaller than R is walked as it is, its last block taken by the header
    // block; the last logical block is put into the host's program and erase selection.
    bool header_in_last_block;
};

template <const ModeHeaderFormat& F>
class ModeHeaderSkip : public BBMgr_Skip {
public:
    using BBMgr_Skip::BBMgr_Skip;
    static BadBlockMgr* Construct(BB_SCHEME_PARAMS* params) {
        return BBSchemeConstruct<ModeHeaderSkip>(params);
    }

    // ---- Settings

    // The framework's Initialize, the four header pages (once), the offset (missing: 0), and
    // for MODE5 the last logical block selected. No memory for the pages, or an offset that
    // leaves no room, refuses the scheme.
    void Initialize() override {
        BadBlockMgr::Initialize();
        if (!m_header_p.Ready() && !m_header_p.Allocate(m_flashapi_p, m_page_sz_bytes))
            m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {F.file, __LINE__}, kTextNoMemory);
        u32 offset = 0;
        m_blocks_offset = m_flashapi_p->ParamValueGet(m_spec_func_offset, &offset) ? offset : 0;
        if (OffsetWraps()) {
            char text[96];
            m_refusal.RefuseRaise(m_flashapi_p, ERR_SETTING, {F.file, __LINE__},
                                  InvalidSettingText(text, sizeof text, m_spec_func_offset));
        }
        const u32 count = NumBlocksProgGet();
        if (F.header_in_last_block && count != 0) {
            BlockSelectEdit select(m_flashapi_p);
            select.Set(BLOCK_SELECT_PROG, count - 1, true);
            select.Set(BLOCK_SELECT_ERASE, count - 1, true);
            select.Commit();
        }
    }

    // ---- Layout

    // MODE2 to MODE4: K, plus the header block when d = 0. MODE5: I when it is below R,
    // otherwise R plus the header block when d = 0. None once refused.
    u32 NumBlocksProgGet() override {
        if (m_refusal.Refused()) return 0;
        const u32 header = m_blocks_offset == 0 ? 1 : 0;
        if (F.header_in_last_block && m_image_blocks < Reserve()) return m_image_blocks;
        return ImageBlocks() + header;
    }
    // K: Read and the verify of its own never visit the header block.
    u32 NumBlocksReadGet() override { return m_refusal.Refused() ? 0 : ImageBlocks(); }

    // The header block (d = 0, the last logical block) on the first good block; any other
    // logical block L on the good block that the skip rule gives L + d + 1. A socket without a
    // block there gets none, without an error (power-up settled whether that loses data); with
    // d = 0 a socket whose header could not be built takes nothing of the job.
    void BlockNumTranslate(u32 logical, u32* phys) override {
        const std::uint64_t target =
            IsHeaderBlock(logical)
                ? 0
                : static_cast<std::uint64_t>(logical) + m_blocks_offset + 1;
        const u32 to = target < m_dev_blocks ? static_cast<u32>(target) : m_dev_blocks;
        SkipAllSockets(*this, to, 0, m_dev_blocks, phys, CHECK_NO_SOCKET, {F.file, __LINE__});
        if (m_blocks_offset != 0) return;
        for (int s = 0; s < BB_SOCKETS; ++s)
            if (m_header_missing & (1u << s)) phys[s] = BB_NO_BLOCK;
    }

    // ---- Generated pages

    // Error 40 for a block or page outside the walk; the header page of each socket for every
    // page of the header block; the image's pages as the framework serves them otherwise.
    int PageDataGet(u32 block, u32 page, DATA_MODE_E& mode, u8** bufs,
                    ImagePageInfo& info) override {
        if (PageOutsideWalk(block, page, mode, bufs, F.page_error_line, F.file)) return 1;
        if (IsHeaderBlock(block)) {
            m_header_p.DeliverPerSocket(mode, bufs, static_cast<u8>(~m_header_missing & 0xF));
            return 0;
        }
        return BadBlockMgr::PageDataGet(block, page, mode, bufs, info);
    }

    // The framework's checks, then every socket's header page, active or not. With d = 0 a
    // socket whose list the header cannot hold fails (it gets no header and no block); then
    // every active socket must have room for the image data, and the header block must not
    // take the place of image data past the image blocks.
    bool BadBlocksReadNotify() override {
        if (m_refusal.Refused()) return m_refusal.FailSockets(m_flashapi_p);
        const bool refused = BadBlockMgr::BadBlocksReadNotify();
        SocketFailures fail(m_flashapi_p);
        const u8 active = static_cast<u8>(LM_Phapi::ActiveDUTMaskGet() & 0xF);
        const bool delivered = m_blocks_offset == 0;

        // A socket whose failure the host refused keeps no header of an earlier scan.
        m_header_missing = m_bad_blk_refused;
        for (int s = 0; s < BB_SOCKETS; ++s) {
            const u8 bit = static_cast<u8>(1u << s);
            m_header_p.Fill(static_cast<u32>(s), 0xFF);
            if ((m_header_missing & bit) || BuildHeader(s)) continue;
            m_header_missing = static_cast<u8>(m_header_missing | bit);
            if (delivered && (active & bit))
                fail.Failf(s, kTextListTooSmall,
                           static_cast<int>(GoodBlockWalk::Of(*this, s).Listed()),
                           static_cast<int>(SocketNumChange(static_cast<u32>(s) + 1)));
        }
        if (!delivered) m_header_missing = 0;

        const u8 placed = static_cast<u8>(active & ~fail.Reported() & ~m_header_missing);
        const u32 blockBytes = m_page_sz_bytes * m_pages_per_block;
        const u32 image = ImageBlocks();
        u32 placeable[BB_SOCKETS];
        for (int s = 0; s < BB_SOCKETS; ++s) {
            const u32 good = GoodBlockWalk::Of(*this, s).GoodIn(0, m_dev_blocks);
            const u32 ahead = m_blocks_offset + 1;
            placeable[s] = good > ahead ? (good - ahead < image ? good - ahead : image) : 0;
        }
        u32 inUse = 0;
        const u8 losing =
            SocketsLosingImage(m_flashapi_p, 0, image, placeable, placed, blockBytes, &inUse);
        // The blocks the image needs up to that block: d + 1 ahead of it, and the bad blocks.
        for (int s = 0; s < BB_SOCKETS; ++s)
            if (losing & (1u << s))
                fail.Failf(s, kTextNoRoom, static_cast<int>(SktNum(s)),
                           static_cast<int>(inUse + 1 + m_blocks_offset + 1 +
                                            GoodBlockWalk::Of(*this, s).Listed()));

        // The header block follows the image blocks: image data in its place would be lost.
        const u32 count = NumBlocksProgGet();
        if (delivered && count != 0 && count - 1 == image && image < m_image_blocks &&
            ImageBlockInUse(m_flashapi_p, image, blockBytes)) {
            for (int s = 0; s < BB_SOCKETS; ++s)
                if ((placed & ~fail.Reported()) & (1u << s))
                    fail.Failf(s, kTextPastImage, static_cast<int>(image), static_cast<int>(image),
                               static_cast<int>(DutNum(s)));
        }
        return refused || fail.AnyRefused();
    }

    ~ModeHeaderSkip() override {
        plat::DebugPrintf("%s: dtor\n", F.class_name);
        m_header_p.Release();
    }

    // ---- Members
    PageBuffers m_header_p;  // per socket index, its header page (m_page_sz_bytes)
    u32 m_blocks_offset = 0;
    static constexpr const char* m_spec_func_offset = "device blocks offset";
    // Sockets with no header this power-up (d = 0 only): they take nothing of the job.
    u8 m_header_missing = 0;
    SchemeRefusal m_refusal;

private:
    // "Reserved block array too small, need:%d blocks on DUT%d \n": the listed count and the
    // host socket number.
    static constexpr const char* kTextListTooSmall =
        "Reserved block array too small, need:%d blocks on DUT%d \n";
    // A socket whose bad blocks leave image data without a block: the framework's text for a
    // socket with too many bad blocks, with the blocks the image needs there.
    static constexpr const char* kTextNoRoom = "To many bad blocks on Skt%d, need:%d blocks";
    // Image data where the header block goes: the block, the image blocks, the DUT number.
    static constexpr const char* kTextPastImage =
        "Image block %d holds data past the %d blocks the scheme programs on DUT%d\n";

    // R = N - d - m, unsigned.
    u32 Reserve() const { return m_dev_blocks - m_blocks_offset - m_max_bad_blocks; }
    // K = min(I, R).
    u32 ImageBlocks() const { return m_image_blocks < Reserve() ? m_image_blocks : Reserve(); }
    // The offset leaves the image no room: R would wrap.
    bool OffsetWraps() const {
        const u32 limit = m_max_bad_blocks < m_dev_blocks ? m_max_bad_blocks : m_dev_blocks;
        return m_blocks_offset > m_dev_blocks - limit;
    }
    bool IsHeaderBlock(u32 logical) {
        const u32 count = NumBlocksProgGet();
        return m_blocks_offset == 0 && count != 0 && logical == count - 1;
    }

    // Socket s's listed bad blocks, each as the format encodes it.
    class HeaderEntries final : public ListEntries {
    public:
        HeaderEntries(const ModeHeaderSkip& m, int s)
            : blocks_(m, s),
              words_(static_cast<std::uint64_t>(m.m_page_size) * m.m_pages_per_block) {}
        u32 Count() const override { return blocks_.Count(); }
        u32 At(u32 i) const override { return static_cast<u32>(Value(i)); }
        // The entry before it is cut to the field's 16 bits.
        std::uint64_t Value(u32 i) const {
            const std::uint64_t block = blocks_.At(i);
            return F.entry == MODE_ENTRY_SECTOR ? (block * words_) >> F.sector_shift : block;
        }

    private:
        BadBlockEntries blocks_;
        std::uint64_t words_;
    };

    // Socket s's header page: 0xFF, the leading bytes and zeros up to the list, the 16-bit
    // entries, and the count n + 1 (written after the list: the list writer's count field
    // would hold n). False, with the page not written, when the count or an entry does not fit
    // its field or the list does not fit the page.
    bool BuildHeader(int s) {
        const HeaderEntries entries(*this, s);
        const u32 n = entries.Count();
        if (n >= (F.count_bytes == 1 ? 0xFFu : 0xFFFFu)) return false;
        for (u32 i = 0; i < n; ++i)
            if (entries.Value(i) > 0xFFFFu) return false;
        u8 head[kHeadMax] = {};
        for (u32 i = 0; i < sizeof F.lead; ++i) head[i] = F.lead[i];
        ListPageFormat f;
        f.fill_page = true;
        f.header = head;
        f.header_len = F.list_start < kHeadMax ? F.list_start : kHeadMax;
        f.entry = {F.list_start, 2, ORDER_LE};
        ByteWriter w = m_header_p.Writer(static_cast<u32>(s));
        return RenderListPage(w, f, entries) &&
               w.PutUnit(sizeof F.lead, static_cast<u8>(F.count_bytes), ORDER_LE, n + 1);
    }
    // The leading bytes, the count and the zeros before the list.
    static constexpr u32 kHeadMax = 24;
};

}  // namespace bbm

// The four schemes.
extern const bbm::ModeHeaderFormat kMode2Header;
extern const bbm::ModeHeaderFormat kMode3Header;
extern const bbm::ModeHeaderFormat kMode4Header;
extern const bbm::ModeHeaderFormat kMode5Header;
using BBMgr_MODE2 = bbm::ModeHeaderSkip<kMode2Header>;
using BBMgr_MODE3 = bbm::ModeHeaderSkip<kMode3Header>;
using BBMgr_MODE4 = bbm::ModeHeaderSkip<kMode4Header>;
using BBMgr_MODE5 = bbm::ModeHeaderSkip<kMode5Header>;
