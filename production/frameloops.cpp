/*
 * Runs the frame-by-frame animations: each Animate function sets new values on an
 * IAnimationDocument, waits for the host to render, then writes the frame at k times the host's
 * frame time. RunFrameLoop picks the loop by animation kind. The loops stop early when rendering
 * is not awaited, a frame write fails or the host stops running, and several of them keep their
 * progress in TAnimationInputs (steps, current values, play position). The parameter, IFS, morph
 * and rotation loops throw TAnimationCountError when there are no frames. TDocumentAnimation
 * adapts a TCustomFractal to the document interface, casting it to the fractal class each call
 * needs and throwing when the window's fractal does not fit.
 */
#include "production/frameloops.h"

#include "engine/3dfractal.h"
#include "engine/basefractal.h"
#include "engine/customfractal.h"
#include "engine/ifsfractal.h"

#include <cmath>

namespace {

// Time stamp of frame k in the host's time units; for example, frame 3 with a frame time of 40 is
// written at 120.
int64_t Position(int64_t k, const IFrameLoopHost &host) { return k * host.TimeOfFrame(); }

// Rows of ParamTable that AnimateParams steps: 0 to 7 are the eight p values, and 9 and 10 are the
// Julia point's real and imaginary parts; row 8 is left alone.
constexpr int kParamRecords[] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10};
// The morphed values of an attractor row: coefficients 1..12 and the probability.
constexpr int kMorphValues[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14};

} // namespace

// Width at step j of n between w0 and w1. Mode 0 is linear (w0=1, w1=3, n=4, j=1 gives 1.5). Mode
// 1 is geometric (8 to 1 in 3 steps gives 8, 4, 2). Mode 2 is a cubic in the square root of the
// width, flat at both ends (1 to 9, n=2, j=1 gives root 2, width 4). n of 0 or below gives w0, and
// any other mode gives 0.
long double ZoomWidth(int mode, long double w0, long double w1, int32_t n, int32_t j)
{
    if (n <= 0)
        return w0;
    if (!(w0 > 0 && w1 > 0))
        mode = 0; // the curved splines need positive widths
    switch (mode) {
    case 0:
        return w0 + j * (w1 - w0) / n;
    case 1: {
        // Either branch yields the ratio (w1/w0)^(1/n), so n multiplications lead from w0 to w1.
        const long double r = w0 > w1 ? std::exp(std::log(w1 / w0) / n) : 1 / std::exp(std::log(w0 / w1) / n);
        long double w = w0;
        for (int32_t i = 0; i < j; ++i)
            w *= r;
        return w;
    }
    case 2: {
        const long double s0 = std::sqrt(w0), s1 = std::sqrt(w1);
        const long double nn = n;
        // a and b make the root reach s1 at j=n with zero slope at both j=0 and j=n.
        const long double a = 2 * (s0 - s1) / (nn * nn * nn);
        const long double b = 3 * (s1 - s0) / (nn * nn);
        const long double c = std::sqrt(std::fabs(w0));
        const long double jj = j;
        const long double v = a * jj * jj * jj + b * jj * jj + c;
        return v * v;
    }
    default:
        return 0;
    }
}

void RotationPair(int32_t kind, int32_t direction, float angle, float &first, float &second)
{
    const float x = angle;
    // {first, second} per direction; kind 10 with a, kind 11 with d.
    static const int rad[8][2] = {{0, -1}, {1, 0}, {-1, 0}, {0, 1}, {1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    static const int deg[8][2] = {{1, 0}, {0, -1}, {0, 1}, {-1, 0}, {-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    const auto &t = kind == akRotationDeg ? deg : rad;
    const int d = direction >= 0 && direction < 8 ? direction : 0;
    first = t[d][0] * x;
    second = t[d][1] * x;
}

// Steps each listed row from From to To over frames 0 to n inclusive, which is n+1 frames. For
// example, From 0, To 1 and n=4 give 0, 0.25, 0.5, 0.75 and 1. Current is left in the inputs at
// the last value written.
void AnimateParams(IAnimationDocument &doc, IFrameLoopHost &host, TAnimationInputs &in)
{
    const int32_t n = host.FrameCount();
    if (n <= 0)
        throw TAnimationCountError();
    host.SetProgressMax(n);
    for (int r : kParamRecords) {
        TParamAnimationRecord &rec = in.ParamTable[r];
        rec.Step = (rec.To - rec.From) / n;
        rec.Current = rec.From;
    }
    for (int32_t k = 0; k <= n; ++k) {
        host.ShowFrameNumber(k);
        long double p[8];
        for (int i = 0; i < 8; ++i)
            p[i] = in.ParamTable[i].Current;
        doc.SetPValues(p);
        doc.SetJuliaPoint(in.ParamTable[9].Current, in.ParamTable[10].Current);
        if (!host.WaitForRender())
            return;
        if (!host.WriteFrame(Position(k, host)) || !host.Running())
            return;
        // The values advance only after the frame is written, so frame k shows From + k*Step.
        for (int r : kParamRecords)
            in.ParamTable[r].Current += in.ParamTable[r].Step;
        host.SetProgress(k);
    }
}

// Moves between consecutive nodes. The interval from node i spans its Frames frames (j from 0 to
// Frames-1), and a negative count counts as 0. The next node's own view opens the next interval,
// and the last node is rendered once at the end. k counts every frame written, so positions run on
// across intervals.
void AnimateZoom(IAnimationDocument &doc, IFrameLoopHost &host, TAnimationInputs &in)
{
    const std::vector<TZoomNode> &nodes = in.ZoomNodes;
    host.SetProgressMax(host.FrameCount());
    host.ShowFrameNumber(0);
    if (nodes.empty())
        return;
    int64_t k = 0;
    for (size_t i = 0; i + 1 < nodes.size(); ++i) {
        const TZoomNode &a = nodes[i], &b = nodes[i + 1];
        const int32_t n = a.Frames > 0 ? a.Frames : 0;
        const bool sameWidth = a.W == b.W;
        // The square and cube splines need positive widths (logarithm, square root); an
        // interval with a width of 0 or below moves on the line spline instead.
        const int mode = a.W > 0 && b.W > 0 ? in.SplineMode : 0;
        // The square spline's width is formed by successive multiplications.
        long double r = 1;
        // The square spline's ratio is worked out once per interval and applied by running
        // multiplication in the loop below.
        if (mode == 1 && n > 0)
            r = a.W > b.W ? std::exp(std::log(b.W / a.W) / n) : 1 / std::exp(std::log(a.W / b.W) / n);
        long double squareW = a.W;
        for (int32_t j = 0; j < n; ++j) {
            long double w;
            if (mode == 1) {
                w = squareW;
                squareW *= r;
            } else {
                w = ZoomWidth(mode, a.W, b.W, n, j);
            }
            double x, y;
            // The centre moves in proportion to the width's change: going from width 1 to 3, a
            // width of 2 puts the centre halfway between the nodes. With equal widths that
            // fraction would divide by zero, so the centre moves linearly in j instead.
            if (!sameWidth) {
                x = static_cast<double>(a.X + (b.X - a.X) * (w - a.W) / (b.W - a.W));
                y = static_cast<double>(a.Y + (b.Y - a.Y) * (w - a.W) / (b.W - a.W));
            } else {
                x = static_cast<double>(a.X + (b.X - a.X) * j / n);
                y = static_cast<double>(a.Y + (b.Y - a.Y) * j / n);
                w = a.W;
            }
            doc.SetCoords(x, y, w);
            if (!host.WaitForRender())
                return;
            if (!host.Running())
                break;
            if (!host.WriteFrame(Position(k, host)))
                break;
            ++k;
            host.SetProgress(static_cast<int32_t>(k));
            host.ShowFrameNumber(static_cast<int32_t>(k));
        }
        // A failed write or a stop breaks the inner loop above; this ends the whole animation
        // before the next interval.
        if (host.AviErrorCode() != 0 || !host.Running())
            return;
    }
    // The final node is written as the closing frame, at position k after all interval frames.
    const TZoomNode &last = nodes.back();
    doc.SetCoords(last.X, last.Y, last.W);
    if (!host.WaitForRender())
        return;
    host.WriteFrame(Position(k, host));
}

// Plays the iteration limits forward and then back, recolouring instead of recomputing. Three
// limits give positions 0, 1, 2, 1, 0, which makes five frames. The play position and direction
// live in the inputs, and PumpOnce stands in for waiting on a render.
void AnimateIterations(IAnimationDocument &doc, IFrameLoopHost &host, TAnimationInputs &in)
{
    const int32_t last = static_cast<int32_t>(in.IterationLimits.size()) - 1;
    in.PlayPosition = 0;
    in.PlayForward = true;
    host.ShowFrameNumber(0);
    host.SetProgressMax(host.FrameCount());
    if (last < 0)
        return;
    // The loop has no frame count; it ends only on a failed write, a stop, or the position falling
    // below 0.
    for (int64_t k = 0;; ++k) {
        doc.RecolorToIterLimit(in.IterationLimits[in.PlayPosition]);
        host.PumpOnce();
        if (!host.WriteFrame(Position(k, host)))
            return;
        host.SetProgress(static_cast<int32_t>(k));
        host.ShowFrameNumber(static_cast<int32_t>(k));
        if (!host.Running())
            return;
        if (in.PlayForward) {
            ++in.PlayPosition;
            if (in.PlayPosition > last) {
                in.PlayForward = false;
                in.PlayPosition = last - 1;
            }
        } else {
            --in.PlayPosition;
        }
        // A list of one limit ends after its only frame, like the backward run below 0.
        if (in.PlayPosition < 0)
            return;
    }
}

// Morphs between IFS lists. c is the largest map count of all nodes, capped at kMaxIFSMaps, and
// each node's first c maps are read whatever its own count. Each of the seven values of every map
// moves linearly across an interval, and the last node's maps and iteration limit are set for the
// closing frame.
void AnimateIFS(IAnimationDocument &doc, IFrameLoopHost &host, TAnimationInputs &in)
{
    const std::vector<TIFSList> &nodes = in.IFSNodes;
    host.SetProgressMax(host.FrameCount());
    if (nodes.empty())
        return;
    int32_t c = 0;
    for (const TIFSList &node : nodes)
        c = std::max(c, node.Count);
    c = std::min(c, kMaxIFSMaps);
    doc.PrepareIFS(c);
    int64_t p = 0;
    for (size_t i = 0; i + 1 < nodes.size(); ++i) {
        const TIFSList &a = nodes[i], &b = nodes[i + 1];
        const int32_t n = a.Frames;
        // An interval without frames throws, after any earlier intervals have already been
        // rendered.
        if (n <= 0)
            throw TAnimationCountError();
        double step[kMaxIFSMaps][7];
        auto values = [](const TIFSTransform &t, double v[7]) {
            v[0] = t.A; v[1] = t.B; v[2] = t.C; v[3] = t.D; v[4] = t.E; v[5] = t.F; v[6] = t.P;
        };
        for (int m = 0; m < c; ++m) {
            double va[7], vb[7];
            values(a.Maps[m], va);
            values(b.Maps[m], vb);
            for (int v = 0; v < 7; ++v)
                step[m][v] = (vb[v] - va[v]) / n;
        }
        // The rounded per-frame change of the iteration limit. It is added before every Calculate,
        // so 100 to 200 over 4 frames uses 125, 150, 175 and 200.
        const int32_t iterStep = static_cast<int32_t>(
            std::nearbyint(static_cast<double>(b.Iterations - a.Iterations) / n));
        doc.SetMaxIter(a.Iterations);
        for (int32_t j = 0; j < n; ++j) {
            for (int m = 0; m < c; ++m) {
                double va[7], cur[7];
                values(a.Maps[m], va);
                for (int v = 0; v < 7; ++v)
                    cur[v] = va[v] + j * step[m][v];
                doc.SetIFSMap(m, cur);
            }
            doc.SetMaxIter(doc.GetMaxIter() + iterStep);
            doc.Calculate();
            if (!host.WaitForRender())
                return;
            if (!host.WriteFrame(Position(p, host)))
                break;
            ++p;
            host.SetProgress(static_cast<int32_t>(p));
            host.ShowFrameNumber(static_cast<int32_t>(p));
            if (!host.Running())
                break;
        }
        if (!host.Running())
            return;
    }
    const TIFSList &last = nodes.back();
    doc.SetMaxIter(last.Iterations);
    doc.SetIFSMaps(last.Maps);
    doc.Calculate();
    if (!host.WaitForRender())
        return;
    host.WriteFrame(Position(p, host));
}

// Morphs the five attractor rows from MorphFrom to MorphTo. With ping-pong, MorphFrames is halved:
// 10 gives n=5, forward frames at positions 0 to 5 and backward frames at 6 to 12. Steps are
// (To-From)/n for each value in kMorphValues.
void AnimateAttractor(IAnimationDocument &doc, IFrameLoopHost &host, TAnimationInputs &in)
{
    doc.PrepareAttractor(in.MorphTypeFrom);
    int32_t n = in.MorphFrames;
    if (in.MorphPingPong)
        n /= 2;
    if (n <= 0)
        throw TAnimationCountError();
    host.SetProgressMax(in.MorphFrames);
    for (int r = 0; r < 5; ++r)
        for (int v : kMorphValues)
            in.MorphSteps[r][v] = static_cast<float>((in.MorphTo[r][v] - in.MorphFrom[r][v]) / n);

    auto frame = [&](bool back, int32_t f) {
        // Starting from a copy of the end block keeps every entry outside kMorphValues at that
        // block's value.
        TAttractorMorphBlock values = back ? in.MorphTo : in.MorphFrom;
        for (int r = 0; r < 5; ++r)
            for (int v : kMorphValues) {
                // Each frame's value comes from its end block plus or minus f times the step, not
                // from a running sum.
                const float s = static_cast<float>(f) * in.MorphSteps[r][v];
                values[r][v] = back ? in.MorphTo[r][v] - s : in.MorphFrom[r][v] + s;
            }
        doc.SetAttractorValues(values);
        doc.Calculate();
    };

    for (int32_t f = 0; f <= n; ++f) {
        frame(false, f);
        if (!host.WaitForRender())
            return;
        if (!host.WriteFrame(Position(f, host)) || !host.Running())
            break;
        host.SetProgress(f);
        host.ShowFrameNumber(f);
    }
    if (!in.MorphPingPong || !host.Running())
        return;
    for (int32_t f = 0; f <= n + 1; ++f) {
        frame(true, f);
        if (!host.WaitForRender())
            return;
        if (!host.WriteFrame(Position(n + 1 + f, host)) || !host.Running() || host.AviErrorCode() != 0)
            return;
        host.SetProgress(n + f);
        host.ShowFrameNumber(n + f);
    }
}

namespace {

// Divides a full turn into n steps: 360/n for degrees, 2π/n for radians. The degree kind writes
// n+1 frames and the radian kind writes n. Each frame is written before rotating, so frame 0 is
// the view as it was; with n=4 degrees, the frames show 0, 90, 180, 270 and 360.
void Rotation(int32_t kind, IAnimationDocument &doc, IFrameLoopHost &host, TAnimationInputs &in)
{
    const int32_t n = host.FrameCount();
    if (n <= 0)
        throw TAnimationCountError();
    const float angle = kind == akRotationDeg ? static_cast<float>(360.0 / n)
                                              : static_cast<float>(2 * M_PI / n);
    float first = 0, second = 0;
    RotationPair(kind, in.Direction, angle, first, second);
    host.SetProgressMax(n);
    const int32_t frames = kind == akRotationDeg ? n + 1 : n;
    for (int32_t k = 0; k < frames; ++k) {
        if (!host.WriteFrame(Position(k, host)) || !host.Running())
            return;
        host.SetProgress(k);
        host.ShowFrameNumber(k);
        doc.Rotate(first, second);
        if (!host.WaitForRender())
            return;
    }
}

} // namespace

void AnimateRotation(IAnimationDocument &doc, IFrameLoopHost &host, TAnimationInputs &in)
{
    Rotation(akRotation, doc, host, in);
}

void AnimateRotationDeg(IAnimationDocument &doc, IFrameLoopHost &host, TAnimationInputs &in)
{
    Rotation(akRotationDeg, doc, host, in);
}

// Kinds without a case return at once, with no frame written.
void RunFrameLoop(int32_t kind, IAnimationDocument &doc, IFrameLoopHost &host, TAnimationInputs &in)
{
    switch (kind) {
    case akZoom: AnimateZoom(doc, host, in); break;
    case akIterations: AnimateIterations(doc, host, in); break;
    case akParams: AnimateParams(doc, host, in); break;
    case akIFS: AnimateIFS(doc, host, in); break;
    case akAttractor: AnimateAttractor(doc, host, in); break;
    case akRotation: AnimateRotation(doc, host, in); break;
    case akRotationDeg: AnimateRotationDeg(doc, host, in); break;
    default: break; // kind 9 and every kind without a loop write nothing
    }
}

// ---- TDocumentAnimation ------------------------------------------------------------------

namespace {

[[noreturn]] void WrongKind()
{
    throw std::runtime_error("This animation does not fit the fractal of this window.");
}

// Each adapter call casts afresh, so a window whose fractal is of another class throws on the
// first call that needs it.
TBaseFractal &Base(TCustomFractal &doc)
{
    if (auto *b = dynamic_cast<TBaseFractal *>(&doc))
        return *b;
    WrongKind();
}

TIFSFractal &IFS(TCustomFractal &doc)
{
    if (auto *f = dynamic_cast<TIFSFractal *>(&doc))
        return *f;
    WrongKind();
}

// An attractor also needs FracData, since every attractor setter writes through it.
T3dFractal &Attractor(TCustomFractal &doc)
{
    if (auto *f = dynamic_cast<T3dFractal *>(&doc); f && f->FracData)
        return *f;
    WrongKind();
}

} // namespace

void TDocumentAnimation::SetCoords(long double x, long double y, long double w) { doc_.SetCoords(x, y, w); }

void TDocumentAnimation::SetPValues(const long double p[8])
{
    Base(doc_).SetPValues(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7]);
}

void TDocumentAnimation::SetJuliaPoint(long double re, long double im) { Base(doc_).SetJuliaPoint(re, im); }

void TDocumentAnimation::RecolorToIterLimit(int32_t limit) { Base(doc_).RecolorToIterLimit(limit); }

int32_t TDocumentAnimation::GetMaxIter() { return doc_.GetMaxIter(); }

void TDocumentAnimation::SetMaxIter(int32_t n) { doc_.SetMaxIter(n); }

void TDocumentAnimation::Calculate() { doc_.Calculate(); }

void TDocumentAnimation::Rotate(float a, float b) { doc_.Rotate(a, b); }

// Stops any running calculation before changing the fractal, clamps the map count to
// 0..kMaxIFSMaps and sets an iteration limit of 1000, which AnimateIFS then replaces per node.
void TDocumentAnimation::PrepareIFS(int32_t mapCount)
{
    TIFSFractal &f = IFS(doc_);
    f.Stop();
    f.Params.OrbitPointX = 0;
    f.Params.OrbitPointY = 0;
    f.SetNumber(kIFSFormulaNumber);
    f.Count = std::clamp(mapCount, 0, kMaxIFSMaps);
    f.Params.MaxIter = 1000;
}

// The cast comes first, so a wrong fractal still throws; a map index out of range is then ignored.
void TDocumentAnimation::SetIFSMap(int m, const double v[7])
{
    TIFSFractal &f = IFS(doc_);
    if (m < 0 || m >= kMaxIFSMaps)
        return;
    f.Stop();
    TIFSTransform &t = f.Maps[m];
    t.A = v[0]; t.B = v[1]; t.C = v[2]; t.D = v[3]; t.E = v[4]; t.F = v[5]; t.P = v[6];
}

// Copies all kMaxIFSMaps maps, whatever Count is.
void TDocumentAnimation::SetIFSMaps(const TIFSTransform maps[kMaxIFSMaps])
{
    TIFSFractal &f = IFS(doc_);
    f.Stop();
    std::copy(maps, maps + kMaxIFSMaps, f.Maps);
}

void TDocumentAnimation::PrepareAttractor(int32_t type)
{
    T3dFractal &f = Attractor(doc_);
    f.Stop();
    f.FracData->X = f.FracData->Y = f.FracData->Z = 0.001f;
    f.FracData->Number = 2000;
    f.SetView(type, 0, 0, 0); // the type and its routines; throws for an unknown type
}

// Entries 0 to 11 of each row become its coefficients and entry 14 its probability. The start
// point is reset so that every frame iterates from the same point.
void TDocumentAnimation::SetAttractorValues(const TAttractorMorphBlock &values)
{
    T3dFractal &f = Attractor(doc_);
    f.Stop();
    for (int r = 0; r < 5; ++r) {
        for (int k = 0; k < 12; ++k)
            f.FracData->Rows[r].A[k] = values[r][k];
        f.FracData->Rows[r].P = values[r][14];
    }
    f.FracData->X = f.FracData->Y = f.FracData->Z = 0.001f;
}
