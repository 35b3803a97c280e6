// Processor services: internal register base, debug port, delays, interrupt masking.
#pragma once
#include <cstdarg>
#include <cstdint>

namespace plat {

// The processor's IMMR: internal register block base in the upper 16 bits.
std::uint32_t ReadImmr();

// Formatted print to the debug port.
void DebugPrintf(const char* fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void DebugVPrintf(const char* fmt, va_list ap);

// Busy-wait of n rounds of an empty loop.
void SpinRounds(std::uint32_t n);

// Masks external interrupts for its lifetime.
class IrqGuard {
public:
    IrqGuard();
    ~IrqGuard();
    IrqGuard(const IrqGuard&) = delete;
    IrqGuard& operator=(const IrqGuard&) = delete;

private:
    std::uint32_t saved_;
};

// Simulated back-end hooks (installed by the simulation).
class Services {
public:
    virtual ~Services() {}
    virtual std::uint32_t immr() = 0;
    virtual void debug_write(const char* text) = 0;
    virtual void spin(std::uint32_t rounds) = 0;
    virtual void irq_mask(bool masked) = 0;
};
Services* set_services(Services* s);

}  // namespace plat
