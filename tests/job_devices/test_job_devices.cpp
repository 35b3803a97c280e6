// Jobs on the devices a job can name, and the host's block selection, through the job
// runner: Skip on every test device (shortened) on both FPGA paths with each socket's dump
// checked against a layout computed here from the device's geometry; a partial erase and
// program selection.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "E2eRig.h"
#include "Image.h"
#include "Programmer.h"

namespace {

using progsim::JobOutcome;
using progsim::JobRunner;
using progsim::JobSpec;

// What the devices are, as their definitions state them (shortened to `blocks` here).
struct DeviceCase {
    const char* name;
    std::uint32_t blocks;          // of the shortened device
    std::uint32_t pages_per_block;
    std::uint32_t main_bytes, spare_bytes;
    bool x16;
    std::uint8_t id;               // second READ ID byte (the first is 0x20)
    std::uint32_t mark_offset;     // page byte of the factory mark (x16: and the next one)
};
const DeviceCase kDevices[] = {
    {"large-page-x8", 10, 64, 2048, 64, false, 0xF1, 2048},
    {"large-page-x8-128", 8, 128, 2048, 64, false, 0xDA, 2048},
    {"small-page-x16", 24, 32, 512, 16, true, 0x46, 512},
    {"large-page-x16", 10, 64, 2048, 64, true, 0xC1, 2048},
    {"large-page-x16-4k", 8, 64, 4096, 128, true, 0xCA, 4096},
    {"small-page-x8", 24, 32, 512, 16, false, 0x75, 517},
};

struct Paged {
    DeviceCase dev;
    e2e::FpgaPath path;
};

void PrintTo(const Paged& p, std::ostream* os) { *os << p.dev.name << " " << p.path.name; }

std::vector<Paged> Cases() {
    std::vector<Paged> v;
    for (const DeviceCase& d : kDevices)
        for (const e2e::FpgaPath& p : e2e::kFpgaPaths) v.push_back(Paged{d, p});
    return v;
}

// One device's whole content as its dump holds it: every page main then spare, each 16-bit
// word low byte first.
class Dump {
public:
    explicit Dump(const DeviceCase& d)
        : d_(d), page_(d.main_bytes + d.spare_bytes),
          bytes_(static_cast<std::size_t>(d.blocks) * d.pages_per_block * page_, 0xFF) {}

    // The factory mark of a bad block: the mark byte (both bytes of the word on x16) of
    // pages 0 and 1.
    void Mark(std::uint32_t block) {
        for (std::uint32_t p : {0u, 1u}) {
            at(block, p)[d_.mark_offset] = 0x00;
            if (d_.x16) at(block, p)[d_.mark_offset + 1] = 0x00;
        }
    }
    // Logical block `l` of the image (0xFF beyond its end) on physical block `block`. The
    // image holds a word high byte first, as the host's memory does.
    void Place(const std::vector<std::uint8_t>& image, std::uint32_t l, std::uint32_t block) {
        const std::size_t block_bytes = static_cast<std::size_t>(d_.pages_per_block) * page_;
        for (std::size_t i = 0; i < block_bytes; ++i) {
            const std::size_t from = l * block_bytes + i;
            if (from >= image.size()) break;
            const std::size_t to = d_.x16 ? i ^ 1u : i;
            bytes_[block * block_bytes + to] = image[from];
        }
    }
    void Set(std::uint32_t block, std::uint32_t page, std::uint32_t offset, std::uint8_t v) {
        at(block, page)[offset] = v;
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::uint32_t page_bytes() const { return page_; }

private:
    std::uint8_t* at(std::uint32_t block, std::uint32_t page) {
        return &bytes_[(static_cast<std::size_t>(block) * d_.pages_per_block + page) * page_];
    }
    DeviceCase d_;
    std::uint32_t page_;
    std::vector<std::uint8_t> bytes_;
};

std::vector<std::uint8_t> DumpOf(JobRunner& run, unsigned d) {
    std::ostringstream out;
    run.programmer().nand(d)->dump(out);
    const std::string s = out.str();
    return std::vector<std::uint8_t>(s.begin(), s.end());
}

// The first page where two dumps differ, as "block b page p byte i".
std::string FirstDifference(const std::vector<std::uint8_t>& got,
                            const std::vector<std::uint8_t>& want, const DeviceCase& d) {
    if (got.size() != want.size())
        return "size " + std::to_string(got.size()) + " instead of " + std::to_string(want.size());
    const std::size_t page = d.main_bytes + d.spare_bytes;
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return "block " + std::to_string(i / page / d.pages_per_block) + " page " +
                   std::to_string(i / page % d.pages_per_block) + " byte " +
                   std::to_string(i % page);
    return "";
}

std::uint32_t BlockBytes(const DeviceCase& d) {
    return d.pages_per_block * (d.main_bytes + d.spare_bytes);
}

// The job's device shortened to the case's blocks, for the runner.
progsim::RunOptions Shortened(const DeviceCase& d) {
    progsim::RunOptions o;
    o.device_blocks = d.blocks;
    return o;
}

std::vector<std::uint8_t> ImageOf(const JobSpec& job, const DeviceCase& d) {
    return progsim::build_image(
        job.image,
        progsim::DeviceGeometry{d.blocks, d.pages_per_block, d.main_bytes, d.spare_bytes, d.blocks});
}

class SkipOnDevice : public ::testing::TestWithParam<Paged> {};

// Skip on four sockets with their own bad blocks: each dump holds the image on the good
// blocks in order, word bytes swapped on x16, the marks where the device keeps them and
// nothing else; the devices answer the identity of their definition; DUT 4 reads back the
// image through its layout.
TEST_P(SkipOnDevice, DumpsHoldTheSkipLayoutOfTheDevicesGeometry) {
    const DeviceCase& dev = GetParam().dev;
    const std::set<std::uint32_t> bad[4] = {{3}, {}, {1, 2}, {2, 5, 6}};
    const std::uint32_t image_blocks = dev.blocks - 5;
    const std::string text =
        std::string("{\"device\": \"") + dev.name + "\", \"fpga\": " + GetParam().path.fpga +
        ", \"settings\": {\"Bad block handling type\": 1, \"BB: max allowed\": 4}, \"image\": "
        "{\"random\": " + std::to_string(image_blocks * BlockBytes(dev) - 300) +
        ", \"seed\": 9}, \"sockets\": " + e2e::SocketsJson(bad) +
        ", \"steps\": [\"PowerUp\", \"IDCheck\", \"Erase\", \"BlankCheck\", \"Program\","
        " \"Verify\", \"Read\", \"PowerDown\"], \"window_blocks\": 4, \"read_dut\": 4}";
    const JobSpec job = progsim::parse_job(text, "", dev.blocks);
    JobRunner run(job, Shortened(dev));
    const JobOutcome& o = run.run();
    ASSERT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    EXPECT_EQ(run.programmer().sm() != nullptr, GetParam().path.state_machine);

    const sim::NandGeometry& g = run.programmer().nand(0)->geometry();
    EXPECT_EQ(g.id, (std::vector<std::uint8_t>{0x20, dev.id}));
    EXPECT_EQ(g.bus_width, dev.x16 ? 16u : 8u);

    const std::vector<std::uint8_t> image = ImageOf(job, dev);
    for (unsigned d = 0; d < 4; ++d) {
        EXPECT_TRUE(o.sockets[d].passed) << "DUT " << d + 1;
        EXPECT_EQ(std::set<std::uint32_t>(o.sockets[d].factory_bad_blocks.begin(),
                                          o.sockets[d].factory_bad_blocks.end()),
                  bad[d])
            << "DUT " << d + 1;
        Dump want(dev);
        for (std::uint32_t b : bad[d]) want.Mark(b);
        const std::vector<std::uint32_t> layout = e2e::SkipLayout(bad[d], image_blocks);
        for (std::uint32_t l = 0; l < image_blocks; ++l) want.Place(image, l, layout[l]);
        const std::string diff = FirstDifference(DumpOf(run, d), want.bytes(), dev);
        EXPECT_TRUE(diff.empty()) << "DUT " << d + 1 << " differs at " << diff;
    }
    const std::vector<std::uint8_t>& buf = run.programmer().host().image_buffer();
    ASSERT_GE(buf.size(), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), buf.begin()));
}

INSTANTIATE_TEST_SUITE_P(Devices, SkipOnDevice, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Paged>& i) {
                             std::string n = std::string(i.param.dev.name) + "_" + i.param.path.name;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

// A host that selects some blocks: only the erase-selected blocks (and those past the
// scheme's blocks, always erased) lose what an earlier job left; only the program-selected
// logical blocks are programmed, on their skip places; the rest stays erased and the job
// passes. On the x16 device, so that the preset byte's offset counts as the dump does.
TEST(BlockSelection, PartialSelectionLeavesUnselectedBlocksAsTheyWere) {
    const DeviceCase& dev = kDevices[2];  // small-page-x16, 24 blocks; Skip places 20
    ASSERT_STREQ(dev.name, "small-page-x16");
    const std::string text =
        "{\"device\": \"small-page-x16\", \"settings\": {\"Bad block handling type\": 1,"
        " \"BB: max allowed\": 4}, \"image\": {\"random\": " + std::to_string(12 * BlockBytes(dev)) +
        ", \"seed\": 4}, \"sockets\": [{\"dut\": 2, \"bad_blocks\": [2], \"bytes\": ["
        "{\"block\": 4, \"page\": 0, \"offset\": 1, \"value\": \"0x5A\"},"
        " {\"block\": 10, \"page\": 3, \"offset\": 1, \"value\": \"0x5A\"},"
        " {\"block\": 21, \"page\": 0, \"offset\": 0, \"value\": \"0x5A\"}]}],"
        " \"select\": {\"erase\": [[0, 9], 11], \"program\": [1, [3, 5], 8]},"
        " \"steps\": [\"PowerUp\", \"Erase\", \"Program\", \"Verify\", \"PowerDown\"],"
        " \"read_dut\": 2}";
    const JobSpec job = progsim::parse_job(text, "", dev.blocks);
    JobRunner run(job, Shortened(dev));
    const JobOutcome& o = run.run();
    ASSERT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);

    const std::vector<std::uint8_t> image = ImageOf(job, dev);
    Dump want(dev);
    want.Mark(2);
    // Block 10 is below the scheme's 20 blocks and not erase-selected: it keeps its byte.
    want.Set(10, 3, 1, 0x5A);
    const std::vector<std::uint32_t> layout = e2e::SkipLayout({2}, 9);
    for (std::uint32_t l : {1u, 3u, 4u, 5u, 8u}) want.Place(image, l, layout[l]);
    const std::string diff = FirstDifference(DumpOf(run, 1), want.bytes(), dev);
    EXPECT_TRUE(diff.empty()) << "differs at " << diff;
}

}  // namespace
