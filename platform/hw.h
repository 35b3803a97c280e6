// Register access. Programmer and controller registers are 32-bit bus addresses, exactly
// as the host hands them out. Every read() or write() is one bus access of the handle's
// width. Nothing outside this layer turns a bus address into a pointer.
#pragma once
#include <cstddef>
#include <cstdint>

namespace hw {

typedef std::uint32_t BusAddr;

std::uint16_t rd16(BusAddr a);
void wr16(BusAddr a, std::uint16_t v);
std::uint32_t rd32(BusAddr a);
void wr32(BusAddr a, std::uint32_t v);

template <class T> struct Access;
template <> struct Access<std::uint16_t> {
    static std::uint16_t read(BusAddr a) { return rd16(a); }
    static void write(BusAddr a, std::uint16_t v) { wr16(a, v); }
};
template <> struct Access<std::uint32_t> {
    static std::uint32_t read(BusAddr a) { return rd32(a); }
    static void write(BusAddr a, std::uint32_t v) { wr32(a, v); }
};

template <class T> class Reg {
public:
    constexpr Reg() : a_(0) {}
    explicit constexpr Reg(BusAddr a) : a_(a) {}
    T read() const { return Access<T>::read(a_); }
    void write(T v) const { Access<T>::write(a_, v); }
    void set_bits(T m) const { write(static_cast<T>(read() | m)); }
    void clear_bits(T m) const { write(static_cast<T>(read() & static_cast<T>(~m))); }
    // Word i of a RAM that starts at this address.
    Reg at(std::size_t i) const { return Reg(a_ + static_cast<BusAddr>(i * sizeof(T))); }
    BusAddr addr() const { return a_; }
    bool valid() const { return a_ != 0; }

private:
    BusAddr a_;
};

typedef Reg<std::uint16_t> Reg16;
typedef Reg<std::uint32_t> Reg32;

// The 64 KB page that holds an address.
constexpr BusAddr page64k(BusAddr a) { return a & 0xFFFF0000u; }

// Simulated back-end: the bus that decodes every access. Installed by the simulation; with
// none installed an access stops the program with a message.
class Bus {
public:
    virtual ~Bus() {}
    virtual std::uint16_t read16(BusAddr a) = 0;
    virtual void write16(BusAddr a, std::uint16_t v) = 0;
    virtual std::uint32_t read32(BusAddr a) = 0;
    virtual void write32(BusAddr a, std::uint32_t v) = 0;
};

// Installs the bus used by the simulated back-end; returns the previous one.
Bus* set_bus(Bus* bus);
Bus* bus();

}  // namespace hw
