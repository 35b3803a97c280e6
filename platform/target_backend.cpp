// Target back-end of the platform layer: registers are volatile locations at their bus
// addresses, and the OS and processor services are the controller's own. Built only to keep
// the module compiling for the controller; it is not run here.
#include <cstdarg>

#include "hw.h"
#include "ose.h"
#include "plat.h"

// Entry points of the controller's kernel and monitor, provided at link time on the target.
extern "C" {
ose::SIGNAL* lm_os_alloc(ose::OSBUFSIZE size, ose::SIGSELECT sig_no);
void lm_os_send(ose::SIGNAL** sig, ose::PROCESS to);
ose::SIGNAL* lm_os_receive(const ose::SIGSELECT* sel);
ose::PROCESS lm_os_sender(ose::SIGNAL** sig);
void lm_os_free_buf(ose::SIGNAL** sig);
void lm_os_delay(std::uint32_t ms);
ose::PROCESS lm_os_current_process();
void* lm_os_heap_alloc(std::size_t bytes);
void lm_os_heap_free(void* p);
void lm_os_vprintf(const char* fmt, va_list ap);
std::uint32_t lm_cpu_read_immr();
std::uint32_t lm_cpu_irq_disable();
void lm_cpu_irq_restore(std::uint32_t saved);
}

namespace hw {
Bus* set_bus(Bus*) { return nullptr; }
Bus* bus() { return nullptr; }
std::uint16_t rd16(BusAddr a) {
    return *reinterpret_cast<volatile std::uint16_t*>(static_cast<std::uintptr_t>(a));
}
void wr16(BusAddr a, std::uint16_t v) {
    *reinterpret_cast<volatile std::uint16_t*>(static_cast<std::uintptr_t>(a)) = v;
}
std::uint32_t rd32(BusAddr a) {
    return *reinterpret_cast<volatile std::uint32_t*>(static_cast<std::uintptr_t>(a));
}
void wr32(BusAddr a, std::uint32_t v) {
    *reinterpret_cast<volatile std::uint32_t*>(static_cast<std::uintptr_t>(a)) = v;
}
}  // namespace hw

namespace plat {
Services* set_services(Services*) { return nullptr; }
std::uint32_t ReadImmr() { return lm_cpu_read_immr(); }
void DebugVPrintf(const char* fmt, va_list ap) { lm_os_vprintf(fmt, ap); }
void DebugPrintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    lm_os_vprintf(fmt, ap);
    va_end(ap);
}
void SpinRounds(std::uint32_t n) {
    for (volatile std::uint32_t i = 0; i < n; i = i + 1) {
    }
}
IrqGuard::IrqGuard() : saved_(lm_cpu_irq_disable()) {}
IrqGuard::~IrqGuard() { lm_cpu_irq_restore(saved_); }
}  // namespace plat

namespace ose {
Kernel* set_kernel(Kernel*) { return nullptr; }
SIGNAL* alloc(OSBUFSIZE size, SIGSELECT sig_no) { return lm_os_alloc(size, sig_no); }
void send(SIGNAL** sig, PROCESS to) { lm_os_send(sig, to); }
SIGNAL* receive(const SIGSELECT* sel) { return lm_os_receive(sel); }
PROCESS sender(SIGNAL** sig) { return lm_os_sender(sig); }
void free_buf(SIGNAL** sig) { lm_os_free_buf(sig); }
void delay(std::uint32_t ms) { lm_os_delay(ms); }
PROCESS current_process() { return lm_os_current_process(); }
void* heap_alloc(std::size_t bytes) { return lm_os_heap_alloc(bytes); }
void heap_free(void* p) { lm_os_heap_free(p); }
}  // namespace ose
