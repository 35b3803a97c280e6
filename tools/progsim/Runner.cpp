/*
 * Drives one programming job against a simulated programmer and reduces what happened to a
 * JobOutcome. Set-up turns the job into devices, faults, settings and an image; run() then starts
 * the module's process and does the host's part from the OS idle hook, in stages: take the
 * algorithm object, run the steps, ask for destruction, take the acknowledgement. Each step goes
 * through a forwarding host that feeds the progress view and notes log positions at failure
 * reports. The final collection matches those notes with the host's reports by index and decides
 * which sockets pass, so it must come after the module's process has ended.
 */
#include "Runner.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <utility>

#include "FlashAlgP.h"
#include "ForwardingHost.h"
#include "Image.h"
#include "LM_Phapi.h"
#include "Programmer.h"
#include "STM_NAND512R3A_BGA.h"
#include "StdNand.h"
#include "TestDevices.h"
#include "lm_alg.h"

namespace progsim {

namespace {

// A monotonic clock, so that step times and the redraw interval are not disturbed when the system
// time is changed.
typedef std::chrono::steady_clock Clock;

double seconds_since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// At most this many device faults of one socket are named in the problems.
const std::size_t kFaultsNamed = 5;

// The factory of the running job for the module's process entry, which takes a plain
// function: one job runs at a time (one programmer exists at a time).
const std::function<ZVAlgorithm*()>* g_factory = nullptr;
// Gives null when no factory is installed or the installed function is empty, rather than calling
// through it.
ZVAlgorithm* CreateWithFactory() { return g_factory && *g_factory ? (*g_factory)() : nullptr; }

// Keeps the address of the function, not a copy: the function must outlive this object. The
// destructor clears the pointer also when an exception leaves the module's process.
struct FactoryInstalled {
    explicit FactoryInstalled(const std::function<ZVAlgorithm*()>& f) { g_factory = &f; }
    ~FactoryInstalled() { g_factory = nullptr; }
};

}  // namespace

std::uint32_t device_user_blocks() { return stm_nand512r3a_bga::Params.UserBlocks; }

// Absent sockets do not count against the job, and a socket that passed cannot outweigh a problem
// of the run. Since outputs_incomplete is tested here, the answer can still change after the run,
// while the outputs are being written.
bool JobOutcome::passed() const {
    if (!handshake || !acknowledged || !errors.empty() || !problems.empty() ||
        !outputs_incomplete.empty())
        return false;
    for (const StepRecord& s : steps)
        if (s.result != 0 || s.ended_by_error) return false;
    for (const SocketRecord& s : sockets)
        if (s.present && !s.passed) return false;
    return true;
}

namespace {

// The number written at `p` (digits only); npos when there is none, else the end.
std::size_t number_at(const std::string& s, std::size_t p, unsigned* n) {
    // Without a digit at `p`, *n keeps its old value, so callers must test the result before they
    // use the number.
    if (p >= s.size() || s[p] < '0' || s[p] > '9') return std::string::npos;
    unsigned v = 0;
    // Takes in the whole run of digits, so "DUT12" gives 12 and is not mistaken for DUT 1. Once v
    // has reached 100000 further digits are skipped but not added, which keeps v below 1000000 and
    // free of overflow.
    for (; p < s.size() && s[p] >= '0' && s[p] <= '9'; ++p)
        if (v < 100000) v = v * 10 + static_cast<unsigned>(s[p] - '0');
    *n = v;
    return p;
}

}  // namespace

bool log_line_names_socket(const std::string& line, unsigned d) {
    // The two numberings run in opposite directions: index 0 is socket 4 and DUT 1, index 3 is
    // socket 1 and DUT 4. A number therefore means nothing without the word before it.
    const unsigned skt = 4 - d, dut = d + 1;
    unsigned n = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line.compare(i, 3, "Skt") == 0) {
            if (number_at(line, i + 3, &n) != std::string::npos && n == skt) return true;
        } else if (line.compare(i, 3, "DUT") == 0) {
            if (number_at(line, i + 3, &n) != std::string::npos && n == dut) return true;
        } else if (line.compare(i, 6, "socket") == 0 || line.compare(i, 6, "Socket") == 0) {
            // "socket 4", "socket(s): 4, 3, "
            std::size_t p = i + 6;
            // The match of six characters puts `p` at the end of the line at most, where compare()
            // is still allowed and finds nothing; beyond the end it would throw.
            if (line.compare(p, 3, "(s)") == 0) p += 3;
            if (p < line.size() && line[p] == ':') ++p;
            while (p < line.size() && line[p] == ' ') ++p;
            // For d = 1 the socket number is 3: in "socket(s): 4, 3, " the 4 does not match, ", "
            // is stepped over and the 3 does. After the last ", " no number follows, which ends
            // the loop.
            for (std::size_t e; (e = number_at(line, p, &n)) != std::string::npos;) {
                if (n == skt) return true;
                p = e;
                if (line.compare(p, 2, ", ") != 0) break;
                p += 2;
            }
        }
    }
    return false;
}

// ---- the host the module is given -------------------------------------------------------
//
// The simulated host itself, seen through the runner: every call goes on to it unchanged;
// block selections and system-event checks also move the progress bar of the step, and each
// failure report notes where the event log stood, so that the lines written for the socket
// just before can be given with the failure.

class JobRunner::Host : public sim::ForwardingHost {
public:
    // A block count of 0 becomes 1, because moved() divides by it.
    Host(sim::SimHost& h, ProgressView* view, std::uint32_t blocks)
        : sim::ForwardingHost(h), host_(h), view_(view), blocks_(blocks ? blocks : 1) {}

    // Must run before the step's operation: the log size taken here is the lower limit for the
    // lines that collect() may attach to this step's failures.
    void begin_step() {
        highest_ = 0;
        checks_ = 0;
        ticks_ = 0;
        last_ = Clock::now();
        step_log_begin_ = host_.event_log().size();
    }

    // Per failure report, in the order of the host's record: the event-log lines written
    // before it, and those written before its step began.
    struct ReportMark {
        std::size_t log_end, step_log_begin;
    };
    const std::vector<ReportMark>& report_marks() const { return marks_; }

    bool MisCompare(AlgorithmTypes::DEV_OP_E op, u8 mask, u32 address, u16 data) override {
        // One mark is added for each call, before the call goes on, so that mark i belongs to
        // report i of the host's record. collect() relies on this pairing; a report that reached
        // the host by another way would shift it.
        marks_.push_back(ReportMark{host_.event_log().size(), step_log_begin_});
        return sim::ForwardingHost::MisCompare(op, mask, address, data);
    }

    int SysEvtChk() override {
        // Lets the bar move in operations that check for system events without selecting blocks:
        // each check counts as one block.
        ++checks_;
        moved(checks_);
        return sim::ForwardingHost::SysEvtChk();
    }
    bool BlockSelectGet(BLOCK_SELECT_E kind, u32 block) override {
        // Keeps the highest block reached, so that selecting a lower block again does not reduce
        // this count. The 1 is added because blocks count from 0: selecting block 511 means 512
        // blocks.
        if (block + 1 > highest_) highest_ = block + 1;
        moved(highest_);
        return sim::ForwardingHost::BlockSelectGet(kind, block);
    }

private:
    // The step has reached `done` of the device's blocks; the bar is redrawn at most ten
    // times a second.
    void moved(std::uint64_t done) {
        // The clock is read on one call in sixteen, since this runs inside the module's inner
        // loops; the time test below then limits the redraws themselves.
        if (!view_ || (++ticks_ & 15u) != 0) return;
        const Clock::time_point now = Clock::now();
        if (now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        // The divisor is a double, so this is no integer division: 512 of 2048 blocks give 0.25.
        // Checks can outnumber the blocks, hence the limit of 1.0 that ProgressView::advance
        // expects.
        const double f = static_cast<double>(done) / blocks_;
        view_->advance(f < 1.0 ? f : 1.0);
    }

    sim::SimHost& host_;
    ProgressView* view_;
    double blocks_;
    std::size_t step_log_begin_ = 0;
    std::vector<ReportMark> marks_;
    std::uint64_t highest_ = 0, checks_ = 0, ticks_ = 0;
    Clock::time_point last_ = Clock::now();
};

// ---- set-up ------------------------------------------------------------------------------

JobRunner::JobRunner(const JobSpec& job, const RunOptions& options)
    : job_(job), options_(options) {}

// Defined here because the header only declares Host, sim::Programmer and simdev::TestDevice, and
// unique_ptr needs the complete types to delete them.
JobRunner::~JobRunner() = default;

void JobRunner::prepare() {
    if (prepared_) return;
    set_up();
    // Set only after set_up() has returned, so a set-up that threw does not count as done.
    prepared_ = true;
}

// Settles create_, geometry_ and user_blocks_ together. A factory from the caller wins over the
// job's device name; this build at full size leaves create_ empty, which makes run() use the
// module's own entry; any other case, including this build shortened by device_blocks, is looked
// up as a test device.
void JobRunner::choose_device() {
    create_ = options_.create;
    geometry_ = options_.geometry;
    user_blocks_ = options_.user_blocks;
    if (create_ || (job_.device == "this-build" && !options_.device_blocks)) return;
    const simdev::JobDevice* d = simdev::FindJobDevice(job_.device);
    if (!d) throw JobError("job file: \"device\": unknown device " + quoted_value(job_.device));
    device_.reset(new simdev::TestDevice(d->make(options_.device_blocks)));
    simdev::TestDevice* dev = device_.get();
    // The factory holds a plain pointer to the definition owned by device_, so device_ must not be
    // replaced while create_ can still be called.
    create_ = [dev] { return dev->CreateForHost(); };
    geometry_ = dev->geometry;
    user_blocks_ = dev->params.UserBlocks;
}

void JobRunner::set_up() {
    choose_device();
    sim::ProgrammerConfig c;
    c.fpga_version = static_cast<std::uint16_t>(job_.fpga_version);
    c.fpga_revision = static_cast<std::uint8_t>(job_.fpga_revision);
    for (unsigned d = 0; d < 4; ++d) c.sockets[d] = false;
    // The job numbers sockets from 1 to 4 and the arrays from 0, hence the subtraction here and
    // wherever a device is fetched for a SocketSpec.
    for (const SocketSpec& s : job_.sockets) c.sockets[s.dut - 1] = true;
    c.geometry = geometry_;
    c.timing = options_.timing;
    // 0 stands for the user area of this build. The limit below matters when the device has fewer
    // blocks than that: a default of 2000 user blocks on a 64-block device becomes 64.
    c.user_blocks = user_blocks_ ? user_blocks_ : device_user_blocks();
    if (c.user_blocks > c.geometry.blocks) c.user_blocks = c.geometry.blocks;
    c.window_blocks = job_.window_blocks;
    prog_.reset(new sim::Programmer(c));
    host_.reset(new Host(prog_->host(), options_.progress, c.geometry.blocks));

    sim::SimHost& host = prog_->host();
    for (const auto& s : job_.settings) host.set_param(s.first, s.second);
    for (const auto& s : job_.text_settings) host.set_param_string(s.first, s.second);
    for (const auto& o : job_.options) host.set_option(o.first, o.second);
    host.set_error_mode(job_.error_throw ? sim::SimHost::ErrorMode::Throw
                                         : sim::SimHost::ErrorMode::Return);
    host.set_miscompare_answer(job_.host.miscompare_answer);
    if (job_.host.memalloc_fail_at) host.set_memalloc_fail_at(job_.host.memalloc_fail_at);
    if (job_.host.sysevt_at) host.set_sysevt_at(job_.host.sysevt_at);
    if (!job_.erase_select.all) host.select_ranges(BLOCK_SELECT_ERASE, job_.erase_select.ranges);
    if (!job_.program_select.all)
        host.select_ranges(BLOCK_SELECT_PROG, job_.program_select.ranges);

    // Byte offsets of the job count as the dumps do: a 16-bit word low byte first.
    const bool x16 = c.geometry.bus_width == 16;
    // On a 16-bit device the exclusive-or swaps the two bytes within a word: offset 6 becomes 7
    // and 7 becomes 6. Both set bytes and bit flips must go through it, or they would land in the
    // other half of the word.
    auto cell = [x16](std::uint32_t offset) { return x16 ? offset ^ 1u : offset; };
    for (const SocketSpec& s : job_.sockets) {
        sim::SimNand& nand = *prog_->nand(s.dut - 1);
        for (std::uint32_t b : s.bad_blocks) nand.mark_bad(b);
        for (const ByteSpec& b : s.bytes) nand.set_byte(b.block, b.page, cell(b.offset), b.value);
        for (const FaultSpec& f : s.faults) {
            if (f.kind == "program_fail") nand.add_program_fail(f.block, f.page);
            else if (f.kind == "erase_fail") nand.add_erase_fail(f.block);
            else if (f.kind == "stuck_busy") nand.add_stuck_busy(f.block, f.page);
            else if (f.kind == "bit_flips")
                for (const auto& bit : f.bits)
                    nand.add_bit_flip(f.block, f.page, cell(bit.first), bit.second);
            else if (f.kind == "device_id") nand.set_device_id(static_cast<int>(f.value));
            else if (f.kind == "maker_id") nand.set_maker_id(static_cast<int>(f.value));
            else if (f.kind == "open_contact") nand.set_open_contact(true);
            else if (f.kind == "write_protect") nand.set_write_protect(true);
            // grown_bad: applied just before its step.
        }
    }

    // Filled from the configuration after its user area was limited, so that the image is laid out
    // for the same device the programmer was built with.
    DeviceGeometry dev;
    dev.blocks = c.geometry.blocks;
    dev.pages_per_block = c.geometry.pages_per_block;
    dev.main_bytes = c.geometry.main_bytes;
    dev.spare_bytes = c.geometry.spare_bytes;
    dev.user_blocks = c.user_blocks;
    // Built with room for the whole buffer, which then takes it over without a copy.
    std::vector<std::uint8_t> image = build_image(job_.image, dev, prog_->user_area_bytes());
    // Checked before the buffer is handed over, so that an image that is too long ends as an error
    // of the job and not as a fault of the run.
    if (image.size() > prog_->user_area_bytes())
        throw JobError("job file: \"image\": " + std::to_string(image.size()) +
                       " bytes do not fit the host's image buffer (" +
                       std::to_string(prog_->user_area_bytes()) + " bytes)");
    // Taken before the move below, after which the vector's size no longer tells the image's
    // length.
    image_length_ = static_cast<std::uint32_t>(image.size());
    prog_->set_image(std::move(image));
}

// ---- the run -----------------------------------------------------------------------------

const JobOutcome& JobRunner::run() {
    if (ran_) return outcome_;
    // Set before anything can throw, so a second call returns the outcome as it stands and never
    // starts the job again.
    ran_ = true;
    try {
        prepare();
        sim::SimOS& os = prog_->os();
        // A freshly loaded module: its access layer holds no host and no pool block yet.
        LM_Phapi::ResetForTest();

        // 0: waiting for the algorithm object; 1: destruction requested; 2: finished. Each stage
        // moves the number on before it does its work, so no stage is entered twice.
        int stage = 0;
        os.set_idle_hook([this, &os, &stage]() -> bool {
            sim::SimOS::Reply reply;
            if (stage == 0) {
                stage = 1;
                ZVAlgorithm* alg = nullptr;
                // Empties the whole reply queue; if several replies carry an object, the last one
                // is used.
                while (os.host_take_reply(&reply))
                    if (reply.sig_no == LM_SIG_PROGAPI && reply.ptr)
                        alg = static_cast<ZVAlgorithm*>(reply.ptr);
                if (alg) {
                    outcome_.handshake = true;
                    run_job(alg);
                } else {
                    outcome_.problems.push_back(
                        "the module did not answer signal 3 with an algorithm object");
                }
                // Sent also when no object came back, so that the exchange is brought to its end
                // either way. Returning true reports that the host has given the module something
                // new; false, below, that it has nothing more.
                os.host_send_signal(LM_SIG_DESTRUCT);
                return true;
            }
            if (stage == 1) {
                stage = 2;
                while (os.host_take_reply(&reply))
                    if (reply.sig_no == LM_SIG_DESTRUCT) outcome_.acknowledged = true;
            }
            return false;
        });
        // Queued before the module's process starts. The cast to ProgAPI comes first so that the
        // address sent is that of the ProgAPI part of the host object.
        os.host_send_ptr(LM_SIG_PROGAPI, static_cast<ProgAPI*>(host_.get()));
        if (create_) {
            const FactoryInstalled installed(create_);
            os.run_module_process([] { LmAlgInitWith(CreateWithFactory); });
        } else {
            os.run_module_process(lm_alg_main);
        }
        // The hook refers to local variables of this block, so it must not stay installed after
        // them; the handler below removes it for the same reason.
        os.set_idle_hook(nullptr);
        // Reported only when nothing else is: after a failed handshake the missing object is
        // already listed.
        if (!outcome_.acknowledged && outcome_.problems.empty())
            outcome_.problems.push_back("signal 4 was not acknowledged");
    } catch (const JobError&) {
        // An error in the job itself goes to the caller without any collection of results.
        throw;
    } catch (const std::exception& e) {
        // The programmer may not exist yet if set-up was what failed, hence the test here and
        // before collect(). With a programmer, results are collected even after a fault, so the
        // steps already recorded still count.
        if (prog_) prog_->os().set_idle_hook(nullptr);
        outcome_.problems.push_back(std::string("fault of the simulation: ") + e.what());
    }
    if (prog_) collect();
    return outcome_;
}

// Initialize runs first, outside the job's own list. A failed step does not stop the later ones;
// collect() withholds the pass from the sockets afterwards.
void JobRunner::run_job(ZVAlgorithm* alg) {
    run_step(alg, "Initialize", false);

    std::vector<std::string> done;
    bool programmed = false;
    for (const std::string& step : job_.steps) {
        bool first = true;
        // `first` stays true only if the step has not run before. With Erase, Program, Erase,
        // marks set for Erase are applied before the first Erase and not again before the second.
        for (const std::string& d : done) first = first && d != step;
        if (first) {
            // Marks that grow during the job appear just before the step they name.
            for (const SocketSpec& s : job_.sockets)
                for (const FaultSpec& f : s.faults)
                    if (f.kind == "grown_bad" && f.before == step) prog_->nand(s.dut - 1)->mark_bad(f.block);
            done.push_back(step);
        }
        if (options_.before_step) options_.before_step(step, alg);
        run_step(alg, step, programmed);
        // Depends on Program having been run, not on its result. For Verify, Program, Verify the
        // first Verify gets operation code 13 and the second 10.
        if (step == "Program") programmed = true;
    }
    prog_->host().set_current_op(0);
}

void JobRunner::run_step(ZVAlgorithm* alg, const std::string& step, bool after_program) {
    sim::SimHost& host = prog_->host();
    FlashAlg* flash = static_cast<FlashAlg*>(alg);
    StepRecord rec;
    rec.step = step;
    if (options_.progress) options_.progress->begin(step);
    host_->begin_step();
    // The bus and host counters run on through the whole job, so a step's share is the difference
    // from these starting values.
    const std::uint64_t bus0 = prog_->bus().reads() + prog_->bus().writes();
    const std::uint64_t calls0 = host.total_calls();
    const Clock::time_point t0 = Clock::now();

    // A boolean or void operation: completed, or ended by a raised error.
    auto plain = [&](const std::function<int()>& op) {
        int r = 0;
        // host.call() answers false when a raised error ended the operation. `r` may then still be
        // 0, so -1 is recorded to keep the step from looking successful.
        rec.ended_by_error = !host.call([&] { r = op(); });
        rec.result = rec.ended_by_error ? -1 : r;
    };
    // Program, Verify and Read: once per window of the whole image buffer, until a window
    // does not succeed.
    auto paged = [&](std::uint32_t opcode, int (AlgImagePaging::*op)(ImagePageInfo&)) {
        host.set_current_op(opcode);
        rec.opcode = opcode;
        // The type is tested before the cast below, which has no check of its own and would be
        // undefined on an algorithm that is not paged.
        if ((alg->AlgoTypeGet() & 0xFFFFu) != ALGO_FLASH_PAGED) {
            outcome_.problems.push_back(step + ": the algorithm has no paged operations");
            rec.result = -1;
            return;
        }
        AlgImagePaging* pages = static_cast<FlashAlgP*>(flash);
        // `info` is a copy for each window: the operation takes it by non-const reference and may
        // change it without affecting the next window.
        for (ImagePageInfo info : host.windows(job_.window_blocks)) {
            // Counts the window that fails too: if the third one returns 7, the record shows 3
            // windows and result 7.
            ++rec.windows;
            int r = 0;
            rec.ended_by_error = !host.call([&] { r = (pages->*op)(info); });
            rec.result = rec.ended_by_error ? -1 : r;
            if (rec.result != 0) break;
        }
    };

    if (step == "Initialize") {
        host.set_current_op(0);
        plain([&] { alg->Initialize(); return 0; });
    } else if (step == "PowerUp") {
        host.set_current_op(0);
        plain([&] { alg->PowerUp(); return 0; });
        note_bad_blocks(alg);
    } else if (step == "IDCheck") {
        host.set_current_op(0);
        // Turned round, because IDCheck answers true for success while a step's result is 0 for
        // success.
        plain([&] { return flash->IDCheck() ? 0 : 1; });
    } else if (step == "Erase") {
        host.set_current_op(0);
        plain([&] { return flash->Erase(); });
    } else if (step == "BlankCheck") {
        host.set_current_op(0);
        plain([&] { return flash->BlankCheck(); });
    } else if (step == "Program") {
        paged(sim::OPCODE_PROGRAM, &AlgImagePaging::Program);
    } else if (step == "Verify") {
        paged(after_program ? sim::OPCODE_VERIFY_AFTER_PROGRAM : sim::OPCODE_VERIFY,
              &AlgImagePaging::Verify);
    } else if (step == "Read") {
        // The socket is chosen before the first window, and end_read() follows even if a window
        // stopped the loop. read_done then says that a Read was run, not that it succeeded.
        host.select_read_socket(job_.read_dut);
        paged(sim::OPCODE_READ, &AlgImagePaging::Read);
        host.end_read();
        outcome_.read_done = true;
    } else if (step == "PowerDown") {
        host.set_current_op(0);
        plain([&] { alg->PowerDown(); return 0; });
    }
    rec.seconds = seconds_since(t0);
    rec.bus_accesses = prog_->bus().reads() + prog_->bus().writes() - bus0;
    rec.host_calls = host.total_calls() - calls0;
    if (options_.progress) options_.progress->end(rec);
    outcome_.steps.push_back(rec);
}

// Runs after each PowerUp and clears the earlier list first, so a later power-up replaces the
// result and does not add to it.
void JobRunner::note_bad_blocks(ZVAlgorithm* alg) {
    const StdNand* sn = static_cast<const StdNand*>(static_cast<FlashAlgP*>(static_cast<FlashAlg*>(alg)));
    for (unsigned d = 0; d < 4; ++d) {
        SocketRecord& s = outcome_.sockets[d];
        s.factory_bad_blocks.clear();
        s.scanned = false;
        if (!prog_->nand(d) || !sn->m_PrimaryBadBlockInfo_p) continue;
        s.scanned = true;
        // The table has one entry per block with one bit per socket: an entry of 5 (binary 0101)
        // lists the block as bad for DUT 1 and DUT 3.
        for (u32 b = 0; b < sn->m_DevBlocks; ++b)
            if (sn->m_PrimaryBadBlockInfo_p[b] & (1u << d)) s.factory_bad_blocks.push_back(b);
    }
}

// To be run once per job: most lists are rebuilt here, but problems are appended to those found
// during the run, and a second pass would repeat them.
void JobRunner::collect() {
    sim::SimHost& host = prog_->host();
    outcome_.errors = host.errors();
    const std::vector<std::string>& log = host.event_log();
    const std::vector<Host::ReportMark>& marks = host_->report_marks();
    for (unsigned d = 0; d < 4; ++d) {
        SocketRecord& s = outcome_.sockets[d];
        s.dut = d + 1;
        s.present = prog_->nand(d) != nullptr;
        s.failures.clear();
        std::size_t after_previous = 0;  // log lines before the socket's previous report
        for (std::size_t i = 0; i < host.miscompares().size(); ++i) {
            const sim::MisCompareReport& m = host.miscompares()[i];
            // One report can cover several sockets; each socket in the mask gets its own record.
            // Reports for other sockets are skipped before after_previous is touched, so they do
            // not shorten this socket's range of log lines.
            if (!(m.mask & (1u << d))) continue;
            FailureRecord f;
            f.op = static_cast<unsigned>(m.op);
            f.address = m.address;
            f.data = m.data;
            f.accepted = m.accepted;
            if (i < marks.size()) {
                const std::size_t end = std::min(marks[i].log_end, log.size());
                for (std::size_t l = std::max(after_previous, marks[i].step_log_begin); l < end;
                     ++l)
                    if (log_line_names_socket(log[l], d))
                        f.log.push_back(log[l].substr(0, log[l].find_last_not_of('\n') + 1));
                // Drops from the front, since the lines closest to the report are the ones to
                // keep: of 8 lines the first 3 go.
                if (f.log.size() > kLogLinesKept)
                    f.log.erase(f.log.begin(),
                                f.log.end() - static_cast<std::ptrdiff_t>(kLogLinesKept));
                after_previous = end;
            }
            s.failures.push_back(f);
        }
    }
    outcome_.unread_settings.clear();
    for (const auto& v : job_.settings)
        if (!host.value_asked(v.first)) outcome_.unread_settings.push_back("settings." + v.first);
    for (const auto& v : job_.text_settings)
        if (!host.string_asked(v.first))
            outcome_.unread_settings.push_back("text_settings." + v.first);
    for (const auto& o : job_.options)
        if (!host.option_asked(o.first))
            outcome_.unread_settings.push_back("options." + std::to_string(o.first));
    // Holds the first cause only: a missing algorithm object comes before any step, and later
    // failed steps do not replace an earlier one.
    std::string step_failed;
    if (!outcome_.handshake) step_failed = "the module gave no algorithm object";
    for (const StepRecord& r : outcome_.steps) {
        if (!step_failed.empty()) break;
        if (r.ended_by_error) step_failed = r.step + " was ended by an error";
        else if (r.result != 0) step_failed = r.step + " returned " + std::to_string(r.result);
    }
    for (unsigned d = 0; d < 4; ++d) {
        SocketRecord& s = outcome_.sockets[d];
        const sim::SimNand* n = prog_->nand(d);
        s.why.clear();
        // `why` stays empty here: it is meant for present sockets without failure reports, and for
        // those a failed step is named in preference to protocol faults.
        if (!s.present || !s.failures.empty() || host.socket_failed(d)) {
            s.passed = false;
            continue;
        }
        if (!step_failed.empty()) s.why = step_failed;
        else if (n->protocol_fault_count()) s.why = "device protocol faults";
        s.passed = s.why.empty();
    }

    for (const std::string& f : host.faults()) outcome_.problems.push_back("host: " + f);
    for (const std::string& f : prog_->fpga().faults()) outcome_.problems.push_back("FPGA: " + f);
    // Without the acknowledgement the module may not have destroyed its objects, so what it still
    // holds would not count as left over.
    if (outcome_.acknowledged) {
        // After the destruction the module holds nothing of the host's, the pool or the OS.
        if (host.live_blocks())
            outcome_.problems.push_back("host memory not given back: " + host.leak_report());
        if (LM_Phapi::AlignedBufCount())
            outcome_.problems.push_back("aligned pool blocks left: " +
                                        std::to_string(LM_Phapi::AlignedBufCount()));
        if (prog_->os().live_signals())
            outcome_.problems.push_back("signal buffers left: " +
                                        std::to_string(prog_->os().live_signals()));
    }
    // A socket whose device saw cycles a real device would punish does not pass.
    for (unsigned d = 0; d < 4; ++d) {
        const sim::SimNand* n = prog_->nand(d);
        // A socket with failure reports already fails, so its protocol faults are not listed as a
        // further problem.
        if (!n || !n->protocol_fault_count() || !outcome_.sockets[d].failures.empty()) continue;
        std::string text = "DUT " + std::to_string(d + 1) + ": " +
                           std::to_string(n->protocol_fault_count()) + " device protocol fault(s)";
        // Gives the full count but names at most five: with 7 faults the text says 7 and lists the
        // first 5, with ": " before the first and "; " between the others.
        for (std::size_t i = 0; i < n->protocol_faults().size() && i < kFaultsNamed; ++i)
            text += (i ? "; " : ": ") + n->protocol_faults()[i].what;
        outcome_.problems.push_back(text);
    }
}

}  // namespace progsim
