/*
 * Routes each register access to the device model whose region covers the address, and throws when
 * no model decodes it. Constructing the bus installs it through hw::set_bus and keeps the bus that
 * was there before; the destructor puts that one back, so nested buses must go in reverse order.
 * The public accessors share do_read and do_write, which find the region, check alignment and hand
 * the device an offset from the region's base.
 */
#include "SimBus.h"

#include <cstdio>

namespace sim {

namespace {
std::string hex(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", static_cast<unsigned>(v));
    return b;
}
}  // namespace

SimBus::SimBus() : previous_(hw::set_bus(this)) {}

SimBus::~SimBus() { hw::set_bus(previous_); }

void SimBus::map(hw::BusAddr base, std::uint32_t size, BusDevice* dev, const char* name) {
    for (const Region& r : regions_) {
        if (base < r.base + r.size && r.base < base + size)
            throw BusFault("bus: region " + std::string(name) + " at " + hex(base) +
                           " overlaps " + r.name);
    }
    regions_.push_back(Region{base, size, dev, name});
    // push_back can move the regions in memory, so the cached pointer must be dropped.
    last_ = nullptr;
}

void SimBus::unmap(BusDevice* dev) {
    for (auto it = regions_.begin(); it != regions_.end();) {
        if (it->dev == dev)
            it = regions_.erase(it);
        else
            ++it;
    }
    // Erasing shifts later regions down, which would leave the cached pointer on the wrong one or
    // past the end.
    last_ = nullptr;
}

SimBus::Region* SimBus::find(hw::BusAddr a) {
    // The last hit is tried first. Testing the difference after a >= base avoids forming base +
    // size, which could wrap.
    if (last_ && a >= last_->base && a - last_->base < last_->size) return last_;
    for (Region& r : regions_) {
        if (a >= r.base && a - r.base < r.size) {
            last_ = &r;
            return &r;
        }
    }
    return nullptr;
}

std::uint32_t SimBus::do_read(hw::BusAddr a, unsigned width) {
    Region* r = find(a);
    if (!r) throw BusFault("bus: read" + std::to_string(width) + " of unmapped address " + hex(a));
    if (a % (width / 8) != 0)
        throw BusFault("bus: misaligned read" + std::to_string(width) + " at " + hex(a));
    std::uint32_t v = 0;
    if (!r->dev->read(a - r->base, width, &v))
        throw BusFault("bus: " + r->name + " does not decode read" + std::to_string(width) +
                       " at " + hex(a));
    // Reached only when the device accepted the access, so a faulting one is neither counted nor
    // traced.
    ++reads_;
    if (tracing_) trace_.push_back(BusAccess{a, width, false, v});
    return v;
}

void SimBus::do_write(hw::BusAddr a, unsigned width, std::uint32_t v) {
    Region* r = find(a);
    if (!r) throw BusFault("bus: write" + std::to_string(width) + " of unmapped address " + hex(a));
    if (a % (width / 8) != 0)
        throw BusFault("bus: misaligned write" + std::to_string(width) + " at " + hex(a));
    if (!r->dev->write(a - r->base, width, v))
        throw BusFault("bus: " + r->name + " does not decode write" + std::to_string(width) +
                       " at " + hex(a));
    ++writes_;
    if (tracing_) trace_.push_back(BusAccess{a, width, true, v});
}

std::uint16_t SimBus::read16(hw::BusAddr a) { return static_cast<std::uint16_t>(do_read(a, 16)); }
void SimBus::write16(hw::BusAddr a, std::uint16_t v) { do_write(a, 16, v); }
std::uint32_t SimBus::read32(hw::BusAddr a) { return do_read(a, 32); }
void SimBus::write32(hw::BusAddr a, std::uint32_t v) { do_write(a, 32, v); }

}  // namespace sim
