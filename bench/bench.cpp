// The benchmark: a whole-device job on four sockets (a 64 MiB image programmed and
// verified with the Skip scheme, a few factory bad blocks per socket) through the job
// runner, on the accelerated FPGA's state machine and on the standard FPGA's software
// cycles, against a device floor measured in the same run. Prints one figure per line as
// "name: value", then the verdicts of the bounds; exits 1 when a bound is missed or the
// devices do not hold the image where the Skip rule puts it.
//
//   lm_bench [sm|sw|memory]...     (every pass by default)
//   lm_bench --schemes ...  the library pass (Library.h)
//   lm_bench --make-image STEM FOLDER   a row's own image (Images.h)

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "FlashAlgP.h"
#include "Floor.h"
#include "Image.h"
#include "Job.h"
#include "Library.h"
#include "Memory.h"
#include "Programmer.h"
#include "Runner.h"
#include "StdNand.h"

namespace {

typedef std::chrono::steady_clock Clock;

const std::uint32_t kImageBytes = 64u * 1024u * 1024u;
const std::uint32_t kWindowBlocks = 256;
// Entry d belongs to socket d. The job's sockets, the floor's devices and skip_layout all read
// this one table, which keeps their layouts in agreement; a separate copy for any of them would
// show up as misplaced pages.
const std::vector<std::set<std::uint32_t>> kBadBlocks = {
    {5, 700, 2100}, {33, 1500}, {9, 10, 11, 3999}, {2500, 4000}};

// Bounds.
const double kSmAccessBound = 2.0;  // x the floor's bus accesses per page
const double kSmTimeBound = 3.0;    // x the floor's time
// Applied to program and verify separately, unlike the state machine's bound, which is held
// against their sum.
const double kSwAccessBound = 2.0;  // x the bus accesses the page's cycles need
const double kRssBoundMiB = 400.0;
const double kSchemeShareBound = 5.0;  // percent of the job's time

// Set by a missed verdict, a failed job or floor, or misplaced pages, and not cleared again. main
// turns it into the exit status, so a later pass cannot hide an earlier miss.
bool g_missed = false;

// `fmt` must take exactly one double. Text beyond 63 characters is cut off. The flush puts each
// figure out at once, so those already measured remain if a later pass dies.
void figure(const std::string& name, double v, const char* fmt = "%.2f") {
    char b[64];
    std::snprintf(b, sizeof b, fmt, v);
    std::printf("%s: %s\n", name.c_str(), b);
    std::fflush(stdout);
}

// A value equal to its bound passes: 2.0 against 2.0 is fine. A NaN, as from 0 / 0, compares false
// and counts as missed.
void verdict(const std::string& name, double value, double bound, const std::string& what) {
    const bool ok = value <= bound;
    if (!ok) g_missed = true;
    std::printf("%s: %s (%.2f, bound %.2f: %s)\n", name.c_str(), ok ? "pass" : "MISSED", value,
                bound, what.c_str());
    std::fflush(stdout);
}

// The peak belongs to the process and not to one path: when both paths run, the figure printed for
// the second also covers the memory of the first.
double peak_rss_mib() {
    return static_cast<double>(bench::ReadResident().peak) / (1024.0 * 1024.0);
}

// The Skip rule, computed here: logical block l on the l-th good block of the socket.
std::vector<std::array<std::uint32_t, 4>> skip_layout(std::uint32_t logical_blocks,
                                                      std::uint32_t dev_blocks) {
    std::vector<std::array<std::uint32_t, 4>> out(logical_blocks);
    for (unsigned d = 0; d < 4; ++d) {
        std::uint32_t b = 0;
        for (std::uint32_t l = 0; l < logical_blocks; ++l) {
            while (b < dev_blocks && kBadBlocks[d].count(b)) ++b;
            // On socket 0, with blocks 5, 700 and 2100 bad, logical block 4 stays on 4, block 5
            // moves to 6 and block 699 lands on 701. The increment after the store keeps two
            // logical blocks from sharing a physical one.
            out[l][d] = b++;
        }
    }
    return out;
}

// Pages where a socket's device differs from the host buffer under the layout.
std::uint64_t misplaced_pages(sim::Programmer& prog,
                              const std::vector<std::array<std::uint32_t, 4>>& layout) {
    const sim::NandGeometry& g = prog.config().geometry;
    const std::vector<std::uint8_t>& buf = prog.host().image_buffer();
    // Counted per socket: one page that is wrong on all four sockets adds 4.
    std::uint64_t bad = 0;
    for (unsigned d = 0; d < 4; ++d) {
        // Dereferenced without a test, so all four sockets must hold a device, as they do in both
        // programmers checked here.
        const sim::SimNand& nand = *prog.nand(d);
        for (std::size_t l = 0; l < layout.size(); ++l) {
            for (std::uint32_t p = 0; p < g.pages_per_block; ++p) {
                // The host buffer is in logical order without gaps, while the device side goes
                // through the layout. With 64 pages per block, page 3 of logical block 2 is buffer
                // page 131, whatever physical block it sits on.
                const std::uint8_t* want =
                    buf.data() + (l * g.pages_per_block + p) * g.page_bytes();
                const std::uint8_t* got = nand.store().stored(layout[l][d] * g.pages_per_block + p);
                bool same;
                if (got) {
                    same = std::memcmp(want, got, g.page_bytes()) == 0;
                } else {
                    // A page that is not stored is erased and stands for all 0xFF. It is right
                    // only where the image is blank too, so a blank page left unprogrammed is not
                    // counted as misplaced.
                    same = true;
                    for (std::uint32_t i = 0; i < g.page_bytes() && same; ++i)
                        same = want[i] == 0xFF;
                }
                if (!same) ++bad;
            }
        }
    }
    return bad;
}

// Stays all zero when the algorithm has no bad block manager, which makes the scheme's share 0
// percent.
struct SchemeCost {
    double seconds = 0;
    std::uint32_t blocks = 0;
};

// One pass of the scheme's translation and page source over every block and page the job
// walks, as Program and Verify each make it.
SchemeCost time_scheme(ZVAlgorithm* alg, sim::SimHost& host) {
    SchemeCost c;
    // The casts go down the class hierarchy one level at a time and check nothing at run time, so
    // the algorithm passed in must really be a StdNand.
    StdNand* sn = static_cast<StdNand*>(static_cast<FlashAlgP*>(static_cast<FlashAlg*>(alg)));
    BadBlockMgr* bb = sn->m_bb_mgr_p;
    if (!bb) return c;
    host.call([&] { c.blocks = bb->NumBlocksProgGet(); });
    // Marks all `c.blocks` blocks as walked and uses the job's own window size, so that the pass
    // goes through as many windows as the job's steps do.
    c.seconds =
        bench::TimeSchemePass(alg, host, kWindowBlocks, std::vector<bool>(c.blocks, true)).seconds;
    return c;
}

// `state_machine` says what the FPGA is expected to have. It selects the floor's method and the
// set of verdicts, and a job whose programmer lacks the machine is reported as a miss.
struct PathSpec {
    const char* name;
    std::uint32_t fpga_version, fpga_revision;
    bool state_machine;
};

progsim::JobSpec bench_job(const PathSpec& path) {
    progsim::JobSpec job;
    job.fpga_version = path.fpga_version;
    job.fpga_revision = path.fpga_revision;
    job.settings.emplace_back("Bad block handling type", 0x1);
    job.image.kind = progsim::ImageSpec::Random;
    job.image.bytes = kImageBytes;
    // Kind, size and seed fix the image. measure_floor builds its own from this same
    // specification, so job and floor handle the same bytes.
    job.image.seed = 1;
    for (unsigned d = 0; d < 4; ++d) {
        progsim::SocketSpec s;
        s.dut = d + 1;
        s.bad_blocks.assign(kBadBlocks[d].begin(), kBadBlocks[d].end());
        job.sockets.push_back(s);
    }
    // One Program and one Verify: measure_job keeps one record for each name, and run_path counts
    // two scheme passes. Repeating a step here would make both wrong.
    job.steps = {"PowerUp", "Program", "Verify", "PowerDown"};
    job.window_blocks = kWindowBlocks;
    return job;
}

// `ran` says that pages were programmed, not that the job passed. A failed job can still deliver
// figures, with the miss already noted in g_missed.
struct JobFigures {
    bool ran = false;
    progsim::StepRecord program, verify;
    std::uint64_t pages = 0;
    std::vector<std::array<std::uint32_t, 4>> layout;
    SchemeCost scheme;
    unsigned addr_cycles = 0;
    std::uint32_t page_bytes = 0;
};

JobFigures measure_job(const PathSpec& path, const progsim::JobSpec& job) {
    const std::string n = path.name;
    JobFigures f;
    progsim::RunOptions options;
    options.timing = bench::BenchTiming();
    // The callback needs the runner, yet the runner is built from the options that carry the
    // callback. The pointer is captured by reference and filled in after construction, before
    // run() can call back.
    progsim::JobRunner* runner_p = nullptr;
    options.before_step = [&](const std::string& step, ZVAlgorithm* alg) {
        // Just before PowerDown both measured steps are over, so the extra pass adds nothing to
        // their records, and the algorithm is still there to be timed.
        if (step == "PowerDown" && runner_p)
            f.scheme = time_scheme(alg, runner_p->programmer().host());
    };
    progsim::JobRunner runner(job, options);
    runner_p = &runner;
    const progsim::JobOutcome& o = runner.run();
    sim::Programmer& prog = runner.programmer();
    // No early return: after the errors are listed, the layout check still runs and shows how many
    // pages went wrong.
    if (!o.passed()) {
        std::printf("%s.job: FAILED (exit status %d)\n", n.c_str(), o.exit_status());
        for (const sim::RaisedError& e : o.errors)
            std::printf("%s.error: %u %s:%u %s\n", n.c_str(), static_cast<unsigned>(e.code),
                        e.file.c_str(), static_cast<unsigned>(e.line), e.text.c_str());
        for (const std::string& p : o.problems)
            std::printf("%s.problem: %s\n", n.c_str(), p.c_str());
        g_missed = true;
    }
    for (const progsim::StepRecord& s : o.steps) {
        if (s.step == "Program") f.program = s;
        if (s.step == "Verify") f.verify = s;
    }
    if (prog.sm() == nullptr && path.state_machine) {
        std::printf("%s.job: the FPGA has no state machine\n", n.c_str());
        g_missed = true;
    }
    // Every page of the walked blocks was programmed on each socket.
    f.pages = prog.nand(0)->programs();
    f.addr_cycles = prog.config().geometry.addr_cycles;
    f.page_bytes = prog.config().geometry.page_bytes();
    // The number of blocks comes from what socket 0 really programmed: 32768 pages at 64 per block
    // give 512 logical blocks. The expected layout is then computed from the Skip rule and not
    // asked of the algorithm, so it is an independent check.
    const std::uint32_t logical =
        static_cast<std::uint32_t>(f.pages / prog.config().geometry.pages_per_block);
    f.layout = skip_layout(logical, prog.config().geometry.blocks);
    const std::uint64_t wrong = misplaced_pages(prog, f.layout);
    figure(n + ".pages", static_cast<double>(f.pages), "%.0f");
    figure(n + ".misplaced_pages", static_cast<double>(wrong), "%.0f");
    if (wrong || f.pages == 0) g_missed = true;
    // run_path divides by the page count, so a job without pages must stop there.
    f.ran = f.pages != 0;
    return f;
}

bench::FloorFigures measure_floor(const PathSpec& path, const progsim::JobSpec& job,
                                  const std::vector<std::array<std::uint32_t, 4>>& layout) {
    // A new programmer with the job's FPGA, timing and window size, so that the ratios compare
    // ways of driving the same hardware. The job's devices are already programmed and could not be
    // used again.
    sim::ProgrammerConfig c;
    c.fpga_version = static_cast<std::uint16_t>(job.fpga_version);
    c.fpga_revision = static_cast<std::uint8_t>(job.fpga_revision);
    c.timing = bench::BenchTiming();
    c.window_blocks = kWindowBlocks;
    sim::Programmer prog(c);
    for (unsigned d = 0; d < 4; ++d)
        for (std::uint32_t b : kBadBlocks[d]) prog.nand(d)->mark_bad(b);
    {
        progsim::DeviceGeometry g;
        prog.set_image(progsim::build_image(job.image, g, prog.user_area_bytes()));
    }
    bench::FloorFigures f = bench::RunFloor(prog, layout, path.state_machine);
    // The floor gets the same check as the job, because ratios against a floor that put pages in
    // the wrong place would mean nothing.
    const std::uint64_t wrong = misplaced_pages(prog, layout);
    if (wrong || f.failed) {
        std::printf("%s.floor: FAILED (%llu pages misplaced, sockets 0x%X failed)\n", path.name,
                    static_cast<unsigned long long>(wrong), f.failed);
        g_missed = true;
    }
    return f;
}

void run_path(const PathSpec& path) {
    const std::string n = path.name;
    const progsim::JobSpec job = bench_job(path);
    // The job has to run first: the floor programs the layout derived from the job's page count.
    const JobFigures j = measure_job(path, job);
    if (!j.ran) return;
    const double pages = static_cast<double>(j.pages);
    figure(n + ".program.pages_per_second", pages / j.program.seconds, "%.0f");
    figure(n + ".verify.pages_per_second", pages / j.verify.seconds, "%.0f");
    figure(n + ".program.bus_accesses_per_page", j.program.bus_accesses / pages);
    figure(n + ".verify.bus_accesses_per_page", j.verify.bus_accesses / pages);
    figure(n + ".program.host_calls_per_page", j.program.host_calls / pages, "%.3f");
    figure(n + ".verify.host_calls_per_page", j.verify.host_calls / pages, "%.3f");
    const double job_seconds = j.program.seconds + j.verify.seconds;
    figure(n + ".job_seconds", job_seconds, "%.3f");
    figure(n + ".scheme_seconds_per_pass", j.scheme.seconds, "%.4f");
    // Two passes, one for Program and one for Verify: 0.05 s per pass in a job of 4 s gives 100 *
    // 2 * 0.05 / 4 = 2.5 percent.
    const double share = 100.0 * 2 * j.scheme.seconds / job_seconds;
    figure(n + ".scheme_share_percent", share, "%.2f");

    const bench::FloorFigures f = measure_floor(path, job, j.layout);
    const double floor_seconds = f.program_seconds + f.verify_seconds;
    figure(n + ".floor.seconds", floor_seconds, "%.3f");
    figure(n + ".floor.program.bus_accesses_per_page", f.program_accesses / pages);
    figure(n + ".floor.verify.bus_accesses_per_page", f.verify_accesses / pages);
    // Above 1 the job is slower than the floor: 6 s against 2.5 s gives 2.4, within the bound of
    // 3.
    const double time_ratio = job_seconds / floor_seconds;
    figure(n + ".time_ratio_to_floor", time_ratio);
    figure(n + ".peak_rss_mib", peak_rss_mib(), "%.0f");

    if (path.state_machine) {
        // Job and floor cover the same pages, so the page count cancels out and the ratio of the
        // totals is also the ratio per page.
        const double access_ratio =
            static_cast<double>(j.program.bus_accesses + j.verify.bus_accesses) /
            static_cast<double>(f.program_accesses + f.verify_accesses);
        figure(n + ".bus_access_ratio_to_floor", access_ratio);
        verdict(n + ".bus_accesses", access_ratio, kSmAccessBound,
                "program and verify bus accesses per page against the floor's");
        verdict(n + ".time", time_ratio, kSmTimeBound,
                "program and verify time against the floor's");
    } else {
        // What the cycles of a page need: a programmed page its commands (0x80, 0x10, 0x70),
        // its address cycles, one write per byte and the status polls the floor needed; a
        // verified page one read per byte.
        const double polls = static_cast<double>(f.program_polls) / pages;
        // With 5 address cycles, 2112 bytes and 4 polls per page the need is 3 + 5 + 2112 + 4 =
        // 2124 accesses, and the bound of 2 allows the job 4248.
        const double need_program = 3 + j.addr_cycles + j.page_bytes + polls;
        const double need_verify = j.page_bytes;
        figure(n + ".program.needed_bus_accesses_per_page", need_program);
        figure(n + ".verify.needed_bus_accesses_per_page", need_verify);
        verdict(n + ".program.bus_accesses", j.program.bus_accesses / pages / need_program,
                kSwAccessBound, "program bus accesses per page against what its cycles need");
        verdict(n + ".verify.bus_accesses", j.verify.bus_accesses / pages / need_verify,
                kSwAccessBound, "verify bus accesses per page against what its cycles need");
        const double floor_verify = f.verify_accesses / pages / need_verify;
        figure(n + ".floor.verify.ratio_to_need", floor_verify);
        // Only explains: the verdict above has already been given and stays as it is, even when
        // the floor itself is over the bound.
        if (floor_verify > kSwAccessBound)
            std::printf(
                "%s.verify.cause: the floor itself needs %.2fx: the FPGA compares a gang read "
                "with the value latched by a write of the compare port, so every compared "
                "byte takes a write and a read\n",
                n.c_str(), floor_verify);
    }
    verdict(n + ".scheme_share", share, kSchemeShareBound,
            "percent of the program and verify time in the scheme's translation and page source");
}

}  // namespace

int main(int argc, char** argv) {
    // The two special commands are taken before the pass names are checked, and they get the
    // arguments without the program name and the switch.
    if (argc > 1 && std::string(argv[1]) == "--schemes")
        return bench::RunLibrary(argc - 2, argv + 2);
    if (argc > 1 && std::string(argv[1]) == "--make-image")
        return bench::MakeImageCommand(argc - 2, argv + 2);
    const PathSpec paths[] = {{"sm", 0xF111, 6, true}, {"sw", 0x0010, 1, false}};
    std::vector<std::string> want;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // All names are checked before any pass starts, so a typing error costs no measuring time.
        // It exits with 2, which keeps it apart from the 1 of a missed bound.
        if (a != "sm" && a != "sw" && a != "memory") {
            std::fprintf(stderr, "usage: lm_bench [sm|sw|memory]...\n");
            return 2;
        }
        want.push_back(a);
    }
    for (const PathSpec& p : paths) {
        // No names selects both paths. The order is that of `paths`, not of the command line, and
        // a name given twice still runs once.
        bool run = want.empty();
        for (const std::string& w : want) run = run || w == p.name;
        if (run) run_path(p);
    }
    bool memory = want.empty();
    for (const std::string& w : want) memory = memory || w == "memory";
    // The pass normally runs in a child process, where a missed verdict sets only the child's copy
    // of g_missed. The return value is what brings the result back here.
    if (memory && !bench::RunMemoryPass(figure, verdict)) g_missed = true;
    // Read last, so it covers the paths run in this process; memory used by a child process is not
    // part of it.
    const double rss = peak_rss_mib();
    figure("peak_rss_mib", rss, "%.0f");
    verdict("peak_rss", rss, kRssBoundMiB, "MiB of peak resident memory");
    std::printf("benchmark: %s\n", g_missed ? "a bound was MISSED" : "every bound met");
    return g_missed ? 1 : 0;
}
