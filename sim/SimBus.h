// The simulated bus: decodes every register access of the module into the device models
// mapped on it. An access to an unmapped address or with the wrong width is a fault of the
// code under test and throws BusFault with a message naming the address.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "hw.h"

namespace sim {

class BusFault : public std::logic_error {
public:
    explicit BusFault(const std::string& what) : std::logic_error(what) {}
};

// A device region on the bus. Offsets are relative to the region's base. A region answers
// only the widths it accepts; the others are faults.
class BusDevice {
public:
    virtual ~BusDevice() {}
    // Returns false when the offset or width is not decoded by this device.
    virtual bool read(std::uint32_t offset, unsigned width, std::uint32_t* value) = 0;
    virtual bool write(std::uint32_t offset, unsigned width, std::uint32_t value) = 0;
};

struct BusAccess {
    hw::BusAddr addr;
    unsigned width;  // 16 or 32
    bool write;
    std::uint32_t value;
    bool operator==(const BusAccess& o) const {
        return addr == o.addr && width == o.width && write == o.write && value == o.value;
    }
};

class SimBus : public hw::Bus {
public:
    SimBus();
    ~SimBus() override;

    // Maps a device at [base, base + size). Regions must not overlap.
    void map(hw::BusAddr base, std::uint32_t size, BusDevice* dev, const char* name);
    void unmap(BusDevice* dev);

    std::uint16_t read16(hw::BusAddr a) override;
    void write16(hw::BusAddr a, std::uint16_t v) override;
    std::uint32_t read32(hw::BusAddr a) override;
    void write32(hw::BusAddr a, std::uint32_t v) override;

    // Optional trace of every access.
    void trace(bool on) {
        tracing_ = on;
        if (on) trace_.clear();
    }
    const std::vector<BusAccess>& traced() const { return trace_; }
    void clear_trace() { trace_.clear(); }

    // Access counters (always on).
    std::uint64_t reads() const { return reads_; }
    std::uint64_t writes() const { return writes_; }
    void reset_counters() { reads_ = writes_ = 0; }

private:
    struct Region {
        hw::BusAddr base;
        std::uint32_t size;
        BusDevice* dev;
        std::string name;
    };
    Region* find(hw::BusAddr a);
    std::uint32_t do_read(hw::BusAddr a, unsigned width);
    void do_write(hw::BusAddr a, unsigned width, std::uint32_t v);

    std::vector<Region> regions_;
    Region* last_ = nullptr;
    bool tracing_ = false;
    std::vector<BusAccess> trace_;
    std::uint64_t reads_ = 0, writes_ = 0;
    hw::Bus* previous_;
};

}  // namespace sim
