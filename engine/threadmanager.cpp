/*
 * Owns the render threads in a vector of slots, and the slot index is the handle that callers
 * keep. Starting fills the first empty slot or appends one. Stopping detaches a thread under the
 * lock, then asks it to end and waits outside the lock; StopAll and the destructor take every slot
 * at once. One manager lives in a process-wide pointer that InitThreadManager and
 * DoneThreadManager create and destroy.
 */
#include "engine/threadmanager.h"

#include "engine/customfractal.h"
#include "engine/fractalthread.h"

#include <stdexcept>

// The constructing thread becomes the owner that GetThread insists on.
TThreadManager::TThreadManager() : owner_(std::this_thread::get_id()) {}

TThreadManager::~TThreadManager() { StopAll(); }

int TThreadManager::StartThread(std::unique_ptr<TCustomFractalThread> thread)
{
    if (!thread)
        return -1;
    TCustomFractalThread *t = thread.get();
    int slot;
    {
        std::lock_guard<std::mutex> g(lock_);
        slot = -1;
        // Reuses the lowest empty slot: with slots [A, empty, B] the new thread takes slot 1, and
        // with three full slots it takes a new slot 3.
        for (size_t i = 0; i < slots_.size(); ++i) {
            if (!slots_[i]) {
                slot = static_cast<int>(i);
                break;
            }
        }
        if (slot < 0) {
            slot = static_cast<int>(slots_.size());
            slots_.push_back(nullptr);
        }
        slots_[slot] = std::move(thread);
        t->Start(); // under the lock, so that no StopThread frees it before it runs
    }
    return slot;
}

int TThreadManager::StartThread(TCustomFractal *document)
{
    if (!document || !document->ThreadClass)
        return -1;
    return StartThread(std::unique_ptr<TCustomFractalThread>(document->ThreadClass(document)));
}

void TThreadManager::StopThread(int slot)
{
    // Detaching empties the slot for reuse and lets the wait below run without the lock, so other
    // manager calls do not block behind a stopping thread.
    std::unique_ptr<TCustomFractalThread> t = DetachThread(slot);
    if (!t)
        return;
    t->Terminate();
    t->WaitFor();
    // t is freed here, on the caller's thread, after it has ended.
}

void TThreadManager::StopAll()
{
    std::vector<std::unique_ptr<TCustomFractalThread>> all;
    {
        std::lock_guard<std::mutex> g(lock_);
        // Swapping leaves the manager with no slots at all, so SlotCount is 0 afterwards and slot
        // numbers start again from 0.
        all.swap(slots_);
    }
    // Every thread is asked to end before any is waited on, so they wind down together instead of
    // one after another.
    for (auto &t : all)
        if (t)
            t->Terminate();
    for (auto &t : all)
        if (t)
            t->WaitFor();
    all.clear();
}

TCustomFractalThread *TThreadManager::GetThread(int slot) const
{
    if (std::this_thread::get_id() != owner_)
        throw std::logic_error("TThreadManager::GetThread called off the thread that owns the render threads");
    std::lock_guard<std::mutex> g(lock_);
    if (slot < 0 || static_cast<size_t>(slot) >= slots_.size())
        return nullptr;
    return slots_[slot].get();
}

std::unique_ptr<TCustomFractalThread> TThreadManager::DetachThread(int slot)
{
    std::lock_guard<std::mutex> g(lock_);
    if (slot < 0 || static_cast<size_t>(slot) >= slots_.size())
        return nullptr;
    return std::move(slots_[slot]);
}

int TThreadManager::FirstFreeSlot() const
{
    std::lock_guard<std::mutex> g(lock_);
    for (size_t i = 0; i < slots_.size(); ++i)
        if (!slots_[i])
            return static_cast<int>(i);
    return -1;
}

int TThreadManager::SlotCount() const
{
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<int>(slots_.size());
}

void TThreadManager::SetPriority(int slot, QThread::Priority priority)
{
    std::lock_guard<std::mutex> g(lock_);
    if (slot >= 0 && static_cast<size_t>(slot) < slots_.size() && slots_[slot])
        slots_[slot]->SetPriority(priority);
}

bool TThreadManager::IsRunning(int slot) const
{
    std::lock_guard<std::mutex> g(lock_);
    if (slot < 0 || static_cast<size_t>(slot) >= slots_.size() || !slots_[slot])
        return false;
    return !slots_[slot]->Finished();
}

namespace {
std::unique_ptr<TThreadManager> gThreadManager;
}

void InitThreadManager()
{
    if (!gThreadManager)
        gThreadManager = std::make_unique<TThreadManager>();
}

void DoneThreadManager() { gThreadManager.reset(); }

TThreadManager *ThreadManager() { return gThreadManager.get(); }
