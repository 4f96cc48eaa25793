/*
 * Lets a worker thread run work on the GUI thread and block until it ends, while Cancel can break
 * that wait. Each Call builds a shared TCall record, publishes it as pending_ under lock_, and
 * posts a closure that moves the record from Pending to Running and then to Done or Abandoned. The
 * worker sleeps on the record's condition variable until the state is neither Pending nor Running.
 * Cancel sets the flag, takes lock_ to find the pending record, and drops it or abandons it. A
 * thread-local pointer, set and restored by TGuiCallGateUse, names each thread's gate.
 */
#include "engine/guicall.h"

#include "engine/messages.h"

#include <QCoreApplication>
#include <QThread>

#include <condition_variable>
#include <exception>
#include <stdexcept>

bool OnGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

struct TGuiCallGate::TCall
{
    enum TState { Pending, Running, Done, Dropped, Abandoned };
    std::mutex m;
    std::condition_variable cv;
    TState state = Pending;
    TWait wait = TWait::ToTheEnd;
    std::function<void()> work;
    std::function<void()> abandoned;
    std::exception_ptr error;
};

bool TGuiCallGate::Call(std::function<void()> work, TWait wait, std::function<void()> abandoned)
{
    if (OnGuiThread()) {
        if (Cancelled())
            return false;
        work();
        return true;
    }
    auto call = std::make_shared<TCall>();
    call->wait = wait;
    call->work = std::move(work);
    call->abandoned = std::move(abandoned);
    {
        // Checking the flag under lock_ pairs with Cancel, which sets the flag before it takes
        // lock_: either Cancel finds this record in pending_, or this check sees the flag.
        std::lock_guard<std::mutex> hold(lock_);
        if (Cancelled())
            return false;
        pending_ = call;
    }
    // The closure holds its own reference to the record, so a dropped or abandoned record stays
    // alive after this call returns.
    const bool posted = PostToGuiThread([call] {
        {
            std::lock_guard<std::mutex> hold(call->m);
            if (call->state != TCall::Pending)
                return; // dropped: the worker has gone on without it
            call->state = TCall::Running;
        }
        try {
            call->work();
        } catch (...) {
            call->error = std::current_exception();
        }
        bool left;
        {
            std::lock_guard<std::mutex> hold(call->m);
            left = call->state == TCall::Abandoned;
            if (!left)
                call->state = TCall::Done;
            call->cv.notify_all();
        }
        // Runs outside the record's mutex; by now the worker has already returned false.
        if (left && call->abandoned)
            call->abandoned();
    });
    if (!posted) {
        std::lock_guard<std::mutex> hold(lock_);
        pending_.reset();
        throw std::runtime_error("no GUI thread to hand the work to");
    }
    TCall::TState state;
    {
        std::unique_lock<std::mutex> hold(call->m);
        call->cv.wait(hold, [&] { return call->state != TCall::Pending && call->state != TCall::Running; });
        state = call->state;
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        pending_.reset();
    }
    if (state != TCall::Done)
        return false;
    if (call->error)
        std::rethrow_exception(call->error);
    return true;
}

void TGuiCallGate::Cancel()
{
    cancelled_.store(true, std::memory_order_release);
    std::shared_ptr<TCall> call;
    {
        std::lock_guard<std::mutex> hold(lock_);
        call = pending_;
    }
    if (!call)
        return;
    std::lock_guard<std::mutex> hold(call->m);
    if (call->state == TCall::Pending)
        call->state = TCall::Dropped;
    else if (call->state == TCall::Running && call->wait == TWait::UntilCancelled)
        call->state = TCall::Abandoned;
    call->cv.notify_all();
}

bool TGuiCallGate::Waiting()
{
    std::lock_guard<std::mutex> hold(lock_);
    return pending_ != nullptr;
}

namespace {
thread_local TGuiCallGate *gThreadGate = nullptr;
}

TGuiCallGate *ThreadGuiCallGate() { return gThreadGate; }

TGuiCallGateUse::TGuiCallGateUse(TGuiCallGate &gate) : previous_(gThreadGate) { gThreadGate = &gate; }

TGuiCallGateUse::~TGuiCallGateUse() { gThreadGate = previous_; }
