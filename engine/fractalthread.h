#pragma once
// Render threads.
//
// TCustomFractalThread is the base of every render thread: one std::thread per render, created
// idle and started by the thread manager. Its body (Execute) sets the processor affinity, the
// default floating-point environment and the thread priority, posts UM_RENDER_STARTED, runs the
// kind's Compute and always ends with a whole-image paint request, UM_RENDER_PROGRESS (1000, 1)
// and UM_RENDER_DONE (elapsed ms) - also after a stop request.
//
// A render thread never waits for the GUI thread. It reports to the document's NotifyWindow
// through posted events, and asks the document's panel to show finished columns (or the whole
// image) through events posted to a small object that lives on the GUI thread; the panel draws
// from the image buffer. Stopping (Terminate + WaitFor) therefore cannot deadlock, whatever
// the GUI thread is doing.
//
// TMandelThread is the escape-time render (supersampling, rotation, smoothing, colouring
// filters, colour levels, texture); TJuliaThread the progressive preview of the Julia panel.
// Both work from a TEscapeRenderJob that the escape-time document fills when it starts a render.
#include "engine/colornormalizator.h"
#include "engine/messages.h"
#include "engine/texture.h"
#include "kernels/kernel.h"

#include <QRect>
#include <QThread>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

class IPaintPanel;
class TCustomFractal;
class RenderPaintProxy;

// What every render thread reads and writes of its document. Taken once when the thread is
// created (on the GUI thread); the document stops the render before it changes any of it.
struct TRenderTarget {
    uint8_t *Bits = nullptr;      // 24-bit B,G,R, bottom-up, stride StoredWidth x 3; nullptr = no image
    float *FloatData = nullptr;   // three floats per pixel, top row first, stride StoredWidth; may be nullptr
    int64_t FloatCount = 0;       // floats the buffer holds (a document may hold a smaller buffer)
    int32_t Width = 0, Height = 0;             // requested image size
    int32_t StoredWidth = 0, StoredHeight = 0; // rounded up to multiples of 4
    TWindowHandle NotifyWindow = 0;            // receives the render events; 0 = none
    IPaintPanel *Panel = nullptr;              // shows the image; nullptr = batch/preview without panel
    std::atomic<int32_t> *RenderTicks = nullptr; // the document's field: start tick, then elapsed ms

    // Whether FloatData holds n bytes (floats) for every stored pixel: a render never writes
    // past it.
    bool HoldsBytesPerPixel(int n) const
    {
        return FloatData && StoredWidth > 0 && StoredHeight > 0 &&
               FloatCount * static_cast<int64_t>(sizeof(float)) >= static_cast<int64_t>(StoredWidth) * StoredHeight * n;
    }
    bool HoldsFloatsPerPixel(int n) const { return HoldsBytesPerPixel(n * static_cast<int>(sizeof(float))); }
};

// How the thread runs: priority, processors, floating-point fault handling.
struct TThreadOptions {
    QThread::Priority Priority = QThread::NormalPriority;
    uint64_t AffinityMask = 0; // processors the thread may use (bit n = CPU n); 0 = leave as is
    bool FPUMask = false;      // the "mask FPU exceptions" setting: skip the fault tests
};

// The base parts of a render target and options, read from a document and the program-wide
// settings (its Settings' ThreadPriority, RenderAffinityMask, FPUMask).
TRenderTarget RenderTargetOf(TCustomFractal &document);
TThreadOptions ThreadOptionsOf(const TCustomFractal &document);

// The process-wide "mask FPU exceptions" flag (fractal.ini [System] FPUMask, read by the main
// window); every new render thread takes it through ThreadOptionsOf.
extern std::atomic<bool> FPUMask;

// Milliseconds of a steady clock, as a 32-bit tick count (wraps like one).
int32_t RenderTickCount();

class TCustomFractalThread {
public:
    TCustomFractalThread(const TRenderTarget &target, const TThreadOptions &options);
    // Asks a thread that is still running to stop and waits for it. A subclass with members
    // that Compute uses calls StopAndWait() in its own destructor, before they go.
    virtual ~TCustomFractalThread();
    TCustomFractalThread(const TCustomFractalThread &) = delete;
    TCustomFractalThread &operator=(const TCustomFractalThread &) = delete;

    void Start();            // runs Execute on a new thread (once)
    void Terminate();        // asks the render to stop; the loops check it per column / pixel
    bool Terminated() const { return terminated_.load(std::memory_order_relaxed); }
    void WaitFor();          // waits until the thread has ended
    void StopAndWait() { Terminate(); WaitFor(); }
    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    // True when Compute ended with an error (the image is incomplete).
    bool Failed() const { return failed_.load(std::memory_order_relaxed); }
    bool Started() const { return started_; }

    // Thread priority: idle runs under SCHED_IDLE, the others as per-thread nice values
    // (lowest 15, low 10, normal 0, high -5, highest -10, time critical -15; raising above
    // normal needs the right to do so and is otherwise left at normal).
    void SetPriority(QThread::Priority priority);
    QThread::Priority Priority() const { return priority_.load(std::memory_order_relaxed); }

    int32_t Stage() const { return stage_.load(std::memory_order_relaxed); }
    // Elapsed milliseconds of the render once it has ended.
    int32_t ElapsedTicks() const { return elapsed_.load(std::memory_order_relaxed); }

    const TRenderTarget &Target() const { return target_; }
    const TThreadOptions &Options() const { return options_; }

protected:
    // The kind's render loop.
    virtual void Compute() = 0;

    // After column Column (even columns): a progress message at most every 200 ms and a
    // request to show columns Column - 1 and Column.
    void ColumnDone();
    // A request to show the whole image.
    void PaintAll();
    // A request to show an area of the image (columns and rows counted from the top left; an
    // empty rectangle asks for the whole image). Requests made while an earlier one is still on
    // its way merge into it, so a render may ask after every point: at most one such request
    // waits in the GUI thread's queue, and the render never waits for the GUI thread.
    void PaintArea(const QRect &area);
    // UM_RENDER_PROGRESS to the notify window (per-mille clamped to 0..1000).
    void PostProgress(int64_t perMille, int32_t stage);
    void SetStage(int32_t stage) { stage_.store(stage, std::memory_order_relaxed); }

    int32_t Column = 0;          // the column just finished, read by ColumnDone
    int32_t LastProgressTick = 0;

private:
    void Execute();
    void ApplyPriority(QThread::Priority priority);
    void ApplyAffinity();

    TRenderTarget target_;
    TThreadOptions options_;
    std::thread thread_;
    bool started_ = false;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    std::atomic<bool> failed_{false};
    std::atomic<QThread::Priority> priority_;
    std::atomic<int> tid_{0};
    std::atomic<int32_t> stage_{0};
    std::atomic<int32_t> elapsed_{0};
    RenderPaintProxy *paintProxy_ = nullptr; // on the GUI thread; null without panel
};

// ---- escape-time renders --------------------------------------------------------------

// The palette as a render sees it: the colour of three values with a limit, and the colour of
// "no value". Colours are 32-bit values with B in the low byte.
class IRenderPalette {
public:
    virtual ~IRenderPalette() = default;
    virtual uint32_t GetColor(float v1, float v2, float v3, float limit) const = 0;
    virtual uint32_t InfinityColor() const = 0;
};

// Everything an escape-time render reads, filled by the escape-time document when it starts a
// render (RenderTargetOf and ThreadOptionsOf give the base parts).
struct TEscapeRenderJob {
    TRenderTarget Target;
    TThreadOptions Options;

    // The document's calculation record. Both threads render from this copy (its
    // OrbitBuffer is the document's orbit buffer); when Record is given, TJuliaThread takes its
    // copy from there when it is created. No render writes into the document's record.
    TFormulaParams Params;
    TFormulaParams *Record = nullptr;

    // The kernel pair of the document's own precision (FormulaEntries[i]); when left empty the
    // process-wide pair current at the thread's creation is taken. Either way a render keeps
    // the pair it started with.
    TCalcFormulaFunc CalcFormula = nullptr;
    TApplyFilterProc ApplyFilter = nullptr;

    long double ViewX = 0, ViewY = 0, ViewW = 0; // left edge, top edge, width
    long double Rotation = 0;                    // degrees, counter-clockwise about the centre
    int32_t AntialiasMode = 0;                   // 0..3
    int32_t AntialiasingLevel = 50;              // sample distance in hundredths of a pixel

    // Colouring. The palette must outlive the render (the document stops the render before
    // it frees or replaces its palette); levels and texture are the render's own copies.
    std::shared_ptr<const IRenderPalette> Palette;
    TColorNormalizator Levels;
    TTextureSnapshot Texture;
};

// One sample's result: the colour (B low byte) and the three values kept for recolouring.
struct TSampleResult {
    uint32_t Color = 0;
    float Values[3] = {0, 0, 0};
};

class TFPal;

// The render's view of a palette: an immutable snapshot of it (TFPal::Snapshot), so the GUI
// may change the document's palette while the render runs.
std::shared_ptr<const IRenderPalette> RenderPaletteOf(const TFPal &palette);

// Fills the parts of a job that every document has: target and options (RenderTargetOf,
// ThreadOptionsOf), the view, the supersampling mode and distance (settings), palette snapshot,
// copy of the levels and texture snapshot. The escape-time document adds Params, Record,
// CalcFormula / ApplyFilter of its own precision and Rotation.
void FillRenderJob(TCustomFractal &document, TEscapeRenderJob &job);

class TMandelThread : public TCustomFractalThread {
public:
    explicit TMandelThread(const TEscapeRenderJob &job);
    ~TMandelThread() override { StopAndWait(); }

    // One sample at (re, im) on the record P: kernel, smoothing, filter, palette.
    TSampleResult ComputeSample(TFormulaParams &P, long double re, long double im) const;

    // The sample offsets (in units of d) and weights of a supersampling mode (0..3; other
    // modes render as 0). Returns the number of samples (at most 9).
    struct SamplePattern {
        int Count;
        int Dx[9], Dy[9];
        double Weight[9];
    };
    static const SamplePattern &PatternOf(int32_t mode);

protected:
    void Compute() override;

private:
    // The palette's colour for (count, count, count) with the given limit. A whole count (no
    // smoothing, no filter) is looked up in a table filled once per count and limit; every
    // colour asked of the palette leaves the fault flags clear, as the next kernel expects.
    uint32_t CountColor(float count, int32_t limit, bool testFaults) const;
    uint32_t PaletteColor(float v1, float v2, float v3, float limit, bool testFaults) const;
    // ComputeSample's body, inlined into the render loop.
    TSampleResult Sample(TFormulaParams &P, long double re, long double im) const;

    TEscapeRenderJob job_;
    static constexpr int64_t kCountColorsMax = int64_t(1) << 20;
    mutable std::vector<uint64_t> countColors_; // 0: not asked yet, else bit 32 | colour
    mutable int32_t countColorsLimit_ = 0;
};

class TJuliaThread : public TCustomFractalThread {
public:
    explicit TJuliaThread(const TEscapeRenderJob &job);
    ~TJuliaThread() override { StopAndWait(); }

protected:
    void Compute() override;

private:
    TEscapeRenderJob job_;
};
