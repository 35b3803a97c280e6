/*
 * Builds a simulated programmer, cuts copies of the device tables down to a few blocks, creates
 * the algorithm object from them and runs its operations through the host. A test marks bad blocks
 * first, then calls Init and PowerUp, and sets an image before the operations that use one. The
 * expectation helpers work out the wanted layout from the recorded bad blocks and the kept image,
 * then compare it with the device pages. The LM_Phapi state, g_ops and the OTP areas are shared by
 * the whole process, so two rigs must not be alive together.
 */
#include "OpsRig.h"

#include <cstring>
#include <sstream>

#include "OpsScheme.h"
#include "OtpNand.h"
#include "PlacementChecker.h"
#include "STM_NAND512R3A_BGA.h"

namespace opstest {

const char* PathName(Path p) {
    switch (p) {
        case Path::Std: return "Std";
        case Path::SM: return "SM";
        case Path::Forced: return "Forced";
    }
    return "?";
}

namespace {

// Forced gets the same FPGA version and revision as SM; the constructor tells them apart by adding
// ALGF_FORCE_STD to the algorithm flags.
sim::ProgrammerConfig Config(const RigOptions& o) {
    sim::ProgrammerConfig c;
    if (o.path == Path::Std) {
        c.fpga_version = 0x0010;
        c.fpga_revision = 0;
    } else {
        c.fpga_version = 0xF111;
        c.fpga_revision = 6;
    }
    for (int d = 0; d < 4; ++d) c.sockets[d] = o.sockets[d];
    if (o.large) {
        c.geometry = sim::NandGeometry::large_page(o.blocks);
    } else if (o.x16) {
        c.geometry = sim::NandGeometry::x16_small(o.blocks);
    } else {
        c.geometry = sim::NandGeometry::this_build();
        c.geometry.blocks = o.blocks;
    }
    c.window_blocks = o.window_blocks;
    return c;
}

// The OTP areas in front of the devices (kept for the rig's life).
struct OtpAreas {
    std::unique_ptr<OtpNand> area[4];
};
OtpAreas g_otp;
}  // namespace

OtpNand* OtpArea(unsigned d) { return g_otp.area[d].get(); }

// With default options a page is 528 bytes and its mark is byte 517. The x16 option gives a
// two-byte mark at 512, the large option 2112-byte pages with the mark at 2048.
Rig::Rig(const RigOptions& o)
    : opt_(o),
      prog_(new sim::Programmer(Config(o))),
      ppb_(o.large ? 64 : 32),
      page_(o.large ? 2048 + 64 : 512 + 16),
      main_(o.large ? 2048 : 512),
      mark_(o.large ? 2048 : o.x16 ? 512 : 512 + 5),
      mark_bytes_(o.x16 ? 2 : 1) {
    // Clears what an earlier test left in the shared state. A test must therefore fill g_ops after
    // building its rig, not before.
    LM_Phapi::ResetForTest();
    g_ops.Reset();
    // The rig edits its own copies, so the module's tables stay unchanged for the next rig.
    parms_ = stm_nand512r3a_bga::DevParms;
    std::memcpy(pins_, stm_nand512r3a_bga::DevPins, sizeof pins_);
    params_ = stm_nand512r3a_bga::Params;
    params_.DevBlocks = o.blocks;
    params_.UserBlocks = o.blocks;
    // Spare bytes count too: 48 blocks of 32 pages of 528 bytes make 811008.
    parms_.DeviceSize = o.blocks * ppb_ * page_;
    parms_.AlgFlags = o.alg_flags | (o.path == Path::Forced ? ALGF_FORCE_STD : 0u);
    if (o.large) {
        // 2048 + 64 bytes, 64 pages per block, five address cycles, reads confirmed with
        // 0x30, the factory mark in spare byte 0.
        parms_.DeviceId = 0xF1;
        parms_.BBMarkConfig = 0x8000;
        parms_.CmdFlags = 0x01;
        params_.PagesPerBlock = ppb_;
        params_.MainWords = main_;
        params_.SpareWords = page_ - main_;
        params_.AleStyle = 3;
    }
    if (o.x16) {
        // 256 + 8 words: the same 528 bytes a page, the mark in spare word 0.
        parms_.DataWidth = 16;
        parms_.DeviceId = 0x46;
        params_.MainWords = 256;
        params_.SpareWords = 8;
    }
    // One sector per block, big-endian, with an inclusive end: on a small-page device block 1 runs
    // from 16896 to 33791.
    for (u32 i = 0; i < o.blocks; ++i)
        sectors_.push_back(DEVSECTORS{be32(i * ppb_ * page_), be32((i + 1) * ppb_ * page_ - 1)});
    std::memset(&otp_, 0, sizeof otp_);
    std::memset(otp_rows_, 0, sizeof otp_rows_);
    parms_.NumSectors = o.blocks;
    if (o.otp) {
        // Two OTP sectors after the block sectors: 64 image bytes each, on block 0 of the
        // OTP area, pages 2 and 5, columns 0 and 16.
        const u32 base = o.blocks * ppb_ * page_;
        // With 48 small-page blocks the rows become sectors 48 and 49, covering image bytes 811008
        // to 811071 and 811072 to 811135.
        for (u32 r = 0; r < 2; ++r) {
            sectors_.push_back(DEVSECTORS{be32(base + r * OTP_ROW_BYTES),
                                          be32(base + r * OTP_ROW_BYTES + OTP_ROW_BYTES - 1)});
            otp_rows_[r] = NAND_OTP_Sector{o.blocks + r, 0, OTP_ROW_PAGE[r], OTP_ROW_COLUMN[r]};
        }
        parms_.NumSectors = o.blocks + 2;
        otp_.NumSectors = 2;
        otp_.NumEntryCmds = 2;
        otp_.EntryCmds[0] = OTP_ENTRY1;
        otp_.EntryCmds[1] = OTP_ENTRY2;
        otp_.ExitFlags = 0x02;
        otp_.ExitCmd = 0xFF;
        otp_.ProgExitCmd = OTP_PROG_EXIT;
        otp_.Sectors_p = otp_rows_;
        // Each OtpNand wraps the socket's device and takes its place on the FPGA. An empty socket
        // keeps a null area, which OtpArea then returns.
        for (unsigned d = 0; d < 4; ++d) {
            g_otp.area[d].reset();
            if (!prog_->nand(d)) continue;
            g_otp.area[d].reset(new OtpNand(prog_->nand(d), OTP_ENTRY1, OTP_ENTRY2, OTP_PROG_EXIT));
            prog_->fpga().connect(d, g_otp.area[d].get());
        }
    }
    // A negative scheme leaves the host parameter unset.
    if (o.scheme >= 0) host().set_param("Bad block handling type", static_cast<u32>(o.scheme));
    host().set_param("BB: max allowed", o.bb_max);
    // The tables are passed by address, out of rig members and the storage of sectors_, so the
    // vector must be complete here and must not grow afterwards.
    alg_ = o.otp ? StdNand::CreateObj(&parms_, pins_, sectors_.data(), &params_, &otp_, 0, 0, 0,
                                      0, 0, false)
                 : StdNand::CreateObj(&parms_, pins_, sectors_.data(), &params_, 0, 0, 0, 0, 0,
                                      false);
    host_part_ = alg_ ? static_cast<FlashAlg*>(alg_) : nullptr;
}

// The algorithm object goes first, so that the checks see what it failed to release. The plain
// devices are then reconnected before the OTP areas are freed, otherwise the FPGA would still
// point at deleted objects while the programmer is torn down.
Rig::~Rig() {
    if (host_part_) {
        ZVAlgorithm::AlgorithmDestruct(host_part_);
        EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);
        EXPECT_EQ(host().live_blocks(), 0u) << host().leak_report();
        // The streamed message is evaluated only when the expectation fails, so index 0 exists
        // whenever it is read.
        EXPECT_TRUE(host().faults().empty()) << host().faults()[0];
    }
    for (unsigned d = 0; d < 4; ++d) {
        prog_->fpga().connect(d, prog_->nand(d));
        g_otp.area[d].reset();
    }
    prog_.reset();
    LM_Phapi::ResetForTest();
}

// Replaces the recorded set but does not remove marks already on the device, so call it once per
// socket. The value 0x00 is what ExpectSkipLayout looks for in the mark bytes.
void Rig::SetBadBlocks(unsigned d, const std::set<u32>& blocks) {
    bad_[d] = blocks;
    for (u32 b : blocks) nand(d).mark_bad(b, 0x00);
}

// A failed ASSERT leaves only this function, not the test that called it. A null algorithm object
// is caught here, before the first use.
void Rig::Init() {
    ASSERT_NE(host_part_, nullptr);
    host_part_->ProgApiPtrSet(&host());
    host().call([&] { host_part_->Initialize(); });
    ASSERT_TRUE(host().errors().empty()) << ErrorsText();
}

void Rig::PowerUp() {
    host().call([&] { host_part_->PowerUp(); });
    ASSERT_TRUE(host().errors().empty()) << ErrorsText();
}

void Rig::PowerDown() {
    host().call([&] { host_part_->PowerDown(); });
}

// The same seed gives the same image. On a small-page x8 device the mark byte of block 1, page 1
// lies at (32 + 1) * 528 + 517 = 17941.
std::vector<u8> Rig::MakeImage(u32 blocks, u32 seed) {
    Rng rng(seed);
    std::vector<u8> img(static_cast<size_t>(blocks) * ppb_ * page_);
    for (u8& b : img) b = rng.next();
    for (u32 blk = 0; blk < blocks; ++blk)
        for (u32 p = 0; p < 2; ++p)
            for (u32 k = 0; k < mark_bytes_; ++k)
                img[(static_cast<size_t>(blk) * ppb_ + p) * page_ + mark_ + k] = 0xFF;
    return img;
}

// The rig keeps its own copy because ImagePage and the placement check read the expected bytes
// from it.
void Rig::SetImage(const std::vector<u8>& image) {
    image_ = image;
    prog_->set_image(image);
}

int Rig::Erase() {
    return host().call([&] { return static_cast<FlashAlg*>(host_part_)->Erase(); }, -1);
}

int Rig::BlankCheck() {
    return host().call([&] { return static_cast<FlashAlg*>(host_part_)->BlankCheck(); }, -1);
}

int Rig::Program(u32 first, u32 count) {
    host().set_current_op(3);
    ImagePageInfo info = host().window_info(first, count);
    return host().call([&] { return alg_->Program(info); }, -1);
}

int Rig::Verify(u32 first, u32 count, u32 op) {
    host().set_current_op(op);
    ImagePageInfo info = host().window_info(first, count);
    return host().call([&] { return alg_->Verify(info); }, -1);
}

// The socket is selected before the window is built, and end_read runs whatever result the
// algorithm returned.
int Rig::Read(u32 first, u32 count, unsigned dut) {
    host().set_current_op(6);
    host().select_read_socket(dut);
    ImagePageInfo info = host().window_info(first, count);
    const int r = host().call([&] { return alg_->Read(info); }, -1);
    host().end_read();
    return r;
}

// Stops at the first non-zero result and does not verify; that takes separate Verify calls. Each
// call asks for a full window, so 6 blocks with windows of 4 request blocks 0 to 3 and 4 to 7.
int Rig::ProgramAll(u32 blocks) {
    for (u32 b = 0; b < blocks; b += opt_.window_blocks) {
        const int r = Program(b, opt_.window_blocks);
        if (r) return r;
    }
    return 0;
}

// Counts good blocks upwards: with blocks 1 and 3 bad, logical 0, 1 and 2 give 0, 2 and 4. Returns
// 0xFFFFFFFF when the device has too few good blocks.
u32 Rig::SkipBlock(unsigned d, u32 logical) const {
    u32 good = 0;
    for (u32 b = 0; b < opt_.blocks; ++b) {
        if (bad_[d].count(b)) continue;
        if (good == logical) return b;
        ++good;
    }
    return 0xFFFFFFFFu;
}

// There is no range check; the page must lie inside the image given to SetImage.
std::vector<u8> Rig::ImagePage(u32 logical, u32 page) const {
    const size_t off = (static_cast<size_t>(logical) * ppb_ + page) * page_;
    return std::vector<u8>(image_.begin() + static_cast<long>(off),
                           image_.begin() + static_cast<long>(off + page_));
}

bool Rig::Erased(const std::vector<u8>& page) {
    for (u8 b : page)
        if (b != 0xFF) return false;
    return true;
}

void Rig::ExpectSkipLayout(unsigned d, u32 blocks, u32 upto) {
    std::map<u32, u32> holds;  // physical block -> logical block
    // A logical block without a good block is entered under 0xFFFFFFFF, a key the loop below does
    // not reach, so it is not reported as missing.
    for (u32 l = 0; l < blocks; ++l) holds[SkipBlock(d, l)] = l;
    for (u32 b = 0; b < upto; ++b) {
        for (u32 p = 0; p < ppb_; ++p) {
            const std::vector<u8> got = nand(d).page(b, p);
            std::vector<u8> want(page_, 0xFF);
            // A bad block must be all 0xFF except for its mark bytes in pages 0 and 1, which shows
            // that nothing was programmed into it.
            if (bad_[d].count(b)) {
                if (p < 2)
                    for (u32 k = 0; k < mark_bytes_; ++k) want[mark_ + k] = 0x00;
            } else if (holds.count(b)) {
                want = ImagePage(holds[b], p);
            }
            ASSERT_EQ(got, want) << "socket " << d << " block " << b << " page " << p;
        }
    }
}

// Unlike ExpectSkipLayout, this derives the placement from the device contents and leaves the
// verdict to the shared checker. Empty and failed sockets are left out.
void Rig::ExpectPlacementSound(u32 image_blocks) {
    harness::PlacementCheck check;
    check.dev_blocks = opt_.blocks;
    for (unsigned d = 0; d < 4; ++d) {
        if (!prog_->nand(d) || host().socket_failed(d)) {
            check.sockets[d].checked = false;
            continue;
        }
        harness::DeviceContents dev;
        dev.blocks = opt_.blocks;
        dev.pages_per_block = ppb_;
        dev.page_bytes = page_;
        dev.main_bytes = main_;
        sim::SimNand* n = prog_->nand(d);
        // The page is copied out in either case; false tells the checker that it is erased.
        dev.read_page = [n](u32 b, u32 p, std::vector<u8>& out) {
            out = n->page(b, p);
            return !Erased(out);
        };
        check.sockets[d] = harness::PlacementFromContents(dev, image_.data(), image_blocks);
        check.sockets[d].bad_blocks = bad_[d];
    }
    const std::vector<std::string> v = harness::CheckPlacement(check);
    EXPECT_TRUE(v.empty()) << v[0];
}

std::vector<sim::MisCompareReport> Rig::Reports(AlgorithmTypes::DEV_OP_E op) const {
    std::vector<sim::MisCompareReport> out;
    for (const sim::MisCompareReport& r : prog_->host().miscompares())
        if (r.op == op) out.push_back(r);
    return out;
}

// Compares whole lines, so a part of a logged line does not match.
bool Rig::Logged(const std::string& line) const {
    for (const std::string& l : prog_->host().event_log())
        if (l == line) return true;
    return false;
}

// Code and text must both match exactly; the file and line of the error are ignored.
bool Rig::Raised(u32 code, const std::string& text) const {
    for (const sim::RaisedError& e : prog_->host().errors())
        if (e.code == code && e.text == text) return true;
    return false;
}

std::string Rig::ErrorsText() const {
    std::ostringstream s;
    for (const sim::RaisedError& e : prog_->host().errors())
        s << e.code << " " << e.file << ":" << e.line << " " << e.text << "\n";
    return s.str();
}

}  // namespace opstest
