// The scheme harness: drives any bad-block scheme the way the generic NAND algorithm does
// (construction through the registry or directly, Initialize, the power-up reports, the
// block counts, translation and page data per page in both data modes) on a simulated host,
// for any geometry and bus width, and keeps what a job would have written per socket.
//
// The devices are plain page stores here: the harness records which logical block and which
// bytes each physical page of each socket received. The shared placement checker
// (PlacementChecker.h) judges the result.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "PlacementChecker.h"
#include "SimBus.h"
#include "SimController.h"
#include "SimHost.h"
#include "SimInterfaces.h"
#include "SimOS.h"
#include "SimPlat.h"

namespace harness {

// Device and image geometry of a scheme (the values of BB_SCHEME_PARAMS but the host).
struct Geometry {
    std::uint32_t dev_blocks = 4096;
    std::uint32_t image_blocks = 4096;
    std::uint32_t pages_per_block = 32;
    std::uint32_t max_bad_blocks = 80;
    std::uint32_t page_words = 512;   // main-area words per page
    std::uint32_t spare_words = 16;   // spare-area words per page
    std::uint8_t data_width = 8;      // 8 or 16
    std::uint32_t die_avail_start = 0;
    std::uint32_t die_image_start = 0;
    std::uint32_t die_avail_end = 0;
    std::uint32_t die_image_end = 0;
    std::uint32_t max_avail_bytes = 0;

    std::uint32_t word_bytes() const { return data_width / 8u; }
    std::uint32_t page_bytes() const { return (page_words + spare_words) * word_bytes(); }
    std::uint32_t main_bytes() const { return page_words * word_bytes(); }
    std::uint32_t block_bytes() const { return page_bytes() * pages_per_block; }

    // This build's device: 4096 blocks of 32 pages of 512 + 16 bytes, 8-bit bus.
    static Geometry SmallPage();
    // 2048 + 64 bytes per page, 64 pages per block, 8-bit bus.
    static Geometry LargePage(std::uint32_t blocks = 1024);
    // 16-bit bus: 1024 + 32 words per page, 64 pages per block.
    static Geometry Wide16(std::uint32_t blocks = 1024);
};

// The register file the framework reads of the pin-driver FPGA (the active-DUT register
// and the read-back DUT), driven by the simulated host's socket states.
class SocketRegs : public sim::BusDevice, public sim::FpgaControl {
public:
    bool read(std::uint32_t offset, unsigned width, std::uint32_t* value) override;
    bool write(std::uint32_t offset, unsigned width, std::uint32_t value) override;
    void set_active_mask(std::uint8_t mask) override { active_ = mask & 0xF; }
    std::uint8_t active_mask() const override { return active_; }
    void set_read_dut(unsigned dut) override { read_dut_ = dut; }
    void set_single_socket_mode(bool on) override { single_ = on; }
    void set_common_ce(bool) override {}

private:
    std::uint8_t active_ = 0xF;
    unsigned read_dut_ = 1;
    bool single_ = false;
    std::uint32_t regs_[32] = {};
};

// The simulated programmer around a scheme: processor services, OS, bus with the
// controller block and the socket registers, and the host, registered with LM_Phapi.
class SimRig {
public:
    SimRig();
    ~SimRig();
    SimRig(const SimRig&) = delete;
    SimRig& operator=(const SimRig&) = delete;

    sim::SimPlat plat;
    sim::SimOS os;
    sim::SimBus bus;
    sim::SimController ctrl;
    SocketRegs regs;
    sim::SimHost host;
};

// One page a socket received.
struct WrittenPage {
    std::uint32_t logical;  // logical block whose page it was
    std::uint32_t page;     // page within the logical block
    DATA_MODE_E mode;
    std::vector<std::uint8_t> bytes;  // as many bytes as the scheme said to program
};

// What one socket's device received.
struct SocketDevice {
    // (physical block, page) -> the page written there.
    std::map<std::pair<std::uint32_t, std::uint32_t>, WrittenPage> pages;
    // Pages written twice without an erase (physical block, page).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> rewritten;
    // Logical blocks that got no block on this socket (translation at or beyond the end).
    std::vector<std::uint32_t> unplaced;

    const WrittenPage* page(std::uint32_t block, std::uint32_t page) const;
};

class SchemeHarness {
public:
    explicit SchemeHarness(const Geometry& g = Geometry::SmallPage());
    ~SchemeHarness();
    SchemeHarness(const SchemeHarness&) = delete;
    SchemeHarness& operator=(const SchemeHarness&) = delete;

    SimRig rig;
    sim::SimHost& host() { return rig.host; }
    sim::SimPlat& plat() { return rig.plat; }
    const Geometry& geometry() const { return geo_; }

    // ---- Set-up
    // The construction block for this geometry and host.
    BB_SCHEME_PARAMS params();
    // The image: `bytes` of data (the rest of the buffer 0xFF); the buffer covers
    // image_blocks blocks. Default: no data (an all-0xFF buffer, made by the first job step
    // or by ensure_image). The random image has
    // random main areas and erased spare areas over its first `blocks` blocks.
    void set_image(const std::vector<std::uint8_t>& bytes);
    void set_random_image(std::uint32_t seed, std::uint32_t blocks);
    void ensure_image();
    const std::vector<std::uint8_t>& image() const { return rig.host.image_buffer(); }
    // Factory bad blocks of socket index s (found by the power-up scan while present).
    void set_bad_blocks(unsigned s, const std::vector<std::uint32_t>& blocks);
    const std::set<std::uint32_t>& bad_blocks(unsigned s) const { return bad_[s]; }
    void set_present(unsigned s, bool present) { rig.host.set_socket_present(s, present); }
    // Logical blocks per Program / Verify / Read call.
    void set_window_blocks(std::uint32_t n) { window_blocks_ = n; }

    // ---- Scheme
    // Through the registry: the setting (name, default "Bad block handling type") = id.
    BadBlockMgr* construct_by_id(std::uint32_t id, const char* param_name = nullptr);
    // Through a construction function.
    BadBlockMgr* construct(BB_SCHEME_CTR_FN fn);
    BadBlockMgr* scheme() { return scheme_; }
    // Destroys the scheme (DeleteObj) if there is one.
    void destroy();
    // GetBadBlockMarkOffset, Initialize, NewImageDataNotify; false when the host ended it.
    bool initialize();

    // ---- Job steps, each run as one host operation
    // GetBlocksToMarkBad, NewDevicesNotify, ReportBadBlock per bad block in block order
    // with the sockets as mask, ReportBackBadBlock, PostBadBlockInfo, BadBlocksReadNotify.
    // Returns the notification's result (true = the host refused a failure).
    bool power_up();
    // CleanUpGetBlocksToMarkBad for what power_up obtained.
    void power_down();
    // Every logical block below NumBlocksProgGet that the host selected: translation, then
    // per page NumWordsProgPerPageGet and PageDataGet; the pages go to the active sockets.
    bool program();
    // Every logical block below NumBlocksReadGet: translation, PageDataGetRead, and the
    // read socket's page copied to where the scheme said (inside the window only, or into a
    // page buffer the scheme owns for a later window: ReadBufferOwned). The
    // controller's read socket is DUT read_socket + 1 meanwhile.
    bool read(unsigned read_socket = 0);
    // The verify with the host's operation code `op` (10: after a program, 13: against the
    // device as read): every selected logical block below the verify count (NumBlocksReadGet
    // under 13, NumBlocksProgGet otherwise): translation, then per page the words and the
    // page data, compared on every active socket with what its device holds (erased where
    // nothing was written). Mismatches go to verify_faults(). The read socket as in read().
    bool verify(std::uint32_t op, unsigned read_socket = 0);

    // ---- Results
    const std::vector<std::array<std::uint32_t, 4>>& translation() const { return translation_; }
    const SocketDevice& device(unsigned s) const { return dev_[s]; }
    std::uint8_t active_at_program() const { return active_at_program_; }
    // The table the power-up handed to the scheme (one byte per block, bit s = bad).
    const std::vector<std::uint8_t>& bad_table() const { return table_; }
    int mark_result() const { return mark_result_; }
    // Read-side faults: pointers outside the window, pages that could not be stored.
    const std::vector<std::string>& read_faults() const { return read_faults_; }
    // Verify results: "socket s logical l page p (block b)" for each page whose delivered
    // data differs from the device, and the pages compared (per socket).
    const std::vector<std::string>& verify_faults() const { return verify_faults_; }
    std::uint32_t verify_compared() const { return verify_compared_; }

    // The placement of the program pass, ready for the checker: which logical blocks put
    // non-blank data on which physical blocks, per socket, with the listed bad blocks.
    PlacementCheck placement() const;

private:
    template <class OnBlock, class OnPage>
    void walk_pages(std::uint32_t count, OnBlock on_block, OnPage on_page);

    Geometry geo_;
    BadBlockMgr* scheme_ = nullptr;
    std::set<std::uint32_t> bad_[4];
    std::uint32_t window_blocks_ = 256;
    std::vector<std::array<std::uint32_t, 4>> translation_;
    SocketDevice dev_[4];
    std::uint8_t active_at_program_ = 0;
    std::vector<std::uint8_t> table_;
    int mark_result_ = 2;
    int mark_counts_[4] = {};
    std::uint32_t* mark_lists_[4] = {};
    bool mark_held_ = false;
    std::vector<std::string> read_faults_;
    std::vector<std::string> verify_faults_;
    std::uint32_t verify_compared_ = 0;
    bool image_set_ = false;
};

}  // namespace harness
