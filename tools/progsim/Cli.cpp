#include "Cli.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "BadBlockMgr.h"
#include "Job.h"
#include "Output.h"
#include "Runner.h"

namespace progsim {

namespace {

const char* const kUsage =
    "usage: progsim schemes\n"
    "       progsim run [JOB.json] [--out DIR]\n";

int usage(std::FILE* err, const std::string& problem) {
    std::fprintf(err, "progsim: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

// The geometry the job file is checked against: this build's device.
DeviceGeometry device_geometry() {
    const sim::NandGeometry g = sim::NandGeometry::this_build();
    DeviceGeometry d;
    d.blocks = g.blocks;
    d.pages_per_block = g.pages_per_block;
    d.main_bytes = g.main_bytes;
    d.spare_bytes = g.spare_bytes;
    return d;
}

}  // namespace

void list_schemes(std::FILE* out) {
    const int n = BadBlockMgr::BBSchemeCount();
    for (int i = 0; i < n; ++i) {
        BB_SCHEME_ROW row;
        if (!BadBlockMgr::BBSchemeRowGet(i, &row)) continue;
        std::fprintf(out, "0x%X\t%s\t%s\n", static_cast<unsigned>(row.id), row.name ? row.name : "",
                     row.file ? row.file : "");
    }
}

int progsim_main(int argc, const char* const* argv, std::FILE* out, std::FILE* err, bool progress) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    if (args.empty()) return usage(err, "no command given");
    const std::string command = args[0];
    if (command == "schemes") {
        if (args.size() > 1) return usage(err, "\"schemes\" takes no arguments, found \"" + args[1] + "\"");
        list_schemes(out);
        return 0;
    }
    if (command != "run") return usage(err, "unknown command \"" + command + "\"");

    std::string job_path, out_dir = "progsim-out";
    bool have_out = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--out") {
            if (have_out) return usage(err, "\"--out\" given twice");
            if (i + 1 >= args.size()) return usage(err, "\"--out\" needs a folder");
            out_dir = args[++i];
            if (out_dir.empty()) return usage(err, "\"--out\" needs a folder");
            have_out = true;
        } else if (a.size() > 1 && a[0] == '-') {
            return usage(err, "unknown option \"" + a + "\"");
        } else if (job_path.empty()) {
            job_path = a;
        } else {
            return usage(err, "more than one job file (\"" + job_path + "\", \"" + a + "\")");
        }
    }

    JobSpec job;
    try {
        if (job_path.empty()) {
            job = default_job();
        } else {
            std::ifstream in(job_path, std::ios::binary);
            if (!in) {
                std::fprintf(err, "progsim: cannot read the job file \"%s\"\n", job_path.c_str());
                return 2;
            }
            std::ostringstream text;
            text << in.rdbuf();
            std::string base = std::filesystem::path(job_path).parent_path().string();
            job = parse_job(text.str(), base, device_geometry());
        }
    } catch (const JobError& e) {
        std::fprintf(err, "progsim: %s%s%s\n", job_path.c_str(), job_path.empty() ? "" : ": ", e.what());
        return 2;
    }

    std::error_code ec;
    std::filesystem::create_directories(out_dir, ec);
    if (ec || !std::filesystem::is_directory(out_dir, ec)) {
        std::fprintf(err, "progsim: \"--out\": cannot create the folder \"%s\"\n", out_dir.c_str());
        return 2;
    }

    ProgressBar bar(err);
    RunOptions options;
    if (progress) options.progress = &bar;
    JobRunner runner(job, options);
    try {
        runner.run();
    } catch (const JobError& e) {
        std::fprintf(err, "progsim: %s%s%s\n", job_path.c_str(), job_path.empty() ? "" : ": ", e.what());
        return 2;
    }
    const JobOutcome& o = runner.outcome();
    std::fputs(summary_text(o).c_str(), out);
    const std::string failed = write_outputs(runner, out_dir);
    if (!failed.empty()) {
        std::fprintf(err, "progsim: %s\n", failed.c_str());
        return 1;
    }
    std::fprintf(out, "outputs in %s/\n", out_dir.c_str());
    return o.exit_status();
}

}  // namespace progsim
