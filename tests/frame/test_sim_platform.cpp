// The simulated OS, processor services and controller block the frame runs on.
#include <gtest/gtest.h>

#include "SimBus.h"
#include "SimController.h"
#include "SimMap.h"
#include "SimOS.h"
#include "SimPlat.h"
#include "hw.h"
#include "ose.h"
#include "plat.h"

namespace {

using sim::SimOS;

// The queue starts as 1, 3, 5, 3. The selector for 3 takes the second signal and leaves 1, 5, 3;
// the selector for 5 or 1 then takes 1, since the place in the queue decides and not the order in
// the selector. The open selector takes 5 and then 3.
TEST(SimOS, ReceiveTakesTheFirstMatchingSignalAndLeavesTheRest) {
    SimOS os;
    for (ose::SIGSELECT no : {1u, 3u, 5u, 3u}) os.host_send_signal(no);
    std::vector<ose::SIGSELECT> got;
    std::vector<ose::PROCESS> from;
    const bool stopped = os.run_module_process([&] {
        // The first element of a selector counts the signal numbers that follow it; a count of 0
        // accepts any signal.
        static const ose::SIGSELECT three[] = {1, 3};
        static const ose::SIGSELECT five_or_one[] = {2, 5, 1};
        static const ose::SIGSELECT any[] = {0};
        for (const ose::SIGSELECT* sel : {three, five_or_one, any, any, any}) {
            ose::SIGNAL* s = ose::receive(sel);
            got.push_back(s->sig_no);
            from.push_back(ose::sender(&s));
            EXPECT_EQ(ose::current_process(), SimOS::MODULE_PID);
            ose::free_buf(&s);
            EXPECT_EQ(s, nullptr);
        }
    });
    EXPECT_TRUE(stopped);  // the fifth receive found nothing
    EXPECT_EQ(got, (std::vector<ose::SIGSELECT>{3, 1, 5, 3}));
    for (ose::PROCESS p : from) EXPECT_EQ(p, SimOS::HOST_PID);
    EXPECT_EQ(os.live_signals(), 0u);
    EXPECT_EQ(os.signals_allocated(), 4u);
}

// Signals have one owner at a time: send and free_buf take the address of the caller's pointer and
// null it, so ownership leaves with the call.
TEST(SimOS, RepliesReachTheHostAndMisuseIsCaught) {
    SimOS os;
    os.run_module_process([&] {
        ose::SIGNAL* s = ose::alloc(ose::PTR_SIGNAL_SIZE, 3);
        s->ptr_sig.ptr = &os;
        ose::send(&s, SimOS::HOST_PID);
        EXPECT_EQ(s, nullptr);
    });
    EXPECT_EQ(os.host_pending(), 1u);
    SimOS::Reply r;
    ASSERT_TRUE(os.host_take_reply(&r));
    EXPECT_EQ(r.sig_no, 3u);
    EXPECT_EQ(r.ptr, &os);
    EXPECT_EQ(r.from, SimOS::MODULE_PID);
    EXPECT_FALSE(os.host_take_reply(&r));

    ose::SIGNAL* s = os.host_alloc(4, 9);
    EXPECT_EQ(os.live_signals(), 1u);
    EXPECT_EQ(os.size_of(s), 4u);
    // The copy keeps the old address after free_buf has nulled s, so the next two calls get a
    // stale signal and not a null pointer.
    ose::SIGNAL* copy = s;
    os.free_buf(&s);
    EXPECT_THROW(os.free_buf(&copy), sim::OsFault);
    EXPECT_THROW(os.send(&copy, SimOS::MODULE_PID), sim::OsFault);
    ose::SIGNAL* t = os.host_alloc(4, 9);
    // A send to an unknown process throws without taking the signal. It is still live, so the test
    // has to free it to bring the count to 0.
    EXPECT_THROW(os.send(&t, 0x777), sim::OsFault);
    os.free_buf(&t);
    EXPECT_EQ(os.live_signals(), 0u);
}

TEST(SimOS, HeapAndDelaysAreTracked) {
    SimOS os;
    void* a = ose::heap_alloc(40);
    void* b = ose::heap_alloc(2);
    EXPECT_EQ(os.live_heap_blocks(), 2u);
    EXPECT_EQ(os.heap_bytes(), 42u);
    ose::heap_free(a);
    // heap_free takes the pointer by value, so a still holds the released address and the second
    // release is caught.
    EXPECT_THROW(ose::heap_free(a), sim::OsFault);
    ose::heap_free(b);
    ose::heap_free(nullptr);
    EXPECT_EQ(os.live_heap_blocks(), 0u);
    ose::delay(5);
    ose::delay(20);
    EXPECT_EQ(os.delays(), (std::vector<std::uint32_t>{5, 20}));
    EXPECT_EQ(os.total_delay_ms(), 25u);
}

// The recorder keeps the earliest delays: entry 1 is 1 % 7 = 1, where keeping the latest ones
// would put delay number 4 there. The total still counts the 3 that were dropped.
TEST(SimOS, DelaysPastTheKeptOnesAreCountedAndStillTotalled) {
    SimOS os;
    const std::uint64_t n = sim::kRecorderKept + 3;
    for (std::uint64_t i = 0; i < n; ++i) ose::delay(static_cast<std::uint32_t>(i % 7));
    std::uint64_t total = 0;
    for (std::uint64_t i = 0; i < n; ++i) total += i % 7;
    EXPECT_EQ(os.delays().size(), sim::kRecorderKept);
    EXPECT_EQ(os.delays()[1], 1u);
    EXPECT_EQ(os.delays_dropped(), 3u);
    EXPECT_EQ(os.total_delay_ms(), total);
}

// The first write completes "one" and leaves "tw" pending. The second adds "o 2" to it, then an
// empty line, and leaves "thr" pending until a newline comes.
TEST(SimPlat, DebugPortSplitsLinesAcrossWrites) {
    sim::SimPlat plat;
    plat::DebugPrintf("one\ntw");
    plat::DebugPrintf("o %d\n\nthr", 2);
    EXPECT_EQ(plat.lines(), (std::vector<std::string>{"one", "two 2", ""}));
    EXPECT_EQ(plat.partial(), "thr");
    EXPECT_EQ(plat.text(), "one\ntwo 2\n\nthr");
    EXPECT_EQ(plat.count_line("one"), 1u);
    EXPECT_EQ(plat::ReadImmr(), sim::IMMR_VALUE);
}

TEST(SimPlat, InterruptMaskingNestsAndSpinsAreCounted) {
    sim::SimPlat plat;
    {
        plat::IrqGuard outer;
        {
            plat::IrqGuard inner;
            EXPECT_EQ(plat.irq_depth(), 2u);
        }
        EXPECT_EQ(plat.irq_depth(), 1u);
    }
    EXPECT_EQ(plat.irq_depth(), 0u);
    // The maximum is a high-water mark and stays at 2 after both guards are gone, while the
    // current depth is back at 0.
    EXPECT_EQ(plat.irq_max_depth(), 2u);
    EXPECT_EQ(plat.irq_masks(), 2u);
    EXPECT_FALSE(plat.irq_unbalanced());
    plat::SpinRounds(10);
    plat::SpinRounds(5);
    EXPECT_EQ(plat.spin_calls(), 2u);
    EXPECT_EQ(plat.spin_rounds(), 15u);
}

TEST(SimController, ChipSelectsAndTimer) {
    sim::SimBus bus;
    sim::SimController ctrl(bus, sim::SimController::FPGA_ON_CS0, 7);
    const hw::BusAddr br0 = sim::CTRL_BASE + sim::CTRL_BR0, or0 = sim::CTRL_BASE + sim::CTRL_OR0;
    EXPECT_EQ(hw::Reg32(br0).read() & 0xFFF00000u, sim::FPGA_BASE);
    EXPECT_EQ((hw::Reg32(or0).read() >> 4) & 0xF, 7u);
    EXPECT_NE(hw::Reg32(br0 + 24).read() & 0xFFF00000u, sim::FPGA_BASE);  // chip select 3
    // A chip select's registers lie 8 bytes after those of the one before, so offset 24 is 3 * 8.
    hw::Reg32(or0 + 24).write(0x12345678u);
    EXPECT_EQ(ctrl.option_reg(3), 0x12345678u);
    EXPECT_EQ(ctrl.option_writes(3), 1u);
    // The block answers 32-bit accesses here, so a 16-bit read of a known register faults, as does
    // a 32-bit read at the bare base address.
    EXPECT_THROW(hw::Reg16(br0).read(), sim::BusFault);
    EXPECT_THROW(hw::Reg32(sim::CTRL_BASE).read(), sim::BusFault);

    // The timer moves on every read, across the wrap.
    hw::Reg16 timer(sim::TIMER_ADDR);
    ctrl.set_timer(0xFFFE);
    EXPECT_EQ(timer.read(), 0xFFFE);
    EXPECT_EQ(timer.read(), 0xFFFF);
    EXPECT_EQ(timer.read(), 0x0000);
    EXPECT_EQ(ctrl.timer_reads(), 3u);
    // Rounding down to a multiple of 4 keeps the 32-bit read aligned, so alignment can't be what
    // makes it fault.
    EXPECT_THROW(hw::Reg32(sim::TIMER_ADDR & ~3u).read(), sim::BusFault);
    EXPECT_THROW(timer.write(1), sim::BusFault);
}

}  // namespace
