/*
 * Runs the command line of the simulated programmer, from the raw arguments to the exit status.
 * The entry function answers help and the two listings at once and otherwise parses the options of
 * a run. A run then goes through a fixed order: load or build the job, prepare it, check the
 * output folder, run it, write the outputs, stage the report, print the summary and put the report
 * in place. Refusals up to and including the run step return 2 and come before the first output is
 * written. After that, failures are collected in the outcome, from which the exit status is taken.
 */
#include "Cli.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "BadBlockMgr.h"
#include "Job.h"
#include "Output.h"
#include "Runner.h"
#include "TestDevices.h"

namespace progsim {

namespace {

const char* const kUsage =
    "usage: progsim schemes\n"
    "       progsim devices\n"
    "       progsim run [JOB.json] [--out DIR]\n"
    "       progsim --help\n";

// A job file larger than this is refused unread.
const std::uint64_t kJobFileMost = 16u * 1024u * 1024u;

// Returns the exit status for a bad command line, so that a caller can print the problem and leave
// in one return statement.
int usage(std::FILE* err, const std::string& problem) {
    std::fprintf(err, "progsim: %s\n%s", problem.c_str(), kUsage);
    return 2;
}

void print_help(std::FILE* out) {
    std::fputs(kUsage, out);
    std::fputs(
        "\n"
        "progsim schemes   the registered schemes: unique ID, display name, file name\n"
        "progsim devices   the devices a job can name: name, geometry, bus width, identity\n"
        "progsim run       runs the job file (or the built-in default job) on the simulated\n"
        "                  programmer; the outputs go to DIR (default progsim-out/)\n"
        "\n"
        "Exit status: 0 every present socket passed; 1 a socket failed, an error was raised,\n"
        "a step or the run went wrong, or an output could not be written; 2 a bad command\n"
        "line or job file (refused before it runs).\n"
        "\n"
        "A job file is a JSON object. Its keys:\n",
        out);
    for (const JobKeyInfo& k : job_keys()) {
        std::string help = k.help;
        // Continuation lines of a help text are indented by 17 spaces to line up under the first
        // one (2 spaces, 14 for the name, 1 space). The step of 18 passes the newline and the
        // inserted spaces: a newline at 5 puts spaces at 6 to 22, and the search goes on at 23.
        for (std::size_t p = 0; (p = help.find('\n', p)) != std::string::npos; p += 18)
            help.insert(p + 1, 17, ' ');
        std::fprintf(out, "  %-14s %s\n", k.name, help.c_str());
    }
    std::fputs(
        "Numbers may also be written as decimal or 0x hexadecimal strings (\"0x1F\").\n"
        "The event log numbers sockets the host's way: Skt4 is DUT 1, Skt1 DUT 4.\n",
        out);
}

bool is_help(const std::string& a) { return a == "--help" || a == "-h"; }

// Standard output has taken everything written to it.
bool flushed(std::FILE* out) { return std::fflush(out) == 0 && !std::ferror(out); }

// Turns the state of the stream into the exit status of a listing or the help, so that output lost
// to a full disk or a closed pipe does not end as success.
int listing_written(std::FILE* out, std::FILE* err) {
    if (flushed(out)) return 0;
    std::fputs("progsim: cannot write to standard output\n", err);
    return 1;
}

}  // namespace

void list_schemes(std::FILE* out) {
    const int n = BadBlockMgr::BBSchemeCount();
    for (int i = 0; i < n; ++i) {
        BB_SCHEME_ROW row;
        // The row is filled by the call, so an index that yields none is skipped before its fields
        // are read.
        if (!BadBlockMgr::BBSchemeRowGet(i, &row)) continue;
        std::fprintf(out, "0x%X\t%s\t%s\n", static_cast<unsigned>(row.id), row.name ? row.name : "",
                     row.file ? row.file : "");
    }
}

void list_devices(std::FILE* out) {
    for (const simdev::JobDevice& j : simdev::JobDevices()) {
        const simdev::TestDevice d = j.make(0);
        const unsigned width = d.parms.DataWidth;
        std::fprintf(out, "%s\t%u blocks of %u pages of %u + %u %s\tx%u\t0x%02X 0x%02X\n", j.name,
                     static_cast<unsigned>(d.params.DevBlocks),
                     static_cast<unsigned>(d.params.PagesPerBlock),
                     static_cast<unsigned>(d.params.MainWords),
                     static_cast<unsigned>(d.params.SpareWords), width == 16 ? "words" : "bytes",
                     width, static_cast<unsigned>(d.parms.ManufacturerId.get()),
                     static_cast<unsigned>(d.parms.DeviceId.get()));
    }
}

int progsim_main(int argc, const char* const* argv, std::FILE* out, std::FILE* err, bool progress) {
    // Drops the program name. The checks on argc keep both ends at argv when argc is 0, which
    // gives an empty list instead of a range that starts past its end.
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    if (args.empty()) return usage(err, "no command given");
    const std::string command = args[0];
    const bool help = std::find_if(args.begin(), args.end(), is_help) != args.end();
    // After "run", a help flag wins wherever it stands, even as the value of "--out". After a
    // listing command it is refused like any other argument.
    if (is_help(command) || (command == "run" && help)) {
        print_help(out);
        return listing_written(out, err);
    }
    if (command == "schemes") {
        if (args.size() > 1)
            return usage(err, "\"schemes\" takes no arguments, found " + quoted_value(args[1]));
        list_schemes(out);
        return listing_written(out, err);
    }
    if (command == "devices") {
        if (args.size() > 1)
            return usage(err, "\"devices\" takes no arguments, found " + quoted_value(args[1]));
        list_devices(out);
        return listing_written(out, err);
    }
    if (command != "run") return usage(err, "unknown command " + quoted_value(command));

    std::string job_path, out_dir = "progsim-out";
    bool have_out = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--out") {
            if (have_out) return usage(err, "\"--out\" given twice");
            if (i + 1 >= args.size()) return usage(err, "\"--out\" needs a folder");
            // Steps over the value here, so the loop does not take it for an option or a job file;
            // a folder name may therefore start with a dash.
            out_dir = args[++i];
            if (out_dir.empty()) return usage(err, "\"--out\" needs a folder");
            have_out = true;
        } else if (a.size() > 1 && a[0] == '-') {
            // A lone "-" does not get here: it is too short for an option and counts as a job file
            // name.
            return usage(err, "unknown option " + quoted_value(a));
        } else if (job_path.empty()) {
            job_path = a;
        } else {
            return usage(err, "more than one job file (" + quoted_value(job_path) + ", " +
                                  quoted_value(a) + ")");
        }
    }

    // Everything that can refuse the job is checked before it runs; a refused job writes
    // nothing to the output folder.
    const std::string where = job_path.empty() ? std::string() : job_path + ": ";
    JobSpec job;
    try {
        if (job_path.empty()) {
            job = default_job();
        } else {
            std::string problem;
            const std::string text = read_regular_file(job_path, kJobFileMost, &problem);
            if (!problem.empty()) {
                std::fprintf(err, "progsim: cannot read the job file: %s\n", problem.c_str());
                return 2;
            }
            // The job file's own folder goes to the parser along with the text: "jobs/a.json"
            // gives "jobs", a bare "a.json" an empty string.
            std::string base = std::filesystem::path(job_path).parent_path().string();
            job = parse_job(text, base);
        }
    } catch (const JobError& e) {
        std::fprintf(err, "progsim: %s%s\n", where.c_str(), e.what());
        return 2;
    }

    // Declared before the runner, which may be given its address, so that it is destroyed after
    // it.
    ProgressBar bar(err);
    RunOptions options;
    if (progress) options.progress = &bar;
    JobRunner runner(job, options);
    try {
        runner.prepare();
    } catch (const JobError& e) {
        std::fprintf(err, "progsim: %s%s\n", where.c_str(), e.what());
        return 2;
    }
    // An empty result means the folder can be used. Checking before the run keeps a bad folder
    // from costing a whole run.
    const std::string folder = check_output_folder(out_dir);
    if (!folder.empty()) {
        std::fprintf(err, "progsim: \"--out\": %s\n", folder.c_str());
        return 2;
    }

    try {
        runner.run();
    } catch (const JobError& e) {
        std::fprintf(err, "progsim: %s%s\n", where.c_str(), e.what());
        return 2;
    }
    JobOutcome o = runner.outcome();
    for (const std::string& u : o.unread_settings)
        std::fprintf(err, "progsim: warning: %s: the module never read this setting\n",
                     quoted_value(u).c_str());

    // The report comes last and agrees with the exit status: it is staged before the
    // summary (which then knows whether it could be written) and named after standard
    // output has taken the summary.
    o.outputs_incomplete = write_outputs(runner, out_dir);
    std::string report = stage_report(o, out_dir);
    const bool report_staged = report.empty();
    // Added before the summary is built, so that the summary can include this failure.
    if (!report_staged) o.outputs_incomplete.push_back(report);
    std::fputs(summary_text(o).c_str(), out);
    std::fprintf(out, "outputs in %s/\n", out_dir.c_str());
    if (!flushed(out)) {
        o.outputs_incomplete.push_back("cannot write the summary to standard output");
        std::fputs("progsim: cannot write to standard output\n", err);
        // The staged report predates the failed summary, so it is staged again from the changed
        // outcome.
        if (report_staged) report = stage_report(o, out_dir);
        if (!report.empty()) std::fprintf(err, "progsim: %s\n", report.c_str());
    }
    // Only a report whose latest staging succeeded is put in place. A failure here comes too late
    // for the summary, so it goes to the error stream and into the outcome before the exit status
    // is taken.
    if (report.empty()) {
        report = commit_report(out_dir);
        if (!report.empty()) {
            std::fprintf(err, "progsim: %s\n", report.c_str());
            o.outputs_incomplete.push_back(report);
        }
    }
    return o.exit_status();
}

}  // namespace progsim
