#pragma once
// The process-wide list of render-thread slots. A document keeps only its slot number; the
// manager owns the threads, starts them, stops them (request, wait, free) and reports whether
// one is still running. Meant for the GUI thread; the slot list is locked so that a batch job
// thread may start and stop its own renders as well.
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QThread>

class TCustomFractal;
class TCustomFractalThread;

class TThreadManager {
public:
    TThreadManager();
    ~TThreadManager(); // stops every thread still in the list
    TThreadManager(const TThreadManager &) = delete;
    TThreadManager &operator=(const TThreadManager &) = delete;

    // Takes a newly created (not yet started) thread, puts it into the first empty slot or a
    // new one at the end, starts it and returns the slot index. -1 for a null thread.
    int StartThread(std::unique_ptr<TCustomFractalThread> thread);
    // The same with a thread of the document's ThreadClass; -1 when it has none.
    int StartThread(TCustomFractal *document);

    // Empties the slot, asks its thread to stop, waits for it to end and frees it.
    // Nothing when the slot is empty or out of range.
    void StopThread(int slot);

    // StopThread for every slot, then an empty list.
    void StopAll();

    // The thread in the slot, or nullptr for an empty slot or an index out of range. Only for
    // the thread that created the manager (the GUI thread): the pointer stays valid until that
    // thread stops the slot, which no other thread can do meanwhile. Called on any other thread
    // it throws std::logic_error instead of handing out a pointer another thread may free.
    TCustomFractalThread *GetThread(int slot) const;

    // Takes the thread out of its slot (the slot becomes empty) and hands it to the caller.
    std::unique_ptr<TCustomFractalThread> DetachThread(int slot);

    int FirstFreeSlot() const; // -1 when every slot holds a thread
    int SlotCount() const;

    // Sets the priority of the thread in the slot, when there is one.
    void SetPriority(int slot, QThread::Priority priority);

    // True while the slot holds a thread that has not ended yet.
    bool IsRunning(int slot) const;

private:
    const std::thread::id owner_;
    mutable std::mutex lock_;
    std::vector<std::unique_ptr<TCustomFractalThread>> slots_;
};

// The one instance of the program: created by the engine's start-up, freed (after stopping
// every render) by its shutdown. ThreadManager() is nullptr outside that span.
void InitThreadManager();
void DoneThreadManager();
TThreadManager *ThreadManager();
