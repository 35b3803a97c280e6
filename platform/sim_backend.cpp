// Simulated back-end of the platform layer: every call goes to the hooks the simulation
// installs. An access with no hook installed is a test set-up fault and stops the program.
#include <cstdio>
#include <cstdlib>

#include "hw.h"
#include "ose.h"
#include "plat.h"

namespace {
hw::Bus* g_bus = nullptr;
plat::Services* g_services = nullptr;
ose::Kernel* g_kernel = nullptr;

[[noreturn]] void no_hook(const char* what) {
    std::fprintf(stderr, "platform: %s used with no simulation installed\n", what);
    std::abort();
}
}  // namespace

namespace hw {
Bus* set_bus(Bus* b) {
    Bus* old = g_bus;
    g_bus = b;
    return old;
}
Bus* bus() { return g_bus; }
std::uint16_t rd16(BusAddr a) {
    if (!g_bus) no_hook("bus read16");
    return g_bus->read16(a);
}
void wr16(BusAddr a, std::uint16_t v) {
    if (!g_bus) no_hook("bus write16");
    g_bus->write16(a, v);
}
std::uint32_t rd32(BusAddr a) {
    if (!g_bus) no_hook("bus read32");
    return g_bus->read32(a);
}
void wr32(BusAddr a, std::uint32_t v) {
    if (!g_bus) no_hook("bus write32");
    g_bus->write32(a, v);
}
}  // namespace hw

namespace plat {
Services* set_services(Services* s) {
    Services* old = g_services;
    g_services = s;
    return old;
}
std::uint32_t ReadImmr() {
    if (!g_services) no_hook("ReadImmr");
    return g_services->immr();
}
void DebugVPrintf(const char* fmt, va_list ap) {
    char buf[1024];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    if (g_services)
        g_services->debug_write(buf);
    else
        std::fputs(buf, stderr);
}
void DebugPrintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    DebugVPrintf(fmt, ap);
    va_end(ap);
}
void SpinRounds(std::uint32_t n) {
    if (g_services) g_services->spin(n);
}
IrqGuard::IrqGuard() : saved_(0) {
    if (g_services) g_services->irq_mask(true);
}
IrqGuard::~IrqGuard() {
    if (g_services) g_services->irq_mask(false);
}
}  // namespace plat

namespace ose {
Kernel* set_kernel(Kernel* k) {
    Kernel* old = g_kernel;
    g_kernel = k;
    return old;
}
static Kernel& K(const char* what) {
    if (!g_kernel) no_hook(what);
    return *g_kernel;
}
SIGNAL* alloc(OSBUFSIZE size, SIGSELECT sig_no) { return K("alloc").alloc(size, sig_no); }
void send(SIGNAL** sig, PROCESS to) { K("send").send(sig, to); }
SIGNAL* receive(const SIGSELECT* sel) { return K("receive").receive(sel); }
PROCESS sender(SIGNAL** sig) { return K("sender").sender(sig); }
void free_buf(SIGNAL** sig) { K("free_buf").free_buf(sig); }
void delay(std::uint32_t ms) { K("delay").delay(ms); }
PROCESS current_process() { return K("current_process").current_process(); }
void* heap_alloc(std::size_t bytes) {
    if (!g_kernel) return std::malloc(bytes);
    return g_kernel->heap_alloc(bytes);
}
void heap_free(void* p) {
    if (!g_kernel) {
        std::free(p);
        return;
    }
    g_kernel->heap_free(p);
}
}  // namespace ose
