// Memory of a whole-device job: the data the job holds on the programmer, the process's
// resident size, and the memory pass of the benchmark (the peak of a whole-device Skip job
// against the data it holds, and the growth over repeated Verify and BlankCheck steps).
#pragma once
#include <cstdint>
#include <string>

namespace sim {
class Programmer;
}

namespace bench {

// Bytes of data the job holds on `prog`: the host's image buffer and every stored page of the
// devices in the sockets (erased pages are not stored).
std::uint64_t DataHeldBytes(sim::Programmer& prog);

// The process's resident size, in bytes: now and its peak (since the process started or
// since the last ResetPeakResident).
struct Resident {
    std::uint64_t current = 0;
    std::uint64_t peak = 0;
};
Resident ReadResident();

// Gives the heap's free memory back to the system and starts the peak afresh from the
// current resident size; false where the system cannot restart it.
bool ResetPeakResident();

// How the benchmark prints a figure ("name: value") and a verdict.
typedef void (*FigureFn)(const std::string& name, double value, const char* fmt);
typedef void (*VerdictFn)(const std::string& name, double value, double bound,
                          const std::string& what);

// The memory pass, in a child process of its own so that its peak is its jobs' own: a
// whole-device Skip job (PowerUp, Program, Verify x4, PowerDown) and a job on blank devices
// (PowerUp, BlankCheck x4, PowerDown). Prints its figures and verdicts ("memory.*"); false
// when a bound was missed or a job did not pass.
bool RunMemoryPass(FigureFn figure, VerdictFn verdict);

}  // namespace bench
