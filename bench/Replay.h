// The device floor of any job: the pages a job left on the devices, replayed on fresh
// devices straight through the programmer's bus by the fewest sound accesses, with no
// algorithm and no scheme.
//
// The pages are grouped into gang operations as the job made them: page p of logical block l
// on the physical blocks its translation gave each socket, the same page on every socket
// that holds it; what no translation reaches (a table page only some sockets hold) is paired
// socket by socket in page order. An operation whose sockets take the same bytes goes through
// the state machine (on the accelerated FPGA) with only those sockets active; one whose
// sockets take different bytes goes through the machine socket by socket.
#pragma once
#include <array>
#include <cstdint>
#include <set>
#include <vector>

#include "Floor.h"
#include "Programmer.h"

namespace bench {

struct FloorOp {
    std::array<std::uint32_t, 4> row{};         // device page of each socket
    std::array<const std::uint8_t*, 4> data{};  // its bytes; null: not in this op
    std::uint8_t sockets() const;
    bool same_data(std::uint32_t page_bytes) const;
};

// The operations of a finished job: `translation[l][d]` the physical block of logical block l
// on socket d (any value at or past the device end: none); `bad[d]` the socket's listed bad
// blocks, whose marked pages are not part of the job. The data pointers point into `job`'s
// devices, which must outlive the operations.
std::vector<FloorOp> JobOperations(sim::Programmer& job,
                                   const std::vector<std::array<std::uint32_t, 4>>& translation,
                                   const std::array<std::set<std::uint32_t>, 4>& bad);

// Programs then verifies the operations on `floor`'s devices (fresh, same geometry) through the
// state machine; a programmer without one replays nothing and fails every socket.
FloorFigures ReplayFloor(sim::Programmer& floor, const std::vector<FloorOp>& ops);

}  // namespace bench
