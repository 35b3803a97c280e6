// The simulated real-time OS: signal buffers with leak tracking, the module's processes, the
// host's mailbox, delays and the module heap. No threads: the module process runs on the
// caller's thread; when it waits for a signal that is not queued (and the idle hook brings
// none), receive throws SimStop, which ends the run of the never-returning process loop.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "Recorder.h"
#include "ose.h"

namespace sim {

// Thrown by SimOS::receive when the receiving process would wait for ever. Only the
// simulation catches it (SimOS::run_module_process).
class SimStop : public std::exception {
public:
    const char* what() const noexcept override { return "sim: process waits for a signal"; }
};

// A misuse of the OS by the code under test (unknown buffer, double free, unknown process).
class OsFault : public std::logic_error {
public:
    explicit OsFault(const std::string& what) : std::logic_error(what) {}
};

class SimOS : public ose::Kernel {
public:
    // The module's start-up (main) process, which unloads the module on signal 252.
    static constexpr ose::PROCESS MAIN_PID = 0x10000u;
    // The module process lm_alg_main.
    static constexpr ose::PROCESS MODULE_PID = 0x10001u;
    // The host's process: everything the test or the simulated host does runs as it.
    static constexpr ose::PROCESS HOST_PID = 0x20000u;
    // Signal number that unloads the module.
    static constexpr ose::SIGSELECT SIG_UNLOAD = 252u;
    // Installs itself as the OS kernel; the destructor restores the previous one and frees
    // whatever is left (signals, heap blocks).
    SimOS();
    ~SimOS() override;
    SimOS(const SimOS&) = delete;
    SimOS& operator=(const SimOS&) = delete;

    // --- ose::Kernel -------------------------------------------------------------------
    ose::SIGNAL* alloc(ose::OSBUFSIZE size, ose::SIGSELECT sig_no) override;
    void send(ose::SIGNAL** sig, ose::PROCESS to) override;
    // Receives for the current process: sel = {n, s1..sn}, {0} = any signal; the first
    // queued signal that matches, in FIFO order; the others stay queued.
    ose::SIGNAL* receive(const ose::SIGSELECT* sel) override;
    ose::PROCESS sender(ose::SIGNAL** sig) override;
    void free_buf(ose::SIGNAL** sig) override;
    void delay(std::uint32_t ms) override;
    ose::PROCESS current_process() override { return current_; }
    void* heap_alloc(std::size_t bytes) override;
    void heap_free(void* p) override;

    // --- processes ---------------------------------------------------------------------
    // Runs entry as the module process. Returns true when the process blocked waiting for a
    // signal (SimStop), false when entry returned. Other exceptions pass through.
    bool run_module_process(const std::function<void()>& entry);
    // Runs the start-up loop of the module's main process over its queue: signal 252
    // unloads the module (recorded; every signal still queued to the module is freed);
    // any other signal is freed. Returns when the queue is empty or the module is gone.
    void run_startup_loop();
    bool module_unloaded() const { return unloaded_; }

    // Called by receive when no queued signal matches; it runs as the host and may send
    // signals or call into the module. Return true to look at the queue again, false to
    // stop the process (SimStop).
    void set_idle_hook(std::function<bool()> hook) { idle_hook_ = std::move(hook); }

    // --- the host's side ---------------------------------------------------------------
    ose::SIGNAL* host_alloc(ose::OSBUFSIZE size, ose::SIGSELECT sig_no);
    void host_send(ose::SIGNAL* sig, ose::PROCESS to = MODULE_PID);
    // Sends a 4-byte signal {no} to the module process.
    void host_send_signal(ose::SIGSELECT sig_no, ose::PROCESS to = MODULE_PID);
    // Sends a signal {no, ptr} to the module process.
    void host_send_ptr(ose::SIGSELECT sig_no, void* ptr, ose::PROCESS to = MODULE_PID);

    // A signal the module sent to the host, taken out of the host's mailbox and freed.
    struct Reply {
        ose::SIGSELECT sig_no;
        void* ptr;  // word 1 when the signal is large enough to carry it, else null
        ose::OSBUFSIZE size;
        ose::PROCESS from;
    };
    // Takes the oldest reply (false when there is none).
    bool host_take_reply(Reply* reply);
    // The oldest reply itself, still owned by the host (free it with free_buf); null if none.
    ose::SIGNAL* host_receive();
    std::size_t host_pending() const { return queue_of(HOST_PID).size(); }

    // --- inspection --------------------------------------------------------------------
    // Signal buffers allocated and not freed, queued ones included.
    std::size_t live_signals() const { return bufs_.size(); }
    std::size_t queued(ose::PROCESS pid) const { return queue_of(pid).size(); }
    std::uint64_t signals_allocated() const { return allocated_; }
    ose::OSBUFSIZE size_of(const ose::SIGNAL* sig) const;
    std::size_t live_heap_blocks() const { return heap_.size(); }
    // heap_alloc calls so far; the n-th call (counted from 1, 0 = none) returns null.
    std::uint64_t heap_calls() const { return heap_calls_; }
    void set_heap_fail_at(std::uint64_t n) { heap_fail_at_ = n; }
    std::size_t heap_bytes() const;
    // The first kRecorderKept delays (ms) since the start; the total counts every one.
    const std::vector<std::uint32_t>& delays() const { return delays_.entries(); }
    std::uint64_t delays_dropped() const { return delays_.dropped(); }
    std::uint64_t total_delay_ms() const { return delay_ms_total_; }

private:
    struct Buf {
        ose::OSBUFSIZE size;
        ose::PROCESS owner;
        ose::PROCESS sender;
    };
    typedef std::deque<ose::SIGNAL*> Queue;

    Buf& buf(const ose::SIGNAL* sig, const char* what);
    Queue& queue_for(ose::PROCESS pid);
    const Queue& queue_of(ose::PROCESS pid) const;
    void release(ose::SIGNAL* sig);
    static bool matches(const ose::SIGSELECT* sel, ose::SIGSELECT no);

    std::map<const ose::SIGNAL*, Buf> bufs_;
    Queue main_q_, module_q_, host_q_;
    std::map<void*, std::size_t> heap_;
    std::uint64_t heap_calls_ = 0;
    std::uint64_t heap_fail_at_ = 0;
    CappedLog<std::uint32_t> delays_;
    std::uint64_t delay_ms_total_ = 0;
    std::function<bool()> idle_hook_;
    ose::PROCESS current_ = HOST_PID;
    bool unloaded_ = false;
    std::uint64_t allocated_ = 0;
    ose::Kernel* previous_;
};

}  // namespace sim
