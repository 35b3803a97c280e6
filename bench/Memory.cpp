#include "Memory.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "Job.h"
#include "Programmer.h"
#include "Runner.h"

namespace bench {

namespace {

const double kMiB = 1024.0 * 1024.0;

// Bounds.
const double kPeakRatioBound = 1.10;     // x the data the job holds
const double kStepGrowthBoundMiB = 0.5;  // per repeated step

// The value of a "Name:   N kB" line of /proc/self/status, in bytes; 0 when absent.
std::uint64_t status_kb(const char* text, const char* name) {
    const char* p = std::strstr(text, name);
    if (!p) return 0;
    p += std::strlen(name);
    unsigned long long kb = 0;
    if (std::sscanf(p, ": %llu kB", &kb) != 1) return 0;
    return static_cast<std::uint64_t>(kb) * 1024u;
}

progsim::JobSpec memory_job(const std::vector<std::string>& steps) {
    static const std::vector<std::vector<std::uint32_t>> bad = {
        {5, 700, 2100}, {33, 1500}, {9, 10, 11, 3999}, {2500, 4000}};
    progsim::JobSpec job;
    job.fpga_version = 0xF111;
    job.fpga_revision = 6;
    job.settings.emplace_back("Bad block handling type", 0x1);
    job.image.kind = progsim::ImageSpec::Random;
    job.image.bytes = 64u * 1024u * 1024u;
    job.image.seed = 1;
    for (unsigned d = 0; d < 4; ++d) {
        progsim::SocketSpec s;
        s.dut = d + 1;
        s.bad_blocks = bad[d];
        job.sockets.push_back(s);
    }
    job.steps = steps;
    job.window_blocks = 256;
    return job;
}

struct MemoryRun {
    bool passed = false;
    // Resident bytes just before each step, and at the end of the job.
    std::vector<std::uint64_t> before;
    std::uint64_t end = 0;
    std::uint64_t data_held = 0;
    Resident resident;  // at the end of the job
};

// The resident size once the heap's free memory is given back: what the process holds, not
// what it held and freed.
std::uint64_t live_resident() {
    malloc_trim(0);
    return ReadResident().current;
}

MemoryRun run_job(const std::vector<std::string>& steps) {
    // What an earlier job freed goes back to the system: this job's growth is its own.
    malloc_trim(0);
    MemoryRun m;
    progsim::RunOptions options;
    // The devices' own busy times (progsim's): recorders that grow with every poll show.
    options.before_step = [&m](const std::string&, ZVAlgorithm*) {
        m.before.push_back(live_resident());
    };
    progsim::JobRunner runner(memory_job(steps), options);
    const progsim::JobOutcome& o = runner.run();
    m.resident = ReadResident();
    m.end = live_resident();
    m.data_held = DataHeldBytes(runner.programmer());
    m.passed = o.passed();
    if (!m.passed) {
        std::printf("memory.job: FAILED (exit status %d)\n", o.exit_status());
        for (const sim::RaisedError& e : o.errors)
            std::printf("memory.error: %u %s:%u %s\n", static_cast<unsigned>(e.code),
                        e.file.c_str(), static_cast<unsigned>(e.line), e.text.c_str());
        for (const std::string& p : o.problems) std::printf("memory.problem: %s\n", p.c_str());
        std::fflush(stdout);
    }
    return m;
}

// MiB of growth per repetition of the step run at indices first .. first + n - 1 of the
// job's steps: from just before its second run to just after its last (the step after).
double growth_per_repeat(const MemoryRun& m, std::size_t first, std::size_t n) {
    const std::size_t second = first + 1, after = first + n;
    if (n < 2 || after > m.before.size()) return 0;
    const std::uint64_t to = after < m.before.size() ? m.before[after] : m.end;
    const double grown = to > m.before[second] ? static_cast<double>(to - m.before[second]) : 0;
    return grown / kMiB / static_cast<double>(n - 1);
}

bool memory_pass(FigureFn figure, VerdictFn verdict) {
    bool ok = true;
    auto check = [&](const std::string& name, double value, double bound, const std::string& what) {
        verdict(name, value, bound, what);
        if (!(value <= bound)) ok = false;
    };
    if (!ResetPeakResident())
        std::printf("memory.note: the peak cannot be restarted: it counts from the start\n");

    // Steps 0 PowerUp, 1 Program, 2..5 Verify, 6 PowerDown.
    const MemoryRun v =
        run_job({"PowerUp", "Program", "Verify", "Verify", "Verify", "Verify", "PowerDown"});
    ok = ok && v.passed;
    const double held = static_cast<double>(v.data_held);
    const double peak = static_cast<double>(v.resident.peak);
    figure("memory.data_held_mib", held / kMiB, "%.1f");
    figure("memory.peak_rss_mib", peak / kMiB, "%.1f");
    const double verify_growth = growth_per_repeat(v, 2, 4);
    figure("memory.verify_growth_mib", verify_growth, "%.3f");

    // Steps 0 PowerUp, 1..4 BlankCheck, 5 PowerDown.
    const MemoryRun b =
        run_job({"PowerUp", "BlankCheck", "BlankCheck", "BlankCheck", "BlankCheck", "PowerDown"});
    ok = ok && b.passed;
    const double blank_growth = growth_per_repeat(b, 1, 4);
    figure("memory.blank_check_growth_mib", blank_growth, "%.3f");

    check("memory.verify_growth", verify_growth, kStepGrowthBoundMiB,
          "MiB of resident growth per repeated Verify of a whole-device job");
    check("memory.blank_check_growth", blank_growth, kStepGrowthBoundMiB,
          "MiB of resident growth per repeated BlankCheck");
    check("memory.peak_ratio", held > 0 ? peak / held : 1e9, kPeakRatioBound,
          "peak resident memory of a whole-device job against the data it holds");
    return ok;
}

}  // namespace

std::uint64_t DataHeldBytes(sim::Programmer& prog) {
    std::uint64_t bytes = prog.host().image_buffer().size();
    for (unsigned d = 0; d < 4; ++d) {
        const sim::SimNand* n = prog.nand(d);
        if (n)
            bytes +=
                static_cast<std::uint64_t>(n->store().stored_pages()) * n->store().page_bytes();
    }
    return bytes;
}

Resident ReadResident() {
    Resident r;
    char text[4096];
    std::size_t len = 0;
    if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
        len = std::fread(text, 1, sizeof text - 1, f);
        std::fclose(f);
    }
    text[len] = '\0';
    r.current = status_kb(text, "VmRSS");
    r.peak = status_kb(text, "VmHWM");
    if (r.peak == 0) {
        struct rusage u;
        if (getrusage(RUSAGE_SELF, &u) == 0)
            r.peak = static_cast<std::uint64_t>(u.ru_maxrss) * 1024u;  // kilobytes on Linux
    }
    return r;
}

bool ResetPeakResident() {
    malloc_trim(0);
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    const bool wrote = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && wrote;
}

bool RunMemoryPass(FigureFn figure, VerdictFn verdict) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        const bool ok = memory_pass(figure, verdict);
        std::fflush(stdout);
        _exit(ok ? 0 : 1);
    }
    if (child < 0) return memory_pass(figure, verdict);  // no child: in this process
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        std::printf("memory.job: FAILED (the pass did not end normally)\n");
        std::fflush(stdout);
        return false;
    }
    return WEXITSTATUS(status) == 0;
}

}  // namespace bench
