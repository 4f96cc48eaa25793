// The thread manager's slots and the base render thread: start, stop, priority, affinity,
// floating-point environment and the start / end messages.
#include "engine/threadmanager.h"
#include "tests/support/scriptedprompts.h"
#include "engine/fractalthread.h"
#include "renderfakes.h"
#include "engine/prompts.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <functional>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// Counts GateThread objects built and not yet destroyed, so tests can see when the manager frees a
// thread.
std::atomic<int> gAlive{0};

// A render that runs until it is released or asked to stop.
class GateThread : public TCustomFractalThread {
public:
    explicit GateThread(const TRenderTarget &t, TThreadOptions o = {}) : TCustomFractalThread(t, o)
    {
        ++gAlive;
    }
    ~GateThread() override
    {
        // The thread is stopped and waited for before the count drops, so gAlive only falls once
        // the render has ended.
        StopAndWait();
        --gAlive;
    }
    // release lets Compute return, and running turns true once Compute has begun. body, when set,
    // runs first on the render thread.
    std::atomic<bool> release{false};
    std::atomic<bool> running{false};
    std::function<void(GateThread &)> body;
    using TCustomFractalThread::PostProgress;

protected:
    // Runs on the render thread. It marks itself running, runs the test's body, then spins until
    // it is released or asked to stop, so either a release or a stop request ends it.
    void Compute() override
    {
        running = true;
        if (body)
            body(*this);
        while (!release && !Terminated())
            std::this_thread::yield();
    }
};

// Spins until Compute has begun, so later checks do not race the thread's start.
void WaitRunning(GateThread *t)
{
    while (!t->running)
        std::this_thread::yield();
}

struct ManagerTest : ::testing::Test {
    // Each thread renders into an image of its own, as each document has its own.
    std::vector<std::unique_ptr<TestImage>> images;
    // Each call adds a 4 x 4 image and hands its target to a new thread. The images are held by
    // unique_ptr, so growing the vector never moves one a thread was given, and the fixture keeps
    // them until the test ends.
    std::unique_ptr<GateThread> make(TThreadOptions o = {}, TWindowHandle notify = 0)
    {
        images.push_back(std::make_unique<TestImage>(4, 4));
        images.back()->target.NotifyWindow = notify;
        return std::make_unique<GateThread>(images.back()->target, o);
    }
};

} // namespace

TEST_F(ManagerTest, SlotsAreReusedAndStoppedThreadsFreed)
{
    const int before = gAlive;
    {
        TThreadManager m;
        // An empty manager has no slots, so there is no free one either.
        EXPECT_EQ(m.FirstFreeSlot(), -1);
        // Slots fill from 0 upwards while none is free.
        EXPECT_EQ(m.StartThread(make()), 0);
        EXPECT_EQ(m.StartThread(make()), 1);
        EXPECT_EQ(m.StartThread(make()), 2);
        EXPECT_EQ(m.FirstFreeSlot(), -1);
        EXPECT_TRUE(m.IsRunning(1));

        // Stopping a slot frees its thread: of the three started, one is gone, leaving before + 2.
        m.StopThread(1);
        EXPECT_EQ(m.GetThread(1), nullptr);
        EXPECT_FALSE(m.IsRunning(1));
        EXPECT_EQ(gAlive, before + 2);
        EXPECT_EQ(m.FirstFreeSlot(), 1);
        // The new thread takes slot 1, so the slot count stays at 3 instead of growing.
        EXPECT_EQ(m.StartThread(make()), 1); // the first empty slot is taken again
        EXPECT_EQ(m.SlotCount(), 3);

        // Out of range and empty slots are ignored.
        m.StopThread(-1);
        m.StopThread(99);
        EXPECT_EQ(m.GetThread(-1), nullptr);
        EXPECT_EQ(m.GetThread(3), nullptr);
        EXPECT_FALSE(m.IsRunning(99));
        m.SetPriority(99, QThread::IdlePriority);
        // An empty pointer is refused with -1 and takes no slot.
        EXPECT_EQ(m.StartThread(std::unique_ptr<TCustomFractalThread>()), -1);

        // Detach hands the thread over; the slot becomes empty.
        std::unique_ptr<TCustomFractalThread> detached = m.DetachThread(0);
        ASSERT_NE(detached, nullptr);
        EXPECT_EQ(m.GetThread(0), nullptr);
        EXPECT_EQ(m.FirstFreeSlot(), 0);
        // Three threads were alive again after the restart; freeing the detached one leaves two.
        detached.reset(); // freeing a running thread stops it first
        EXPECT_EQ(gAlive, before + 2);
        // The manager's end stops the threads still running.
    }
    // The manager's destructor stopped and freed the two left in slots 1 and 2.
    EXPECT_EQ(gAlive, before);
}

TEST_F(ManagerTest, FinishedThreadStaysInItsSlotUntilStopped)
{
    TThreadManager m;
    auto t = make();
    GateThread *raw = t.get();
    const int slot = m.StartThread(std::move(t));
    // Waiting for Compute to start first means a false IsRunning cannot come from a thread that
    // has not yet begun.
    WaitRunning(raw);
    EXPECT_TRUE(m.IsRunning(slot));
    raw->release = true;
    raw->WaitFor();
    // Once Compute returns, the thread counts as not running but keeps its slot: GetThread still
    // returns it and no slot is free.
    EXPECT_FALSE(m.IsRunning(slot));
    EXPECT_EQ(m.GetThread(slot), raw);
    EXPECT_EQ(m.FirstFreeSlot(), -1);
    // StopAll removes the slots rather than emptying them, so the count drops to 0.
    m.StopAll();
    EXPECT_EQ(m.SlotCount(), 0);
    EXPECT_EQ(m.GetThread(slot), nullptr);
}

TEST_F(ManagerTest, ThreadPointersOnlyForTheOwningThread)
{
    TThreadManager m;
    auto t = make();
    GateThread *raw = t.get();
    const int slot = m.StartThread(std::move(t));
    EXPECT_EQ(m.GetThread(slot), raw);
    // Another thread (a batch job) may start, stop and ask about renders, never hold a pointer
    // the owner may free.
    bool threw = false, running = false;
    // From a thread other than the one that owns the manager, IsRunning answers while GetThread
    // throws std::logic_error.
    std::thread other([&] {
        running = m.IsRunning(slot);
        try {
            (void)m.GetThread(slot);
        } catch (const std::logic_error &) {
            threw = true;
        }
    });
    other.join();
    EXPECT_TRUE(threw);
    EXPECT_TRUE(running);
    // Releasing first lets Compute return at once instead of waiting for the stop request.
    raw->release = true;
    m.StopAll();
}

TEST_F(ManagerTest, ProcessWideInstance)
{
    // Nothing earlier in the test process may have set up the instance by this point.
    EXPECT_EQ(ThreadManager(), nullptr);
    InitThreadManager();
    ASSERT_NE(ThreadManager(), nullptr);
    const int before = gAlive;
    ThreadManager()->StartThread(make());
    // Done frees the instance, and with it the thread it still runs, so gAlive returns to before.
    DoneThreadManager(); // stops what still runs
    EXPECT_EQ(ThreadManager(), nullptr);
    EXPECT_EQ(gAlive, before);
}

TEST_F(ManagerTest, PriorityIdleAndNiceValues)
{
    TThreadOptions o;
    o.Priority = QThread::LowestPriority;
    errno = 0;
    // getpriority can return -1 as a valid nice value, so errno is cleared before the call.
    const int base = getpriority(PRIO_PROCESS, 0);
    std::atomic<int> phase{0};
    int nice = -100, policyBefore = -1, policyAfter = -1;
    auto t = make(o);
    GateThread *raw = t.get();
    // The body records the render thread's own nice value, looked up by its kernel thread id, and
    // its policy. It then waits for phase 2, so SetPriority is applied while the thread runs, and
    // reads the policy again.
    raw->body = [&](GateThread &) {
        nice = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
        policyBefore = sched_getscheduler(0);
        phase = 1;
        while (phase != 2)
            std::this_thread::yield();
        policyAfter = sched_getscheduler(0);
    };
    TThreadManager m;
    const int slot = m.StartThread(std::move(t));
    while (phase != 1)
        std::this_thread::yield();
    m.SetPriority(slot, QThread::IdlePriority);
    EXPECT_EQ(raw->Priority(), QThread::IdlePriority);
    phase = 2;
    m.StopThread(slot);
    // LowestPriority gives the thread the process's nice plus 15, capped at 19: base 0 gives 15
    // and base 10 gives 19.
    EXPECT_EQ(nice, std::min(19, base + 15));
    EXPECT_EQ(policyBefore, SCHED_OTHER);
    // Switching to IdlePriority after the start moves the running thread from SCHED_OTHER to
    // SCHED_IDLE.
    EXPECT_EQ(policyAfter, SCHED_IDLE);
}

TEST_F(ManagerTest, AffinityAndDefaultFloatingPointEnvironment)
{
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    // Picks the lowest CPU below 64 that this process may use, since the affinity mask has 64
    // bits.
    int cpu = 0;
    while (cpu < 64 && !CPU_ISSET(cpu, &allowed))
        ++cpu;
    ASSERT_LT(cpu, 64);

    TThreadOptions o;
    o.AffinityMask = uint64_t(1) << cpu;
    int cpus = -1, round = -1, traps = -1;
    bool onCpu = false;
    auto t = make(o);
    // Runs on the render thread: it reads its CPU set, rounding mode and enabled floating-point
    // exceptions, then releases itself.
    t->body = [&](GateThread &g) {
        cpu_set_t s;
        sched_getaffinity(0, sizeof(s), &s);
        cpus = CPU_COUNT(&s);
        onCpu = CPU_ISSET(cpu, &s);
        round = fegetround();
        traps = fegetexcept();
        g.release = true;
    };
    const int oldRound = fegetround();
    // Rounding is set upward in the starting thread, yet the render must still start with
    // round-to-nearest.
    fesetround(FE_UPWARD); // the starter's mode must not leak into the render
    t->Start();
    t->WaitFor();
    fesetround(oldRound);
    // The render thread is pinned to exactly the chosen CPU.
    EXPECT_EQ(cpus, 1);
    EXPECT_TRUE(onCpu);
    EXPECT_EQ(round, FE_TONEAREST);
    EXPECT_EQ(traps, 0); // hardware traps stay masked
}

TEST_F(ManagerTest, StartAndEndMessagesAlsoWithoutImage)
{
    InitWindowMessages();
    RecordingWindow w;
    auto t = make({}, w.handle);
    t->body = [](GateThread &g) {
        // Progress is clamped to 0..1000: 1003 posts 1000 and -5 posts 0.
        g.PostProgress(1003, 0); // never above 1000
        g.PostProgress(-5, 0);
        g.release = true;
    };
    t->Start();
    t->WaitFor();
    // Posted messages reach the recording window only when they are delivered here.
    DeliverPosted();
    // Started comes first, then the two clamped progress posts, then a final progress of 1000 with
    // lParam 1, then the done message carrying the elapsed ticks.
    const std::vector<RecordedMessage> expected = {
        {UM_RENDER_STARTED, 0, 0},
        {UM_RENDER_PROGRESS, 1000, 0},
        {UM_RENDER_PROGRESS, 0, 0},
        {UM_RENDER_PROGRESS, 1000, 1},
        {UM_RENDER_DONE, t->ElapsedTicks(), 0},
    };
    EXPECT_EQ(w.renderMessages(), expected);
    // The same elapsed ticks are written to the target image.
    EXPECT_EQ(images.back()->ticks, t->ElapsedTicks());

    // Without an image the render computes nothing and only starts and ends.
    RecordingWindow w2;
    TestImage image(4, 4);
    TRenderTarget noImage = image.target;
    // With no bits in the target, Compute is skipped and running stays false. Started, the final
    // progress and done are still posted.
    noImage.Bits = nullptr;
    noImage.NotifyWindow = w2.handle;
    GateThread t2(noImage);
    t2.Start();
    t2.WaitFor();
    DeliverPosted();
    EXPECT_FALSE(t2.running);
    ASSERT_EQ(w2.renderMessages().size(), 3u);
    EXPECT_EQ(w2.renderMessages()[0].message, UM_RENDER_STARTED);
    EXPECT_EQ(w2.renderMessages()[1], (RecordedMessage{UM_RENDER_PROGRESS, 1000, 1}));
    EXPECT_EQ(w2.renderMessages()[2].message, UM_RENDER_DONE);
}

TEST_F(ManagerTest, ARenderThatThrowsIsReportedAsFailed)
{
    InitWindowMessages();
    // Captures the prompts the failure raises instead of showing them.
    ScriptedPrompts prompts;
    RecordingWindow w;
    auto t = make({}, w.handle);
    // The exception leaves Compute on the render thread.
    t->body = [](GateThread &) { throw std::runtime_error("out of orbit memory"); };
    t->Start();
    t->WaitFor();
    DeliverPosted();
    EXPECT_TRUE(t->Failed());
    const std::vector<RecordedMessage> messages = w.renderMessages();
    ASSERT_FALSE(messages.empty());
    // The done message carries kRenderFailed as its lParam.
    EXPECT_EQ(messages.back(), (RecordedMessage{UM_RENDER_DONE, t->ElapsedTicks(), kRenderFailed}));
    // The user sees it once, on the GUI thread.
    ASSERT_EQ(prompts.calls().size(), 1u);
    // The text joins a fixed lead-in and the exception's message with CR LF.
    EXPECT_EQ(prompts.calls()[0].text, QStringLiteral("The render stopped with an error:\r\nout of orbit memory"));

    // A render that ends normally is not failed.
    auto ok = make({}, w.handle);
    // Release is set before the start, so Compute returns at once.
    ok->release = true;
    ok->Start();
    ok->WaitFor();
    DeliverPosted();
    EXPECT_FALSE(ok->Failed());
    // The render that ends normally adds no prompt.
    EXPECT_EQ(prompts.calls().size(), 1u);
}
