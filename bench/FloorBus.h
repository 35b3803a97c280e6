// The floor's own bus driving: the software NAND cycles through the FPGA's level register
// and gang port, and the state machine's transfers, with nothing in between.
#pragma once
#include <array>
#include <cstdint>

#include "Programmer.h"
#include "SimMap.h"

namespace bench {
namespace floorbus {

extern const std::uint32_t kLevel, kDataSel, kCle, kAle;
// Address cycles of a page, at most (two column and three row cycles).
const unsigned kMaxCycles = 5;
extern const std::uint32_t kSmCtrl, kSmConfig, kSmStart, kSmResult;

class Driver {
public:
    explicit Driver(sim::Programmer& prog) : bus_(prog.bus()), geo_(prog.config().geometry) {}

    std::uint64_t accesses() const;
    void command(std::uint8_t c);
    // The address cycles of one page per socket: the column, then the row, low byte first.
    // A cycle whose byte differs between sockets goes through the per-socket registers.
    void address(const std::array<std::uint32_t, 4>& blocks, std::uint32_t page);
    void address_rows(const std::array<std::uint32_t, 4>& rows);
    // Address cycle k of socket d (column 0; small page: 1 column cycle).
    void row_bytes(const std::array<std::uint32_t, 4>& blocks, std::uint32_t page,
                   std::uint8_t bytes[kMaxCycles][4]) const;
    void row_bytes_of(const std::array<std::uint32_t, 4>& rows,
                      std::uint8_t bytes[kMaxCycles][4]) const;
    // READ STATUS, then gang reads until every socket shows ready; returns the sockets
    // whose status shows a failure, counts the reads.
    std::uint8_t status(std::uint64_t* polls);

    sim::SimBus& bus_;
    const sim::NandGeometry& geo_;
};

// The machine's configuration word for the device: bus width, address cycles, and the
// second read command byte of a large-page device.
std::uint32_t SmConfig(const sim::NandGeometry& g);
// Hands the pins to the machine or takes them back.
void SmPins(Driver& drv, bool to_machine);
// The page's address words and data words, then the transfer; waits for its end and
// answers its status (timeouts in bits 4-7).
std::uint32_t SmTransfer(Driver& drv, const std::array<std::uint32_t, 4>& blocks,
                         std::uint32_t page, const std::uint8_t* data, std::uint32_t bytes,
                         std::uint32_t control, std::uint64_t* polls);
std::uint32_t SmTransferRows(Driver& drv, const std::array<std::uint32_t, 4>& rows,
                             const std::uint8_t* data, std::uint32_t bytes, std::uint32_t control,
                             std::uint64_t* polls);

}  // namespace floorbus
}  // namespace bench
