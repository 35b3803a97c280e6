// One simulated programmer with the module's algorithm object on it, for the StdNand tests.
// The object is made by the build's AlgoCreate (or from a test device definition), gets the
// simulated host as its API and is destroyed, with the pool and host memory checked, at
// the end.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AlgoCreate.h"
#include "LM_Phapi.h"
#include "ProbeScheme.h"
#include "Programmer.h"
#include "StdNand.h"
#include "TestDevices.h"

namespace sntest {

using simdev::TestDevice;
using simdev::ThisBuildDevice;

// Setting names used by the tests.
extern const char* const kScheme;  // "Bad block handling type"

struct RigOptions {
    // A standard FPGA by default (no self-test of the accelerated kind: quick set-up).
    std::uint16_t fpga_version = 0x0010;
    std::uint8_t fpga_revision = 0;
    sim::ProgrammerConfig::StateMachine state_machine =
        sim::ProgrammerConfig::StateMachine::Auto;
    bool sockets[4] = {true, true, true, true};
    // Blocks of the device: 0 = this build's definition itself (AlgoCreate).
    u32 blocks = 64;
    // Scheme ID given as "Bad block handling type" (-1: the setting is absent).
    long scheme = 1;
};

class Rig {
public:
    explicit Rig(const RigOptions& o = RigOptions());
    ~Rig();
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    sim::Programmer& prog() { return *prog_; }
    sim::SimHost& host() { return prog_->host(); }
    sim::SimNand& nand(unsigned d) { return *prog_->nand(d); }
    StdNand& alg() { return *alg_; }
    ZVAlgorithm* host_part() { return host_part_; }

    // Hands the host to the object (as the handshake does) and runs Initialize.
    void Init();
    // Host operations through the host's boundary (an error in throw mode ends them).
    bool PowerUp() { return host().call([&] { host_part_->PowerUp(); }); }
    bool PowerDown() { return host().call([&] { host_part_->PowerDown(); }); }
    bool IDCheck() {
        return host().call([&] { return static_cast<FlashAlg*>(host_part_)->IDCheck(); }, false);
    }

    // Factory bad-block mark of `block` on socket index d (the mark byte of every mark page).
    void MarkBad(unsigned d, u32 block, u8 value = 0x00) { nand(d).mark_bad(block, value); }

    // Texts of the errors raised, and whether one with this code and text was raised.
    bool Raised(u32 code, const std::string& text) const;
    bool Logged(const std::string& line) const;
    bool Debug(const std::string& line) const;
    std::vector<std::string> Errors() const;

    // The destruction (normally at the end of the test); checks the pool and host memory.
    void Destroy();

private:
    std::unique_ptr<sim::Programmer> prog_;
    TestDevice device_;
    bool own_device_ = false;
    StdNand* alg_ = nullptr;
    ZVAlgorithm* host_part_ = nullptr;
};

}  // namespace sntest
