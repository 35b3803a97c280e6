// The module process: handshake with the host, service loop, and the start-up loop that
// unloads the module.
#include <string>
#include <vector>

#include "FrameFixture.h"
#include "TestAlgorithm.h"
#include "lm_alg.h"

using namespace frametest;

namespace {

// The object the factory made last, and its lifetime record.
Lifetime g_life;
TestPagedAlg* g_made = nullptr;
sim::SimOS* g_os = nullptr;
std::size_t g_replies_at_destruction = 0;

void NoteReplies(void*) { g_replies_at_destruction = g_os ? g_os->host_pending() : 0; }

ZVAlgorithm* CreateInPool() {
    g_made = TestPagedAlg::CreateInPool(&g_life);
    return g_made ? static_cast<FlashAlg*>(g_made) : nullptr;
}

ZVAlgorithm* CreateNothing() { return nullptr; }

const char* const kGot = "LmAlgInit():  Received ptr to ProgAPI";
const char* const kSent = "LmAlgInit():  Sent ptr to ZVAlgorithm.";
const char* const kUnknown = "LmAlgInit(): Received unknown signal";
const char* const kFailed = "LmAlgInit():  Unable to create algorithm.";
const char* const kDestruct = "ZVAlg Destruct: manual delete from LM_Phapi buffer";

}  // namespace

// The device's factory, for the process entry.
ZVAlgorithm* AlgoCreate() { return CreateInPool(); }

namespace {

class Handshake : public FrameFixture {
protected:
    void SetUp() override {
        g_life = Lifetime();
        g_life.hook = NoteReplies;
        g_made = nullptr;
        g_os = &os;
        g_replies_at_destruction = 0;
    }
    void TearDown() override {
        g_os = nullptr;
        // An object the process did not destroy is taken down here.
        if (g_made && g_life.destroyed == 0) g_made->~TestPagedAlg();
    }

    bool Run(ZVAlgorithm* (*create)()) {
        return os.run_module_process([create] { LmAlgInitWith(create); });
    }
    void SendApi() { os.host_send_ptr(LM_SIG_PROGAPI, static_cast<ProgAPI*>(&host)); }

    // Debug lines without the constructor's.
    std::vector<std::string> Trace() const {
        std::vector<std::string> t;
        for (const std::string& l : plat.lines())
            if (l != "ZVAlgorithm Constructed") t.push_back(l);
        return t;
    }
    std::vector<sim::SimOS::Reply> Replies() {
        std::vector<sim::SimOS::Reply> r;
        sim::SimOS::Reply one;
        while (os.host_take_reply(&one)) r.push_back(one);
        return r;
    }
};

TEST_F(Handshake, HandsTheFlashAlgPartOverAndDestroysItOnSignal4) {
    SendApi();
    os.host_send_signal(LM_SIG_DESTRUCT);
    EXPECT_TRUE(Run(CreateInPool));

    ASSERT_NE(g_made, nullptr);
    const std::vector<sim::SimOS::Reply> r = Replies();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].sig_no, 3u);
    EXPECT_EQ(r[0].size, ose::PTR_SIGNAL_SIZE);
    EXPECT_EQ(r[0].from, sim::SimOS::MODULE_PID);
    // The reply carries the object's FlashAlg part, not the start of the object.
    EXPECT_EQ(r[0].ptr, static_cast<void*>(static_cast<FlashAlg*>(g_made)));
    EXPECT_NE(r[0].ptr, static_cast<void*>(static_cast<AlgImagePaging*>(g_made)));
    EXPECT_EQ(r[1].sig_no, 4u);
    EXPECT_EQ(r[1].size, 4u);

    EXPECT_EQ(LM_Phapi::RegisteredAPI(), &host);
    EXPECT_EQ(g_life.destroyed, 1);
    EXPECT_EQ(g_replies_at_destruction, 1u);  // destroyed before the signal 4 reply left
    EXPECT_EQ(LM_Phapi::AlignedBufCount(), 0u);
    const std::vector<std::string> trace = {kGot, kSent, kDestruct};
    EXPECT_EQ(Trace(), trace);
    EXPECT_EQ(plat.partial(), "");
    EXPECT_EQ(os.live_signals(), 0u);
}

TEST_F(Handshake, SignalsBeforeSignal3WaitUntilTheHandshakeIsDone) {
    os.host_send_signal(7);
    os.host_send_signal(LM_SIG_DESTRUCT);
    os.host_send_signal(9);
    SendApi();
    EXPECT_TRUE(Run(CreateInPool));

    // Signal 3 is taken first; the others follow in the order they came: 7 unknown, then 4
    // destroys, then 9 unknown.
    const std::vector<std::string> trace = {kGot, kSent, kUnknown, kDestruct, kUnknown};
    EXPECT_EQ(Trace(), trace);
    const std::vector<sim::SimOS::Reply> r = Replies();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].sig_no, 3u);
    EXPECT_EQ(r[1].sig_no, 4u);
    EXPECT_EQ(g_life.destroyed, 1);
    EXPECT_EQ(os.live_signals(), 0u);
}

TEST_F(Handshake, LateSignal3IsUnknownAndSecondSignal4IsStillAcknowledged) {
    SendApi();
    os.host_send_signal(LM_SIG_DESTRUCT);
    SendApi();
    os.host_send_signal(LM_SIG_DESTRUCT);
    EXPECT_TRUE(Run(CreateInPool));

    const std::vector<std::string> trace = {kGot, kSent, kDestruct, kUnknown};
    EXPECT_EQ(Trace(), trace);
    const std::vector<sim::SimOS::Reply> r = Replies();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].sig_no, 3u);
    EXPECT_EQ(r[1].sig_no, 4u);
    EXPECT_EQ(r[2].sig_no, 4u);
    EXPECT_EQ(g_life.destroyed, 1);
    EXPECT_EQ(os.live_signals(), 0u);
}

TEST_F(Handshake, WithoutAnAlgorithmSignal3IsNeverAnswered) {
    SendApi();
    os.host_send_signal(LM_SIG_DESTRUCT);
    os.host_send_signal(LM_SIG_DESTRUCT);
    EXPECT_TRUE(Run(CreateNothing));

    const std::vector<std::string> trace = {kFailed, kUnknown};
    EXPECT_EQ(Trace(), trace);
    const std::vector<sim::SimOS::Reply> r = Replies();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].sig_no, 4u);
    EXPECT_EQ(r[1].sig_no, 4u);
    EXPECT_EQ(LM_Phapi::RegisteredAPI(), nullptr);
    EXPECT_EQ(os.live_signals(), 0u);
}

TEST_F(Handshake, PoolRefusalMeansNoAlgorithm) {
    for (u32 i = 0; i < LM_Phapi::POOL_MAX_BLOCKS; ++i) LM_Phapi::AlignedBufGet(4);
    SendApi();
    EXPECT_TRUE(Run(CreateInPool));
    EXPECT_EQ(g_made, nullptr);
    EXPECT_TRUE(plat.has_line(kFailed));
    EXPECT_TRUE(plat.has_line("Error at LM_Phapi.cpp line 128: too many elements allocated"));
    EXPECT_EQ(os.host_pending(), 0u);
}

TEST_F(Handshake, Signal3WithoutAHostApiIsNotAHandshake) {
    os.host_send_ptr(LM_SIG_PROGAPI, nullptr);
    SendApi();
    EXPECT_TRUE(Run(CreateInPool));

    const std::vector<std::string> trace = {kUnknown, kGot, kSent};
    EXPECT_EQ(Trace(), trace);
    const std::vector<sim::SimOS::Reply> r = Replies();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].sig_no, 3u);
    EXPECT_EQ(LM_Phapi::RegisteredAPI(), &host);
    EXPECT_EQ(g_made->prog_api(), &host);
    EXPECT_EQ(os.live_signals(), 0u);
}

TEST_F(Handshake, ProcessEntryUsesTheDeviceFactory) {
    SendApi();
    EXPECT_TRUE(os.run_module_process(lm_alg_main));
    ASSERT_NE(g_made, nullptr);
    sim::SimOS::Reply reply;
    ASSERT_TRUE(os.host_take_reply(&reply));
    EXPECT_EQ(reply.ptr, static_cast<void*>(static_cast<FlashAlg*>(g_made)));
}

TEST_F(Handshake, HostWorksBetweenHandshakeAndDestruction) {
    // The host calls the object on its own thread between the signals; here it runs when
    // the process waits with an empty queue.
    int idle_calls = 0;
    os.set_idle_hook([&] {
        if (++idle_calls > 1) return false;  // the job is done: the process waits for ever
        sim::SimOS::Reply reply;
        if (!os.host_take_reply(&reply) || reply.sig_no != 3) return false;
        ZVAlgorithm* alg = static_cast<ZVAlgorithm*>(reply.ptr);
        alg->Initialize();
        EXPECT_EQ(os.current_process(), sim::SimOS::HOST_PID);
        os.host_send_signal(LM_SIG_DESTRUCT);
        return true;
    });
    SendApi();
    EXPECT_TRUE(Run(CreateInPool));
    EXPECT_EQ(idle_calls, 2);
    EXPECT_TRUE(plat.has_line("ZVAlgorithm Initialized"));
    EXPECT_EQ(g_life.destroyed, 1);
    sim::SimOS::Reply reply;
    ASSERT_TRUE(os.host_take_reply(&reply));
    EXPECT_EQ(reply.sig_no, 4u);
    EXPECT_EQ(os.live_signals(), 0u);
}

TEST_F(Handshake, Signal252ToTheMainProcessUnloadsTheModule) {
    os.host_send_signal(17, sim::SimOS::MAIN_PID);
    os.host_send_signal(sim::SimOS::SIG_UNLOAD, sim::SimOS::MAIN_PID);
    os.host_send_signal(LM_SIG_DESTRUCT);  // still queued to the module process
    os.run_startup_loop();
    EXPECT_TRUE(os.module_unloaded());
    EXPECT_EQ(os.live_signals(), 0u);
    os.host_send_signal(LM_SIG_DESTRUCT);  // nobody is left to take it
    EXPECT_EQ(os.live_signals(), 0u);
}

}  // namespace
