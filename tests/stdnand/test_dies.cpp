// The test device with two dies per socket, large pages and OTP sectors: die selection and
// socket parking, the identity check of each die against its own ID, the scan of both dies
// with large-page mark reads, and the job operations across the die boundary (erase,
// program, verify, read), each die's blocks on its own simulated die, with die-relative or
// absolute block addresses.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "LM_Phapi.h"
#include "Programmer.h"
#include "Rig.h"
#include "TwoDie.h"

using namespace sntest;
using namespace simdev;

namespace {

const u32 kBlocks = 64;
const u32 kDie1Ce = 4;

// Powers the two-die devices with the programmer's device supply.
class DiePower : public sim::PowerControl {
public:
    explicit DiePower(TwoDieNand* n) : n_(n) {}
    void supply(unsigned which, std::uint16_t level) override {
        if (which != 1) return;
        for (int s = 0; s < 4; ++s) n_[s].power(level != 0);
    }

private:
    TwoDieNand* n_;
};

sim::ProgrammerConfig Config() {
    sim::ProgrammerConfig c;
    c.fpga_version = 0x0010;
    c.geometry = sim::NandGeometry::large_page(kBlocks);
    c.window_blocks = 4;
    return c;
}

sim::NandGeometry Die(u8 id) {
    sim::NandGeometry g = sim::NandGeometry::large_page(kBlocks);
    g.id = {0x20, id};
    return g;
}

// Set-up beyond the test device: AlgFlags added, "BB: max allowed" (-1: absent).
struct DieOptions {
    u32 alg_flags = 0;
    long bb_max = -1;
    u32 scheme = 1;  // "Bad block handling type"
};

class TwoDies : public ::testing::Test {
protected:
    explicit TwoDies(const DieOptions& opt = DieOptions())
        : prog(Config()),
          nands{{Die(0xF1), Die(0xF2)}, {Die(0xF1), Die(0xF2)}, {Die(0xF1), Die(0xF2)},
                {Die(0xF1), Die(0xF2)}},
          power(nands),
          api(prog.host(), kDie1Ce) {
        // One chip enable for all sockets, driven by the host (no legacy adapter).
        sim::SimFpga::Wiring w;
        w.legacy = false;
        prog.fpga().set_wiring(w);
        for (unsigned s = 0; s < 4; ++s) {
            prog.fpga().connect(s, &nands[s]);
            api.attach(s, &nands[s]);
        }
        prog.host().attach_power(&power);
        LM_Phapi::ResetForTest();
        dev = TwoDieLargePageDevice(kBlocks, kDie1Ce);
        dev.parms.AdapterNum = 1234;
        dev.params.PinWE = 6;
        dev.params.PinOE = 5;
        dev.parms.AlgFlags = dev.parms.AlgFlags | opt.alg_flags;
        g_probe.Reset();
        prog.host().set_param("Bad block handling type", opt.scheme);
        if (opt.bb_max >= 0)
            prog.host().set_param("BB: max allowed", static_cast<u32>(opt.bb_max));
        alg = dev.Create();
        host_part = alg;
        host_part->ProgApiPtrSet(&api);
        prog.host().call([&] { host_part->Initialize(); });
    }
    ~TwoDies() override {
        ZVAlgorithm::AlgorithmDestruct(host_part);
        EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);
        EXPECT_EQ(prog.host().live_blocks(), 0u);
        prog.host().attach_power(&prog);
        for (unsigned s = 0; s < 4; ++s) prog.fpga().connect(s, nullptr);
        LM_Phapi::ResetForTest();
    }
    bool PowerUp() { return prog.host().call([&] { host_part->PowerUp(); }); }

    sim::Programmer prog;
    TwoDieNand nands[4];
    DiePower power;
    DieSelectHost api;
    TestDevice dev;
    StdNand* alg = nullptr;
    FlashAlg* host_part = nullptr;
};

}  // namespace

TEST_F(TwoDies, InitializeTakesTheDieTable) {
    EXPECT_TRUE(prog.host().errors().empty()) << prog.host().errors()[0].text;
    EXPECT_TRUE(alg->m_bInitDone);
    EXPECT_EQ(alg->DieCount(), 2u);
    EXPECT_EQ(alg->m_NandDieInfo_p, dev.dies);
    EXPECT_NE(alg->m_otp_info_p, nullptr);
    EXPECT_TRUE(prog.plat().has_line("StdNand::Initialize DieNumber = #2"));
}

// Die selection: the die's chip enable and ID; sockets on another die parked and back.
TEST_F(TwoDies, SwitchToDieParksTheOtherSockets) {
    ASSERT_TRUE(PowerUp());
    prog.host().clear_call_log();
    const u32 dieIndex[4] = {0, 1, 1, 0};
    EXPECT_TRUE(alg->SwitchToDie(1, dieIndex));
    EXPECT_EQ(alg->m_pinCE, kDie1Ce);
    EXPECT_EQ(alg->GetDevParms()->DeviceId, 0xF2);
    EXPECT_EQ(alg->m_DisabledDuts, 0x9u);
    EXPECT_EQ(prog.host().active_mask(), 0x6);
    EXPECT_EQ(nands[1].selected(), 1u);
    EXPECT_TRUE(alg->CheckDieExist(1, dieIndex));
    EXPECT_TRUE(alg->SwitchToDie(0, nullptr));
    EXPECT_EQ(alg->m_pinCE, 8u);
    EXPECT_EQ(alg->GetDevParms()->DeviceId, 0xF1);
    EXPECT_EQ(alg->m_DisabledDuts, 0u);
    EXPECT_EQ(prog.host().active_mask(), 0xF);
    EXPECT_EQ(nands[1].selected(), 0u);
    EXPECT_FALSE(alg->SwitchToDie(2, nullptr));
}

// Each die is checked against its own device ID.
TEST_F(TwoDies, IdentityOfEachDie) {
    ASSERT_TRUE(PowerUp());
    EXPECT_TRUE(prog.host().miscompares().empty());
    prog.host().reset_sockets();
    EXPECT_TRUE(prog.host().call([&] { return host_part->IDCheck(); }, false));
    EXPECT_TRUE(prog.host().miscompares().empty());

    nands[2].die(1).set_device_id(0xF1);
    EXPECT_TRUE(prog.host().call([&] { return host_part->IDCheck(); }, false));
    ASSERT_EQ(prog.host().miscompares().size(), 1u);
    const sim::MisCompareReport& m = prog.host().miscompares()[0];
    EXPECT_EQ(m.op, AlgorithmTypes::IDCHECK);
    EXPECT_EQ(m.mask, 0x4);
    EXPECT_EQ(m.data, 0xF2);
    EXPECT_EQ(alg->GetDevParms()->DeviceId, 0xF1);
}

// The scan reads each block on its own die: large-page mark reads at column 2048.
TEST_F(TwoDies, ScanOfBothDies) {
    nands[0].die(0).mark_bad(3);
    nands[1].die(1).mark_bad(40);
    // Block 40 lies on die 1: a mark in die 0's cells of that block is not read.
    nands[2].die(0).mark_bad(40);
    // Block 3 lies on die 0.
    nands[3].die(1).mark_bad(3);
    // A mark in page 1 only, on die 1's last block.
    nands[3].die(1).set_byte(63, 1, 2048, 0x00);
    ASSERT_TRUE(PowerUp());
    EXPECT_TRUE(prog.host().errors().empty()) << prog.host().errors()[0].text;
    std::map<u32, u8> got;
    for (u32 b = 0; b < kBlocks; ++b)
        if (alg->m_PrimaryBadBlockInfo_p[b]) got[b] = alg->m_PrimaryBadBlockInfo_p[b];
    const std::map<u32, u8> want = {{3, 0x1}, {40, 0x2}, {63, 0x8}};
    EXPECT_EQ(got, want);
    for (int s = 0; s < 4; ++s)
        for (int d = 0; d < 2; ++d)
            EXPECT_TRUE(nands[s].die(d).protocol_faults().empty())
                << s << " " << d << " " << nands[s].die(d).protocol_faults()[0].what;
    EXPECT_EQ(prog.host().scan_gate_depth(), 0);
}

// ---- job operations across the die boundary ----------------------------------------------

namespace {

const u32 kDieBlocks = kBlocks / 2;  // die 0: blocks 0-31, die 1: blocks 32-63
const u32 kPpb = 64;
const u32 kPageBytes = 2048 + 64;
const u32 kMark = 2048;  // the factory mark: spare byte 0 of pages 0 and 1

// Blocks of the job's window: logical 29 to 32, which the skip layout of the sockets below
// spreads over both dies.
const u32 kFirst = 29;
const u32 kCount = 4;

// Factory bad blocks: socket 1 loses block 5 (die 0), so its logical 31 moves onto block 32
// of die 1 while the other sockets keep it on die 0; socket 3 loses block 32, die 1's first.
const std::set<u32> kBad[4] = {{}, {5}, {}, {32}};

u32 SkipBlock(unsigned s, u32 logical) {
    u32 good = 0;
    for (u32 b = 0; b < kBlocks; ++b) {
        if (kBad[s].count(b)) continue;
        if (good++ == logical) return b;
    }
    return 0xFFFFFFFFu;
}

// Pseudo-random bytes (xorshift), independent of the code under test.
struct Rng {
    u32 s;
    u8 next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<u8>(s >> 7);
    }
};

class TwoDieJobs : public TwoDies, public ::testing::WithParamInterface<bool> {
protected:
    explicit TwoDieJobs(u32 scheme = 1) : TwoDies(Options(scheme)) {}
    static DieOptions Options(u32 scheme) {
        DieOptions o;
        o.alg_flags = GetParam() ? ALGF_DIE_REL_BLOCKS : 0u;
        o.bb_max = 4;
        o.scheme = scheme;
        return o;
    }
    bool rel() const { return GetParam(); }

    // The die of block b and the block number the die knows it by.
    static unsigned DieOf(u32 b) { return b < kDieBlocks ? 0 : 1; }
    u32 CellOf(u32 b) const { return DieOf(b) == 1 && rel() ? b - kDieBlocks : b; }
    // Whether the algorithm ever addresses cell block c of die d, and as which block.
    bool Addressed(unsigned d, u32 c, u32* block) const {
        if (d == 0) {
            *block = c;
            return c < kDieBlocks;
        }
        *block = rel() ? c + kDieBlocks : c;
        return rel() ? c < kDieBlocks : c >= kDieBlocks;
    }

    // The image: blocks 0 to kFirst + kCount - 1, random data in the window's blocks (the
    // mark bytes of pages 0 and 1 erased, as an image keeps them), 0xFF before them.
    void MakeImage() {
        image.assign(static_cast<size_t>(kFirst + kCount) * kPpb * kPageBytes, 0xFF);
        Rng rng{91};
        for (u32 l = kFirst; l < kFirst + kCount; ++l)
            for (u32 p = 0; p < kPpb; ++p)
                for (u32 i = 0; i < kPageBytes; ++i)
                    if (!(p < 2 && i == kMark)) image[Offset(l, p) + i] = rng.next();
        prog.set_image(image);
    }
    static size_t Offset(u32 logical, u32 page) {
        return (static_cast<size_t>(logical) * kPpb + page) * kPageBytes;
    }
    std::vector<u8> ImagePage(u32 logical, u32 page) const {
        return std::vector<u8>(image.begin() + static_cast<long>(Offset(logical, page)),
                               image.begin() + static_cast<long>(Offset(logical, page + 1)));
    }

    int Erase() {
        return prog.host().call([&] { return host_part->Erase(); }, -1);
    }
    int Program() {
        prog.host().set_current_op(3);
        ImagePageInfo info = prog.host().window_info(kFirst, kCount);
        return prog.host().call([&] { return alg->Program(info); }, -1);
    }
    int Verify() {
        prog.host().set_current_op(10);
        ImagePageInfo info = prog.host().window_info(kFirst, kCount);
        return prog.host().call([&] { return alg->Verify(info); }, -1);
    }
    int Read(unsigned dut) {
        prog.host().set_current_op(6);
        prog.host().select_read_socket(dut);
        ImagePageInfo info = prog.host().window_info(kFirst, kCount);
        const int r = prog.host().call([&] { return alg->Read(info); }, -1);
        prog.host().end_read();
        return r;
    }

    std::vector<u8> image;
};

bool ErasedPage(const sim::SimNand& n, u32 block, u32 page) {
    const u8* p = n.store().stored(block * kPpb + page);
    return !p || std::all_of(p, p + kPageBytes, [](u8 b) { return b == 0xFF; });
}

}  // namespace

// Erase, then program, verify and read the window on every socket: each block on the die
// that holds it, at the block number that die knows; cells the algorithm never addresses
// keep what they held.
TEST_P(TwoDieJobs, EraseProgramVerifyReadAcrossTheDieBoundary) {
    for (unsigned s = 0; s < 4; ++s)
        for (u32 b : kBad[s]) nands[s].die(DieOf(b)).mark_bad(CellOf(b));
    // Data of an earlier job, on socket 0 and 2, in every kind of cell: blocks 31 and 32 on
    // each side of the boundary, and cells 8 and 40 of each die.
    const u32 junkCells[] = {8, 31, 32, 40};
    for (unsigned s : {0u, 2u})
        for (unsigned d = 0; d < 2; ++d)
            for (u32 c : junkCells) nands[s].die(d).set_byte(c, 3, 100, 0x5A);
    ASSERT_TRUE(PowerUp());
    ASSERT_TRUE(prog.host().errors().empty()) << prog.host().errors()[0].text;
    std::map<u32, u8> found;
    for (u32 b = 0; b < kBlocks; ++b)
        if (alg->m_PrimaryBadBlockInfo_p[b]) found[b] = alg->m_PrimaryBadBlockInfo_p[b];
    const std::map<u32, u8> wantBad = {{5, 0x2}, {32, 0x8}};
    EXPECT_EQ(found, wantBad);
    MakeImage();

    prog.host().select_all(BLOCK_SELECT_ERASE);
    ASSERT_EQ(Erase(), 0);
    for (unsigned s : {0u, 2u}) {
        for (unsigned d = 0; d < 2; ++d) {
            for (u32 c : junkCells) {
                u32 b;
                const bool erased = Addressed(d, c, &b);
                EXPECT_EQ(nands[s].die(d).byte(c, 3, 100), erased ? 0xFF : 0x5A)
                    << "socket " << s << " die " << d << " cell " << c;
            }
        }
    }

    prog.host().select_range(BLOCK_SELECT_PROG, kFirst, kCount);
    ASSERT_EQ(Program(), 0);
    EXPECT_TRUE(prog.host().miscompares().empty());
    EXPECT_TRUE(prog.host().errors().empty()) << prog.host().errors()[0].text;
    for (unsigned s = 0; s < 4; ++s) {
        std::map<u32, u32> holds;  // physical block -> logical block
        for (u32 l = kFirst; l < kFirst + kCount; ++l) holds[SkipBlock(s, l)] = l;
        for (unsigned d = 0; d < 2; ++d) {
            const sim::SimNand& n = nands[s].die(d);
            for (u32 c = 0; c < kBlocks; ++c) {
                u32 b;
                const bool addressed = Addressed(d, c, &b);
                for (u32 p = 0; p < kPpb; ++p) {
                    SCOPED_TRACE("socket " + std::to_string(s) + " die " + std::to_string(d) +
                                 " cell " + std::to_string(c) + " page " + std::to_string(p));
                    if (!addressed) {
                        // Untouched: erased, or the earlier job's byte.
                        const bool junk = (s == 0 || s == 2) && p == 3 &&
                                          std::count(std::begin(junkCells), std::end(junkCells), c);
                        if (!junk) {
                            ASSERT_TRUE(ErasedPage(n, c, p));
                        }
                        continue;
                    }
                    if (kBad[s].count(b)) {
                        std::vector<u8> want(kPageBytes, 0xFF);
                        if (p < 2) want[kMark] = 0x00;
                        ASSERT_EQ(n.page(c, p), want);
                    } else if (holds.count(b)) {
                        ASSERT_EQ(n.page(c, p), ImagePage(holds[b], p));
                    } else {
                        ASSERT_TRUE(ErasedPage(n, c, p));
                    }
                }
            }
        }
    }

    EXPECT_EQ(Verify(), 0);
    EXPECT_TRUE(prog.host().miscompares().empty());
    // Read back from DUT 2 (socket 1, logical 31 and 32 on die 1) and DUT 4 (socket 3,
    // logical 32 on die 1's block 33).
    for (unsigned dut : {2u, 4u}) {
        std::vector<u8>& buf = prog.host().image_buffer();
        std::fill(buf.begin() + static_cast<long>(Offset(kFirst, 0)),
                  buf.begin() + static_cast<long>(Offset(kFirst + kCount, 0)), 0x00);
        EXPECT_EQ(Read(dut), 0) << "DUT " << dut;
        EXPECT_TRUE(std::equal(image.begin(), image.end(), buf.begin())) << "DUT " << dut;
    }
    EXPECT_TRUE(prog.host().miscompares().empty());
    // The host's image again (the reads stored into its buffer).
    prog.set_image(image);

    // A bit that reads flipped on socket 1's die 1 copy of logical 31 is reported there.
    nands[1].die(1).add_bit_flip(CellOf(SkipBlock(1, 31)), 10, 100, 3);
    EXPECT_EQ(Verify(), 0);
    ASSERT_EQ(prog.host().miscompares().size(), 1u);
    const sim::MisCompareReport& m = prog.host().miscompares()[0];
    EXPECT_EQ(m.op, AlgorithmTypes::VERIFY);
    EXPECT_EQ(m.mask, 0x2);
    EXPECT_EQ(m.address, (31u << 12) | 10u);
    EXPECT_TRUE(prog.host().errors().empty()) << prog.host().errors()[0].text;
    for (unsigned s = 0; s < 4; ++s)
        for (unsigned d = 0; d < 2; ++d)
            EXPECT_TRUE(nands[s].die(d).protocol_faults().empty())
                << s << " " << d << " " << nands[s].die(d).protocol_faults()[0].what;
}

INSTANTIATE_TEST_SUITE_P(Addressing, TwoDieJobs, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "DieRelative" : "Absolute");
                         });

// The scan-bad check covers a socket parked for the other die: after logical 31 (socket 1
// on die 1, the others on die 0) sockets 0, 2 and 3 are parked when logical 32 is
// translated, and the scheme sends socket 0's logical 32 onto its bad block 40. Socket 0
// fails before the block is written and is never switched on again; the others get it.
class TwoDieScanBad : public TwoDieJobs {
protected:
    TwoDieScanBad() : TwoDieJobs(PROBE_SCHEME_ID) {}
};

TEST_P(TwoDieScanBad, ParkedSocketFailedOnItsBadBlock) {
    for (unsigned s = 0; s < 4; ++s)
        for (u32 b : kBad[s]) nands[s].die(DieOf(b)).mark_bad(CellOf(b));
    nands[0].die(1).mark_bad(CellOf(40));
    ASSERT_TRUE(PowerUp());
    ASSERT_TRUE(prog.host().errors().empty()) << prog.host().errors()[0].text;
    MakeImage();
    prog.host().select_all(BLOCK_SELECT_ERASE);
    ASSERT_EQ(Erase(), 0);
    g_probe.remap = {{{32, 0}, 40}};
    prog.host().select_range(BLOCK_SELECT_PROG, kFirst, kCount);
    ASSERT_EQ(Program(), 0);
    ASSERT_EQ(prog.host().miscompares().size(), 1u);
    const sim::MisCompareReport& m = prog.host().miscompares()[0];
    EXPECT_EQ(m.op, AlgorithmTypes::READ);
    EXPECT_EQ(m.mask, 0x1);
    EXPECT_EQ(m.address, 0u);
    EXPECT_EQ(m.data, 1u);
    bool logged = false;
    for (const std::string& l : prog.host().event_log())
        logged = logged || l == "Block 40 found bad at power-up is mapped for image data on DUT1\n";
    EXPECT_TRUE(logged);
    EXPECT_EQ(prog.host().failed_mask(), 0x1);
    EXPECT_NE(prog.host().socket_state(0), 1u);
    for (u32 p = 0; p < kPpb; ++p) {
        EXPECT_EQ(nands[0].die(1).program_count(CellOf(40), p), 0u) << p;
        EXPECT_EQ(nands[0].die(0).page(31, p), ImagePage(31, p)) << p;
    }
    EXPECT_TRUE(ErasedPage(nands[0].die(1), CellOf(32), 0));
    for (unsigned s = 1; s < 4; ++s) {
        const u32 b = SkipBlock(s, 32);
        for (u32 p = 0; p < kPpb; ++p)
            ASSERT_EQ(nands[s].die(DieOf(b)).page(CellOf(b), p), ImagePage(32, p))
                << "socket " << s << " page " << p;
    }
    EXPECT_EQ(Verify(), 0);
    EXPECT_EQ(prog.host().miscompares().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Addressing, TwoDieScanBad, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool>&) {
                             return std::string("Absolute");
                         });
