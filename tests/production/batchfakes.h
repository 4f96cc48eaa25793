#pragma once
// Doubles for the batch tests: a document kind that records what the job thread asks of it
// and can render "slowly" (until stopped), registered for IFS, attractor and quaternion spots;
// and a pump that serves the GUI thread until a condition holds.
#include "engine/customfractal.h"
#include "engine/fractalsettings.h"
#include "engine/fractalthread.h"
#include "engine/mandelfractal.h"
#include "engine/messages.h"
#include "engine/threadmanager.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

struct FakeDocLog
{
    static std::mutex &lock()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<int> &maxIters()
    {
        static std::vector<int> v;
        return v;
    }
    static std::vector<QSize> &sizes()
    {
        static std::vector<QSize> v;
        return v;
    }
    static std::vector<int> &antialias()
    {
        static std::vector<int> v;
        return v;
    }
    // Per Calculate: the document renders with the process-wide settings; its supersampling distance.
    static std::vector<std::pair<bool, int>> &settings()
    {
        static std::vector<std::pair<bool, int>> v;
        return v;
    }
    static std::atomic<int> &alive()
    {
        static std::atomic<int> n{0};
        return n;
    }
    static std::atomic<bool> &slow()
    {
        static std::atomic<bool> b{false};
        return b;
    }
    static std::atomic<bool> &failLoad()
    {
        static std::atomic<bool> b{false};
        return b;
    }
    static void clear()
    {
        std::lock_guard<std::mutex> g(lock());
        maxIters().clear();
        sizes().clear();
        antialias().clear();
        settings().clear();
        slow() = false;
        failLoad() = false;
    }
};

// Renders until it is asked to stop.
class SlowThread : public TCustomFractalThread
{
public:
    using TCustomFractalThread::TCustomFractalThread;
    ~SlowThread() override { StopAndWait(); }

protected:
    void Compute() override
    {
        while (!Terminated())
            std::this_thread::yield();
    }
};

class FakeDoc : public TNullFractal
{
public:
    explicit FakeDoc(int kindLimitMin) : minIter_(kindLimitMin) { ++FakeDocLog::alive(); }
    ~FakeDoc() override
    {
        Stop();
        --FakeDocLog::alive();
    }
    int32_t GetMaxIter() const override { return maxIter_; }
    void SetMaxIter(int32_t m) override
    {
        if (m < minIter_)
            return; // below the kind's minimum: the spot's own value stays
        maxIter_ = m;
        std::lock_guard<std::mutex> g(FakeDocLog::lock());
        FakeDocLog::maxIters().push_back(m);
    }
    void LoadFromFile(const QString &name) override
    {
        if (FakeDocLog::failLoad())
            return; // reported, not loaded
        FileName = name;
        ViewX = -2;
        ViewY = 1;
        ViewW = 3;
    }
    void Calculate() override
    {
        {
            std::lock_guard<std::mutex> g(FakeDocLog::lock());
            FakeDocLog::sizes().push_back(QSize(Width, Height));
            FakeDocLog::antialias().push_back(AntialiasMode);
            FakeDocLog::settings().emplace_back(Settings == &FractalSettings(), Settings->AntialiasingLevel);
        }
        Stop();
        if (FakeDocLog::slow())
            ThreadSlot = ThreadManager()->StartThread(
                std::make_unique<SlowThread>(RenderTargetOf(*this), ThreadOptionsOf(*this)));
    }

private:
    int minIter_;
    int32_t maxIter_ = 1000;
};

inline void RegisterFakeDocuments()
{
    InitWindowMessages();
    if (!ThreadManager())
        InitThreadManager();
    RegisterEscapeTimeDocuments();
    RegisterDocumentClass(TDocumentKind::IFS, "TFakeIFS",
                          [](IPaintPanel *) { return std::make_unique<FakeDoc>(10); });
    RegisterDocumentClass(TDocumentKind::Attractor, "TFakeAttr",
                          [](IPaintPanel *) { return std::make_unique<FakeDoc>(1); });
    RegisterDocumentClass(TDocumentKind::Quat, "TFakeQuat",
                          [](IPaintPanel *) { return std::make_unique<FakeDoc>(1); });
}

// Serves the GUI thread's queue until done() holds (a stuck worker fails the test after a
// minute instead of hanging it).
inline bool PumpUntil(const std::function<bool()> &done)
{
    QDeadlineTimer limit(60000);
    while (!done()) {
        if (limit.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, 0);
    }
    return true;
}
