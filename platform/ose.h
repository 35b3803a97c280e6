// The real-time OS calls the module makes: signal buffers, the process, delays.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ose {

typedef std::uint32_t SIGSELECT;
typedef std::uint32_t PROCESS;
typedef std::uint32_t OSBUFSIZE;

// A signal buffer: word 0 is the signal number, the payload follows.
union SIGNAL {
    SIGSELECT sig_no;
    struct {
        SIGSELECT sig_no;
        void* ptr;  // word 1: a pointer carried by signals 3
    } ptr_sig;
};

// Size of a signal that carries a pointer in word 1: 8 bytes on the 32-bit target.
constexpr OSBUFSIZE PTR_SIGNAL_SIZE =
    static_cast<OSBUFSIZE>(offsetof(SIGNAL, ptr_sig.ptr) + sizeof(void*));

SIGNAL* alloc(OSBUFSIZE size, SIGSELECT sig_no);
void send(SIGNAL** sig, PROCESS to);
// sel[0] = number of entries that follow (0 = any signal).
SIGNAL* receive(const SIGSELECT* sel);
PROCESS sender(SIGNAL** sig);
void free_buf(SIGNAL** sig);
void delay(std::uint32_t ms);
PROCESS current_process();
void* heap_alloc(std::size_t bytes);
void heap_free(void* p);

// Simulated back-end hooks (installed by the simulation).
class Kernel {
public:
    virtual ~Kernel() {}
    virtual SIGNAL* alloc(OSBUFSIZE size, SIGSELECT sig_no) = 0;
    virtual void send(SIGNAL** sig, PROCESS to) = 0;
    virtual SIGNAL* receive(const SIGSELECT* sel) = 0;
    virtual PROCESS sender(SIGNAL** sig) = 0;
    virtual void free_buf(SIGNAL** sig) = 0;
    virtual void delay(std::uint32_t ms) = 0;
    virtual PROCESS current_process() = 0;
    virtual void* heap_alloc(std::size_t bytes) = 0;
    virtual void heap_free(void* p) = 0;
};
Kernel* set_kernel(Kernel* k);

}  // namespace ose
