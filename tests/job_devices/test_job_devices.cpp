// Jobs on the devices a job can name, and the host's block selection, through the job
// runner: Skip on every test device (shortened) on both FPGA paths with each socket's dump
// checked against a layout computed here from the device's geometry; a partial erase and
// program selection; the listing of the devices and the refused values of both keys.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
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
};

struct Paged {
    DeviceCase dev;
    e2e::FpgaPath path;
};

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

// Logical block l on the l-th good block.
std::vector<std::uint32_t> Skip(const std::set<std::uint32_t>& bad, std::uint32_t blocks) {
    std::vector<std::uint32_t> out;
    for (std::uint32_t b = 0; b < blocks; ++b)
        if (!bad.count(b)) out.push_back(b);
    return out;
}

std::string Sockets(const std::set<std::uint32_t> bad[4]) {
    std::string s = "[";
    for (unsigned d = 0; d < 4; ++d) {
        s += std::string(d ? ", " : "") + "{\"dut\": " + std::to_string(d + 1) + ", \"bad_blocks\": [";
        bool first = true;
        for (std::uint32_t b : bad[d]) {
            s += std::string(first ? "" : ", ") + std::to_string(b);
            first = false;
        }
        s += "]}";
    }
    return s + "]";
}

class SkipOnDevice : public ::testing::TestWithParam<Paged> {};

// Skip on four sockets with their own bad blocks: each dump holds the image on the good
// blocks in order, word bytes swapped on x16, the marks where the device keeps them and
// nothing else; the devices answer the identity of their definition; DUT 4 reads back the
// image through its layout.
TEST_P(SkipOnDevice, DumpsHoldTheSkipLayoutOfTheDevicesGeometry) {
    const DeviceCase& dev = GetParam().dev;
    const std::uint32_t block_bytes = dev.pages_per_block * (dev.main_bytes + dev.spare_bytes);
    const std::set<std::uint32_t> bad[4] = {{3}, {}, {1, 2}, {2, 5, 6}};
    const std::uint32_t image_blocks = dev.blocks - 5;
    const std::string text =
        std::string("{\"device\": \"") + dev.name + "\", \"fpga\": " + GetParam().path.fpga +
        ", \"settings\": {\"Bad block handling type\": 1, \"BB: max allowed\": 4}, \"image\": "
        "{\"random\": " + std::to_string(image_blocks * block_bytes - 300) +
        ", \"seed\": 9}, \"sockets\": " + Sockets(bad) +
        ", \"steps\": [\"PowerUp\", \"IDCheck\", \"Erase\", \"BlankCheck\", \"Program\","
        " \"Verify\", \"Read\", \"PowerDown\"], \"window_blocks\": 4, \"read_dut\": 4}";
    const JobSpec job = progsim::parse_job(text, "", dev.blocks);
    progsim::RunOptions options;
    options.device_blocks = dev.blocks;
    JobRunner run(job, options);
    const JobOutcome& o = run.run();
    ASSERT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);
    EXPECT_EQ(run.programmer().sm() != nullptr, GetParam().path.state_machine);

    const sim::NandGeometry& g = run.programmer().nand(0)->geometry();
    EXPECT_EQ(g.id, (std::vector<std::uint8_t>{0x20, dev.id}));
    EXPECT_EQ(g.bus_width, dev.x16 ? 16u : 8u);

    const std::vector<std::uint8_t> image = progsim::build_image(
        job.image, progsim::DeviceGeometry{dev.blocks, dev.pages_per_block, dev.main_bytes,
                                           dev.spare_bytes, dev.blocks});
    for (unsigned d = 0; d < 4; ++d) {
        EXPECT_TRUE(o.sockets[d].passed) << "DUT " << d + 1;
        EXPECT_EQ(std::set<std::uint32_t>(o.sockets[d].factory_bad_blocks.begin(),
                                          o.sockets[d].factory_bad_blocks.end()),
                  bad[d])
            << "DUT " << d + 1;
        Dump want(dev);
        for (std::uint32_t b : bad[d]) want.Mark(b);
        const std::vector<std::uint32_t> layout = Skip(bad[d], dev.blocks);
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
    const std::uint32_t block_bytes = dev.pages_per_block * (dev.main_bytes + dev.spare_bytes);
    const std::string text =
        "{\"device\": \"small-page-x16\", \"settings\": {\"Bad block handling type\": 1,"
        " \"BB: max allowed\": 4}, \"image\": {\"random\": " + std::to_string(12 * block_bytes) +
        ", \"seed\": 4}, \"sockets\": [{\"dut\": 2, \"bad_blocks\": [2], \"bytes\": ["
        "{\"block\": 4, \"page\": 0, \"offset\": 1, \"value\": \"0x5A\"},"
        " {\"block\": 10, \"page\": 3, \"offset\": 1, \"value\": \"0x5A\"},"
        " {\"block\": 21, \"page\": 0, \"offset\": 0, \"value\": \"0x5A\"}]}],"
        " \"select\": {\"erase\": [[0, 9], 11], \"program\": [1, [3, 5], 8]},"
        " \"steps\": [\"PowerUp\", \"Erase\", \"Program\", \"Verify\", \"PowerDown\"],"
        " \"read_dut\": 2}";
    const JobSpec job = progsim::parse_job(text, "", dev.blocks);
    progsim::RunOptions options;
    options.device_blocks = dev.blocks;
    JobRunner run(job, options);
    const JobOutcome& o = run.run();
    ASSERT_EQ(o.exit_status(), 0) << e2e::ErrorsText(o);

    const std::vector<std::uint8_t> image = progsim::build_image(
        job.image, progsim::DeviceGeometry{dev.blocks, dev.pages_per_block, dev.main_bytes,
                                           dev.spare_bytes, dev.blocks});
    Dump want(dev);
    want.Mark(2);
    // Block 10 is below the scheme's 20 blocks and not erase-selected: it keeps its byte.
    want.Set(10, 3, 1, 0x5A);
    const std::vector<std::uint32_t> layout = Skip({2}, dev.blocks);
    for (std::uint32_t l : {1u, 3u, 4u, 5u, 8u}) want.Place(image, l, layout[l]);
    const std::string diff = FirstDifference(DumpOf(run, 1), want.bytes(), dev);
    EXPECT_TRUE(diff.empty()) << "differs at " << diff;
}

// ---- the command line --------------------------------------------------------------------

struct Result {
    int status;
    std::string out, err;
};

std::string Slurp(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    return s;
}

Result Progsim(const std::vector<std::string>& args) {
    std::vector<const char*> argv{"progsim"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    Result r;
    r.status = progsim::progsim_main(static_cast<int>(argv.size()), argv.data(), out, err, false);
    r.out = Slurp(out);
    r.err = Slurp(err);
    std::fclose(out);
    std::fclose(err);
    return r;
}

TEST(DevicesCommand, ListsEveryDeviceWithGeometryBusAndIdentity) {
    const Result r = Progsim({"devices"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "this-build\t4096 blocks of 32 pages of 512 + 16 bytes\tx8\t0x20 0x36\n"
              "large-page-x8\t1024 blocks of 64 pages of 2048 + 64 bytes\tx8\t0x20 0xF1\n"
              "large-page-x8-128\t1024 blocks of 128 pages of 2048 + 64 bytes\tx8\t0x20 0xDA\n"
              "small-page-x16\t4096 blocks of 32 pages of 256 + 8 words\tx16\t0x20 0x46\n"
              "large-page-x16\t1024 blocks of 64 pages of 1024 + 32 words\tx16\t0x20 0xC1\n"
              "large-page-x16-4k\t1024 blocks of 64 pages of 2048 + 64 words\tx16\t0x20 0xCA\n");
    EXPECT_EQ(Progsim({"devices", "x"}).status, 2);
}

// Values of "device" and "select" a job cannot run with: exit 2 before anything runs, the
// message naming the key and why, nothing in the output folder. Blocks are bounded by the
// device the job names.
TEST(DevicesCommand, BadDeviceAndSelectValuesAreRefused) {
    const std::string dir = ::testing::TempDir() + "progsim_job_devices";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    struct Case {
        const char* keys;
        const char* expect;
    } cases[] = {
        {R"("device": "large-page-x32")",
         "\"device\": unknown device \"large-page-x32\" (the devices: this-build, large-page-x8,"},
        {R"("device": "")", "\"device\": unknown device \"\""},
        {R"("device": 1)", "\"device\": expected a string, found number"},
        {R"("select": {"read": "all"})", "\"select.read\": unknown key"},
        {R"("select": ["all"])", "\"select\": expected an object, found array"},
        {R"("select": {"program": []})", "\"select.program\": empty list: no block selected"},
        {R"("select": {"erase": "none"})",
         "\"select.erase\": expected \"all\" or a list of blocks and [first, last] ranges, found "
         "\"none\""},
        {R"("select": {"erase": 7})", "\"select.erase\": expected \"all\" or a list"},
        {R"("select": {"erase": [4096]})",
         "\"select.erase[0]\": block 4096 is outside the device (0 to 4095)"},
        {R"("select": {"program": [1, [9, 4]]})",
         "\"select.program[1]\": the range [9, 4] ends before it starts"},
        {R"("select": {"program": [[1, 2, 3]]})", "\"select.program[0]\": expected [first, last]"},
        {R"("select": {"program": [[0, -1]]})",
         "\"select.program[0]\": expected a whole number of 0 or more"},
        {R"("device": "large-page-x8", "select": {"program": [[0, "0x400"]]})",
         "\"select.program[0]\": block 1024 is outside the device (0 to 1023)"},
        {R"("select": {"program": [1024]}, "device": "large-page-x16")",
         "\"select.program[0]\": block 1024 is outside the device (0 to 1023)"},
        {R"("device": "large-page-x16-4k", "sockets": [{"dut": 1, "bad_blocks": [1024]}])",
         "\"sockets[0].bad_blocks[0]\": block 1024 is outside the device (0 to 1023)"},
    };
    for (const Case& c : cases) {
        std::string keys = c.keys;
        if (keys.find("\"sockets\"") == std::string::npos) keys += R"(, "sockets": [{"dut": 1}])";
        const std::string job = dir + "/job.json";
        std::ofstream(job, std::ios::binary) << "{" << keys << "}";
        const std::string out = dir + "/out";
        const Result r = Progsim({"run", job, "--out", out});
        EXPECT_EQ(r.status, 2) << c.keys << "\n" << r.err;
        EXPECT_NE(r.err.find(c.expect), std::string::npos) << c.keys << "\n" << r.err;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.keys;
        EXPECT_TRUE(r.out.empty()) << c.keys;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
