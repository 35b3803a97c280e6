// The device floor of the benchmark: the simulated devices take the same pages at the same
// places as in the job, driven straight through the programmer's bus by the fewest sound
// accesses, with no algorithm and no scheme: per programmed page the command, address and
// data cycles (or the state machine's address words, buffer words, start and polls) and the
// status check; per verified page the read set-up and the compare of every byte.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "Programmer.h"

namespace bench {

// Processor time of the whole process, in seconds.
double ProcessCpuSeconds();

// The devices' busy times in every job of the benchmark: ready after one or two polls, so
// that polling does not hide the algorithm.
sim::NandTiming BenchTiming();

struct FloorFigures {
    double program_seconds = 0, verify_seconds = 0;
    // The same in processor time of the process (what other processes on the machine do not
    // change).
    double program_cpu = 0, verify_cpu = 0;
    std::uint64_t program_accesses = 0, verify_accesses = 0;
    std::uint64_t program_polls = 0;  // status reads until ready after the programs
    std::uint64_t pages = 0;
    std::uint8_t failed = 0;  // sockets whose status or compare ever failed
};

// Programs and verifies logical blocks 0 .. layout.size()-1 of the host's image buffer:
// page p of logical block l goes to page p of physical block layout[l][d] on socket d.
// state_machine: through the accelerated FPGA's state machine, else in software cycles.
FloorFigures RunFloor(sim::Programmer& prog,
                      const std::vector<std::array<std::uint32_t, 4>>& layout, bool state_machine);

}  // namespace bench
