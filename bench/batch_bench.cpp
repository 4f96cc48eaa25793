// A batch of small escape-time spots rendered through batch jobs (job thread, its own document,
// idle-priority render, the poll, saving through the GUI thread, the job's messages) beside the
// same renders done directly (document, render, wait, save) on the GUI thread.
//
// Six spots of 240 x 240 pixels, MaxIter 400, full image only, written as BMP (so the file
// format costs the same and little). The batch path should stay within 1.10x of the direct one.
#include "engine/fractalthread.h"
#include "engine/imagesave.h"
#include "engine/mandelfractal.h"
#include "engine/messages.h"
#include "engine/threadmanager.h"
#include "platform/inifile.h"
#include "production/batchjob.h"
#include "production/jobthread.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <clocale>
#include <cstdlib>

namespace {

constexpr int kSpots = 6;
constexpr int kSize = 240;

struct Spots
{
    Spots()
    {
        for (int i = 0; i < kSpots; ++i) {
            TMandelFractal d(nullptr);
            d.Params.MaxIter = 400;
            d.SetView(0, -2.0L + 0.05L * i, 1.2L, 2.6L);
            d.Stop();
            const QString p = dir.filePath(QStringLiteral("spot%1.frs").arg(i));
            d.SaveToFile(p, kSize, kSize);
            paths << p;
        }
    }
    QTemporaryDir dir;
    QStringList paths;
};

Spots &TheSpots()
{
    static Spots s;
    return s;
}

// Receives the job messages, so the GUI thread sleeps until one arrives.
class Receiver : public QObject
{
public:
    Receiver() { handle = RegisterWindow(this); }
    bool event(QEvent *e) override
    {
        if (UmEvent *m = AsUmEvent(e)) {
            if (m->message() == UM_JOB_DONE || m->message() == UM_JOB_EXCEPTION)
                ++ended;
            return true;
        }
        return QObject::event(e);
    }
    TWindowHandle handle = 0;
    int ended = 0;
};

TGroupData Options()
{
    TGroupData d;
    d.Thumbnails = false;
    d.Images = true;
    d.SizeImageW = kSize;
    d.SizeImageH = kSize;
    d.AntiImageL = 0;
    d.ImageFormat = ifBMP;
    return d;
}

void BM_DirectRenders(benchmark::State &state)
{
    Spots &s = TheSpots();
    for (auto _ : state) {
        for (const QString &p : s.paths) {
            TMandelFractal d(nullptr);
            d.LoadFromFile(p);
            d.SetSize(kSize, kSize);
            d.SetAntialiasMode(0);
            d.Calculate();
            d.SetThreadPriority(QThread::IdlePriority);
            if (TCustomFractalThread *t = ThreadManager()->GetThread(d.ThreadSlot))
                t->WaitFor();
            const TImageSaveResult r = SaveImage(d, ifBMP, s.dir.filePath(QStringLiteral("direct.bmp")), -1);
            benchmark::DoNotOptimize(r.Ok);
        }
        QCoreApplication::sendPostedEvents(nullptr, 0);
    }
    state.SetItemsProcessed(state.iterations() * kSpots);
}
BENCHMARK(BM_DirectRenders)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatchJobs(benchmark::State &state)
{
    Spots &s = TheSpots();
    Receiver receiver;
    const TGroupData options = Options();
    for (auto _ : state) {
        for (const QString &p : s.paths) {
            const int before = receiver.ended;
            TJobThread job(p, options, receiver.handle);
            while (receiver.ended == before) // the run's last message wakes this thread
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            job.WaitFor();
        }
        QCoreApplication::sendPostedEvents(nullptr, 0);
    }
    state.SetItemsProcessed(state.iterations() * kSpots);
}
BENCHMARK(BM_BatchJobs)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    setlocale(LC_NUMERIC, "C");
    InitWindowMessages();
    InitThreadManager();
    RegisterEscapeTimeDocuments();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TheSpots().dir.remove();
    DoneThreadManager();
    return 0;
}
