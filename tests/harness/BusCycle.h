// One bus cycle that a recording test device saw: its kind and value, comparable and
// printable, for the tests of the FPGA model, its driver and the state machine.
#pragma once
#include <cstdint>
#include <ostream>

namespace harness {

struct Cycle {
    char kind;  // 'C' command, 'A' address, 'I' data in, 'O' data out
    std::uint16_t value;
    bool operator==(const Cycle& o) const { return kind == o.kind && value == o.value; }
};
inline std::ostream& operator<<(std::ostream& os, const Cycle& c) {
    return os << c.kind << ':' << std::hex << c.value;
}

}  // namespace harness
