// The library pass: every registered row, one whole-device job each (program and verify, four
// sockets with a few factory bad blocks each, the accelerated FPGA, the row's own settings from
// its job file in bench/jobs/), against the device floor of the same run: the job's pages
// replayed on fresh devices with no algorithm. One line per row; exit status 1 when a row
// misses a bound, fails its job or its placement, or has no job file.
//
// Each row runs in a child process of its own, so that its peak memory is its own and a
// crash stays with the row; up to --jobs rows run at the same time.
#include "Library.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "BadBlockMgr.h"
#include "FlashAlgP.h"
#include "Images.h"
#include "Job.h"
#include "Memory.h"
#include "PlacementChecker.h"
#include "Programmer.h"
#include "Replay.h"
#include "Runner.h"
#include "StdNand.h"

#ifndef LM_BENCH_JOBS_DIR
#define LM_BENCH_JOBS_DIR "bench/jobs"
#endif

namespace bench {

namespace {

typedef std::chrono::steady_clock Clock;

// Bounds.
const double kTimeBound = 1.10;      // x the floor's program and verify time
const double kAccessBound = 1.10;    // x the floor's bus accesses
const double kShareBound = 5.0;      // percent of the job's time in the scheme
const double kTranslateBound = 1.5;  // translation cost, last tenth against first (or back)
const double kMemoryBound = 1.10;    // peak resident memory against the data the job holds

struct Row {
    int index = 0;
    std::uint32_t id = 0;
    std::string name, stem;
    int shadowed_by = -1;  // an earlier row with the same unique ID
};

std::vector<Row> Rows() {
    std::vector<Row> rows;
    std::map<std::uint32_t, int> first;
    const int n = BadBlockMgr::BBSchemeCount();
    for (int i = 0; i < n; ++i) {
        BB_SCHEME_ROW r;
        if (!BadBlockMgr::BBSchemeRowGet(i, &r)) continue;
        Row row;
        row.index = i;
        row.id = r.id;
        row.name = r.name ? r.name : "";
        std::string file = r.file ? r.file : "";
        const std::size_t slash = file.find_last_of("\\/");
        if (slash != std::string::npos) file = file.substr(slash + 1);
        if (file.size() > 4 && file.compare(file.size() - 4, 4, ".cpp") == 0)
            file.resize(file.size() - 4);
        row.stem = file;
        auto f = first.find(r.id);
        if (f != first.end())
            row.shadowed_by = f->second;
        else
            first[r.id] = i;
        rows.push_back(row);
    }
    return rows;
}

std::string Hex(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", static_cast<unsigned>(v));
    return b;
}

std::string Fixed(double v, int digits) {
    char b[32];
    std::snprintf(b, sizeof b, "%.*f", digits, v);
    return b;
}

double PeakRssMiB() { return static_cast<double>(ReadResident().peak) / (1024.0 * 1024.0); }

// The data a job holds: the host's image buffer and every stored page of the devices.
double DataHeldMiB(sim::Programmer& prog) {
    return static_cast<double>(DataHeldBytes(prog)) / (1024.0 * 1024.0);
}

// What the scheme costs, measured on the host's side between Verify and PowerDown.
struct SchemeFigures {
    bool measured = false;
    std::uint32_t blocks = 0;
    std::vector<std::array<std::uint32_t, 4>> translation;
    double pass_seconds = 0;  // translation and page source of every block and page
    double pass_cpu = 0;      // the same in processor time
    double first_tenth_ns = 0, last_tenth_ns = 0;  // per translated block
};

BadBlockMgr* SchemeOf(ZVAlgorithm* alg) {
    StdNand* sn = static_cast<StdNand*>(static_cast<FlashAlgP*>(static_cast<FlashAlg*>(alg)));
    return sn->m_bb_mgr_p;
}

// Nanoseconds per translation of the blocks `blocks`, the best of several rounds of at least a
// millisecond each.
double TranslateNs(BadBlockMgr* bb, const std::vector<std::uint32_t>& blocks,
                   std::uintptr_t* sink) {
    if (blocks.empty()) return 0;
    double best = 0;
    for (int round = 0; round < 7; ++round) {
        std::uint64_t calls = 0;
        const Clock::time_point t0 = Clock::now();
        double s = 0;
        do {
            for (std::uint32_t l : blocks) {
                u32 phys[4];
                bb->BlockNumTranslate(l, phys);
                *sink += phys[0] ^ phys[3];
            }
            calls += blocks.size();
            s = std::chrono::duration<double>(Clock::now() - t0).count();
        } while (s < 1e-3);
        const double ns = 1e9 * s / static_cast<double>(calls);
        if (round == 0 || ns < best) best = ns;
    }
    return best;
}

// The translation's cost at the first and the last tenth of the logical blocks whose data the
// job placed (`used`: the blocks in logical order).
void MeasureTenths(ZVAlgorithm* alg, sim::SimHost& host, const std::vector<std::uint32_t>& used,
                   SchemeFigures* out) {
    BadBlockMgr* bb = SchemeOf(alg);
    if (!bb || used.empty()) return;
    const std::size_t tenth = std::max<std::size_t>(1, used.size() / 10);
    const std::vector<std::uint32_t> first(used.begin(), used.begin() + tenth);
    const std::vector<std::uint32_t> last(used.end() - tenth, used.end());
    std::uintptr_t sink = 0;
    host.call([&] {
        out->first_tenth_ns = TranslateNs(bb, first, &sink);
        out->last_tenth_ns = TranslateNs(bb, last, &sink);
    });
    if (sink == 1) std::printf(" ");
}

}  // namespace

SchemePass TimeSchemePass(ZVAlgorithm* alg, sim::SimHost& host, std::uint32_t window_blocks,
                          const std::vector<bool>& walked) {
    SchemePass pass;
    BadBlockMgr* bb = SchemeOf(alg);
    if (!bb) return pass;
    StdNand* sn = static_cast<StdNand*>(static_cast<FlashAlgP*>(static_cast<FlashAlg*>(alg)));
    std::vector<ImagePageInfo> windows = host.windows(window_blocks);
    std::uintptr_t sink = 0;
    host.call([&] {
        const Clock::time_point t0 = Clock::now();
        const double c0 = ProcessCpuSeconds();
        for (std::uint32_t l = 0; l < walked.size(); ++l) {
            if (!walked[l]) continue;
            u32 phys[4];
            bb->BlockNumTranslate(l, phys);
            sink += phys[0] + phys[3] + bb->ImageBlockCarried(l);
            if (windows.empty()) continue;
            ImagePageInfo& info =
                windows[std::min<std::size_t>(l / window_blocks, windows.size() - 1)];
            for (u32 p = 0; p < sn->m_PagesPerBlock; ++p) {
                sink += bb->NumWordsProgPerPageGet(l, p);
                DATA_MODE_E mode;
                u8* bufs[4] = {nullptr, nullptr, nullptr, nullptr};
                bb->PageDataGet(l, p, mode, bufs, info);
                sink += reinterpret_cast<std::uintptr_t>(bufs[0]);
            }
        }
        pass.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        pass.cpu = ProcessCpuSeconds() - c0;
    });
    if (sink == 1) std::printf(" ");  // keeps the loops
    return pass;
}

namespace {

void MeasureScheme(ZVAlgorithm* alg, sim::SimHost& host, std::uint32_t window_blocks,
                   SchemeFigures* out) {
    BadBlockMgr* bb = SchemeOf(alg);
    if (!bb) return;
    StdNand* sn = static_cast<StdNand*>(static_cast<FlashAlgP*>(static_cast<FlashAlg*>(alg)));
    std::vector<bool> walked;
    host.call([&] {
        out->blocks = bb->NumBlocksProgGet();
        out->translation.resize(out->blocks);
        // The blocks the job walks: those the host selects (a scheme may refuse to translate
        // a block it took out of the selection).
        walked.assign(out->blocks, false);
        for (std::uint32_t l = 0; l < out->blocks; ++l)
            walked[l] = host.BlockSelectGet(BLOCK_SELECT_PROG, l + sn->m_BlkSelOffset);
        for (std::uint32_t l = 0; l < out->blocks; ++l) {
            u32 phys[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
            if (walked[l]) bb->BlockNumTranslate(l, phys);
            for (unsigned d = 0; d < 4; ++d) out->translation[l][d] = phys[d];
        }
    });
    const SchemePass pass = TimeSchemePass(alg, host, window_blocks, walked);
    out->pass_seconds = pass.seconds;
    out->pass_cpu = pass.cpu;
    out->measured = true;
}

// A refused scheme: it refused the device in its construction or Initialize with error 552
// (its layout does not fit this geometry), or it fails every present socket with one report,
// operation 6, address 0, data 1, after the line "<reason> on Skt<n>". The reason, or "" when
// the job failed otherwise.
std::string RefusalReason(const progsim::JobOutcome& o) {
    if (!o.errors.empty() && o.errors.front().code == 552 &&
        o.errors.front().file.find("BBMgr_") != std::string::npos)
        return o.errors.front().text;
    std::string reason;
    bool any = false;
    for (const progsim::SocketRecord& s : o.sockets) {
        if (!s.present) continue;
        if (s.failures.empty()) return "";
        const progsim::FailureRecord& f = s.failures.front();
        if (f.op != 6 || f.address != 0 || f.data != 1 || f.log.empty()) return "";
        std::string line = f.log.back();
        while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
        const std::size_t at = line.rfind(" on Skt");
        if (at == std::string::npos) return "";
        reason = line.substr(0, at);
        any = true;
    }
    return any ? reason : "";
}

struct RowReport {
    // 0 measured and every bound met, 1 missed or failed, 2 listed (refused, not selectable),
    // 3 missed on time alone.
    int status = 0;
    std::string line;
    std::vector<std::string> notes;
};

std::string Pad(const std::string& s, std::size_t w) {
    return s.size() >= w ? s : s + std::string(w - s.size(), ' ');
}

std::string Head(const Row& row, const std::string& device) {
    return Pad(Hex(row.id), 6) + Pad(row.name.substr(0, 34), 35) + Pad(device, 18);
}

std::string ReadFile(const std::string& path, bool* ok) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    *ok = static_cast<bool>(in) || in.eof();
    return s.str();
}

// Placement. The devices' contents: no physical block holds data of two logical blocks, no
// listed bad block holds image data, nothing lies outside the device. The translations the
// job used (those whose block holds the logical block's data): one-to-one, inside the device,
// off the listed bad blocks. A translation whose block does not hold its logical block's data
// (a block the scheme walks but does not program: a gap between partitions, a skipped
// logical block) is taken out of `used`, which the floor then pairs by page order.
struct RowPlacement {
    std::vector<std::string> violations;
    std::vector<std::array<std::uint32_t, 4>> used;      // the translations the job used
    std::array<std::uint32_t, 4> image_blocks_placed{};  // per socket
};

RowPlacement CheckRowPlacement(sim::Programmer& prog, const SchemeFigures& sf,
                               std::uint32_t image_blocks,
                               const std::array<std::set<std::uint32_t>, 4>& bad) {
    const sim::NandGeometry& g = prog.config().geometry;
    RowPlacement out;
    harness::PlacementCheck byTranslation, byContents;
    byTranslation.dev_blocks = byContents.dev_blocks = g.blocks;
    const std::uint8_t* image = prog.host().image_buffer().data();
    for (unsigned d = 0; d < 4; ++d) {
        sim::SimNand* n = prog.nand(d);
        byTranslation.sockets[d].checked = byContents.sockets[d].checked = n != nullptr;
        byTranslation.sockets[d].bad_blocks = bad[d];
        if (!n) continue;
        harness::DeviceContents dev;
        dev.blocks = g.blocks;
        dev.pages_per_block = g.pages_per_block;
        dev.page_bytes = g.page_bytes();
        dev.main_bytes = g.main_bytes;
        dev.read_page = [n, &g](std::uint32_t b, std::uint32_t p, std::vector<std::uint8_t>& page) {
            const std::uint8_t* st = n->store().stored(b * g.pages_per_block + p);
            if (!st) return false;
            page.assign(st, st + g.page_bytes());
            return true;
        };
        harness::SocketPlacement sp = harness::PlacementFromContents(dev, image, image_blocks);
        sp.bad_blocks = bad[d];
        std::set<std::uint32_t> placed;
        for (const auto& e : sp.logical_on_phys) placed.insert(e.second.begin(), e.second.end());
        out.image_blocks_placed[d] = static_cast<std::uint32_t>(placed.size());
        byContents.sockets[d] = sp;
    }
    out.used = sf.translation;
    const std::uint32_t none = 0xFFFFFFFFu;
    for (std::uint32_t l = 0; l < out.used.size(); ++l) {
        for (unsigned d = 0; d < 4; ++d) {
            const std::uint32_t phys = out.used[l][d];
            const harness::SocketPlacement& sp = byContents.sockets[d];
            const auto at = sp.logical_on_phys.find(phys);
            if (!prog.nand(d) || phys >= g.blocks || at == sp.logical_on_phys.end() ||
                !at->second.count(l)) {
                out.used[l][d] = none;
                continue;
            }
            byTranslation.sockets[d].logical_on_phys[phys].insert(l);
        }
    }
    for (const std::string& v : harness::CheckPlacement(byTranslation))
        out.violations.push_back("translation: " + v);
    for (const std::string& v : harness::CheckPlacement(byContents))
        out.violations.push_back("contents: " + v);
    return out;
}

RowReport RunRow(const Row& row, const std::string& dir) {
    RowReport r;
    const std::string path = dir + "/" + row.stem + ".json";
    bool ok = false;
    const std::string text = ReadFile(path, &ok);
    if (!ok || text.empty()) {
        r.status = 1;
        r.line = Head(row, "-") + "MISSED: no job file " + path;
        return r;
    }
    // A row with an image of its own gets it written beside the job.
    std::string base = dir;
    std::string image_dir;
    if (HasImage(row.stem)) {
        char tmpl[] = "/tmp/lm_bench.XXXXXX";
        const char* made = mkdtemp(tmpl);
        std::string why;
        if (!made || !MakeImage(row.stem, std::string(made) + "/" + row.stem + ".img", &why)) {
            r.status = 1;
            r.line = Head(row, "-") + "MISSED: its image could not be made: " +
                     (made ? why : std::string("no temporary folder"));
            if (made) rmdir(made);
            return r;
        }
        image_dir = base = made;
    }
    struct RemoveImage {
        std::string dir, file;
        ~RemoveImage() {
            if (dir.empty()) return;
            unlink(file.c_str());
            rmdir(dir.c_str());
        }
    } remove_image{image_dir, image_dir + "/" + row.stem + ".img"};
    progsim::JobSpec job;
    try {
        job = progsim::parse_job(text, base);
    } catch (const std::exception& e) {
        r.status = 1;
        r.line = Head(row, "-") + "MISSED: the job file is refused: " + e.what();
        return r;
    }
    const std::string head = Head(row, job.device);

    std::array<std::set<std::uint32_t>, 4> bad;
    for (const progsim::SocketSpec& s : job.sockets)
        bad[s.dut - 1].insert(s.bad_blocks.begin(), s.bad_blocks.end());

    const double resident_before = static_cast<double>(ReadResident().current) / (1024.0 * 1024.0);
    progsim::RunOptions options;
    options.timing = BenchTiming();
    SchemeFigures sf;
    RowPlacement placement;
    std::uint32_t image_blocks = 0;
    progsim::JobRunner* runner_p = nullptr;
    // Processor time at the start of Program, of Verify and of PowerDown.
    double cpu_program = -1, cpu_verify = -1, cpu_end = -1;
    double peak_job = 0;
    std::array<std::uint64_t, 4>
        job_ticks0{};  // the job's own peak, before the checks below add theirs
    options.before_step = [&](const std::string& step, ZVAlgorithm* alg) {
        const double now = ProcessCpuSeconds();
        if (step == "Program" && cpu_program < 0) {
            cpu_program = now;
            for (unsigned d = 0; d < 4; ++d)
                if (sim::SimNand* n = runner_p->programmer().nand(d)) job_ticks0[d] = n->ticks();
        }
        if (step == "Verify" && cpu_verify < 0) cpu_verify = now;
        if (step == "PowerDown" && runner_p && !sf.measured) {
            cpu_end = now;
            peak_job = PeakRssMiB();
            sim::Programmer& p = runner_p->programmer();
            MeasureScheme(alg, p.host(), job.window_blocks, &sf);
            // The devices hold what the job programmed: the placement, and the translation's
            // cost over the blocks it placed.
            const sim::NandGeometry& g = p.config().geometry;
            image_blocks = runner_p->image_length() / (g.pages_per_block * g.page_bytes());
            placement = CheckRowPlacement(p, sf, image_blocks, bad);
            std::vector<std::uint32_t> used;
            for (std::uint32_t l = 0; l < placement.used.size(); ++l)
                for (unsigned d = 0; d < 4; ++d)
                    if (placement.used[l][d] != 0xFFFFFFFFu) {
                        used.push_back(l);
                        break;
                    }
            MeasureTenths(alg, p.host(), used, &sf);
        }
    };
    progsim::JobRunner runner(job, options);
    runner_p = &runner;
    const progsim::JobOutcome& o = runner.run();
    sim::Programmer& prog = runner.programmer();
    // The job's own memory: its peak above what the process held before the job was set up.
    const double peak = (peak_job > 0 ? peak_job : PeakRssMiB()) - resident_before;
    const double held = DataHeldMiB(prog);

    if (!o.passed()) {
        const std::string reason = RefusalReason(o);
        if (!reason.empty() && o.steps.size() > 0) {
            r.status = 2;
            r.line = head + "refused: " + reason;
            return r;
        }
        // A job that cannot pass on a generated image says why beside its job file.
        bool have_note = false;
        std::string note = ReadFile(dir + "/" + row.stem + ".note", &have_note);
        while (!note.empty() && (note.back() == '\n' || note.back() == ' ')) note.pop_back();
        if (have_note && !note.empty()) {
            r.status = 2;
            std::string first = o.errors.empty() ? "" : o.errors.front().text;
            while (!first.empty() && (first.back() == '\n' || first.back() == ' '))
                first.pop_back();
            const bool verdict =
                note.compare(0, 8, "refused:") == 0 || note.compare(0, 13, "not measured:") == 0;
            r.line = head + (verdict ? note : "not measured: " + note);
            if (!first.empty()) r.notes.push_back("the job raised: " + first);
            return r;
        }
        r.status = 1;
        r.line = head + "MISSED: the job failed";
        for (const progsim::SocketRecord& s : o.sockets)
            if (s.present && !s.passed)
                r.notes.push_back("DUT" + std::to_string(s.dut) + ": " + s.why);
        for (const sim::RaisedError& e : o.errors)
            r.notes.push_back("error " + std::to_string(e.code) + " " + e.file + ":" +
                              std::to_string(e.line) + " " + e.text);
        for (const std::string& p : o.problems) r.notes.push_back("problem: " + p);
        return r;
    }
    for (const std::string& u : o.unread_settings) r.notes.push_back("unread setting: " + u);

    const progsim::StepRecord* program = nullptr;
    const progsim::StepRecord* verify = nullptr;
    for (const progsim::StepRecord& s : o.steps) {
        if (s.step == "Program") program = &s;
        if (s.step == "Verify") verify = &s;
    }
    if (!program || !verify || !sf.measured || prog.sm() == nullptr) {
        r.status = 1;
        r.line = head + "MISSED: the job has no Program and Verify on the state machine";
        return r;
    }

    const std::vector<std::string>& misplaced = placement.violations;

    // The floor: the job's pages on fresh devices of the same kind.
    const std::vector<FloorOp> ops = JobOperations(prog, placement.used, bad);
    FloorFigures f;
    std::string device_note;
    {
        sim::ProgrammerConfig c;
        c.fpga_version = static_cast<std::uint16_t>(job.fpga_version);
        c.fpga_revision = static_cast<std::uint8_t>(job.fpga_revision);
        c.geometry = prog.config().geometry;
        c.timing = BenchTiming();
        for (unsigned d = 0; d < 4; ++d) c.sockets[d] = prog.nand(d) != nullptr;
        c.user_blocks = 1;
        sim::Programmer floor(c);
        // The devices' own work before and after, on the first socket that holds one.
        for (unsigned d = 0; d < 4; ++d)
            if (prog.nand(d) && floor.nand(d)) {
                const std::uint64_t t0 = floor.nand(d)->ticks();
                f = ReplayFloor(floor, ops);
                device_note = "DUT" + std::to_string(d + 1) + " programs " +
                              std::to_string(prog.nand(d)->programs()) + " (floor " +
                              std::to_string(floor.nand(d)->programs()) + "), device ticks " +
                              std::to_string(prog.nand(d)->ticks() - job_ticks0[d]) + " (floor " +
                              std::to_string(floor.nand(d)->ticks() - t0) + ")";
                break;
            }
    }

    // Processor time: what the job and the floor cost, whatever else the machine runs.
    const double job_s = program->seconds + verify->seconds;
    const double floor_s = f.program_seconds + f.verify_seconds;
    const double job_cpu = cpu_program >= 0 && cpu_verify > cpu_program && cpu_end > cpu_verify
                               ? cpu_end - cpu_program
                               : job_s;
    const double floor_cpu = f.program_cpu + f.verify_cpu;
    const double time_ratio = floor_cpu > 0 ? job_cpu / floor_cpu : 0;
    const double job_acc = static_cast<double>(program->bus_accesses + verify->bus_accesses);
    const double floor_acc = static_cast<double>(f.program_accesses + f.verify_accesses);
    const double acc_ratio = floor_acc > 0 ? job_acc / floor_acc : 0;
    const double pages = static_cast<double>(std::max<std::uint64_t>(1, f.pages));
    const double share = job_cpu > 0 ? 100.0 * 2 * sf.pass_cpu / job_cpu : 0;
    double tr = 1;
    if (sf.first_tenth_ns > 0 && sf.last_tenth_ns > 0)
        tr = std::max(sf.last_tenth_ns / sf.first_tenth_ns, sf.first_tenth_ns / sf.last_tenth_ns);
    const double mem_ratio = held > 0 ? peak / held : 0;

    std::vector<std::string> missed;
    if (time_ratio > kTimeBound) missed.push_back("time");
    if (acc_ratio > kAccessBound) missed.push_back("accesses");
    if (share >= kShareBound) missed.push_back("share");
    if (tr >= kTranslateBound) missed.push_back("translation");
    if (mem_ratio > kMemoryBound) missed.push_back("memory");
    if (!misplaced.empty()) missed.push_back("placement");
    if (f.failed) missed.push_back("floor");
    if (ops.empty()) missed.push_back("no pages");

    r.line = head + Pad(Fixed(time_ratio, 2) + "x", 7) + Pad(Fixed(share, 2) + "%", 8) +
             Pad(Fixed(job_acc / pages, 1) + "/" + Fixed(floor_acc / pages, 1), 14) +
             Pad(Fixed(tr, 2) + "x", 7) + Pad(Fixed(peak, 0) + "/" + Fixed(held, 0) + " MiB", 15);
    if (missed.empty()) {
        r.line += "pass";
    } else {
        // Time can be disturbed by the rows running beside this one: rerun alone.
        r.status = std::find(missed.begin(), missed.end(), "time") != missed.end() ? 3 : 1;
        std::string m;
        for (const std::string& s : missed) m += (m.empty() ? "" : ", ") + s;
        r.line += "MISSED: " + m;
    }
    for (std::size_t i = 0; i < misplaced.size() && i < 5; ++i) r.notes.push_back(misplaced[i]);
    if (f.failed)
        r.notes.push_back("the floor's devices failed status or compare: sockets " + Hex(f.failed));
    std::string unplaced;
    for (unsigned d = 0; d < 4; ++d)
        if (prog.nand(d) && placement.image_blocks_placed[d] < image_blocks)
            unplaced += " DUT" + std::to_string(d + 1) + " " +
                        std::to_string(image_blocks - placement.image_blocks_placed[d]);
    if (!unplaced.empty())
        r.notes.push_back("image blocks the job placed on no block (of " +
                          std::to_string(image_blocks) + "):" + unplaced);
    if (!device_note.empty()) r.notes.push_back(device_note);
    r.notes.push_back("processor time: job " + Fixed(job_cpu, 2) + " s, floor " +
                      Fixed(floor_cpu, 2) + " s; elapsed: job " + Fixed(job_s, 2) + " s, floor " +
                      Fixed(floor_s, 2) + " s, " + std::to_string(f.pages) + " page operations, " +
                      std::to_string(sf.blocks) + " blocks walked, translation " +
                      Fixed(sf.first_tenth_ns, 0) + "/" + Fixed(sf.last_tenth_ns, 0) +
                      " ns per block (first/last tenth)");
    return r;
}

std::string Serialize(const RowReport& r) {
    std::string s = std::to_string(r.status) + "\n" + r.line + "\n";
    for (const std::string& n : r.notes) s += "      " + n + "\n";
    return s;
}

struct Child {
    pid_t pid;
    int fd;
    std::size_t slot;
    std::string out;
};

// Runs the row in a child process that writes its report into a pipe.
bool StartChild(const Row& row, const std::string& dir, std::size_t slot, Child* out) {
    int fds[2];
    if (pipe(fds) != 0) {
        std::perror("lm_bench: pipe");
        return false;
    }
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("lm_bench: fork");
        return false;
    }
    if (pid == 0) {
        close(fds[0]);
        RowReport rr;
        try {
            rr = RunRow(row, dir);
        } catch (const std::exception& e) {
            rr.status = 1;
            rr.line = Head(row, "-") + "MISSED: " + e.what();
        }
        const std::string s = Serialize(rr);
        std::size_t at = 0;
        while (at < s.size()) {
            const ssize_t w = write(fds[1], s.data() + at, s.size() - at);
            if (w <= 0) break;
            at += static_cast<std::size_t>(w);
        }
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    *out = Child{pid, fds[0], slot, ""};
    return true;
}

// Reads the report of an ended child: its status and display text.
void Reap(Child& c, int wait_status, const Row& row, int* status, std::string* text) {
    char buf[4096];
    for (;;) {
        const ssize_t n = read(c.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        c.out.append(buf, static_cast<std::size_t>(n));
    }
    close(c.fd);
    const std::size_t nl = c.out.find('\n');
    if (nl == std::string::npos) {
        *status = 1;
        *text = Head(row, "-") + "MISSED: the row's process ended without a report (wait status " +
                std::to_string(wait_status) + ")\n";
    } else {
        *status = std::atoi(c.out.substr(0, nl).c_str());
        *text = c.out.substr(nl + 1);
    }
}

int Usage() {
    std::fprintf(
        stderr,
        "usage: lm_bench --schemes [--jobs N] [--dir FOLDER] [ROW ...]\n"
        "  ROW: a unique ID (0x1F) or a scheme file's name (BBMgr_Skip); all rows when none\n");
    return 2;
}

}  // namespace

int MakeImageCommand(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: lm_bench --make-image STEM FOLDER\n");
        return 2;
    }
    const std::string stem = argv[0];
    if (!HasImage(stem)) {
        std::fprintf(stderr, "lm_bench: row %s has no image of its own\n", stem.c_str());
        return 2;
    }
    const std::string path = std::string(argv[1]) + "/" + stem + ".img";
    std::string why;
    if (!MakeImage(stem, path, &why)) {
        std::fprintf(stderr, "lm_bench: %s\n", why.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
}

int RunLibrary(int argc, char** argv) {
    unsigned jobs = std::max(1u, static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN)) / 4);
    // The job files of the checkout the pass is run from, else those of the built sources.
    std::string dir = access("bench/jobs", R_OK | X_OK) == 0 ? "bench/jobs" : LM_BENCH_JOBS_DIR;
    std::vector<std::string> want;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--jobs" && i + 1 < argc) {
            jobs = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        } else if (a == "--dir" && i + 1 < argc) {
            dir = argv[++i];
        } else if (!a.empty() && a[0] == '-') {
            return Usage();
        } else {
            want.push_back(a);
        }
    }
    std::vector<Row> rows = Rows();
    if (!want.empty()) {
        std::vector<Row> keep;
        for (const Row& row : rows)
            for (const std::string& w : want)
                if (w == row.stem || w == Hex(row.id) ||
                    (w.size() > 2 && std::strtoul(w.c_str(), nullptr, 0) == row.id &&
                     (w[0] == '0' && (w[1] == 'x' || w[1] == 'X')))) {
                    keep.push_back(row);
                    break;
                }
        if (keep.empty()) {
            std::fprintf(stderr, "lm_bench: no registered row matches\n");
            return 2;
        }
        rows = keep;
    }
    std::printf("library pass: %zu rows, %u at a time, job files in %s\n", rows.size(), jobs,
                dir.c_str());
    std::printf("%s%s%s%s%s%s%s\n", Pad("ID", 6).c_str(), Pad("scheme", 35).c_str(),
                Pad("device", 18).c_str(), Pad("time", 7).c_str(), Pad("share", 8).c_str(),
                Pad("acc/page", 14).c_str(),
                (Pad("transl", 7) + Pad("peak/data", 15) + "verdict").c_str());
    std::printf("%s\n", std::string(118, '-').c_str());
    std::fflush(stdout);

    const Clock::time_point t0 = Clock::now();
    std::vector<RowReport> reports(rows.size());
    std::vector<bool> done(rows.size(), false);
    std::size_t next = 0, printed = 0;
    std::vector<Child> running;
    // The display text of each row (its line, then its notes) and its status.
    std::vector<std::string> texts(rows.size());
    auto print_ready = [&] {
        while (printed < rows.size() && done[printed]) {
            std::printf("%s", texts[printed].c_str());
            std::fflush(stdout);
            ++printed;
        }
    };
    while (printed < rows.size()) {
        while (running.size() < jobs && next < rows.size()) {
            const std::size_t slot = next++;
            const Row& row = rows[slot];
            if (row.shadowed_by >= 0) {
                BB_SCHEME_ROW first;
                BadBlockMgr::BBSchemeRowGet(row.shadowed_by, &first);
                reports[slot].status = 2;
                texts[slot] = Head(row, "-") + "not selectable: ID " + Hex(row.id) +
                              " selects the earlier row \"" + (first.name ? first.name : "") +
                              "\"\n";
                done[slot] = true;
                continue;
            }
            Child c;
            if (!StartChild(row, dir, slot, &c)) return 1;
            running.push_back(c);
        }
        print_ready();
        if (running.empty()) continue;
        // A report is a few lines: it waits in the pipe until its process has ended.
        int st = 0;
        const pid_t pid = waitpid(-1, &st, 0);
        if (pid < 0) {
            if (errno == EINTR) continue;
            std::perror("lm_bench: waitpid");
            return 1;
        }
        auto it = std::find_if(running.begin(), running.end(),
                               [pid](const Child& c) { return c.pid == pid; });
        if (it == running.end()) continue;
        Child c = *it;
        running.erase(it);
        Reap(c, st, rows[c.slot], &reports[c.slot].status, &texts[c.slot]);
        done[c.slot] = true;
        print_ready();
    }

    // Rows that missed on time alone, once more with nothing beside them.
    bool header = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (reports[i].status != 3) continue;
        if (!header) {
            std::printf("%s\nrerun alone (missed on time while other rows ran beside them):\n",
                        std::string(118, '-').c_str());
            header = true;
        }
        Child c;
        if (!StartChild(rows[i], dir, i, &c)) return 1;
        int st = 0;
        while (waitpid(c.pid, &st, 0) < 0 && errno == EINTR) {
        }
        Reap(c, st, rows[i], &reports[i].status, &texts[i]);
        if (reports[i].status == 3) reports[i].status = 1;
        std::printf("%s", texts[i].c_str());
        std::fflush(stdout);
    }

    unsigned measured = 0, missed = 0, listed = 0;
    for (const RowReport& r : reports) {
        if (r.status == 0) ++measured;
        if (r.status == 1 || r.status == 3) ++missed;
        if (r.status == 2) ++listed;
    }
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("%s\n", std::string(118, '-').c_str());
    std::printf(
        "bounds: time and bus accesses within %.2fx of the floor (state machine), scheme share "
        "under "
        "%.0f%%, translation last/first tenth under %.1fx, peak memory within %.2fx of the data "
        "held\n",
        kTimeBound, kShareBound, kTranslateBound, kMemoryBound);
    std::printf(
        "library pass: %u rows within every bound, %u refused or not selectable, %u MISSED, %.0f "
        "s\n",
        measured, listed, missed, secs);
    std::printf("library: %s\n", missed ? "a bound was MISSED" : "every bound met");
    return missed ? 1 : 0;
}

}  // namespace bench
