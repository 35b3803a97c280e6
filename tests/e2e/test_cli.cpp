// The runner's command line, run in-process on this build's device: the scheme listing,
// exit status 2 with a message naming the problem for bad command lines and job files, and
// short jobs with their exit status and output folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "Cli.h"
#include "Json.h"

namespace e2e {
namespace {

struct Result {
    int status;
    std::string out, err;
};

std::string Slurp(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string s;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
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

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = ::testing::TempDir() + "progsim_cli_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string Read(const std::string& name) {
        std::ifstream in(dir_ + "/" + name, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir_;
};

TEST_F(Cli, SchemesAreListedInRegistrationOrder) {
    const Result r = Progsim({"schemes"});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> lines;
    std::istringstream in(r.out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(BadBlockMgr::BBSchemeCount()));
    // The framework's two basic schemes come first, ID, name and file tab-separated.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "0x0\tNone\t..\\BBMgr_None.cpp");
    EXPECT_EQ(lines[1], "0x1\tSkip Bad Blocks\t..\\BBMgr_Skip.cpp");
}

TEST_F(Cli, BadCommandLinesExitWith2AndSaySo) {
    const std::string job = Write("job.json", R"({"sockets": [{"dut": 1}]})");
    struct Case {
        std::vector<std::string> args;
        const char* expect;
    } cases[] = {
        {{}, "no command"},
        {{"program"}, "unknown command \"program\""},
        {{"schemes", "extra"}, "takes no arguments"},
        {{"run", job, job}, "more than one job file"},
        {{"run", job, "--out"}, "\"--out\" needs a folder"},
        {{"run", "--fast"}, "unknown option \"--fast\""},
        {{"run", dir_ + "/missing.json"}, "cannot read the job file"},
        {{"run", job, "--out", job}, "\"--out\": cannot create the folder"},
    };
    for (const Case& c : cases) {
        const Result r = Progsim(c.args);
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        EXPECT_EQ(r.status, 2) << line;
        EXPECT_NE(r.err.find(c.expect), std::string::npos) << line << "gave: " << r.err;
    }
}

TEST_F(Cli, BadJobFilesExitWith2NamingTheKey) {
    struct Case {
        const char* text;
        const char* expect;
    } cases[] = {
        {R"({"stepz": []})", "\"stepz\": unknown key"},
        {R"({"window_blocks": "many"})", "\"window_blocks\": expected a decimal or 0x hexadecimal number"},
        {R"({"sockets": {"dut": 1}})", "\"sockets\": expected an array"},
        {R"({"image": {"file": "no-such-image.bin"}})", "\"image.file\": cannot open"},
        {R"({"sockets": [{"dut": 5}]})", "\"sockets[0].dut\": DUT 5 is outside 1 to 4"},
        {R"({"sockets": [{"dut": 2, "bad_blocks": [7, 4096]}]})",
         "\"sockets[0].bad_blocks[1]\": block 4096 is outside the device"},
        {R"({"sockets": [{"dut": 1, "faults": [{"kind": "program_fail", "block": 1}]}]})",
         "\"sockets[0].faults[0].page\": missing"},
        {R"([1, 2])", "expected an object"},
        {"{\"steps\": [\"PowerUp\"", "line 1"},
    };
    for (const Case& c : cases) {
        const Result r = Progsim({"run", Write("job.json", c.text), "--out", dir_ + "/out"});
        EXPECT_EQ(r.status, 2) << c.text;
        EXPECT_NE(r.err.find(c.expect), std::string::npos) << c.text << " gave: " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.text;
    }
}

// A short job on this build's device: power up (with the scan) and down on one socket. The
// output folder holds the report, the logs and the whole device; no read-back without Read.
TEST_F(Cli, ShortJobPassesAndLeavesItsOutputs) {
    const std::string job = Write("job.json", R"({"settings": {"Bad block handling type": 1},
        "image": {"random": 100000, "seed": 3},
        "sockets": [{"dut": 2, "bad_blocks": [12, 300]}],
        "steps": ["PowerUp", "IDCheck", "PowerDown"]})");
    const Result r = Progsim({"run", job, "--out", dir_ + "/out"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("DUT 2: pass   bad blocks: 12, 300   failures: none"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("DUT 1: empty"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("errors raised: none"), std::string::npos) << r.out;

    const progsim::Json report = progsim::Json::parse(Read("out/report.json"));
    const progsim::Json* steps = report.find("steps");
    ASSERT_TRUE(steps && steps->kind() == progsim::Json::Array);
    ASSERT_EQ(steps->items().size(), 4u);
    EXPECT_EQ(steps->items()[0].find("step")->as_string(), "Initialize");
    EXPECT_EQ(steps->items()[1].find("step")->as_string(), "PowerUp");
    EXPECT_EQ(steps->items()[1].find("result")->as_number(), 0);
    const progsim::Json* sockets = report.find("sockets");
    ASSERT_TRUE(sockets && sockets->items().size() == 4u);
    const progsim::Json& dut2 = sockets->items()[1];
    EXPECT_EQ(dut2.find("dut")->as_number(), 2);
    EXPECT_TRUE(dut2.find("present")->as_bool());
    EXPECT_EQ(dut2.find("result")->as_string(), "pass");
    ASSERT_EQ(dut2.find("factory_bad_blocks")->items().size(), 2u);
    EXPECT_EQ(dut2.find("factory_bad_blocks")->items()[1].as_number(), 300);
    EXPECT_FALSE(sockets->items()[0].find("present")->as_bool());
    EXPECT_TRUE(report.find("errors")->items().empty());

    const std::string log = Read("out/eventlog.txt");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), '\n');
    EXPECT_NE(log.find("Bad blocking scheme = Skip Bad Blocks\n"), std::string::npos) << log;
    EXPECT_NE(Read("out/debug.txt").find("StdNand::PowerUp"), std::string::npos);

    // The whole device: 4096 blocks of 32 pages of 528 bytes, the factory marks in place.
    const std::string dump = Read("out/dut2.bin");
    ASSERT_EQ(dump.size(), 69206016u);
    for (std::uint32_t b : {12u, 300u})
        for (std::uint32_t p : {0u, 1u})
            EXPECT_EQ(static_cast<unsigned char>(dump[(b * 32 + p) * 528 + 517]), 0x00u) << b;
    EXPECT_EQ(static_cast<unsigned char>(dump[(13 * 32) * 528 + 517]), 0xFFu);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/out/dut1.bin"));
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/out/read.bin"));
}

// A socket whose device answers another ID fails the identity check: exit status 1.
TEST_F(Cli, FailingSocketGivesExitStatus1) {
    const std::string job = Write("job.json", R"({"settings": {"Bad block handling type": 1},
        "sockets": [{"dut": 1}, {"dut": 3, "faults": [{"kind": "device_id", "value": "0x76"}]}],
        "steps": ["PowerUp", "IDCheck", "PowerDown"]})");
    const Result r = Progsim({"run", job, "--out", dir_ + "/out"});
    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.out.find("DUT 1: pass"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("DUT 3: FAIL"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("ID check (op 0)"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace e2e
