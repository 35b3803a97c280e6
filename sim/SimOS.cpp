/*
 * Simulates the signal side of an operating system in one thread, with a queue apiece for the
 * main, module and host processes. bufs_ registers the live signal buffers, while the queues hold
 * bare pointers to them, so sending moves a pointer and freeing removes the registration. current_
 * says on whose behalf code runs and decides both the sender recorded and the queue that receive()
 * reads. When a receive finds nothing, the idle hook plays the host; if it cannot continue,
 * SimStop unwinds the process back to run_module_process().
 */
#include "SimOS.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sim {

namespace {
std::string hexpid(ose::PROCESS p) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%X", static_cast<unsigned>(p));
    return b;
}
// Fill of a new signal buffer beyond its signal number, so that reading a word nobody wrote
// shows.
const unsigned char kPoison = 0xA5;
}  // namespace

// Keeps the kernel that was installed before, for the destructor to put back. Simulators that
// overlap must therefore be destroyed in reverse order of creation.
SimOS::SimOS() : previous_(ose::set_kernel(this)) {}

SimOS::~SimOS() {
    ose::set_kernel(previous_);
    // Frees the buffers and heap blocks still live at the end. Queued signals are covered too,
    // since a queued signal remains in bufs_.
    for (auto& b : bufs_) std::free(const_cast<ose::SIGNAL*>(b.first));
    for (auto& h : heap_) std::free(h.first);
}

// --- signal buffers ------------------------------------------------------------------------

ose::SIGNAL* SimOS::alloc(ose::OSBUFSIZE size, ose::SIGSELECT sig_no) {
    if (size < sizeof(ose::SIGSELECT))
        throw OsFault("os: alloc of " + std::to_string(size) + " bytes: no room for the signal number");
    void* mem = std::malloc(size);
    if (!mem) throw std::bad_alloc();
    std::memset(mem, kPoison, size);
    ose::SIGNAL* sig = static_cast<ose::SIGNAL*>(mem);
    sig->sig_no = sig_no;
    // From here until release() the address counts as live, which is what buf() tests to catch
    // stale or foreign pointers.
    bufs_[sig] = Buf{size, current_, 0};
    ++allocated_;
    return sig;
}

SimOS::Buf& SimOS::buf(const ose::SIGNAL* sig, const char* what) {
    auto it = bufs_.find(sig);
    if (it == bufs_.end())
        throw OsFault(std::string("os: ") + what + " of a buffer that is not a live signal");
    return it->second;
}

SimOS::Queue& SimOS::queue_for(ose::PROCESS pid) {
    switch (pid) {
    case MAIN_PID: return main_q_;
    case MODULE_PID: return module_q_;
    case HOST_PID: return host_q_;
    default: throw OsFault("os: send to unknown process " + hexpid(pid));
    }
}

const SimOS::Queue& SimOS::queue_of(ose::PROCESS pid) const {
    return const_cast<SimOS*>(this)->queue_for(pid);
}

void SimOS::release(ose::SIGNAL* sig) {
    bufs_.erase(sig);
    std::free(sig);
}

void SimOS::send(ose::SIGNAL** sig, ose::PROCESS to) {
    if (!sig || !*sig) throw OsFault("os: send of a null signal");
    // The checks come before any change, so a send that throws leaves the queues and the caller's
    // pointer as they were. Success takes ownership and nulls that pointer.
    Buf& b = buf(*sig, "send");
    Queue& q = queue_for(to);
    for (const Queue* other : {&main_q_, &module_q_, &host_q_})
        for (const ose::SIGNAL* s : *other)
            if (s == *sig) throw OsFault("os: send of a signal that is still queued");
    b.sender = current_;
    if (unloaded_ && to != HOST_PID) {
        // The module is gone: a signal sent to one of its processes is dropped.
        release(*sig);
    } else {
        b.owner = to;
        q.push_back(*sig);
    }
    *sig = nullptr;
}

bool SimOS::matches(const ose::SIGSELECT* sel, ose::SIGSELECT no) {
    // The first element is the number of signal numbers that follow, and zero accepts anything:
    // {2, 10, 20} matches 10 or 20.
    if (sel[0] == 0) return true;
    for (ose::SIGSELECT i = 1; i <= sel[0]; ++i)
        if (sel[i] == no) return true;
    return false;
}

ose::SIGNAL* SimOS::receive(const ose::SIGSELECT* sel) {
    if (!sel) throw OsFault("os: receive with no selection list");
    Queue& q = queue_for(current_);
    for (;;) {
        // The oldest matching signal is taken and those skipped keep their places. The result is
        // still registered as live, so the receiver has to free it or send it on.
        for (auto it = q.begin(); it != q.end(); ++it) {
            if (matches(sel, (*it)->sig_no)) {
                ose::SIGNAL* s = *it;
                q.erase(it);
                return s;
            }
        }
        if (!idle_hook_) throw SimStop();
        const ose::PROCESS me = current_;
        // Signals the hook sends must carry the host as sender. The old identity is put back on
        // both exits, and the queue is then searched again from the start, as the hook may have
        // filled it.
        current_ = HOST_PID;
        bool again;
        try {
            again = idle_hook_();
        } catch (...) {
            current_ = me;
            throw;
        }
        current_ = me;
        if (!again) throw SimStop();
    }
}

ose::PROCESS SimOS::sender(ose::SIGNAL** sig) {
    if (!sig || !*sig) throw OsFault("os: sender of a null signal");
    return buf(*sig, "sender").sender;
}

void SimOS::free_buf(ose::SIGNAL** sig) {
    if (!sig || !*sig) throw OsFault("os: free_buf of a null signal");
    buf(*sig, "free_buf");
    // Freeing a queued signal would leave a dangling pointer in that queue, so it is refused.
    for (const Queue* q : {&main_q_, &module_q_, &host_q_})
        for (const ose::SIGNAL* s : *q)
            if (s == *sig) throw OsFault("os: free_buf of a signal that is still queued");
    release(*sig);
    *sig = nullptr;
}

ose::OSBUFSIZE SimOS::size_of(const ose::SIGNAL* sig) const {
    auto it = bufs_.find(sig);
    if (it == bufs_.end()) throw OsFault("os: size of a buffer that is not a live signal");
    return it->second.size;
}

// --- delays and heap -----------------------------------------------------------------------

void SimOS::delay(std::uint32_t ms) {
    // No time passes; the request is just recorded and added to the total.
    delays_.push(ms);
    delay_ms_total_ += ms;
}

void* SimOS::heap_alloc(std::size_t bytes) {
    // Calls are numbered from 1 and failed ones count too, so a value of 3 makes the third call
    // return null.
    if (++heap_calls_ == heap_fail_at_) return nullptr;
    // A request for zero bytes still gets a distinct address to register, and adds 0 to
    // heap_bytes().
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p) return nullptr;
    heap_[p] = bytes;
    return p;
}

void SimOS::heap_free(void* p) {
    if (!p) return;
    auto it = heap_.find(p);
    if (it == heap_.end()) throw OsFault("os: heap_free of a block that is not live");
    heap_.erase(it);
    std::free(p);
}

std::size_t SimOS::heap_bytes() const {
    std::size_t n = 0;
    for (const auto& h : heap_) n += h.second;
    return n;
}

// --- processes -----------------------------------------------------------------------------

bool SimOS::run_module_process(const std::function<void()>& entry) {
    if (unloaded_) throw OsFault("os: the module is unloaded");
    const ose::PROCESS was = current_;
    current_ = MODULE_PID;
    try {
        entry();
    } catch (const SimStop&) {
        current_ = was;
        return true;
    } catch (...) {
        current_ = was;
        throw;
    }
    current_ = was;
    return false;
}

void SimOS::run_startup_loop() {
    while (!main_q_.empty() && !unloaded_) {
        ose::SIGNAL* s = main_q_.front();
        main_q_.pop_front();
        if (s->sig_no == SIG_UNLOAD) {
            unloaded_ = true;
            // Unloading frees what is waiting for the module and main processes but leaves the
            // host's queue, so replies already sent can still be collected. The unload signal
            // itself was popped beforehand and is released once, below.
            for (ose::SIGNAL* q : module_q_) release(q);
            module_q_.clear();
            for (ose::SIGNAL* q : main_q_) release(q);
            main_q_.clear();
        }
        release(s);
    }
}

// --- host side -----------------------------------------------------------------------------

ose::SIGNAL* SimOS::host_alloc(ose::OSBUFSIZE size, ose::SIGSELECT sig_no) {
    const ose::PROCESS was = current_;
    current_ = HOST_PID;
    ose::SIGNAL* s = alloc(size, sig_no);
    current_ = was;
    return s;
}

void SimOS::host_send(ose::SIGNAL* sig, ose::PROCESS to) {
    const ose::PROCESS was = current_;
    current_ = HOST_PID;
    try {
        // Nulls the local copy of the pointer, not the caller's, which must not be used after a
        // successful send.
        send(&sig, to);
    } catch (...) {
        current_ = was;
        throw;
    }
    current_ = was;
}

void SimOS::host_send_signal(ose::SIGSELECT sig_no, ose::PROCESS to) {
    host_send(host_alloc(sizeof(ose::SIGSELECT), sig_no), to);
}

void SimOS::host_send_ptr(ose::SIGSELECT sig_no, void* ptr, ose::PROCESS to) {
    ose::SIGNAL* s = host_alloc(ose::PTR_SIGNAL_SIZE, sig_no);
    s->ptr_sig.ptr = ptr;
    host_send(s, to);
}

ose::SIGNAL* SimOS::host_receive() {
    // Unlike receive(), this does not run the idle hook; an empty queue simply gives null. The
    // caller takes over the signal.
    if (host_q_.empty()) return nullptr;
    ose::SIGNAL* s = host_q_.front();
    host_q_.pop_front();
    return s;
}

bool SimOS::host_take_reply(Reply* reply) {
    ose::SIGNAL* s = host_receive();
    if (!s) return false;
    const Buf& b = bufs_.at(s);
    reply->sig_no = s->sig_no;
    // A signal too short to hold a pointer must not be read as one. The fields are copied before
    // release(), which destroys both the signal and the entry `b` refers to.
    reply->ptr = b.size >= ose::PTR_SIGNAL_SIZE ? s->ptr_sig.ptr : nullptr;
    reply->size = b.size;
    reply->from = b.sender;
    release(s);
    return true;
}

}  // namespace sim
