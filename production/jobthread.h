#pragma once
// TJobThread: the worker of one batch job run. It loads the spot into a document of its own
// (no panel), renders the optional thumbnail and full image at the sizes of the job's options
// and has them saved by the GUI thread. Everything it needs of the job (spot name, options,
// notification window, global settings) is copied when it is created, so the GUI may change the job meanwhile.
//
// Saving, and the consent question and compile of a user formula, are handed to the GUI thread
// and the worker waits for them; Terminate breaks such a wait, so stopping a job from the GUI
// thread (which then waits for the worker) never deadlocks.
#include "engine/fractalsettings.h"
#include "engine/guicall.h"
#include "production/batchjob.h"

#include <QSize>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

class TCustomFractal;

class TJobThread
{
public:
    // Starts the worker at once.
    TJobThread(const QString &spotName, const TGroupData &data, TWindowHandle window);
    // Terminates and waits.
    ~TJobThread();
    TJobThread(const TJobThread &) = delete;
    TJobThread &operator=(const TJobThread &) = delete;

    void Terminate();
    bool Terminated() const { return terminated_.load(std::memory_order_relaxed); }
    void WaitFor();
    bool Finished() const { return finished_.load(std::memory_order_acquire); }

    // True while the worker waits for the GUI thread (to save, or to compile its formula).
    bool WaitsForGui() { return gate_.Waiting(); }

    QSize ThumbnailSize(int spotX, int spotY) const;
    QSize ImageSize(int spotX, int spotY) const;

    // The copies the worker runs on.
    const QString SpotName;
    const TGroupData Data;
    const TWindowHandle Window;
    // The global settings as they were at the start: the worker's documents render with them
    // while the GUI may change the global ones.
    TThreadSettings Settings;

    // The longest poll interval of WaitRender in milliseconds (a stop request wakes it at once).
    static constexpr int kPollMs = 250;

private:
    void Execute();
    void Body();
    void WaitRender(TCustomFractal &doc);
    // Hands the save to the GUI thread and waits; false when cancelled by Terminate.
    bool SaveImage(TCustomFractal &doc, const QString &fileName, bool signFlag);
    void Post(int message, qintptr wParam = 0);

    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::mutex lock_;
    std::condition_variable wake_;
    TGuiCallGate gate_; // the worker's calls into the GUI thread; Terminate cancels them
    std::thread thread_;
};

// File names the worker writes for a spot (also used by the batch window's View commands).
// The stem is the spot name without its last 4 characters; folders default to the spot's.
QString ThumbFolderOf(const QString &spotName, const TGroupData &data);
QString ImageFolderOf(const QString &spotName, const TGroupData &data);
QString ThumbFileOf(const QString &spotName, const TGroupData &data);
QString ImageFileOf(const QString &spotName, const TGroupData &data);
