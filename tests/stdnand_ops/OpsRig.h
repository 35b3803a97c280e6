// The rig of the job-operation tests: one simulated programmer with a shortened copy of this
// build's device (few blocks, so that a power-up scan is quick), the module's algorithm
// object on it, and helpers that run the host's operations, build images and read back what
// the devices hold. Expected layouts are computed here independently of the module (the
// skip rule re-stated from the device's factory marks).
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DevTables.h"
#include "LM_Phapi.h"
#include "Programmer.h"
#include "StdNand.h"

namespace opstest {

// The device paths: software cycles on the standard FPGA, the state machine of the
// accelerated FPGA (revision 6), and software cycles on the accelerated FPGA forced by
// AlgFlags 0x4.
enum class Path { Std, SM, Forced };
const char* PathName(Path p);

struct RigOptions {
    Path path = Path::Std;
    u32 blocks = 48;                       // device blocks
    bool sockets[4] = {true, true, true, true};
    long scheme = 1;                       // "Bad block handling type"
    u32 bb_max = 6;                        // "BB: max allowed"
    u32 alg_flags = 0;                     // DEVPARMS AlgFlags
    bool otp = false;                      // a device definition with two OTP sectors
    u32 window_blocks = 4;
    // A large-page device instead (2048 + 64 bytes, 64 pages per block, five address
    // cycles, reads confirmed with 0x30).
    bool large = false;
    // A small-page x16 device instead (256 + 8 words per page, 32 pages per block, ID 0x20
    // 0x46, the factory mark in spare word 0).
    bool x16 = false;
};

// The OTP sectors of the test device definition: entry commands, program exit command and
// where the two rows lie (DEVSECTORS rows `blocks` and `blocks` + 1, 64 bytes each).
const u8 OTP_ENTRY1 = 0x29;
const u8 OTP_ENTRY2 = 0x17;
const u8 OTP_PROG_EXIT = 0x10;
const u32 OTP_ROW_BYTES = 64;
const u32 OTP_ROW_PAGE[2] = {2, 5};
const u32 OTP_ROW_COLUMN[2] = {0, 16};

class Rig {
public:
    explicit Rig(const RigOptions& o = RigOptions());
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    const RigOptions& options() const { return opt_; }
    sim::Programmer& prog() { return *prog_; }
    sim::SimHost& host() { return prog_->host(); }
    sim::SimNand& nand(unsigned d) { return *prog_->nand(d); }
    StdNand& alg() { return *alg_; }
    u32 page_bytes() const { return page_; }
    u32 pages_per_block() const { return ppb_; }
    u32 block_bytes() const { return ppb_ * page_; }

    // Factory bad blocks per socket index, marked on the devices (before PowerUp).
    void SetBadBlocks(unsigned d, const std::set<u32>& blocks);
    const std::set<u32>& bad(unsigned d) const { return bad_[d]; }

    // Handshake and Initialize; then PowerUp. Each checks that no error was raised.
    void Init();
    void PowerUp();
    void PowerDown();

    // The image: `blocks` blocks of pseudo-random bytes; the factory-mark bytes of the mark
    // pages (spare byte 5, or 0 on the large-page device, or spare word 0 on the x16 device,
    // of pages 0 and 1) stay 0xFF, as an image must keep them.
    std::vector<u8> MakeImage(u32 blocks, u32 seed);
    void SetImage(const std::vector<u8>& image);
    const std::vector<u8>& image() const { return image_; }

    // Host operations, through the host's boundary.
    int Erase();
    int BlankCheck();
    int Program(u32 first, u32 count);
    int Verify(u32 first, u32 count, u32 op = 10);
    int Read(u32 first, u32 count, unsigned dut);
    // Program of the whole image in windows, then verify.
    int ProgramAll(u32 blocks);

    // The skip layout computed from the factory bad blocks of socket d: the physical block
    // of logical block L (the (L + 1)-th good block).
    u32 SkipBlock(unsigned d, u32 logical) const;
    // The page image of logical block L, page p.
    std::vector<u8> ImagePage(u32 logical, u32 page) const;
    // Checks that socket d holds logical blocks 0 .. blocks - 1 on their skip blocks, page for
    // page, that its factory bad blocks hold nothing but their marks and that every other
    // block below `upto` is erased; failures name the socket, block and page.
    void ExpectSkipLayout(unsigned d, u32 blocks, u32 upto);
    // The shared placement checker over every present, not failed socket.
    void ExpectPlacementSound(u32 image_blocks);

    // Reports of one operation.
    std::vector<sim::MisCompareReport> Reports(AlgorithmTypes::DEV_OP_E op) const;
    bool Debug(const std::string& line) const { return prog_->plat().has_line(line); }
    size_t DebugCount(const std::string& line) const { return prog_->plat().count_line(line); }
    bool Logged(const std::string& line) const;
    bool Raised(u32 code, const std::string& text) const;
    std::string ErrorsText() const;

    // Makes the device's page erased-looking check: all 0xFF.
    static bool Erased(const std::vector<u8>& page);

private:
    RigOptions opt_;
    std::unique_ptr<sim::Programmer> prog_;
    // Geometry: pages per block, page and main bytes, first mark byte and mark bytes.
    u32 ppb_, page_, main_, mark_, mark_bytes_;
    DEVPARMS parms_;
    DEVPINS pins_[DEVPINS_ROWS];
    std::vector<DEVSECTORS> sectors_;
    StdNandParamsPins params_;
    NAND_OTP_Info otp_;
    NAND_OTP_Sector otp_rows_[2];
    StdNand* alg_ = nullptr;
    ZVAlgorithm* host_part_ = nullptr;
    std::array<std::set<u32>, 4> bad_;
    std::vector<u8> image_;
};

class OtpNand;
// The OTP area in front of socket d's device (RigOptions::otp), or null.
OtpNand* OtpArea(unsigned d);

// A pseudo-random byte generator (xorshift), independent of the code under test.
class Rng {
public:
    explicit Rng(u32 seed) : s_(seed ? seed : 1) {}
    u8 next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return static_cast<u8>(s_ >> 7);
    }

private:
    u32 s_;
};

}  // namespace opstest
