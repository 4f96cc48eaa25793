// Blocking calls of a worker into the GUI thread: where the work runs, what a cancel does to a
// call not yet begun and to one that is running, and that the worker's wait never outlives a
// cancel of the kind that may be left running.
#include "engine/guicall.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

namespace {

bool Serve(const std::function<bool()> &done)
{
    QDeadlineTimer limit(30000);
    while (!done()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

} // namespace

TEST(GuiCallGate, TheWorkRunsOnTheGuiThreadAndItsErrorComesBack)
{
    TGuiCallGate gate;
    std::atomic<bool> finished{false};
    QThread *ranOn = nullptr;
    bool result = false, threw = false;
    std::thread worker([&] {
        const TGuiCallGateUse use(gate);
        result = ThreadGuiCallGate()->Call([&] { ranOn = QThread::currentThread(); });
        try {
            ThreadGuiCallGate()->Call([] { throw std::runtime_error("no"); });
        } catch (const std::runtime_error &) {
            threw = true;
        }
        finished = true;
    });
    ASSERT_TRUE(Serve([&] { return finished.load(); }));
    worker.join();
    EXPECT_TRUE(result);
    EXPECT_TRUE(threw);
    EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());
    EXPECT_EQ(ThreadGuiCallGate(), nullptr);
}

TEST(GuiCallGate, CancelDropsAPendingCallAndRefusesLaterOnes)
{
    TGuiCallGate gate;
    std::atomic<int> ran{0};
    std::atomic<bool> finished{false};
    bool first = true, second = true;
    std::thread worker([&] {
        first = gate.Call([&] { ++ran; });
        second = gate.Call([&] { ++ran; });
        finished = true;
    });
    // The GUI thread does not serve the queue yet: the call waits, then is cancelled.
    while (!gate.Waiting())
        std::this_thread::yield();
    gate.Cancel();
    worker.join();
    QCoreApplication::sendPostedEvents(nullptr, 0);
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    EXPECT_EQ(ran.load(), 0);
}

// Cancelled from inside the running work (the GUI thread's nested wait, as a Stop would): a
// call that may be left running wakes its worker at once and hands its result to `abandoned`;
// one that runs to its end keeps the worker until it ends.
TEST(GuiCallGate, CancelWhileTheWorkRuns)
{
    for (const auto wait : {TGuiCallGate::TWait::UntilCancelled, TGuiCallGate::TWait::ToTheEnd}) {
        const bool leaves = wait == TGuiCallGate::TWait::UntilCancelled;
        SCOPED_TRACE(leaves);
        TGuiCallGate gate;
        std::atomic<bool> finished{false};
        bool workerWokeInside = false, abandoned = false, result = true;
        std::thread worker([&] {
            result = gate.Call(
                [&] {
                    gate.Cancel();
                    // A worker that was let go ends while the work still runs; the other
                    // cannot return before the work has.
                    const QDeadlineTimer limit(30000);
                    while (leaves && !finished && !limit.hasExpired())
                        std::this_thread::yield();
                    workerWokeInside = finished;
                },
                wait, [&] { abandoned = true; });
            finished = true;
        });
        ASSERT_TRUE(Serve([&] { return finished.load(); }));
        worker.join();
        EXPECT_EQ(workerWokeInside, leaves);
        EXPECT_EQ(abandoned, leaves);
        EXPECT_EQ(result, !leaves);
    }
}
