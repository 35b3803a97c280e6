/*
 * Builds one simulated programmer with the algorithm object under test on it, then answers the
 * tests' questions about raised errors and log lines. The constructor only creates the object;
 * Init has to come before host operations, as it hands over the host and runs Initialize. Destroy
 * ends the object and checks that pool and host memory are back, and the destructor calls it if
 * the test has not.
 */
#include "Rig.h"

namespace sntest {

const char* const kScheme = "Bad block handling type";

namespace {
sim::ProgrammerConfig Config(const RigOptions& o) {
    sim::ProgrammerConfig c;
    c.fpga_version = o.fpga_version;
    c.fpga_revision = o.fpga_revision;
    c.state_machine = o.state_machine;
    for (int d = 0; d < 4; ++d) c.sockets[d] = o.sockets[d];
    c.geometry = sim::NandGeometry::this_build();
    if (o.blocks) c.geometry.blocks = o.blocks;
    c.window_blocks = 16;
    return c;
}
}  // namespace

Rig::Rig(const RigOptions& o) : prog_(new sim::Programmer(Config(o))) {
    LM_Phapi::ResetForTest();
    g_probe.Reset();
    // Set before the object exists, so the setting is there whenever the object reads it; a
    // negative scheme leaves it absent.
    if (o.scheme >= 0) host().set_param(kScheme, static_cast<u32>(o.scheme));
    ZVAlgorithm* made = nullptr;
    if (o.blocks == 0) {
        made = AlgoCreate();
    } else {
        device_ = ThisBuildDevice(o.blocks);
        own_device_ = true;
        StdNand* a = device_.Create();
        made = a ? static_cast<FlashAlg*>(a) : nullptr;
    }
    host_part_ = made;
    alg_ = made ? static_cast<StdNand*>(static_cast<FlashAlg*>(made)) : nullptr;
}

Rig::~Rig() {
    if (host_part_) Destroy();
    LM_Phapi::ResetForTest();
}

void Rig::Init() {
    host_part_->ProgApiPtrSet(&host());
    host().call([&] { host_part_->Initialize(); });
}

void Rig::Destroy() {
    ZVAlgorithm::AlgorithmDestruct(host_part_);
    host_part_ = nullptr;
    alg_ = nullptr;
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);
    EXPECT_EQ(host().live_blocks(), 0u) << host().leak_report();
    // The message is evaluated only on failure, so faults()[0] is not read from an empty list.
    EXPECT_TRUE(host().faults().empty()) << host().faults()[0];
}

bool Rig::Raised(u32 code, const std::string& text) const {
    for (const sim::RaisedError& e : prog_->host().errors())
        if (e.code == code && e.text == text) return true;
    return false;
}

bool Rig::Logged(const std::string& line) const {
    for (const std::string& l : prog_->host().event_log())
        if (l == line) return true;
    return false;
}

bool Rig::Debug(const std::string& line) const { return prog_->plat().has_line(line); }

std::vector<std::string> Rig::Errors() const {
    std::vector<std::string> v;
    // One entry reads, for example, "552 stdnand:769 m_pinSE must be A9 on adapter K388".
    for (const sim::RaisedError& e : prog_->host().errors())
        v.push_back(std::to_string(e.code) + " " + e.file + ":" + std::to_string(e.line) + " " +
                    e.text);
    return v;
}

}  // namespace sntest
