#pragma once
// Blocking calls from a worker thread into the GUI thread that a stop request can break.
//
// A worker (a batch job) sometimes needs the GUI thread: to save a file, or to ask the user and
// compile a user formula. It hands the work over and waits. The GUI thread in turn stops a worker
// by asking it to end and waiting for it; to keep that from deadlocking, Cancel wakes a waiting
// call: a call not yet begun is dropped, and a call of the kind that may be left running (work
// that holds nothing of the worker, such as a compile, which can run a nested event loop from
// which the user stops the job) lets the worker go on at once while the GUI thread finishes the
// work and hands its result to `abandoned`.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class TGuiCallGate
{
public:
    enum class TWait {
        ToTheEnd,      // once begun, the work runs to its end before the worker goes on
        UntilCancelled // Cancel wakes the worker even while the work runs
    };

    // Runs work on the GUI thread and waits for it; on the GUI thread itself runs it at once.
    // True when the work ran to its end (an exception it threw is thrown here). False when the
    // gate was cancelled first: the work did not run, or (UntilCancelled) it is still running and
    // abandoned is called on the GUI thread after it. Throws std::runtime_error when there is no
    // GUI thread to run it.
    bool Call(std::function<void()> work, TWait wait = TWait::ToTheEnd, std::function<void()> abandoned = {});

    // From any thread: wakes a waiting call and refuses every later one.
    void Cancel();
    bool Cancelled() const { return cancelled_.load(std::memory_order_acquire); }
    // True while a call waits for the GUI thread.
    bool Waiting();

private:
    struct TCall;
    std::atomic<bool> cancelled_{false};
    std::mutex lock_;
    std::shared_ptr<TCall> pending_;
};

// The gate of the calling thread, or nullptr (a thread without one cannot reach the GUI thread).
TGuiCallGate *ThreadGuiCallGate();

// Makes gate the calling thread's gate for its lifetime.
class TGuiCallGateUse
{
public:
    explicit TGuiCallGateUse(TGuiCallGate &gate);
    ~TGuiCallGateUse();
    TGuiCallGateUse(const TGuiCallGateUse &) = delete;
    TGuiCallGateUse &operator=(const TGuiCallGateUse &) = delete;

private:
    TGuiCallGate *previous_;
};

// True on the application's GUI thread.
bool OnGuiThread();
