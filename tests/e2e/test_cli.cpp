// The runner's command line, run in-process on this build's device: the scheme and device
// listings, exit status 2 with a message naming the problem for bad command lines and job
// files, and short jobs with their exit status and output folder.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include "BadBlockMgr.h"
#include "Cli.h"
#include "Json.h"
#include "harness/TempPath.h"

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

// Runs progsim in-process; with `full_stdout` its standard output is a full disk.
Result Progsim(const std::vector<std::string>& args, bool full_stdout = false) {
    std::vector<const char*> argv{"progsim"};
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::FILE* out = full_stdout ? std::fopen("/dev/full", "w") : std::tmpfile();
    std::FILE* err = std::tmpfile();
    Result r;
    r.status = progsim::progsim_main(static_cast<int>(argv.size()), argv.data(), out, err, false);
    r.out = Slurp(out);
    r.err = Slurp(err);
    std::fclose(out);
    std::fclose(err);
    return r;
}

// While it lives, no file of the process may grow beyond `bytes`: a disk that fills. A write
// past the limit fails (the signal it would raise is ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = old_;
        l.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &l);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_;
    void (*old_handler_)(int);
};

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = harness::TempPath(std::string("progsim_cli_") +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // A FIFO with no writer: reading it would wait for ever.
    std::string Fifo() {
        const std::string path = dir_ + "/fifo";
        if (!std::filesystem::exists(path)) mkfifo(path.c_str(), 0600);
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

// The devices a job can name, with their geometry (units of the bus width), bus width and
// identity, tab-separated.
TEST_F(Cli, DevicesAreListedWithGeometryBusAndIdentity) {
    const Result r = Progsim({"devices"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "this-build\t4096 blocks of 32 pages of 512 + 16 bytes\tx8\t0x20 0x36\n"
              "large-page-x8\t1024 blocks of 64 pages of 2048 + 64 bytes\tx8\t0x20 0xF1\n"
              "large-page-x8-128\t1024 blocks of 128 pages of 2048 + 64 bytes\tx8\t0x20 0xDA\n"
              "small-page-x16\t4096 blocks of 32 pages of 256 + 8 words\tx16\t0x20 0x46\n"
              "large-page-x16\t1024 blocks of 64 pages of 1024 + 32 words\tx16\t0x20 0xC1\n"
              "large-page-x16-4k\t1024 blocks of 64 pages of 2048 + 64 words\tx16\t0x20 0xCA\n"
              "small-page-x8\t2048 blocks of 32 pages of 512 + 16 bytes\tx8\t0x20 0x75\n");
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
        {{"devices", "extra"}, "\"devices\" takes no arguments"},
        {{"run", job, job}, "more than one job file"},
        {{"run", job, "--out"}, "\"--out\" needs a folder"},
        {{"run", "--fast"}, "unknown option \"--fast\""},
        {{"run", dir_ + "/missing.json"}, "cannot read the job file"},
        {{"run", job, "--out", job}, "\"--out\": cannot create the folder"},
        // A job file that is no regular file is not read: it could be endless or block.
        {{"run", "/dev/zero"}, "cannot read the job file: \"/dev/zero\" is a character device"},
        {{"run", Fifo()}, "is a FIFO, not a regular file"},
        {{"run", dir_}, "is a directory, not a regular file"},
        // A folder that exists but cannot be written is found before the job runs.
        {{"run", job, "--out", "/proc"}, "\"--out\": cannot write in the folder \"/proc\""},
        {{"run", "--out", "/proc"}, "\"--out\": cannot write in the folder \"/proc\""},
        {{"schemes", std::string(1000, 'x')}, "found \"xxxxxxxxxx"},
    };
    for (const Case& c : cases) {
        const Result r = Progsim(c.args);
        std::string line;
        for (const std::string& a : c.args) line += a.substr(0, 100) + " ";
        EXPECT_EQ(r.status, 2) << line;
        EXPECT_NE(r.err.find(c.expect), std::string::npos) << line << "gave: " << r.err;
        EXPECT_TRUE(r.out.empty()) << line;
        EXPECT_LT(r.err.size(), 400u) << line;
    }
}

TEST_F(Cli, BadJobFilesExitWith2NamingTheKey) {
    const std::string runnable =
        R"("sockets": [{"dut": 1}], "settings": {"Bad block handling type": 1})";
    // An image file larger than the device's user area (4096 blocks of 32 pages of 528
    // bytes) by one byte, without its bytes on the disk.
    const std::string large = dir_ + "/large.bin";
    std::ofstream(large, std::ios::binary).close();
    std::filesystem::resize_file(large, 4096u * 32u * 528u + 1u);
    Write("img.bin", "image");
    struct Case {
        std::string text;
        const char* expect;
    } cases[] = {
        {R"({"stepz": []})", "\"stepz\": unknown key"},
        {R"({"window_blocks": "many"})",
         "\"window_blocks\": expected a decimal or 0x hexadecimal number"},
        {R"({"sockets": {"dut": 1}})", "\"sockets\": expected an array"},
        {R"({"image": {"file": "no-such-image.bin"}})", "\"image.file\": cannot open"},
        {R"({"sockets": [{"dut": 5}]})", "\"sockets[0].dut\": DUT 5 is outside 1 to 4"},
        {R"({"sockets": [{"dut": 2, "bad_blocks": [7, 4096]}]})",
         "\"sockets[0].bad_blocks[1]\": block 4096 is outside the device"},
        {R"({"sockets": [{"dut": 1, "faults": [{"kind": "program_fail", "block": 1}]}]})",
         "\"sockets[0].faults[0].page\": missing"},
        {R"([1, 2])", "expected an object"},
        {"{\"steps\": [\"PowerUp\"", "line 1"},
        // Image files: only a regular file within the user area is read.
        {"{" + runnable + R"(, "image": {"file": "/dev/zero"}})",
         "\"image.file\": \"/dev/zero\" is a character device, not a regular file"},
        {"{" + runnable + R"(, "image": {"file": "/dev/urandom"}})",
         "\"image.file\": \"/dev/urandom\" is a character device, not a regular file"},
        {"{" + runnable + R"(, "image": {"file": ")" + Fifo() + "\"}}", "\"image.file\": "},
        {"{" + runnable + R"(, "image": {"file": "."}})", "\"image.file\": "},
        {"{" + runnable + R"(, "image": {"file": "large.bin"}})",
         "\"image.file\": image of 69206017 bytes is larger than the device's user area "
         "(69206016 bytes)"},
        // A NUL would cut a path, a step or a name short.
        {"{" + runnable + R"(, "image": {"file": "img.bin\u0000.txt"}})",
         "\"image.file\": the text holds a NUL character"},
        {"{" + runnable + R"(, "steps": ["PowerUp\u0000"]})",
         "\"steps[0]\": the text holds a NUL character"},
        {R"({"sockets": [{"dut": 1}], "settings": {"Bad block handling type\u0000x": 1}})",
         "\"settings.Bad block handling type\\u0000x\": the key holds a NUL character"},
        {"{" + runnable + R"(, "text_settings": {"EPIAInf1": "a\u0000b"}})",
         "\"text_settings.EPIAInf1\": the text holds a NUL character"},
        // A job that would do nothing, or read a socket that holds no device.
        {"{" + runnable + R"(, "read_dut": 3, "steps": ["PowerUp", "Read"]})",
         "\"read_dut\": DUT 3 holds no device"},
        {R"({"sockets": [{"dut": 2}], "steps": ["PowerUp", "Read"]})",
         "\"read_dut\": DUT 1 (the default) holds no device"},
        {"{" + runnable + R"(, "steps": []})", "\"steps\": no step to run"},
        {R"({"sockets": [], "settings": {"Bad block handling type": 1}})",
         "\"sockets\": no socket holds a device"},
        {R"({"settings": {"Bad block handling type": 1}})",
         "\"sockets\": no socket holds a device"},
        // The device and the host's block selection: a device the runner has, blocks that
        // device has (bounded by the device the job names), a list that selects something.
        {"{" + runnable + R"(, "device": "large-page-x32"})",
         "\"device\": unknown device \"large-page-x32\" (the devices: this-build, large-page-x8,"},
        {"{" + runnable + R"(, "device": ""})", "\"device\": unknown device \"\""},
        {"{" + runnable + R"(, "device": 1})", "\"device\": expected a string, found number"},
        {"{" + runnable + R"(, "select": {"read": "all"}})", "\"select.read\": unknown key"},
        {"{" + runnable + R"(, "select": ["all"]})", "\"select\": expected an object, found array"},
        {"{" + runnable + R"(, "select": {"program": []}})",
         "\"select.program\": empty list: no block selected"},
        {"{" + runnable + R"(, "select": {"erase": "none"}})",
         "\"select.erase\": expected \"all\" or a list of blocks and [first, last] ranges, found "
         "\"none\""},
        {"{" + runnable + R"(, "select": {"erase": 7}})", "\"select.erase\": expected \"all\" or a list"},
        {"{" + runnable + R"(, "select": {"erase": [4096]}})",
         "\"select.erase[0]\": block 4096 is outside the device (0 to 4095)"},
        {"{" + runnable + R"(, "select": {"program": [1, [9, 4]]}})",
         "\"select.program[1]\": the range [9, 4] ends before it starts"},
        {"{" + runnable + R"(, "select": {"program": [[1, 2, 3]]}})",
         "\"select.program[0]\": expected [first, last]"},
        {"{" + runnable + R"(, "select": {"program": [[0, -1]]}})",
         "\"select.program[0]\": expected a whole number of 0 or more"},
        {"{" + runnable + R"(, "device": "large-page-x8", "select": {"program": [[0, "0x400"]]}})",
         "\"select.program[0]\": block 1024 is outside the device (0 to 1023)"},
        {"{" + runnable + R"(, "select": {"program": [1024]}, "device": "large-page-x16"})",
         "\"select.program[0]\": block 1024 is outside the device (0 to 1023)"},
        {R"({"device": "large-page-x16-4k", "sockets": [{"dut": 1, "bad_blocks": [1024]}]})",
         "\"sockets[0].bad_blocks[0]\": block 1024 is outside the device (0 to 1023)"},
        // Not JSON.
        {"{" + runnable + R"(, "read_dut": 01})", "(in \"read_dut\"): bad number: leading zero"},
    };
    for (const Case& c : cases) {
        const Result r = Progsim({"run", Write("job.json", c.text), "--out", dir_ + "/out"});
        EXPECT_EQ(r.status, 2) << c.text;
        EXPECT_NE(r.err.find(c.expect), std::string::npos) << c.text << " gave: " << r.err;
        EXPECT_TRUE(r.out.empty()) << c.text;
        // Refused before it runs: no output folder.
        EXPECT_FALSE(std::filesystem::exists(dir_ + "/out")) << c.text;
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

// Settings the module never asks for are not refused (another scheme may read them) but
// named, one warning each, and listed in the report: a misspelt name is seen.
TEST_F(Cli, SettingsTheModuleNeverReadsAreNamedOnceEach) {
    const std::string job = Write("job.json", R"({"settings": {"Bad block handling type": 1,
        "BB: max allowed": 8, "Bad blok handling tipe": 5},
        "text_settings": {"Nobody reads this": "x"}, "options": {"8": 0, "77": 1},
        "sockets": [{"dut": 2}], "steps": ["PowerUp", "PowerDown"]})");
    const Result r = Progsim({"run", job, "--out", dir_ + "/out"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const std::vector<std::string> unread = {"settings.Bad blok handling tipe",
                                             "text_settings.Nobody reads this", "options.77"};
    std::vector<std::string> warned;
    std::istringstream in(r.err);
    for (std::string l; std::getline(in, l);)
        if (l.find("warning") != std::string::npos) warned.push_back(l);
    ASSERT_EQ(warned.size(), unread.size()) << r.err;
    for (std::size_t i = 0; i < unread.size(); ++i)
        EXPECT_EQ(warned[i],
                  "progsim: warning: \"" + unread[i] + "\": the module never read this setting");
    const progsim::Json report = progsim::Json::parse(Read("out/report.json"));
    std::vector<std::string> listed;
    for (const progsim::Json& u : report.find("unread_settings")->items())
        listed.push_back(u.as_string());
    EXPECT_EQ(listed, unread);
}

// Outputs that cannot be written fail the job (exit status 1) and leave no partial file;
// the report, written last, agrees with the exit status and names what is missing, and no
// report of an earlier run is left when this run's cannot be written.
TEST_F(Cli, OutputsThatCannotBeWrittenFailTheJobAndTheReportAgrees) {
    const std::string job = Write("job.json", R"({"settings": {"Bad block handling type": 1},
        "sockets": [{"dut": 1}], "steps": ["PowerUp", "PowerDown"]})");
    const std::string out = dir_ + "/out";
    auto exists = [&](const char* name) { return std::filesystem::exists(out + "/" + name); };
    auto earlier_report = [&] {
        std::filesystem::create_directories(out);
        std::ofstream(out + "/report.json") << "{\"exit_status\": 0}\n";
    };
    {
        // A disk that fills while the device (66 MiB) is written.
        Result r;
        {
            FileSizeLimit limit(256 * 1024);
            r = Progsim({"run", job, "--out", out});
        }
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.out.find("DUT 1: pass"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("outputs incomplete: cannot write " + out + "/dut1.bin: "),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("job FAILED\n"), std::string::npos) << r.out;
        EXPECT_FALSE(exists("dut1.bin"));
        EXPECT_TRUE(exists("eventlog.txt"));
        const progsim::Json report = progsim::Json::parse(Read("out/report.json"));
        EXPECT_EQ(report.find("exit_status")->as_number(), 1);
        ASSERT_EQ(report.find("outputs_incomplete")->items().size(), 1u);
        EXPECT_EQ(report.find("outputs_incomplete")
                      ->items()[0]
                      .as_string()
                      .find("cannot write " + out + "/dut1.bin: "),
                  0u);
    }
    {
        // The report itself cannot be written (a folder holds the name it is written under
        // before it gets its own): no report is left, not even an earlier one.
        earlier_report();
        std::filesystem::create_directories(out + "/report.json.part/taken");
        const Result r = Progsim({"run", job, "--out", out});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.out.find("outputs incomplete: cannot write " + out + "/report.json: "),
                  std::string::npos)
            << r.out;
        EXPECT_NE(r.out.find("job FAILED\n"), std::string::npos) << r.out;
        EXPECT_FALSE(exists("report.json"));
        std::filesystem::remove_all(out + "/report.json.part");
    }
    {
        // Standard output that cannot be written: exit status 1, and the report says so.
        earlier_report();
        const Result r = Progsim({"run", job, "--out", out}, true);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("progsim: cannot write to standard output"), std::string::npos)
            << r.err;
        const progsim::Json report = progsim::Json::parse(Read("out/report.json"));
        EXPECT_EQ(report.find("exit_status")->as_number(), 1);
        EXPECT_EQ(report.find("outputs_incomplete")->items().at(0).as_string(),
                  "cannot write the summary to standard output");
        EXPECT_EQ(std::filesystem::file_size(out + "/dut1.bin"), 69206016u);
    }
}

// --help shows the command lines and the job file's keys, on standard output.
TEST_F(Cli, HelpNamesTheCommandsAndTheJobKeys) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"-h"}, {"run", "job.json", "--help"}}) {
        const Result r = Progsim(args);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_TRUE(r.err.empty()) << args[0];
        EXPECT_NE(r.out.find("usage: progsim schemes\n       progsim devices\n"
                             "       progsim run [JOB.json] [--out DIR]\n"),
                  std::string::npos);
        for (const char* key : {"fpga", "device", "settings", "text_settings", "options", "image",
                                "sockets", "select", "steps", "window_blocks", "error_mode",
                                "read_dut", "host"})
            EXPECT_NE(r.out.find(std::string("\n  ") + key + " "), std::string::npos) << key;
        EXPECT_NE(r.out.find("\"Bad block handling type\""), std::string::npos);
    }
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
