/*
 * Runs a render on its own std::thread. TCustomFractalThread applies affinity and priority, starts
 * from the default floating-point environment, calls the subclass's Compute, and reports start,
 * progress, errors and the end to the notify window. Paint requests go to a RenderPaintProxy that
 * lives on the GUI thread. FillRenderJob copies a document's buffer pointers, sizes, thread
 * options, palette snapshot, levels and texture into a job. TMandelThread colours each pixel, with
 * optional rotation, supersampling, smoothing, a colouring filter and a per-count colour cache.
 * TJuliaThread runs passes with a growing iteration limit and fills only pixels that are still
 * zero.
 */
#include "engine/fractalthread.h"

#include "engine/customfractal.h"
#include "engine/fpal.h"
#include "engine/fractalsettings.h"
#include "engine/globals.h"
#include "engine/messages.h"
#include "engine/paintpanel.h"
#include "engine/prompts.h"
#include "engine/renderwait.h"
#include "platform/fpfault.h"
#include "platform/handover.h"
#include "platform/numeric.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <algorithm>
#include <cerrno>
#include <cfenv>
#include <chrono>
#include <mutex>
#include <cmath>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

// When true, samples skip every fault-flag clear and test (testFaults is false), and Execute
// passes it to SetKernelFaultsMasked. ThreadOptionsOf reads it when a job is filled, so a later
// change does not reach a render already set up.
std::atomic<bool> FPUMask{false};

int32_t RenderTickCount()
{
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // The millisecond count is cut to 32 bits and the value wraps. Callers only use differences
    // between two ticks, such as now minus LastProgressTick.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ms)));
}

// Lives on the GUI thread and turns a render thread's paint requests into invalidations of
// the document's panel; the panel draws from the image buffer in its own paint handler.
// It outlives its thread until its last request has been delivered (deleteLater), so that the
// final whole-image paint of a stopped render still reaches the panel. A panel that is a
// QObject is watched and skipped once destroyed; any other panel is forgotten when the thread
// is freed.
class RenderPaintProxy : public QObject {
public:
    // dynamic_cast gives null for a panel that is not a QObject, so watched_ then tracks nothing.
    RenderPaintProxy(IPaintPanel *panel, int32_t storedHeight)
        : panel_(panel), watched_(dynamic_cast<QObject *>(panel)), storedHeight_(storedHeight)
    {
        // This keeps apart a panel that never was a QObject from a QObject panel that was
        // destroyed later; watched_ is null in both cases.
        isWatched_ = !watched_.isNull();
    }
    // The thread is being freed: keep delivering only to a panel whose end can be seen.
    void Release()
    {
        // A panel that is not a QObject has no visible end once its thread is gone, so it is
        // dropped. The release store pairs with the acquire loads in event().
        if (!isWatched_)
            panel_.store(nullptr, std::memory_order_release);
    }

    // Merges an area into the pending one (an empty rectangle stands for the whole image);
    // true when the caller must post the wake-up event, false when one is on its way.
    bool MergeArea(const QRect &area)
    {
        // The render thread merges here while event() drains on the GUI thread, so both sides hold
        // the same mutex.
        const std::lock_guard<std::mutex> hold(areaLock_);
        // The union grows a bounding rectangle: (0,0,10,10) merged with (20,0,5,5) gives
        // (0,0,25,10).
        if (area.isEmpty())
            areaAll_ = true;
        else
            area_ |= area;
        // At most one wake-up event is in flight. Later merges only widen the pending area until
        // the GUI thread takes it.
        if (areaPosted_)
            return false;
        areaPosted_ = true;
        return true;
    }

    // The event type of the wake-up for merged areas (the proxy's own, not a window message).
    static QEvent::Type AreaEventType()
    {
        // Registered once, on the first call. PaintArea posts this type and event() recognises it.
        static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    bool event(QEvent *e) override
    {
        // Pairs with MV_HANDOVER_RELEASE in PostToProxy.
        MV_HANDOVER_ACQUIRE(e); // posted by the render thread (PostToProxy)
        if (e->type() == AreaEventType()) {
            // Area, flags and the posted mark are taken and reset under the lock. Clearing
            // areaPosted_ lets the next MergeArea post again, and the panel call runs outside the
            // lock.
            QRect area;
            bool all;
            {
                const std::lock_guard<std::mutex> hold(areaLock_);
                area = area_;
                all = areaAll_;
                area_ = QRect();
                areaAll_ = false;
                areaPosted_ = false;
            }
            IPaintPanel *panel = panel_.load(std::memory_order_acquire);
            // Skips a panel dropped by Release and a watched panel that has been destroyed.
            if (panel && !(isWatched_ && watched_.isNull()))
                panel->InvalidateImage(all ? QRect() : area);
            return true;
        }
        // Events that are neither the area wake-up nor a UmEvent go to the base class.
        UmEvent *um = AsUmEvent(e);
        if (!um)
            return QObject::event(e);
        IPaintPanel *panel = panel_.load(std::memory_order_acquire);
        if (!panel || (isWatched_ && watched_.isNull()))
            return true;
        if (um->message() == UM_COLUMNS_READY) {
            const int first = static_cast<int>(um->wParam);
            const int last = static_cast<int>(um->lParam);
            // Columns first..last are inclusive and span the full stored height. For example 4..6
            // invalidates x 4, width 3.
            panel->InvalidateImage(QRect(first, 0, last - first + 1, storedHeight_));
        } else if (um->message() == UM_PAINT_ALL) {
            panel->InvalidateImage(QRect());
        }
        return true;
    }

private:
    std::atomic<IPaintPanel *> panel_;
    QPointer<QObject> watched_;
    bool isWatched_ = false;
    int32_t storedHeight_;
    std::mutex areaLock_;
    QRect area_;
    bool areaAll_ = false;
    bool areaPosted_ = false;
};

// Only pointers and sizes are copied. The render writes into the document's Bits, FloatData and
// RenderTicks, so these must stay valid until the thread has finished.
TRenderTarget RenderTargetOf(TCustomFractal &document)
{
    TRenderTarget t;
    t.Bits = document.Bits;
    t.FloatData = document.FloatData;
    t.FloatCount = document.FloatDataCount;
    t.Width = document.Width;
    t.Height = document.Height;
    t.StoredWidth = document.StoredWidth();
    t.StoredHeight = document.StoredHeight();
    t.NotifyWindow = document.NotifyWindow;
    t.Panel = document.Panel;
    t.RenderTicks = &document.RenderTicks;
    return t;
}

TThreadOptions ThreadOptionsOf(const TCustomFractal &document)
{
    TThreadOptions o;
    // A document without its own settings uses the process-wide instance.
    const TFractalSettings &s = document.Settings ? *document.Settings : FractalSettings();
    o.Priority = s.ThreadPriority();
    o.AffinityMask = RenderAffinityMask;
    o.FPUMask = FPUMask.load(std::memory_order_relaxed);
    return o;
}

namespace {

// Colours through an immutable palette copy. The shared_ptr keeps it alive for as long as the
// render holds this object.
class SnapshotPalette : public IRenderPalette {
public:
    explicit SnapshotPalette(std::shared_ptr<const TFPal> pal)
        : pal_(std::move(pal)),
          infinity_(PalColorToPixel(PalColorFromValue(pal_->GetInfinityColor())))
    {
    }
    uint32_t GetColor(float v1, float v2, float v3, float limit) const override
    {
        return PalColorToPixel(pal_->GetColor(v1, v2, v3, limit));
    }
    uint32_t InfinityColor() const override { return infinity_; }

private:
    std::shared_ptr<const TFPal> pal_;
    uint32_t infinity_;
};

} // namespace

std::shared_ptr<const IRenderPalette> RenderPaletteOf(const TFPal &palette)
{
    return std::make_shared<SnapshotPalette>(palette.Snapshot());
}

// Builds a job from the document's current state. Formula entries left unset here are filled by
// WithEntries when a thread is built from the job.
void FillRenderJob(TCustomFractal &document, TEscapeRenderJob &job)
{
    job.Target = RenderTargetOf(document);
    job.Options = ThreadOptionsOf(document);
    job.ViewX = document.ViewX;
    job.ViewY = document.ViewY;
    job.ViewW = document.ViewW;
    job.AntialiasMode = document.AntialiasMode;
    // Read when the job is filled, from the document's settings or the process-wide instance.
    job.AntialiasingLevel =
        (document.Settings ? *document.Settings : FractalSettings()).AntialiasingLevel;
    // Without a palette job.Palette stays empty, and TMandelThread::Compute and
    // TJuliaThread::Compute then return without drawing.
    if (document.Palette)
        job.Palette = RenderPaletteOf(*document.Palette);
    if (document.Levels)
        job.Levels = *document.Levels;
    if (document.Texture)
        job.Texture = document.Texture->Snapshot();
}

// ---- TCustomFractalThread ----------------------------------------------------------------

TCustomFractalThread::TCustomFractalThread(const TRenderTarget &target,
                                           const TThreadOptions &options)
    : target_(target), options_(options), priority_(options.Priority)
{
    // A proxy exists only when there is a panel. It is moved to the application's thread so that
    // its event() runs on the GUI thread; without an application instance it stays on the
    // constructing thread.
    if (target_.Panel) {
        paintProxy_ = new RenderPaintProxy(target_.Panel, target_.StoredHeight);
        if (QCoreApplication *app = QCoreApplication::instance()) {
            if (paintProxy_->thread() != app->thread())
                paintProxy_->moveToThread(app->thread());
        }
    }
}

TCustomFractalThread::~TCustomFractalThread()
{
    // Execute has returned before the proxy is released, so Execute's final PaintAll is already
    // queued ahead of the deleteLater.
    Terminate();
    WaitFor();
    if (paintProxy_) {
        paintProxy_->Release();
        paintProxy_->deleteLater(); // after the requests already queued for it
        paintProxy_ = nullptr;
    }
}

void TCustomFractalThread::Start()
{
    // A second call does nothing, even after the render has ended, so one object renders at most
    // once.
    if (started_)
        return;
    started_ = true;
    // The lambda captures this, so the object must outlive the thread; the destructor joins it.
    thread_ = std::thread([this] { Execute(); });
}

// Compute polls this flag through Terminated().
void TCustomFractalThread::Terminate() { terminated_.store(true, std::memory_order_relaxed); }

void TCustomFractalThread::WaitFor()
{
    // A thread cannot join itself, so a call from within the render thread returns without
    // waiting.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void TCustomFractalThread::SetPriority(QThread::Priority priority)
{
    priority_.store(priority, std::memory_order_relaxed);
    // The value is stored first so that a thread not yet running picks it up in Execute. It is
    // applied at once only when the thread id is known and the render has not finished.
    if (tid_.load(std::memory_order_acquire) != 0 && !Finished())
        ApplyPriority(priority);
}

namespace {

int NiceOffset(QThread::Priority p)
{
    switch (p) {
    // These are offsets added to the process's nice value, not absolute levels.
    case QThread::LowestPriority: return 15;
    case QThread::LowPriority: return 10;
    case QThread::HighPriority: return -5;
    case QThread::HighestPriority: return -10;
    case QThread::TimeCriticalPriority: return -15;
    default: return 0;
    }
}

} // namespace

void TCustomFractalThread::ApplyPriority(QThread::Priority priority)
{
    const int tid = tid_.load(std::memory_order_acquire);
    // A tid of 0 means Execute has not stored its id yet.
    if (tid == 0 || priority == QThread::InheritPriority)
        return;
    sched_param param{};
    param.sched_priority = 0;
    // Idle switches the scheduling policy instead of changing the nice value.
    if (priority == QThread::IdlePriority) {
        sched_setscheduler(tid, SCHED_IDLE, &param);
        return;
    }
    // Leaving SCHED_IDLE is needed first, or the nice value set below would have no effect.
    if (sched_getscheduler(tid) == SCHED_IDLE)
        sched_setscheduler(tid, SCHED_OTHER, &param); // may be refused; the thread stays idle
    // getpriority can return -1 as a real value, so errno is cleared to tell a failure apart; on
    // failure the base is taken as 0.
    errno = 0;
    const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    // For example, with process nice 0, lowest gives 15 and highest gives -10. With process nice
    // 10, lowest gives 25, which is clamped to 19.
    const int nice = std::clamp((errno == 0 ? base : 0) + NiceOffset(priority), -20, 19);
    // Going below the process's nice value needs privilege. When that is refused, the thread falls
    // back to the process's own value.
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice) != 0 && nice < base)
        setpriority(PRIO_PROCESS, static_cast<id_t>(tid), base);
}

void TCustomFractalThread::ApplyAffinity()
{
    const uint64_t mask = options_.AffinityMask;
    if (mask == 0)
        return;
    cpu_set_t set;
    CPU_ZERO(&set);
    // Bit n selects CPU n, and only the low 64 bits are used: mask 0b101 selects CPUs 0 and 2.
    for (int cpu = 0; cpu < 64 && cpu < CPU_SETSIZE; ++cpu)
        if (mask & (uint64_t(1) << cpu))
            CPU_SET(cpu, &set);
    // pthread_self is the render thread because this runs in Execute.
    pthread_setaffinity_np(pthread_self(), sizeof(set), &set); // an impossible mask is refused
}

namespace {
// Posts a paint request from the render thread to the proxy on the GUI thread.
void PostToProxy(QObject *proxy, QEvent *event)
{
    // Pairs with MV_HANDOVER_ACQUIRE in RenderPaintProxy::event.
    MV_HANDOVER_RELEASE(event);
    // postEvent takes ownership of the event and delivers it on the proxy's thread.
    QCoreApplication::postEvent(proxy, event);
}
} // namespace

void TCustomFractalThread::PostProgress(int64_t perMille, int32_t stage)
{
    if (target_.NotifyWindow == 0)
        return;
    // For example 1200 is sent as 1000 and -5 as 0.
    perMille = std::clamp<int64_t>(perMille, 0, 1000);
    PostUmMessage(target_.NotifyWindow, UM_RENDER_PROGRESS, static_cast<qintptr>(perMille), stage);
}

void TCustomFractalThread::ColumnDone()
{
    const int32_t now = RenderTickCount();
    // This sends at most one progress message per 200 ms. Execute sets LastProgressTick 200 ms
    // before the start, so the first column reports once any time has passed.
    if (target_.NotifyWindow != 0 && now - LastProgressTick > 200) {
        const int32_t width = target_.Width > 0 ? target_.Width : 1;
        // For example column 100 of width 400 gives 250 per mille.
        PostProgress(static_cast<int64_t>(Column) * 1000 / width, Stage());
        LastProgressTick = now;
    }
    if (paintProxy_) {
        // TMandelThread calls this on even columns only, so each request covers the odd column
        // before as well. At column 0 the range is 0..0.
        const int first = std::max(0, Column - 1);
        PostToProxy(paintProxy_, new UmEvent(UM_COLUMNS_READY, first, Column));
    }
}

void TCustomFractalThread::PaintAll()
{
    if (paintProxy_)
        PostToProxy(paintProxy_, new UmEvent(UM_PAINT_ALL));
}

void TCustomFractalThread::PaintArea(const QRect &area)
{
    // A new event is posted only when MergeArea reports that none is pending; otherwise the area
    // joins the pending one.
    if (paintProxy_ && paintProxy_->MergeArea(area))
        PostToProxy(paintProxy_, new QEvent(RenderPaintProxy::AreaEventType()));
}

void TCustomFractalThread::Execute()
{
    // Stored first so that SetPriority on the GUI thread can reach this thread. The release store
    // pairs with the acquire loads there.
    tid_.store(static_cast<int>(syscall(SYS_gettid)), std::memory_order_release);
    ApplyAffinity();
    ApplyPriority(priority_.load(std::memory_order_relaxed));

    // Every render starts from the default environment: round to nearest, all traps masked,
    // no flush-to-zero. Faults are found through the sticky flags unless FPUMask is set.
    std::fenv_t saved;
    // The thread's own environment is restored before finished_ is set.
    std::fegetenv(&saved);
    std::fesetenv(FE_DFL_ENV);
    SetKernelFaultsMasked(options_.FPUMask);

    if (target_.NotifyWindow)
        PostUmMessage(target_.NotifyWindow, UM_RENDER_STARTED, 0, 0);

    const int32_t start = RenderTickCount();
    // During the render the document's RenderTicks holds the start tick; afterwards it holds the
    // elapsed milliseconds.
    if (target_.RenderTicks)
        *target_.RenderTicks = start;
    QString failure;
    try {
        if (target_.Bits) {
            // Puts the last progress tick 200 ms back so the first column reports at once (see
            // ColumnDone).
            LastProgressTick = start - 200;
            Compute();
        }
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    if (!failure.isEmpty()) {
        // The image is incomplete: the window shows the render as failed, and the user is told
        // why once, on the GUI thread.
        failed_.store(true, std::memory_order_relaxed);
        // The message is captured by value because the render thread's locals are gone by the time
        // the GUI thread runs the lambda.
        PostToGuiThread([failure] { ShowError(QStringLiteral("The render stopped with an error:\r\n") + failure); });
    }

    // A whole-image paint follows a stopped or failed render as well, so the panel shows what was
    // drawn.
    if (target_.Bits)
        PaintAll();
    const int32_t elapsed = RenderTickCount() - start;
    elapsed_.store(elapsed, std::memory_order_relaxed);
    if (target_.RenderTicks)
        *target_.RenderTicks = elapsed;
    if (target_.NotifyWindow) {
        // The final progress comes first, then the done message with the elapsed milliseconds and
        // whether the render failed.
        PostUmMessage(target_.NotifyWindow, UM_RENDER_PROGRESS, 1000, 1);
        PostUmMessage(target_.NotifyWindow, UM_RENDER_DONE, elapsed,
                      failed_.load(std::memory_order_relaxed) ? kRenderFailed : kRenderEnded);
    }
    std::fesetenv(&saved);
    // The release store comes after every other write of the render, so a reader that sees it
    // finished also sees the elapsed time and the failure flag.
    finished_.store(true, std::memory_order_release);
    NotifyRenderEnded();
}

// ---- TMandelThread -----------------------------------------------------------------------

namespace {

// In pixel form shift 0 is blue, 8 is green and 16 is red.
inline uint32_t ChannelOf(uint32_t c, int shift) { return (c >> shift) & 0xFFu; }

// nearbyint uses the current mode, which Execute set to round to nearest even: 127.5 gives 128,
// and 128.5 also gives 128. NaN and values of 0 or less give 0, and values of 255 or more give
// 255.
inline uint32_t RoundChannel(double v)
{
    const double r = std::nearbyint(v);
    if (!(r > 0))
        return 0;
    return r >= 255 ? 255u : static_cast<uint32_t>(r);
}

void StoreColor(const TRenderTarget &t, int x, int y, uint32_t c)
{
    // Rows are stored bottom-up, 3 bytes per pixel in B, G, R order. With StoredHeight 100, y 0 is
    // written to row 99.
    uint8_t *p = t.Bits + (static_cast<size_t>(t.StoredHeight - 1 - y) * t.StoredWidth + x) * 3;
    p[0] = static_cast<uint8_t>(c);
    p[1] = static_cast<uint8_t>(c >> 8);
    p[2] = static_cast<uint8_t>(c >> 16);
}

float *FloatsAt(const TRenderTarget &t, int x, int y)
{
    // Unlike the colour rows, the float rows run top-down, with three floats per pixel.
    return t.FloatData + (static_cast<size_t>(y) * t.StoredWidth + x) * 3;
}

// Squared magnitude; it is compared with BailOut as is.
inline long double Norm(const TComplex &z) { return z.real * z.real + z.imag * z.imag; }

TEscapeRenderJob WithEntries(TEscapeRenderJob job)
{
    // Missing entries come from the current global ones when the thread is constructed, not when
    // it runs.
    if (!job.CalcFormula)
        job.CalcFormula = CurrentCalcFormula.load(std::memory_order_relaxed);
    if (!job.ApplyFilter)
        job.ApplyFilter = CurrentApplyFilter.load(std::memory_order_relaxed);
    return job;
}

} // namespace

const TMandelThread::SamplePattern &TMandelThread::PatternOf(int32_t mode)
{
    // Each entry gives the sample count, x and y offsets in units of d, and weights. Mode 3's
    // weights sum to 1.0 (0.2 + 4 x 0.05 + 4 x 0.15); the other modes use weight 1.0 for each
    // sample.
    static const SamplePattern patterns[4] = {
        {1, {0}, {0}, {1.0}},
        {3, {0, -1, 1}, {1, -1, -1}, {1.0, 1.0, 1.0}},
        {4, {0, 1, 0, -1}, {1, 0, -1, 0}, {1.0, 1.0, 1.0, 1.0}},
        {9,
         {0, -1, 0, 1, -1, 1, -1, 0, 1},
         {0, 1, 1, 1, 0, 0, -1, -1, -1},
         {0.2, 0.05, 0.15, 0.05, 0.15, 0.15, 0.05, 0.15, 0.05}},
    };
    // A mode outside 0..3 falls back to a single sample.
    return patterns[(mode >= 0 && mode <= 3) ? mode : 0];
}

TMandelThread::TMandelThread(const TEscapeRenderJob &job)
    : TCustomFractalThread(job.Target, job.Options), job_(WithEntries(job))
{
}

// Inlined where the pixel's point is made, so the point goes to the kernel straight from the
// x87 registers: copying a just-stored 80-bit value on to the kernel in 8-byte pieces stalls
// on every pixel.
[[gnu::always_inline]] inline TSampleResult TMandelThread::Sample(TFormulaParams &P, long double re,
                                                                  long double im) const
{
    // With FPUMask set, no flags are cleared or tested anywhere in this sample.
    const bool testFaults = !Options().FPUMask;
    // CalcFormula reads the flags once, after the kernel, and a flag that is already up costs
    // the pixel a second run: every step below that may raise one leaves them clear.
    TSampleResult r;
    // P is reused for every sample, so the previous pixel's filter results are cleared first.
    P.FilterCounts[0] = P.FilterCounts[1] = P.FilterCounts[2] = 0;
    P.FilterValues[0] = P.FilterValues[1] = P.FilterValues[2] = 0;

    float count = 0;
    try {
        // An exception from the kernel counts as a point that did not escape (0).
        count = static_cast<float>(job_.CalcFormula(P, re, im));
    } catch (...) {
        count = 0;
    }

    // Smoothing: a fractional escape count from the last three orbit points.
    if (P.Smoothing && count > 0) {
        // Smoothing needs at least three orbit points and runs only when UsableIteration agrees
        // with P.Iteration.
        const int32_t n = UsableIteration(P);
        if (n > 2 && n == P.Iteration) {
            if (testFaults)
                FpClearFaults();
            const TComplex *orbit = P.OrbitBuffer;
            const long double bail = P.BailOut;
            const long double a = Norm(orbit[n]);
            const long double b = Norm(orbit[n - 1]);
            const long double c = Norm(orbit[n - 2]);
            float smoothed = count;
            if (a > bail) {
                // The parabola q(t) = A t^2 + B t + b passes through c at t=-1, b at t=0 and a at
                // t=1. Solving q(t) = bail gives the fractional step where the orbit crosses the
                // bailout. For example a=16, b=4, c=1, bail=9 gives A=4.5, B=7.5, D=146.25 and t
                // of about 0.51.
                const long double A = (a - 2 * b + c) / 2;
                const long double B = (a - c) / 2;
                const long double D = B * B - 4 * A * (b - bail);
                if (!(D < 0)) {
                    const long double sd = std::sqrt(D);
                    long double t = (sd - B) / (2 * A);
                    // The negative root lies before point n-1, so the other root is taken.
                    if (t < 0)
                        t = (-B - sd) / (2 * A);
                    if (!(std::fabs(t) <= 1e8L)) // also NaN: no correction
                        t = 0;
                    smoothed = static_cast<float>(count + t);
                }
            } else if (P.FMethod) {
                // The orbit has not passed the bailout here, and the last step's size sets the
                // correction instead. A squared step of 1e-26 gives e=0.02, which adds 0.0004 to
                // the count.
                const long double dr = orbit[n - 1].real - orbit[n].real;
                const long double di = orbit[n - 1].imag - orbit[n].imag;
                long double e = (dr * dr + di * di) * 1e24L + 0.01L;
                if (!(e <= 1e8L)) // also NaN: no correction
                    e = 0;
                smoothed = static_cast<float>(count + e * e);
            }
            count = smoothed;
            // A fault anywhere in the smoothing discards the whole count, not only the correction.
            if (testFaults && FpFaultRaised()) {
                count = 0;
                FpClearFaults();
            }
        }
    }

    // Without a filter all three values are the count, and the colour goes through the per-count
    // cache.
    if (P.Filter == 0) {
        r.Values[0] = r.Values[1] = r.Values[2] = count;
        r.Color = CountColor(count, P.MaxIter, testFaults);
        return r;
    }
    // All-zero values with limit 1: TFPal::GetColor returns its infinity colour for a zero sum,
    // and FillRenderJob's palette wraps it.
    if ((P.KeepBlk && count == 0) || (P.NoOutside && count != 0)) {
        r.Color = PaletteColor(0, 0, 0, 1, testFaults);
        return r;
    }

    if (testFaults)
        FpClearFaults();
    bool failed = false;
    try {
        job_.ApplyFilter(P);
    } catch (...) {
        failed = true;
    }
    // A throwing filter and a filter that raised a fault are treated alike: its values are
    // dropped.
    if (failed || (testFaults && FpFaultRaised())) {
        P.FilterValues[0] = P.FilterValues[1] = P.FilterValues[2] = 0;
        if (testFaults)
            FpClearFaults();
    }
    // For filters below 43, a positive first filter count removes the escape count from the three
    // values.
    if (P.Filter < 43 && P.FilterCounts[0] > 0)
        count = 0;
    if (P.FilterOnly)
        count = 0;
    for (int i = 0; i < 3; ++i) {
        // Any magnitude above 100, of either sign, becomes +100.
        double v = P.FilterValues[i];
        if (std::isnan(v))
            v = 0; // a value that is no number never reaches the palette
        else if (std::fabs(v) > 100)
            v = 100;
        // For example filter count 0, count 12 and filter value 0.25 give 262.
        r.Values[i] = static_cast<float>(static_cast<long double>(P.FilterCounts[i]) + count +
                                         static_cast<long double>(v) * 1000);
    }
    r.Color = PaletteColor(r.Values[0], r.Values[1], r.Values[2], static_cast<float>(P.MaxIter), testFaults);
    return r;
}

TSampleResult TMandelThread::ComputeSample(TFormulaParams &P, long double re, long double im) const
{
    // An out-of-line entry to the forced-inline Sample.
    return Sample(P, re, im);
}

uint32_t TMandelThread::PaletteColor(float v1, float v2, float v3, float limit, bool testFaults) const
{
    const uint32_t c = job_.Palette->GetColor(v1, v2, v3, limit);
    // Flags left by the palette are cleared so that the next pixel's kernel starts with clear
    // flags.
    if (testFaults && FpFaultRaisedAfterCall())
        FpClearFaults();
    return c;
}

uint32_t TMandelThread::CountColor(float count, int32_t limit, bool testFaults) const
{
    // Only whole counts in 0..kCountColorsMax-1 are cached. A smoothed count such as 12.4, a
    // negative one or NaN goes straight to the palette.
    if (!(count >= 0 && count < static_cast<float>(kCountColorsMax)) ||
        static_cast<float>(static_cast<int64_t>(count)) != count)
        return PaletteColor(count, count, count, static_cast<float>(limit), testFaults);
    // The cached colours depend on the limit, so a different limit empties the cache.
    if (limit != countColorsLimit_) {
        countColors_.clear();
        countColorsLimit_ = limit;
    }
    const auto k = static_cast<size_t>(count);
    if (k >= countColors_.size())
        countColors_.resize(k + 1, 0);
    uint64_t &entry = countColors_[k];
    // Bit 32 marks a filled entry, so a black colour (0) is cached as well. A zero entry means the
    // colour has not been computed yet.
    if (entry == 0)
        entry = (uint64_t(1) << 32) | PaletteColor(count, count, count, static_cast<float>(limit), testFaults);
    return static_cast<uint32_t>(entry);
}

void TMandelThread::Compute()
{
    const TRenderTarget &T = Target();
    const int SW = T.StoredWidth, SH = T.StoredHeight;
    // Any missing buffer, palette or entry ends the render with nothing drawn.
    if (SW <= 0 || SH <= 0 || !T.Bits || !job_.Palette || !job_.CalcFormula || !job_.ApplyFilter)
        return;

    // The render works on its own copy of the parameters, shared by every sample of every pixel.
    TFormulaParams P = job_.Params;
    // Only a colouring filter reads the whole orbit; smoothing reads its tail.
    P.KeepOrbit = P.Filter > 0;
    // Units per pixel step. For example ViewW 4 over Width 801 gives 0.005; a width of 1 or less
    // divides by 1.
    const long double k = job_.ViewW / (T.Width > 1 ? T.Width - 1 : 1);
    // Supersampling offset. Level 50 puts the extra samples half a pixel step away.
    const long double d = k * job_.AntialiasingLevel / 100;
    const long double a = job_.Rotation * 3.14159265358979323846264338327950288L / 180;
    const bool rotated = a != 0;
    const double sinA = static_cast<double>(std::sin(a));
    const double cosA = static_cast<double>(std::cos(a));
    // The view centre. Imaginary values fall as y grows, so the centre lies below ViewY.
    const double cx = static_cast<double>(job_.ViewX + (SW - 1) * k / 2);
    const double cy = static_cast<double>(job_.ViewY - (SH - 1) * k / 2);
    const long double halfW = (SW - 1) / 2.0L, halfH = (SH - 1) / 2.0L;

    const SamplePattern &pat = PatternOf(job_.AntialiasMode);
    const uint32_t infinity = job_.Palette->InfinityColor();
    const bool keep = T.HoldsFloatsPerPixel(3);
    const int width = T.Width > 0 ? T.Width : 1;

    for (int x = 0; x < SW; ++x) {
        // The horizontal offset of column x from the centre; it is used only in the rotated
        // branch.
        const long double ux = (x - halfW) * k;
        const long double straightRe = job_.ViewX + x * k;
        for (int y = 0; y < SH; ++y) {
            long double re, im;
            if (!rotated) {
                re = straightRe;
                im = job_.ViewY - y * k;
            } else {
                const long double uy = (halfH - y) * k;
                // Rotates (ux, uy) about the view centre. With a = 0 this would reduce to the
                // straight form ViewX + x*k.
                re = cx + ux * cosA - uy * sinA;
                im = cy + ux * sinA + uy * cosA;
            }

            uint32_t color;
            float kept[3];
            if (pat.Count == 1) {
                const TSampleResult s = Sample(P, re, im);
                color = s.Color;
                std::copy(s.Values, s.Values + 3, kept);
            } else {
                double sum[3] = {0, 0, 0};
                for (int i = 0; i < pat.Count; ++i) {
                    const TSampleResult s =
                        Sample(P, re + pat.Dx[i] * d, im + pat.Dy[i] * d);
                    // The kept float values come from the pattern's first sample, not from an
                    // average.
                    if (i == 0)
                        std::copy(s.Values, s.Values + 3, kept);
                    for (int ch = 0; ch < 3; ++ch)
                        sum[ch] += pat.Weight[i] * ChannelOf(s.Color, ch * 8);
                }
                // Mode 3's weights already sum to 1. The other modes divide by the count: blues
                // 100, 100, 200 and 200 average to 150.
                const double div = job_.AntialiasMode == 3 ? 1.0 : pat.Count;
                color = RoundChannel(sum[0] / div) | (RoundChannel(sum[1] / div) << 8) |
                        (RoundChannel(sum[2] / div) << 16);
            }

            // Levels come first, then the texture merge; the texture is also given the infinity
            // colour.
            color = job_.Levels.ApplyLevels(color);
            color = job_.Texture.MergePixel(x, y, color, infinity);
            StoreColor(T, x, y, color);
            if (keep)
                std::copy(kept, kept + 3, FloatsAt(T, x, y));
            // Per pixel, not per column: a slow formula (a Newton degree in the thousands)
            // can spend seconds on one column.
            if (Terminated())
                return;
        }

        if (Terminated())
            return;
        // Progress is reported on even columns only. With a panel, ColumnDone covers the odd
        // column before. Without one, every eighth column posts progress: x 400 of width 800 gives
        // 500.
        if (x % 2 == 0) {
            Column = x;
            if (T.Panel)
                ColumnDone();
            else if (x % 8 == 0 && T.NotifyWindow)
                PostProgress(RoundToInt64(x * 1000.0L / width), Stage()); // halves to even
        }
    }
}

// ---- TJuliaThread ------------------------------------------------------------------------

TJuliaThread::TJuliaThread(const TEscapeRenderJob &job)
    : TCustomFractalThread(job.Target, job.Options), job_(WithEntries(job))
{
    // The passes change the limit and the bailout: they work on a copy of the record taken
    // here, on the thread that starts the render, never on the document's own.
    if (job_.Record)
        job_.Params = *job_.Record;
    // Cleared so that nothing later can reach the document's record through the job.
    job_.Record = nullptr;
}

void TJuliaThread::Compute()
{
    const TRenderTarget &T = Target();
    const int SW = T.StoredWidth, SH = T.StoredHeight;
    TFormulaParams *R = &job_.Params;
    // The passes keep their state in the float buffer, so a target without three floats per pixel
    // is not rendered.
    if (SW <= 0 || SH <= 0 || !T.Bits || !T.HoldsFloatsPerPixel(3) || !R || !job_.Palette || !job_.CalcFormula)
        return;

    // A first float of zero marks a pixel not yet resolved, so every pixel starts unresolved.
    std::fill(T.FloatData, T.FloatData + static_cast<size_t>(SW) * SH * 3, 0.0f);
    const long double k = job_.ViewW / (T.Width > 1 ? T.Width - 1 : 1);
    // The document's limit is saved here because each pass overwrites MaxIter.
    const int32_t M = R->MaxIter;
    R->BailOut = 4.0f;
    const IRenderPalette &pal = *job_.Palette;
    const bool testFaults = !Options().FPUMask;

    // Each pass recomputes only pixels still at zero. For example M=10 runs passes 8, 9 and 10,
    // and a limit below 8 draws nothing.
    for (int32_t L = 8; L <= M; ++L) {
        R->MaxIter = L;
        for (int x = 0; x < SW && !Terminated(); ++x) {
            // The real part is rounded to float precision before the kernel gets it.
            const long double re = static_cast<float>(x * k + job_.ViewX);
            for (int y = 0; y < SH; ++y) {
                float *f = FloatsAt(T, x, y);
                if (f[0] != 0)
                    continue;
                const long double im = job_.ViewY - y * k;
                float v = 0;
                try {
                    v = static_cast<float>(job_.CalcFormula(*R, re, im));
                } catch (...) {
                    v = 0;
                }
                // A non-zero result marks the pixel as done, so later passes skip it.
                f[0] = f[1] = f[2] = v;
                // Each pass colours with its own limit L, not with the document's limit.
                StoreColor(T, x, y, pal.GetColor(v, v, v, static_cast<float>(L)));
                // Clear for the next pixel's kernel (see TMandelThread::ComputeSample).
                if (testFaults && FpFaultRaisedAfterCall())
                    FpClearFaults();
                // This leaves the column loop. The x loop's condition and the check after it end
                // the passes.
                if (Terminated())
                    break;
            }
        }
        if (Terminated())
            break;
        // The whole image is repainted after each pass.
        if (T.Panel)
            PaintAll();
    }
}
