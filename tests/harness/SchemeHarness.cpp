/*
 * Drives a bad block scheme through the steps of a job on a simulated host and records in memory
 * what each socket would receive. program() asks the scheme for translations and page data and
 * stores the bytes per socket in dev_; read(), verify() and placement() work from that record, so
 * they come after it. The image buffer is shared by these steps and is made at the latest when one
 * of program(), read() or verify() needs it. power_up() and power_down() form a pair, because the
 * scheme's mark lists stay held between them.
 */
#include "SchemeHarness.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "LM_Phapi.h"
#include "SimMap.h"

namespace harness {

// ------------------------------------------------------------------ geometry

Geometry Geometry::SmallPage() { return Geometry(); }

// The bad block limit is 2 % of the device, rounded down: 1024 blocks give 20, and fewer than 50
// blocks give 0.
Geometry Geometry::LargePage(std::uint32_t blocks) {
    Geometry g;
    g.dev_blocks = blocks;
    g.image_blocks = blocks;
    g.pages_per_block = 64;
    g.max_bad_blocks = blocks / 50;
    g.page_words = 2048;
    g.spare_words = 64;
    g.data_width = 8;
    return g;
}

// Sizes are in words: 1024 + 32 words of 16 bits are the same 2048 + 64 bytes as a large 8-bit
// page.
Geometry Geometry::Wide16(std::uint32_t blocks) {
    Geometry g;
    g.dev_blocks = blocks;
    g.image_blocks = blocks;
    g.pages_per_block = 64;
    g.max_bad_blocks = blocks / 50;
    g.page_words = 1024;
    g.spare_words = 32;
    g.data_width = 16;
    return g;
}

// ------------------------------------------------------------------ socket registers

bool SocketRegs::read(std::uint32_t offset, unsigned width, std::uint32_t* value) {
    // Registers are 4 bytes apart. Offset 0x7C is index 31, the last one; an unaligned offset or
    // one from 0x80 on is refused.
    const unsigned index = offset / 4;
    if (offset % 4 || index >= 32) return false;
    switch (index) {
        // Built from the harness state and not from a stored value: the active sockets start at
        // bit 12 and the read socket, counted from 1, is stored less 1 in bits 8 and 9. With
        // active_ 0x5 and read_dut_ 3 the value is 0x5200.
        case REG_DUT_SEL:
            *value = (static_cast<std::uint32_t>(active_) << 12) |
                     (static_cast<std::uint32_t>((read_dut_ - 1) & 3) << 8);
            return true;
        // Bit 9 follows single_ whatever was written to it; the other bits read back as stored.
        case REG_SKT_MODE:
            *value = (regs_[index] & ~0x200u) | (single_ ? 0x200u : 0u);
            return true;
        default:
            *value = regs_[index];
            return true;
    }
}

bool SocketRegs::write(std::uint32_t offset, unsigned width, std::uint32_t value) {
    const unsigned index = offset / 4;
    if (offset % 4 || index >= 32) return false;
    // A write to the select register is accepted but not stored, since read() computes that
    // register.
    if (index != REG_DUT_SEL) regs_[index] = value;
    return true;
}

// LM_Phapi's state is shared by the whole process, so a rig resets what an earlier test left
// before it registers its own host.
SimRig::SimRig() : ctrl(bus) {
    bus.map(sim::FPGA_BASE, 0x80, &regs, "socket-regs");
    host.attach_fpga(&regs);
    LM_Phapi::ResetForTest();
    LM_Phapi::LMRegisterAPI(&host);
}

// Members are destroyed after this body, so the layer is reset and the registers leave the bus
// while the host, bus and registers still exist.
SimRig::~SimRig() {
    LM_Phapi::ResetForTest();
    bus.unmap(&regs);
}

// ------------------------------------------------------------------ harness

const WrittenPage* SocketDevice::page(std::uint32_t block, std::uint32_t p) const {
    // Null means the page was not written. The lookup uses find so that asking creates no entry;
    // the pointer holds until the record is cleared, which program() does at its start.
    auto it = pages.find({block, p});
    return it == pages.end() ? nullptr : &it->second;
}

// The image buffer is made when a job step first needs it (a whole device's buffer is large).
SchemeHarness::SchemeHarness(const Geometry& g) : geo_(g) {}

// An image set by the test is kept. Otherwise an empty one is set, which still gives a buffer for
// all image blocks.
void SchemeHarness::ensure_image() {
    if (!image_set_) set_image({});
}

SchemeHarness::~SchemeHarness() {
    // The lists go back first, as power_down() needs the scheme that destroy() removes.
    if (mark_held_ && scheme_) power_down();
    destroy();
}

BB_SCHEME_PARAMS SchemeHarness::params() {
    // Zeroed first, so a field not set below reads as 0. Page and spare sizes are passed in words,
    // not bytes.
    BB_SCHEME_PARAMS p{};
    p.dev_blocks = geo_.dev_blocks;
    p.image_blocks = geo_.image_blocks;
    p.pages_per_block = geo_.pages_per_block;
    p.max_bad_blocks = geo_.max_bad_blocks;
    p.page_size = geo_.page_words;
    p.spare_size = geo_.spare_words;
    p.flashapi_p = &rig.host;
    p.data_width = geo_.data_width;
    p.die_avail_start = geo_.die_avail_start;
    p.die_image_start = geo_.die_image_start;
    p.die_avail_end = geo_.die_avail_end;
    p.die_image_end = geo_.die_image_end;
    p.max_avail_bytes = geo_.max_avail_bytes;
    return p;
}

void SchemeHarness::set_image(const std::vector<std::uint8_t>& bytes) {
    image_set_ = true;
    // The buffer covers the image blocks even when the image is shorter, and grows when it is
    // longer: 3 blocks of data in a 10-block geometry get a 10-block buffer.
    const std::uint64_t buffer =
        static_cast<std::uint64_t>(geo_.image_blocks) * geo_.block_bytes();
    rig.host.set_image(bytes.data(), static_cast<std::uint32_t>(bytes.size()),
                       static_cast<std::uint32_t>(std::max<std::uint64_t>(buffer, bytes.size())));
    rig.host.set_window(window_blocks_, geo_.block_bytes());
}

// The same seed and geometry give the same bytes on every run. Only main areas are random; spare
// areas stay 0xFF.
void SchemeHarness::set_random_image(std::uint32_t seed, std::uint32_t blocks) {
    std::mt19937 rng(seed);
    const std::uint32_t pb = geo_.page_bytes(), mb = geo_.main_bytes();
    std::vector<std::uint8_t> img(static_cast<std::size_t>(blocks) * geo_.block_bytes(), 0xFF);
    for (std::size_t page = 0; page < img.size() / pb; ++page)
        for (std::uint32_t i = 0; i < mb; ++i)
            img[page * pb + i] = static_cast<std::uint8_t>(rng() & 0xFF);
    set_image(img);
}

// Replaces the socket's earlier list. The scheme learns of it at the next power_up(), while
// placement() reads it directly.
void SchemeHarness::set_bad_blocks(unsigned s, const std::vector<std::uint32_t>& blocks) {
    bad_[s] = std::set<std::uint32_t>(blocks.begin(), blocks.end());
}

BadBlockMgr* SchemeHarness::construct_by_id(std::uint32_t id, const char* param_name) {
    destroy();
    // The id has to be in place before the scheme is constructed. With a null name it is stored
    // under the default name, but Construct still gets the null.
    rig.host.set_param(param_name ? param_name : "Bad block handling type", id);
    BB_SCHEME_PARAMS p = params();
    scheme_ = rig.host.call([&] { return BadBlockMgr::Construct(&p, param_name); },
                            static_cast<BadBlockMgr*>(nullptr));
    return scheme_;
}

// Takes the scheme's own construct function, so no host parameter is set to select it.
BadBlockMgr* SchemeHarness::construct(BB_SCHEME_CTR_FN fn) {
    destroy();
    BB_SCHEME_PARAMS p = params();
    scheme_ = rig.host.call([&] { return fn(&p); }, static_cast<BadBlockMgr*>(nullptr));
    return scheme_;
}

void SchemeHarness::destroy() {
    if (!scheme_) return;
    BadBlockMgr* s = scheme_;
    // Cleared before the object deletes itself, so a failure inside DeleteObj can't lead to a
    // second deletion through the destructor.
    scheme_ = nullptr;
    rig.host.call([&] { s->DeleteObj(); });
}

bool SchemeHarness::initialize() {
    if (!scheme_) return false;
    return rig.host.call([&] {
        // The returned offset isn't used; the call is made for its place in the sequence, before
        // Initialize.
        scheme_->GetBadBlockMarkOffset();
        scheme_->Initialize();
        scheme_->NewImageDataNotify();
    });
}

// True only when BadBlocksReadNotify returned true. A missing scheme also gives false, so false
// alone doesn't show that the devices were accepted.
bool SchemeHarness::power_up() {
    if (!scheme_) return false;
    const std::uint8_t active = rig.host.active_mask();
    // One byte per block, with bit s set when the block is bad on socket s: bad on sockets 0 and 2
    // gives 0x05.
    table_.assign(geo_.dev_blocks, 0);
    for (unsigned s = 0; s < 4; ++s) {
        if (!(active & (1u << s))) continue;
        for (std::uint32_t b : bad_[s])
            if (b < geo_.dev_blocks) table_[b] = static_cast<std::uint8_t>(table_[b] | (1u << s));
    }
    bool refused = false;
    rig.host.call([&] {
        std::vector<std::uint8_t> page(geo_.page_bytes(), 0xFF);
        int page_count = 0;
        // Cleared first, so a socket the scheme doesn't fill in has no blocks and a null list.
        for (unsigned s = 0; s < 4; ++s) {
            mark_counts_[s] = 0;
            mark_lists_[s] = nullptr;
        }
        mark_result_ = scheme_->GetBlocksToMarkBad(mark_counts_, mark_lists_, page.data(),
                                                   &page_count);
        // Set for every result, 2 included, so that power_down() hands the lists back in each
        // case.
        mark_held_ = true;
        // Blocks the scheme wants marked join the listed ones in table_, except with result 2.
        // They don't enter bad_, so placement() doesn't treat them as bad.
        if (mark_result_ != 2) {
            for (unsigned s = 0; s < 4; ++s) {
                if (!(active & (1u << s)) || !mark_lists_[s]) continue;
                for (int i = 0; i < mark_counts_[s]; ++i) {
                    std::uint32_t b = mark_lists_[s][i];
                    if (b < geo_.dev_blocks)
                        table_[b] = static_cast<std::uint8_t>(table_[b] | (1u << s));
                }
            }
        }
        // The devices are announced before the first bad block. Blocks then follow in ascending
        // order, one call each with the mask of its sockets, until the scheme returns something
        // other than 0.
        scheme_->NewDevicesNotify();
        for (std::uint32_t b = 0; b < geo_.dev_blocks; ++b) {
            if (table_[b] && scheme_->ReportBadBlock(table_[b], b) != 0) break;
        }
        scheme_->ReportBackBadBlock(table_.data());
        scheme_->PostBadBlockInfo();
        refused = scheme_->BadBlocksReadNotify();
    });
    return refused;
}

void SchemeHarness::power_down() {
    if (!scheme_ || !mark_held_) return;
    // Cleared before the call, so a second power_down() or the destructor doesn't hand the same
    // lists back again.
    mark_held_ = false;
    rig.host.call([&] { scheme_->CleanUpGetBlocksToMarkBad(mark_counts_, mark_lists_); });
}

// Program's and Verify's walk: every logical block below `count` that the host selected,
// window by window: its translation (on_block(l, phys, active)), then per page the words and
// the page data, handed on for each active socket with a block (on_page(l, p, s, block, mode,
// data, bytes)); a null page is left out.
template <class OnBlock, class OnPage>
void SchemeHarness::walk_pages(std::uint32_t count, OnBlock on_block, OnPage on_page) {
    const std::uint32_t word = geo_.word_bytes();
    for (ImagePageInfo info : rig.host.windows(window_blocks_)) {
        // The last window is cut at count: with count 10, a window of 4 blocks from block 8 gives
        // blocks 8 and 9.
        const std::uint32_t end = std::min(info.start_block + info.num_blocks, count);
        for (std::uint32_t l = info.start_block; l < end; ++l) {
            if (!rig.host.BlockSelectGet(BLOCK_SELECT_PROG, l)) continue;
            // Preset, so a socket the scheme leaves out of its translation has no block.
            u32 phys[4] = {BB_NO_BLOCK, BB_NO_BLOCK, BB_NO_BLOCK, BB_NO_BLOCK};
            scheme_->BlockNumTranslate(l, phys);
            // Read again for each block, so a socket that becomes inactive during the walk gets no
            // pages from the next block on.
            const std::uint8_t active = rig.host.active_mask();
            on_block(l, phys, active);
            for (std::uint32_t p = 0; p < geo_.pages_per_block; ++p) {
                const std::uint32_t bytes = scheme_->NumWordsProgPerPageGet(l, p) * word;
                // Mode and pointers start afresh for each page. In set mode each socket has its
                // own buffer; otherwise all sockets share the first.
                DATA_MODE_E mode = DATA_MODE_GANG;
                u8* bufs[4] = {nullptr, nullptr, nullptr, nullptr};
                scheme_->PageDataGet(l, p, mode, bufs, info);
                for (unsigned s = 0; s < 4; ++s) {
                    if (!(active & (1u << s)) || phys[s] >= geo_.dev_blocks) continue;
                    const u8* data = mode == DATA_MODE_SET ? bufs[s] : bufs[0];
                    if (data) on_page(l, p, s, phys[s], mode, data, bytes);
                }
            }
        }
    }
}

bool SchemeHarness::program() {
    if (!scheme_) return false;
    ensure_image();
    // Each run starts from erased devices, so nothing of an earlier run shows up in later checks.
    for (auto& d : dev_) d = SocketDevice();
    translation_.clear();
    // Taken before the run, so placement() still checks a socket that drops out on the way.
    active_at_program_ = rig.host.active_mask();
    rig.host.set_current_op(3);
    return rig.host.call([&] {
        const std::uint32_t count = scheme_->NumBlocksProgGet();
        // Blocks the host didn't select keep BB_NO_BLOCK for all four sockets.
        translation_.assign(count, std::array<std::uint32_t, 4>{BB_NO_BLOCK, BB_NO_BLOCK,
                                                                 BB_NO_BLOCK, BB_NO_BLOCK});
        walk_pages(
            count,
            [&](std::uint32_t l, const u32* phys, std::uint8_t active) {
                std::copy(phys, phys + 4, translation_[l].begin());
                for (unsigned s = 0; s < 4; ++s)
                    if ((active & (1u << s)) && phys[s] >= geo_.dev_blocks)
                        dev_[s].unplaced.push_back(l);
            },
            [&](std::uint32_t l, std::uint32_t p, unsigned s, std::uint32_t block, DATA_MODE_E mode,
                const u8* data, std::uint32_t bytes) {
                auto key = std::make_pair(block, p);
                // A second write to the same page is noted before it replaces the first, since the
                // record keeps only the latest bytes.
                if (dev_[s].pages.count(key)) dev_[s].rewritten.push_back(key);
                WrittenPage& w = dev_[s].pages[key];
                w.logical = l;
                w.page = p;
                w.mode = mode;
                // Copied, because the scheme's buffer need not keep these bytes after the walk
                // moves on.
                w.bytes.assign(data, data + bytes);
            });
    });
}

bool SchemeHarness::read(unsigned read_socket) {
    if (!scheme_) return false;
    ensure_image();
    read_faults_.clear();
    // The register model counts sockets from 1, the harness from 0.
    rig.regs.set_read_dut(read_socket + 1);
    rig.host.set_current_op(6);
    return rig.host.call([&] {
        const std::uint32_t count = scheme_->NumBlocksReadGet();
        const std::uint32_t word = geo_.word_bytes();
        for (ImagePageInfo info : rig.host.windows(window_blocks_)) {
            const std::uint32_t end = std::min(info.start_block + info.num_blocks, count);
            for (std::uint32_t l = info.start_block; l < end; ++l) {
                u32 phys[4] = {BB_NO_BLOCK, BB_NO_BLOCK, BB_NO_BLOCK, BB_NO_BLOCK};
                scheme_->BlockNumTranslate(l, phys);
                const std::uint32_t b = phys[read_socket];
                // Without a block on the device the window keeps what it held for this logical
                // block.
                if (b >= geo_.dev_blocks) continue;
                for (std::uint32_t p = 0; p < geo_.pages_per_block; ++p) {
                    const std::uint32_t bytes = scheme_->NumWordsReadPerPageGet(l, p) * word;
                    u8* dst = nullptr;
                    scheme_->PageDataGetRead(l, p, dst, info);
                    if (!dst) continue;
                    // The target must be the scheme's own buffer or lie wholly inside the window.
                    // data_last_p is the last valid byte, hence the + 1: a pointer 99 bytes before
                    // it has room for exactly 100.
                    const bool owned = bytes != 0 && scheme_->ReadBufferOwned(dst, bytes);
                    if (!owned &&
                        (!info.data_p || dst < info.data_p || dst > info.data_last_p ||
                         bytes == 0 ||
                         static_cast<std::size_t>(info.data_last_p - dst) + 1 < bytes)) {
                        read_faults_.push_back("logical block " + std::to_string(l) + " page " +
                                               std::to_string(p) +
                                               ": read pointer outside the window");
                        continue;
                    }
                    const WrittenPage* w = dev_[read_socket].page(b, p);
                    // Filled first, so a page that wasn't written, or the part past the recorded
                    // bytes, reads as erased.
                    std::memset(dst, 0xFF, bytes);
                    if (w) std::memcpy(dst, w->bytes.data(), std::min<std::size_t>(bytes, w->bytes.size()));
                }
            }
        }
        // Told once all pages are in, as the image buffer now holds different data.
        scheme_->NewImageDataNotify();
    });
}

// A mismatch doesn't change the result; it goes into verify_faults_. All active sockets are
// compared, and read_socket only sets the register.
bool SchemeHarness::verify(std::uint32_t op, unsigned read_socket) {
    if (!scheme_) return false;
    ensure_image();
    verify_faults_.clear();
    verify_compared_ = 0;
    rig.regs.set_read_dut(read_socket + 1);
    rig.host.set_current_op(op);
    return rig.host.call([&] {
        const std::uint32_t count =
            op == sim::OPCODE_VERIFY ? scheme_->NumBlocksReadGet() : scheme_->NumBlocksProgGet();
        walk_pages(
            count, [](std::uint32_t, const u32*, std::uint8_t) {},
            [&](std::uint32_t l, std::uint32_t p, unsigned s, std::uint32_t block, DATA_MODE_E,
                const u8* want, std::uint32_t bytes) {
                // Bytes the device never received read as erased.
                const WrittenPage* w = dev_[s].page(block, p);
                const std::size_t have = w ? w->bytes.size() : 0;
                // Counts pages per socket, so a test can tell a clean comparison from one that
                // compared nothing.
                ++verify_compared_;
                bool same = true;
                // With 2112 bytes wanted and 2048 recorded, the last 64 must be 0xFF to match.
                // Bytes past the physical page are not compared.
                for (std::uint32_t i = 0; i < std::min(bytes, geo_.page_bytes()) && same; ++i)
                    same = want[i] == (i < have ? w->bytes[i] : 0xFF);
                if (!same)
                    verify_faults_.push_back("socket " + std::to_string(s) + " logical " +
                                             std::to_string(l) + " page " + std::to_string(p) +
                                             " (block " + std::to_string(block) + ")");
            });
    });
}

// Each recorded page knows its logical block, so mixed stays empty and a shared block shows up as
// several entries in its set.
PlacementCheck SchemeHarness::placement() const {
    PlacementCheck c;
    c.dev_blocks = geo_.dev_blocks;
    for (unsigned s = 0; s < 4; ++s) {
        SocketPlacement& sp = c.sockets[s];
        sp.checked = (active_at_program_ & (1u << s)) != 0;
        sp.bad_blocks = bad_[s];
        for (const auto& e : dev_[s].pages) {
            const WrittenPage& w = e.second;
            // Judged over all recorded bytes, spare included, so a page with only spare data
            // counts as placed.
            bool blank = std::all_of(w.bytes.begin(), w.bytes.end(),
                                     [](std::uint8_t v) { return v == 0xFF; });
            if (!blank) sp.logical_on_phys[e.first.first].insert(w.logical);
        }
    }
    return c;
}

}  // namespace harness
