// One programming job on the simulated programmer, from the module's handshake to its
// destruction: the host sends signal 3 with its API, takes the algorithm object from the
// reply, runs Initialize and the job's steps on its own side of the OS (the idle hook of the
// module process's wait), then sends signal 4 and takes the acknowledgement.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Job.h"
#include "SimHost.h"
#include "SimNand.h"

class ZVAlgorithm;

namespace sim {
class Programmer;
}
namespace simdev {
struct TestDevice;
}

namespace progsim {

// One step as the host ran it.
struct StepRecord {
    std::string step;  // "Initialize", then the job's steps
    // The operation's result: the return code of Erase, BlankCheck, Program, Verify and Read
    // (the first window that did not return 0); IDCheck: 0 when it answered true, 1 when
    // false; 0 for the operations without a result; -1 when a raised error ended it.
    int result = 0;
    bool ended_by_error = false;
    double seconds = 0;
    unsigned windows = 0;  // Program, Verify, Read: windows handed to the operation
    // The host's current operation code during the step (CurrentOpGet): 3 Program, 10 a
    // Verify after a Program of the same job, 13 any other Verify, 6 Read; 0 otherwise.
    std::uint32_t opcode = 0;
    // Register accesses of the module on the programmer's bus and its calls of the host
    // during the step.
    std::uint64_t bus_accesses = 0;
    std::uint64_t host_calls = 0;
};

// A failure report (FlashProgAPI::MisCompare) as the host received it.
struct FailureRecord {
    unsigned op = 0;
    std::uint32_t address = 0;  // block in bits 31-12, page in bits 11-0
    std::uint16_t data = 0;
    bool accepted = true;       // the host's answer
    // The event-log lines the module wrote for this socket just before it reported the
    // failure: lines of the same step, after the socket's previous failure report, that
    // name the socket (see log_line_names_socket); the last kLogLinesKept of them.
    std::vector<std::string> log;
    std::uint32_t block() const { return address >> 12; }
    std::uint32_t page() const { return address & 0xFFFu; }
};

struct SocketRecord {
    unsigned dut = 0;      // 1..4
    bool present = false;
    // Present, never reported failed, no cycle its device would punish, and every step of
    // the job succeeded (a step that failed or was ended by an error leaves no socket
    // certified). `why` says why a present socket without failure reports did not pass.
    bool passed = false;
    std::string why;
    // Bad blocks of this socket in the algorithm's table after the last PowerUp (the
    // power-up scan, with blocks the scheme asked to be treated as bad).
    std::vector<std::uint32_t> factory_bad_blocks;
    bool scanned = false;  // a PowerUp ran and the table was read
    std::vector<FailureRecord> failures;
};

// Progress of the running step, for a progress bar.
struct ProgressView {
    virtual ~ProgressView() {}
    virtual void begin(const std::string& step) = 0;
    // fraction in [0, 1]
    virtual void advance(double fraction) = 0;
    virtual void end(const StepRecord& record) = 0;
};

struct JobOutcome {
    bool handshake = false;     // signal 3 was answered with an algorithm object
    bool acknowledged = false;  // signal 4 was acknowledged
    std::vector<StepRecord> steps;
    std::array<SocketRecord, 4> sockets;
    std::vector<sim::RaisedError> errors;
    // Faults of the run itself: misuse of the host or the OS by the module, memory or pool
    // blocks left after the destruction, cycles a real device would punish, a fault of the
    // simulation. Each makes the job fail.
    std::vector<std::string> problems;
    bool read_done = false;
    // Settings of the job the module never asked for, as the job file names them
    // ("settings.NAME", "text_settings.NAME", "options.N"): a misspelt name shows here. They
    // do not fail the job (another scheme may read them).
    std::vector<std::string> unread_settings;
    // Outputs that could not be written, with the reason; the job then fails (the runner's
    // command fills this in as it writes them).
    std::vector<std::string> outputs_incomplete;

    bool passed() const;
    // 0 when every present socket passed, no error was raised, every step returned 0,
    // nothing went wrong in the run and every output was written; 1 otherwise.
    int exit_status() const { return passed() ? 0 : 1; }
};

struct RunOptions {
    // The device the job runs on. By default the device the job names ("device"): this
    // build's through the module's own process entry and AlgoCreate, a test device through
    // its own definition; with `device_blocks` that device shortened to so many blocks.
    std::uint32_t device_blocks = 0;
    // Or a device of the caller's own, whatever the job names: the factory of the algorithm
    // object, the devices in the sockets and the host's image buffer in blocks (0: the
    // user area of this build's device definition).
    std::function<ZVAlgorithm*()> create;
    sim::NandGeometry geometry = sim::NandGeometry::this_build();
    std::uint32_t user_blocks = 0;
    // Busy times of the simulated devices, in polls.
    sim::NandTiming timing = sim::NandTiming();
    ProgressView* progress = nullptr;
    // Called on the host's side just before each of the job's steps (after Initialize),
    // with the algorithm object, for measurements between the steps.
    std::function<void(const std::string& step, ZVAlgorithm* alg)> before_step;
};

// The user area of this build's device definition, in blocks.
std::uint32_t device_user_blocks();

// At most this many event-log lines are kept with one failure.
const std::size_t kLogLinesKept = 5;

// Whether an event-log line names socket index d (0..3). The module's lines number a socket
// two ways: the host's socket number 4 - d in "Skt4", "socket 4", "Socket 4" and lists such
// as "socket(s): 4, 3, ", and the DUT number d + 1 in "DUT1".
bool log_line_names_socket(const std::string& line, unsigned d);

class JobRunner {
public:
    explicit JobRunner(const JobSpec& job, const RunOptions& options = RunOptions());
    ~JobRunner();
    JobRunner(const JobRunner&) = delete;
    JobRunner& operator=(const JobRunner&) = delete;

    // Sets the programmer up: devices, faults, settings, the block selection and the image
    // in the host's buffer. Throws JobError when the job cannot be set up (an image file that
    // cannot be read, a device that does not exist); nothing of the module has run then.
    // Called by run() when not called before.
    void prepare();
    // Sets the programmer up when not done yet and runs the job (once). The programmer stays
    // for inspection.
    const JobOutcome& run();
    const JobOutcome& outcome() const { return outcome_; }

    sim::Programmer& programmer() { return *prog_; }
    const JobSpec& job() const { return job_; }
    // The image the job put into the host's buffer (its first image_length() bytes until a
    // Read overwrites them).
    std::uint32_t image_length() const { return image_length_; }

private:
    class Host;
    void choose_device();
    void set_up();
    void run_job(ZVAlgorithm* alg);
    void run_step(ZVAlgorithm* alg, const std::string& step, bool after_program);
    void collect();
    void note_bad_blocks(ZVAlgorithm* alg);

    JobSpec job_;
    RunOptions options_;
    // The device of the run: its definition when the runner made it, the factory of the
    // algorithm object (null: the module's own process entry), the geometry and user area.
    std::unique_ptr<simdev::TestDevice> device_;
    std::function<ZVAlgorithm*()> create_;
    sim::NandGeometry geometry_;
    std::uint32_t user_blocks_ = 0;
    std::unique_ptr<sim::Programmer> prog_;
    std::unique_ptr<Host> host_;
    JobOutcome outcome_;
    std::uint32_t image_length_ = 0;
    bool ran_ = false;
    bool prepared_ = false;
};

}  // namespace progsim
